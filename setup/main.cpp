// Dravel: the set-up tool. It is started in the folder that holds the program files (the set-up
// medium) and installs them from there.
#include "platform/ui/ui.h"
#include "setup/Dravel.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::SetAppTitle("Dravel");
    Dravel window;
    window.show();
    return app.exec();
}
