/*
 * Computes where a window's frame goes on its screen (centred, a third down, or at the left edge)
 * with pure functions, then moves the window there. The screen is the window's own, the primary
 * screen when it has none, and an empty rectangle when neither exists.
 */
#include "platform/ui/ui.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ui
{

namespace
{

QRect screenOf(const QWidget &window)
{
    const QScreen *screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

QPoint CentredPosition(const QRect &screen, const QSize &window)
{
    // Integer halves of the spare room: a 1920-wide screen and an 800-wide window give x 560. A
    // window larger than the screen gets a negative offset.
    return {screen.x() + (screen.width() - window.width()) / 2,
            screen.y() + (screen.height() - window.height()) / 2};
}

QPoint OneThirdPosition(const QRect &screen, const QSize &window)
{
    // A third of the spare height goes above: a 1080-high screen and a 600-high window give y 160.
    return {screen.x() + (screen.width() - window.width()) / 2,
            screen.y() + (screen.height() - window.height()) / 3};
}

QPoint LeftEdgePosition(const QRect &screen, const QSize &window)
{
    return {screen.x(), screen.y() + (screen.height() - window.height()) / 2};
}

void CentreOnScreen(QWidget &window)
{
    window.move(CentredPosition(screenOf(window), window.frameGeometry().size()));
}

void PlaceAtOneThird(QWidget &window)
{
    window.move(OneThirdPosition(screenOf(window), window.frameGeometry().size()));
}

void PlaceAtLeftEdge(QWidget &window)
{
    window.move(LeftEdgePosition(screenOf(window), window.frameGeometry().size()));
}

} // namespace ui
