/*
 * Gives the primary screen's size in pixels, and 1024 x 768 when there is no GUI application or no
 * screen.
 */
#include "platform/win/winqt.h"

#include <QGuiApplication>
#include <QScreen>

namespace win
{

void ScreenSize(int &width, int &height)
{
    width = 1024;
    height = 768;
    // A core or absent application has no screens, so the fallback size stands.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        width = screen->geometry().width();
        height = screen->geometry().height();
    }
}

} // namespace win
