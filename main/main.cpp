// Kesmar: the photo-ledger program. It takes no arguments and runs with its program folder as
// the current directory.
#include "main/core/common.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Main();
    return app.exec();
}
