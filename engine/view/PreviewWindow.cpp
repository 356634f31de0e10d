// The preview window: painting through the view's drawing code onto an image surface, zoom and
// paging, scrolling that moves the window's pixels, and drag scrolling toward the pointer.
#include "engine/view/PreviewWindow.h"

#include <QBitmap>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace view
{

namespace
{

// One cursor picture: 32 rows of '#' black, 'o' white, '.' clear.
using CursorPicture = std::array<const char *, 32>;
constexpr CursorPicture kCursorPictures[kDragCursorCount] = {
#include "engine/view/PreviewCursors.inc"
};

constexpr gdi::Colour kDesk = gdi::RgbColour(128, 128, 128);
constexpr gdi::Colour kPaper = gdi::RgbColour(255, 255, 255);
constexpr gdi::Colour kHatch = gdi::RgbColour(192, 192, 192);
constexpr gdi::Colour kMarginLine = gdi::RgbColour(255, 0, 0);
// A diagonal cross-hatch: both diagonals of every 8 x 8 cell (set bits are the lines, the
// leftmost pixel the high bit).
constexpr std::array<std::uint8_t, 8> kDiagonalCross = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
// A dotted line: three pixels on, three off, restarting at each line's first point.
constexpr std::array<std::int32_t, 2> kDotted = {3, 3};

int Zoomed(int v, int zoom)
{
    return int(static_cast<long long>(v) * zoom / 100);
}

QScrollBar *Bar(const QAbstractScrollArea &area, Qt::Orientation bar)
{
    return bar == Qt::Horizontal ? area.horizontalScrollBar() : area.verticalScrollBar();
}

// A diagonal cross-hatch over `band` (logical) with its pattern laid from `origin` (device), as a
// hatch brush fills with the background left transparent (the view's drawing sets it so): only
// the lines' pixels are painted, whatever is under the rest shows.
void FillHatch(gdi::Painter &dc, const IntRect &band, gdi::Point origin)
{
    const gdi::Rect device = gdi::Intersection(dc.ToDevice(band), dc.ToDevice(dc.ClipBox()));
    if (device.IsEmpty())
        return;
    const auto mod8 = [](long long v) { return int(((v % 8) + 8) % 8); };
    std::vector<gdi::Rect> pixels;
    for (int y = device.top; y < device.bottom; ++y) {
        const std::uint8_t bits = kDiagonalCross[std::size_t(mod8(std::int64_t(y) - origin.y))];
        for (int column = 0; column < 8; ++column) {
            if ((bits & (0x80 >> column)) == 0)
                continue;
            for (int x = device.left + mod8(std::int64_t(origin.x) + column - device.left); x < device.right;
                 x += 8)
                pixels.push_back(dc.ToLogical(gdi::Rect{x, y, x + 1, y + 1}));
        }
    }
    dc.FillRects(pixels, gdi::Brush::Solid(kHatch));
}

} // namespace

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
    // Beyond this the zoomed paper would not fit the window's coordinates.
    zoom.effective = int(std::clamp<long long>(s, 1, 100000));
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
    double angle = 0; // clockwise from straight up
    if (dy <= 0 && dx > 0)
        angle = std::atan(double(dx) / -dy);
    else if (dy > 0 && dx > 0)
        angle = std::atan(double(dy) / dx) + pi / 2;
    else if (dy > 0)
        angle = std::atan(double(-dx) / dy) + pi;
    else
        angle = std::atan(double(dy) / dx) + 3 * pi / 2;
    const double degrees = angle * 360 / 2 / pi;
    return int((degrees + 22.5) / 45) % 8;
}

QCursor DragCursor(int index)
{
    if (index < 0 || index >= kDragCursorCount)
        return QCursor(Qt::ArrowCursor);
    QImage shape(32, 32, QImage::Format_MonoLSB), mask(32, 32, QImage::Format_MonoLSB);
    // Bit 1 is black (Qt's colour 1) in the shape and shown in the mask.
    for (QImage *image : {&shape, &mask}) {
        image->setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        image->fill(0);
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const char c = kCursorPictures[index][std::size_t(y)][x];
            shape.setPixel(x, y, c == '#' ? 1 : 0);
            mask.setPixel(x, y, c == '.' ? 0 : 1);
        }
    return QCursor(QBitmap::fromImage(shape), QBitmap::fromImage(mask), 15, 15);
}

PreviewWindow::PreviewWindow(XlsView &view, QWidget *parent) : QAbstractScrollArea(parent), view_(view)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The page is painted whole over every pixel: nothing to erase first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    ResetScrollBars();
    dragTimer_.setObjectName(QString::number(kDragTimer));
    dragTimer_.setInterval(kDragTickMs);
    QObject::connect(&dragTimer_, &QTimer::timeout, this,
                     [this] { DragTick(viewport()->mapFromGlobal(QCursor::pos())); });
    ShowCursor(kFourWayCursor);
    view_.refreshPreview = [this] {
        SetZoom(view_.zoomSetting);
        Repaint();
    };
}

// Deleted with its parent, the window is still its view's; let go of, the view no longer calls it.
PreviewWindow::~PreviewWindow()
{
    handlers_.Run([this] { view_.refreshPreview = nullptr; });
}

void PreviewWindow::LetGo()
{
    handlers_.LetGo(this, [this] { view_.refreshPreview = nullptr; });
}

QPoint PreviewWindow::ScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QSize PreviewWindow::ClientSize() const
{
    return viewport()->size();
}

int PreviewWindow::SetZoom(int setting)
{
    if (applyingZoom_)
        return view_.effectiveZoom;
    view_.zoomSetting = setting;
    displayed_ = std::min(setting, kZoomShownAtMost);
    if (view_.totalPages <= 0)
        return view_.effectiveZoom;
    PreviewStateScope preview(view_);
    if (view_.sheetCount == 0 || view_.currentSheet == nullptr)
        return view_.effectiveZoom;
    applyingZoom_ = true;
    const ViewSheet &sheet = *view_.currentSheet;
    const QSize client = ClientSize();
    const PreviewZoom zoom = ZoomFor(setting, client.width(), client.height(), sheet.paperWidthPixels,
                                     sheet.paperHeightPixels, view_.dpiX);
    if (setting == kZoomPageFit || setting == kZoomWidthFit || setting == kZoomHeightFit)
        displayed_ = zoom.displayed;
    const int old = std::max(view_.effectiveZoom, 1);
    const int s = zoom.effective;
    const QPoint position = ScrollPosition();
    const QPoint scaled(int(static_cast<long long>(position.x()) * s / old),
                        int(static_cast<long long>(position.y()) * s / old));
    if (s != view_.effectiveZoom)
        view_.needsPreparing = true;
    view_.effectiveZoom = s;
    const int width = Zoomed(sheet.paperWidthPixels, s), height = Zoomed(sheet.paperHeightPixels, s);
    origin_ = QPoint(std::max((client.width() - width) / 2, 0), std::max((client.height() - height) / 2, 0));
    view_.renderer.SetLogicalDpi(96 * sheet.scale / 100);
    view_.renderer.SetScale(s * sheet.scale / 100);
    SetBars(width, height, scaled);
    Repaint();
    applyingZoom_ = false;
    return s;
}

void PreviewWindow::ShowPage(int page)
{
    if (view_.totalPages <= 0 || view_.sheetCount == 0) {
        view_.currentPage = page;
        return;
    }
    {
        PreviewStateScope preview(view_);
        view_.SelectPage(std::clamp(page, 1, view_.totalPages));
        view_.needsPreparing = true;
    }
    SetZoom(view_.zoomSetting);
    Repaint();
}

void PreviewWindow::Refit()
{
    if (view_.dpiX != 0)
        SetZoom(view_.zoomSetting);
}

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

void PreviewWindow::ResetScrollBars()
{
    SetBars(0, 0, {});
}

void PreviewWindow::SetBars(int paperWidth, int paperHeight, QPoint position)
{
    // A bar of the paper's zoomed size whose page is the visible part plus one: the thumb reaches
    // the paper's far edge and stops there. Not needed, it stays, disabled.
    const QSize client = ClientSize();
    const auto set = [&](QScrollBar *bar, int paper, int visible, int at) {
        const int page = std::min(visible, paper) + 1;
        const int last = std::max(paper - page + 1, 0);
        bar->setRange(0, last);
        bar->setPageStep(page);
        bar->setSingleStep(std::max(page / 10, 1));
        bar->setValue(std::clamp(at, 0, last));
        bar->setEnabled(last > 0);
    };
    movingBars_ = true;
    set(horizontalScrollBar(), paperWidth, client.width(), position.x());
    set(verticalScrollBar(), paperHeight, client.height(), position.y());
    movingBars_ = false;
}

int PreviewWindow::ScrollStep(Qt::Orientation which, int code, int position)
{
    QScrollBar *bar = Bar(*this, which);
    const int old = bar->value(), page = bar->pageStep();
    int next = old;
    switch (code) {
    case kScrollLineUp:
        next = old - page / 10;
        break;
    case kScrollLineDown:
        next = old + page / 10;
        break;
    case kScrollPageUp:
        next = old - page;
        break;
    case kScrollPageDown:
        next = old + page;
        break;
    case kScrollThumbTrack:
        next = position;
        break;
    case kScrollTop:
        next = bar->minimum();
        break;
    case kScrollBottom:
        next = bar->maximum();
        break;
    default:
        break;
    }
    movingBars_ = true;
    bar->setValue(std::clamp(next, bar->minimum(), bar->maximum()));
    movingBars_ = false;
    return old - bar->value();
}

void PreviewWindow::Scroll(Qt::Orientation bar, int code, int position)
{
    const int moved = ScrollStep(bar, code, position);
    if (moved != 0)
        viewport()->scroll(bar == Qt::Horizontal ? moved : 0, bar == Qt::Vertical ? moved : 0);
}

void PreviewWindow::scrollContentsBy(int dx, int dy)
{
    // The user moved a bar: the pixels move, and only the strip they uncover is painted.
    if (!movingBars_)
        viewport()->scroll(dx, dy);
}

void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    handlers_.Run([this] { Refit(); });
}

void PreviewWindow::StartDrag()
{
    dragging_ = true;
    viewport()->grabMouse();
    dragTimer_.start();
}

void PreviewWindow::EndDrag()
{
    if (!dragging_)
        return;
    dragTimer_.stop();
    dragging_ = false;
    viewport()->releaseMouse();
    ShowCursor(kFourWayCursor);
}

void PreviewWindow::DragTick(QPoint pointer)
{
    const QSize client = ClientSize();
    const int w = client.width(), h = client.height();
    int dx = pointer.x() - w / 2, dy = pointer.y() - h / 2;
    if (dx == 0)
        dx = 1;
    if (dy == 0)
        dy = 1;
    const QPoint at = ScrollPosition();
    const int x = std::max(at.x() + (std::abs(dx) < w / 2 ? dx / 20 : dx / 10), 0);
    const int y = std::max(at.y() + (std::abs(dy) < h / 2 ? dy / 20 : dy / 10), 0);
    ShowCursor(DragCursorIndex(dx, dy));
    const int movedX = ScrollStep(Qt::Horizontal, kScrollThumbTrack, x);
    const int movedY = ScrollStep(Qt::Vertical, kScrollThumbTrack, y);
    if (movedX != 0 || movedY != 0)
        viewport()->scroll(movedX, movedY);
}

void PreviewWindow::ShowCursor(int index)
{
    if (index == cursorIndex_ && viewport()->testAttribute(Qt::WA_SetCursor))
        return;
    cursorIndex_ = index;
    viewport()->setCursor(DragCursor(index));
}

void PreviewWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        StartDrag();
    event->accept();
}

void PreviewWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        EndDrag();
    event->accept();
}

void PreviewWindow::paintEvent(QPaintEvent *event)
{
    handlers_.Run([&] {
        QPainter onto(viewport());
        PaintArea(event->rect(), onto);
    });
}

void PreviewWindow::PaintArea(const QRect &area, QPainter &onto)
{
    if (area.isEmpty())
        return;
    // A paint while pages print shows the preview's own page and leaves the printing as it was.
    PreviewStateScope preview(view_);
    const bool pumpingOff = std::exchange(view_.noMessagePumping, true);
    struct Back {
        XlsView &view;
        bool pumpingOff;
        ~Back() { view.noMessagePumping = pumpingOff; }
    } back{view_, pumpingOff};

    if (view_.sheetCount == 0 || view_.currentSheet == nullptr || view_.totalPages <= 0) {
        onto.fillRect(area, Qt::white);
        return;
    }
    // A surface for this paint alone: its canvas holds on to every picture drawn on it, and the
    // page's decoded photographs are the view's to keep (memory stays that of one page).
    const auto surface = std::make_unique<gdi::ImageSurface>(area.width(), area.height());
    gdi::Painter dc(surface->Target());
    // Device pixel 0, 0 of the surface is the area's corner in the window.
    dc.IntersectClipRect({0, 0, area.width(), area.height()});
    const QPoint scroll = ScrollPosition();
    dc.SetViewportOrigin({origin_.x() - area.left(), origin_.y() - area.top()});
    dc.SetWindowOrigin({scroll.x(), scroll.y()});

    const ViewSheet &sheet = *view_.currentSheet;
    const int z = view_.effectiveZoom;
    const int width = Zoomed(sheet.paperWidthPixels, z), height = Zoomed(sheet.paperHeightPixels, z);
    const IntRect update = dc.ClipBox();
    // The desk round the paper, then the paper.
    dc.FillRect(update, gdi::Brush::Solid(kDesk));
    dc.FillRect({0, 0, width, height}, gdi::Brush::Solid(kPaper));

    view_.DrawHeadFoot(dc);
    dc.Save();
    dc.IntersectClipRect({Zoomed(sheet.marginLeftPixels, z), Zoomed(sheet.marginTopPixels, z),
                          Zoomed(sheet.paperWidthPixels - sheet.marginRightPixels, z),
                          Zoomed(sheet.paperHeightPixels - sheet.marginBottomPixels, z)});
    if (!dc.ClipBox().IsEmpty())
        view_.DrawPage(dc, &update);
    // The hatch and the margin lines are clipped to the update area alone.
    dc.Restore();

    if (view_.dspInvalidArea != 0) {
        // The hatch keeps to the paper while it scrolls: its origin moves with the positions.
        const gdi::Point origin{7 - scroll.x() % 8 - area.left(), 7 - scroll.y() % 8 - area.top()};
        const IntRect bands[] = {
            {0, 0, width, Zoomed(view_.unprintableTop, z)},
            {Zoomed(sheet.paperWidthPixels - view_.unprintableRight, z), 0, width, height},
            {0, Zoomed(sheet.paperHeightPixels - view_.unprintableBottom, z), width, height},
            {0, 0, Zoomed(view_.unprintableLeft, z), height},
        };
        for (const IntRect &band : bands)
            FillHatch(dc, band, origin);
    }
    if (view_.dspMarginArea != 0) {
        const int left = Zoomed(sheet.marginLeftPixels, z), top = Zoomed(sheet.marginTopPixels, z);
        const int right = Zoomed(sheet.paperWidthPixels - sheet.marginRightPixels, z);
        const int bottom = Zoomed(sheet.paperHeightPixels - sheet.marginBottomPixels, z);
        const gdi::Brush red = gdi::Brush::Solid(kMarginLine);
        // The closed outline from the top-left corner clockwise, each side leaving out its last
        // pixel as a pen line does, each dotted from its own first point.
        dc.FillDashes({left, top, right, top + 1}, true, kDotted, left, red);
        dc.FillDashes({right, top, right + 1, bottom}, false, kDotted, top, red);
        dc.FillDashes({left + 1, bottom, right + 1, bottom + 1}, true, kDotted, right - 2, red);
        dc.FillDashes({left, top + 1, left + 1, bottom + 1}, false, kDotted, bottom - 2, red);
    }

    const QImage image(surface->Data(), surface->Width(), surface->Height(), surface->Stride(),
                       QImage::Format_RGB32);
    onto.drawImage(area.topLeft(), image, QRect(0, 0, area.width(), area.height()));
}

} // namespace view
