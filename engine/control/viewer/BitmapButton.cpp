/*
 * Implements a four-image picture button as a small state machine. Pointer events set hot_ and
 * pressed_, and each change picks an image through Draw, which records drawn_ and schedules a
 * repaint; paintEvent then copies that quarter of the strip. A left press followed by a release
 * still inside the button calls command_ with item_. Enable overrides everything else, and
 * MakeStrip paints a strip of the required shape.
 */
#include "engine/control/viewer/BitmapButton.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace sheltra
{

BitmapButton::BitmapButton(QWidget *parent, int item, QImage strip, std::function<void(int)> command)
    : QWidget(parent), item_(item), strip_(std::move(strip)), command_(std::move(command))
{
    // The widget is exactly one image. ImageSize rounds the quarter down, so a strip 90 high gives
    // images 22 high.
    setFixedSize(ImageSize());
    setCursor(Qt::ArrowCursor);
    // Tracking delivers moves with no button held, so the hot image follows the pointer.
    setMouseTracking(true);
}

void BitmapButton::Enable(bool enabled)
{
    enabled_ = enabled;
    if (!enabled_)
        hot_ = pressed_ = false;
    drawn_ = enabled_ ? Normal : Disabled;
    update();
}

void BitmapButton::Draw(State state)
{
    drawn_ = state;
    update();
}

void BitmapButton::paintEvent(QPaintEvent *)
{
    // A repaint shows the image of the last state drawn; a disabled button always its own.
    const State state = enabled_ ? drawn_ : Disabled;
    QPainter p(this);
    const QSize one = ImageSize();
    // The source is row state × height: with images 24 high, Pressed (2) copies rows 48 to 71.
    p.drawImage(QPoint(0, 0), strip_, QRect(QPoint(0, one.height() * state), one));
}

void BitmapButton::enterEvent(QEnterEvent *)
{
    if (enabled_ && !hot_) {
        hot_ = true;
        Draw(pressed_ ? Pressed : Hot);
    }
}

void BitmapButton::leaveEvent(QEvent *)
{
    if (!hot_)
        return;
    // While the button is pressed, hot_ stays set, so moving back inside takes the Pressed branch
    // of mouseMoveEvent.
    if (!pressed_)
        hot_ = false;
    Draw(enabled_ ? Normal : Disabled);
}

void BitmapButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!enabled_) {
        hot_ = false;
        return;
    }
    const bool inside = Inside(event->position());
    if (!hot_ && inside) {
        hot_ = true;
        Draw(Hot);
    } else if (hot_ && !inside) {
        Draw(Normal);
        if (!pressed_)
            hot_ = false;
    } else if (hot_ && inside && pressed_) {
        Draw(Pressed);
    }
}

void BitmapButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !enabled_)
        return;
    pressed_ = true;
    hot_ = true;
    Draw(Pressed);
}

void BitmapButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    // Releasing outside the button cancels the click: no command is sent.
    if (!Inside(event->position())) {
        hot_ = false;
        Draw(Normal);
        return;
    }
    Draw(Pressed);
    if (command_)
        command_(item_);
    // The command may have disabled the button or closed its dialog.
    if (enabled_)
        Draw(underMouse() ? Hot : Normal);
}

QImage BitmapButton::MakeStrip(const QString &label, QSize size)
{
    QImage strip(size.width(), size.height() * 4, QImage::Format_RGB32);
    strip.fill(QColor(212, 208, 200));
    QPainter p(&strip);
    QFont font = p.font();
    // The font is 9 pixels shorter than an image, but at least 8: images 24 high get 15 pixels,
    // and images 16 high get 8.
    font.setPixelSize(std::max(8, size.height() - 9));
    p.setFont(font);
    for (int state = 0; state < 4; ++state) {
        const QRect r(0, state * size.height(), size.width(), size.height());
        if (state == Hot)
            p.fillRect(r.adjusted(1, 1, -1, -1), QColor(232, 228, 220));
        // Raised when hot, sunken when pressed, flat otherwise.
        if (state == Hot || state == Pressed) {
            p.setPen(state == Hot ? Qt::white : QColor(128, 128, 128));
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(state == Hot ? QColor(128, 128, 128) : Qt::white);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        p.setPen(state == Disabled ? QColor(160, 160, 160) : Qt::black);
        p.drawText(r.translated(state == Pressed ? 1 : 0, state == Pressed ? 1 : 0), Qt::AlignCenter, label);
    }
    return strip;
}

} // namespace sheltra
