#include "main/core/frmSelectCo.h"

#include "main/core/common.h"

#include "platform/ui/ui.h"

#include <QCoreApplication>

frmSelectCo::frmSelectCo(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8("施工者選択"));
    resize(900, 600);
}

void frmSelectCo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        Form_Load();
    }
}

void frmSelectCo::Form_Load()
{
    ui::CentreOnScreen(*this);
    ui::Arrow();
}

frmSelectCo &SelectCoWindow()
{
    // Made on first use and kept for the life of the program; it goes before the application
    // object does, since a widget must not outlive it.
    static frmSelectCo *window = nullptr;
    if (!window) {
        window = new frmSelectCo;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            delete window;
            window = nullptr;
        });
    }
    return *window;
}
