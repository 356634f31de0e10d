// The preview window's zoom, paging, scrolling and drag scrolling.
#include "engine/view/PreviewWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace view
{

PreviewZoom ZoomFor(int setting, int clientWidth, int clientHeight, int paperWidth, int paperHeight, int dpiX)
{
    PreviewZoom zoom;
    const long long w = std::max(paperWidth, 1), h = std::max(paperHeight, 1);
    const long long byWidth = clientWidth * 100LL / w, byHeight = clientHeight * 100LL / h;
    const bool fit = setting == kZoomPageFit || setting == kZoomWidthFit || setting == kZoomHeightFit;
    long long s = 0;
    if (setting == kZoomPageFit)
        s = std::min(byWidth, byHeight);
    else if (setting == kZoomWidthFit)
        s = byWidth;
    else if (setting == kZoomHeightFit)
        s = byHeight;
    else
        s = dpiX > 0 ? setting * 96LL / dpiX : setting;
    zoom.effective = int(std::clamp<long long>(s, 1, 1 << 20));
    zoom.displayed =
        fit ? int(zoom.effective * static_cast<long long>(dpiX) / 96) : std::min(setting, kZoomShownAtMost);
    return zoom;
}

int DragCursorIndex(int dx, int dy)
{
    if (dx == 0)
        dx = 1;
    if (dy == 0)
        dy = 1;
    constexpr double pi = 3.141592654;
    double angle = 0;
    if (dy <= 0 && dx > 0)
        angle = std::atan(double(dx) / -dy);
    else if (dy > 0 && dx > 0)
        angle = std::atan(double(dy) / dx) + pi / 2;
    else if (dy > 0)
        angle = std::atan(double(-dx) / dy) + pi;
    else
        angle = std::atan(double(dy) / dx) + 3 * pi / 2;
    const double degrees = angle * 360 / 2 / pi;
    const int index = int((degrees + 22.5) / 45);
    return index % 8;
}

QCursor DragCursor(int)
{
    return QCursor(Qt::SizeAllCursor);
}

struct PreviewWindow::Paint {
};

PreviewWindow::PreviewWindow(XlsView &view, QWidget *parent) : QAbstractScrollArea(parent), view_(view)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_.refreshPreview = [this] {
        SetZoom(view_.zoomSetting);
        Repaint();
    };
}

PreviewWindow::~PreviewWindow()
{
    view_.refreshPreview = nullptr;
}

int PreviewWindow::SetZoom(int setting)
{
    view_.zoomSetting = setting;
    return view_.effectiveZoom;
}

void PreviewWindow::ShowPage(int page)
{
    view_.SelectPage(std::clamp(page, 1, std::max(view_.totalPages, 1)));
}

void PreviewWindow::Refit() {}
void PreviewWindow::Repaint()
{
    viewport()->update();
}
void PreviewWindow::SetShowUnprintable(int value)
{
    view_.dspInvalidArea = value;
    Repaint();
}
void PreviewWindow::SetShowMargins(int value)
{
    view_.dspMarginArea = value;
    Repaint();
}
void PreviewWindow::ResetScrollBars() {}
int PreviewWindow::ScrollStep(Qt::Orientation, int, int)
{
    return 0;
}
void PreviewWindow::Scroll(Qt::Orientation, int, int) {}
QPoint PreviewWindow::ScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}
QSize PreviewWindow::ClientSize() const
{
    return viewport()->size();
}
void PreviewWindow::StartDrag() {}
void PreviewWindow::EndDrag() {}
void PreviewWindow::DragTick(QPoint) {}
void PreviewWindow::paintEvent(QPaintEvent *) {}
void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
}
void PreviewWindow::scrollContentsBy(int, int) {}
bool PreviewWindow::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}
void PreviewWindow::mousePressEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mousePressEvent(event);
}
void PreviewWindow::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
}
void PreviewWindow::PaintArea(const QRect &, QPainter &) {}
void PreviewWindow::SetBars(int, int, QPoint) {}
void PreviewWindow::ShowCursor(int) {}

} // namespace view
