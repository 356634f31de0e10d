// Kesmar: the photo-ledger program. It takes no arguments and runs with its program folder as
// the current directory.
#include "main/core/common.h"
#include "main/ledger/frmKesmarDat.h"
#include "main/wiring/IntakeWindows.h"

#include "platform/ui/ui.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::ApplyProgramLook();
    // Claim the per-user instance lock now, so that a second copy started later is told it is
    // not the first.
    ui::PrevInstance();
    InstallLedgerEditor();
    InstallIntakeWindows();
    Main();
    return app.exec();
}
