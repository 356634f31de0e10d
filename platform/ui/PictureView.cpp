/*
 * Shows a picture stretched over the control, with an optional rubber band and magnifying glass. A
 * left press starts a band once onMouseDown has run, moves update pointerPos_ and bandEnd_, and
 * the release hands the band to FinishBand, which clamps it to the control and converts it with
 * ToPicturePixels before raising onRubberBand. Painting layers the picture, the band, then the
 * glass from GlassAt. pointerPos_ is (-1, -1) while the pointer is outside, which hides the glass.
 */
#include "platform/ui/PictureView.h"

#include "platform/ui/PictureBox.h"
#include "platform/ui/VbKeys.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui
{

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::SetPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

// PointerDefault and any unknown value unset the cursor, so the parent's cursor shows over the
// control.
void PictureView::SetMousePointer(int pointer)
{
    pointer_ = pointer;
    if (pointer == PointerArrow)
        setCursor(Qt::ArrowCursor);
    else if (pointer == PointerCross)
        setCursor(Qt::CrossCursor);
    else
        unsetCursor();
}

void PictureView::SetRubberBand(bool on)
{
    rubberBand_ = on;
    // Switching the band off mid-drag drops it without raising onRubberBand.
    if (!on && dragging_) {
        dragging_ = false;
        update();
    }
}

void PictureView::SetMagnifier(bool on)
{
    magnifier_ = on;
    // Tracking delivers moves with no button held, so the glass follows the pointer.
    setMouseTracking(on);
    update();
}

QRect PictureView::ToPicturePixels(const QRect &rect) const
{
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return {};
    // Scale of picture pixels per control pixel: an 800x600 picture in a 400x300 control gives 2.0
    // on each axis.
    const double sx = double(picture_.width()) / width(), sy = double(picture_.height()) / height();
    // Both edges are rounded on their own, so neighbouring rectangles share their border pixel
    // exactly and a rectangle reaching the control's far edge reaches the picture's.
    const int left = int(std::lround(rect.x() * sx)), top = int(std::lround(rect.y() * sy));
    // With scale 2.0, rect (10, 20, 30x40) gives left 20, top 40, right 80, bottom 120, so
    // QRect(20, 40, 60x80).
    const int right = int(std::lround((rect.x() + rect.width()) * sx));
    const int bottom = int(std::lround((rect.y() + rect.height()) * sy));
    return QRect(left, top, right - left, bottom - top).intersected(picture_.rect());
}

QImage PictureView::GlassAt(QPoint pos) const
{
    // Parts of the glass beyond the picture stay white, and with no picture the whole glass is
    // white.
    QImage glass(GlassSize, GlassSize, QImage::Format_RGB32);
    glass.fill(Qt::white);
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return glass;
    const double sx = double(picture_.width()) / width(), sy = double(picture_.height()) / height();
    // The glass spans GlassSize / GlassZoom = 37.5 control pixels; at scale 2.0 that is 75 picture
    // pixels.
    const double seenW = double(GlassSize) / GlassZoom * sx, seenH = double(GlassSize) / GlassZoom * sy;
    // Centred on the middle of the control pixel under the pointer, hence the 0.5.
    const QRectF seen((pos.x() + 0.5) * sx - seenW / 2, (pos.y() + 0.5) * sy - seenH / 2, seenW, seenH);
    // Painted without smoothing: a magnified pixel shows as a square block, as under a glass.
    QPainter painter(&glass);
    painter.drawImage(QRectF(0, 0, GlassSize, GlassSize), picture_, seen);
    return glass;
}

void PictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!picture_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture_);
    }
    if (dragging_) {
        // A white solid line under a black dashed one keeps the band visible on dark and light
        // pictures, white showing in the dash gaps.
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        painter.drawRect(QRect(bandStart_, bandEnd_).normalized());
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(QRect(bandStart_, bandEnd_).normalized());
    }
    // (-1, -1) is outside rect(), so the glass disappears after leaveEvent.
    if (magnifier_ && rect().contains(pointerPos_)) {
        // Centred on the pointer; near an edge part of it falls outside the control and is
        // clipped.
        const QRect glassRect(pointerPos_.x() - GlassSize / 2, pointerPos_.y() - GlassSize / 2, GlassSize,
                              GlassSize);
        painter.drawImage(glassRect, GlassAt(pointerPos_));
        painter.setPen(Qt::black);
        // Shrunk by one pixel so the right and bottom border lines fall inside the glass.
        painter.drawRect(glassRect.adjusted(0, 0, -1, -1));
    }
}

void PictureView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (onMouseDown)
        onMouseDown(vbButton(event->button()), vbShiftState(event->modifiers()), pos.x(), pos.y());
    // Tested after onMouseDown, so a handler that turns the band on affects this same press.
    if (rubberBand_ && event->button() == Qt::LeftButton) {
        dragging_ = true;
        bandStart_ = bandEnd_ = pos;
    }
}

void PictureView::mouseMoveEvent(QMouseEvent *event)
{
    pointerPos_ = event->position().toPoint();
    if (dragging_)
        bandEnd_ = pointerPos_;
    // Without a drag or glass a move needs no repaint.
    if (dragging_ || magnifier_)
        update();
}

void PictureView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The band is finished before onMouseUp, so onRubberBand runs first.
    if (dragging_ && event->button() == Qt::LeftButton)
        FinishBand(pos);
    if (onMouseUp)
        onMouseUp(vbButton(event->button()), vbShiftState(event->modifiers()), pos.x(), pos.y());
}

void PictureView::leaveEvent(QEvent *)
{
    pointerPos_ = {-1, -1};
    if (magnifier_)
        update();
}

void PictureView::FinishBand(QPoint end)
{
    dragging_ = false;
    // The band is cleared and a repaint scheduled before the handler runs, so it never outlives
    // the release.
    update();
    // The band is drawn only inside the control, so a drag past its edge ends on the edge.
    const QPoint a(std::clamp(bandStart_.x(), 0, width()), std::clamp(bandStart_.y(), 0, height()));
    const QPoint b(std::clamp(end.x(), 0, width()), std::clamp(end.y(), 0, height()));
    // min and abs normalise the corners, so dragging up-left gives the same rectangle as dragging
    // down-right.
    const QRect drawn(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                      QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
    QRect pixels;
    // An x or y of 0, including a drag clamped past the left or top edge, selects nothing.
    if (drawn.x() > 0 && drawn.y() > 0 && drawn.width() > 0 && drawn.height() > 0)
        pixels = ToPicturePixels(drawn);
    // Rounding can still leave no width: at scale 0.25, one control pixel at x 10 gives
    // lround(2.5) = 3 and lround(2.75) = 3.
    if (pixels.width() <= 0 || pixels.height() <= 0)
        pixels = QRect();
    // The handler is called with an empty QRect rather than skipped.
    if (onRubberBand)
        onRubberBand(pixels);
}

} // namespace ui
