// Kesmar: the photo-ledger program. It takes no arguments and runs with its program folder as
// the current directory.
#include "main/hub/Main.h"
#include "main/hub/Wiring.h"

#include "platform/ui/ui.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::ApplyProgramLook();
    // Claim the per-user instance lock now, so that a second copy started later is told it is
    // not the first.
    ui::PrevInstance();
    InstallWiring();
    Main();
    return app.exec();
}
