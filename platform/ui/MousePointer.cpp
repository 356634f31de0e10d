#include "platform/ui/ui.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui
{

namespace
{

int current = vbDefault;
// Whether this layer has pushed the busy pointer on Qt's override-cursor stack; it pushes at
// most one, so that one arrow always undoes it.
bool pushed = false;

bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void SetScreenMousePointer(int pointer)
{
    current = pointer;
    const bool busy = pointer == vbHourglass;
    if (!haveGuiApplication()) {
        pushed = false;
        return;
    }
    if (busy && !pushed) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        pushed = true;
    } else if (!busy && pushed) {
        QGuiApplication::restoreOverrideCursor();
        pushed = false;
    }
}

int ScreenMousePointer()
{
    return current;
}

} // namespace ui
