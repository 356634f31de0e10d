/*
 * Turns Qt paint and mouse events into what the windows' handlers use: button values 1, 2 and 4
 * and a shift value from vbShiftState. Painting fills the back colour, then draws the picture
 * stretched over the box or, with no picture, the empty text. The setters store their value and
 * schedule a repaint. pressedInside_ ties a press to its release, so onClick fires only for a left
 * press and release over the box.
 */
#include "platform/ui/PictureBox.h"

#include "platform/ui/VbKeys.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui
{

// Only the one button that changed is mapped; any other button, such as a side button, gives 0.
int vbButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

int vbButtons(Qt::MouseButtons buttons)
{
    // The held buttons are combined into a mask: left and right held together give 1 | 2 = 3.
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::SetBackColor(long bgr)
{
    if (bgr == backColor_)
        return;
    backColor_ = bgr;
    update();
}

void PictureBox::SetPicture(const QImage &picture)
{
    // Unlike the other setters there is no comparison here, so each call schedules a repaint.
    picture_ = picture;
    update();
}

void PictureBox::ClearPicture()
{
    if (picture_.isNull())
        return;
    picture_ = QImage();
    update();
}

void PictureBox::SetEmptyText(const QString &text)
{
    if (text == emptyText_)
        return;
    emptyText_ = text;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Unpacks 0x00BBGGRR with red in the low byte: RgbColour(255, 128, 0) is 0x0080FF, giving red
    // 255, green 128, blue 0.
    painter.fillRect(rect(), QColor(backColor_ & 0xFF, (backColor_ >> 8) & 0xFF, (backColor_ >> 16) & 0xFF));
    if (!picture_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture_);
    } else if (!emptyText_.isEmpty()) {
        // TextWrapAnywhere lets a long name without spaces break inside a word and stay within the
        // box.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWrapAnywhere, emptyText_);
    }
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    pressedInside_ = true;
    if (onMouseDown)
        onMouseDown(vbButton(event->button()), vbShiftState(event->modifiers()), event->position().x(),
                    event->position().y());
}

void PictureBox::mouseMoveEvent(QMouseEvent *event)
{
    if (onMouseMove)
        onMouseMove(vbButtons(event->buttons()), vbShiftState(event->modifiers()), event->position().x(),
                    event->position().y());
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (onMouseUp)
        onMouseUp(vbButton(event->button()), vbShiftState(event->modifiers()), event->position().x(),
                  event->position().y());
    // A click is a press and a release of the left button over the box, as the original had it.
    const bool click =
        pressedInside_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Every release clears it, so a left press, a right release and then a left release raise no
    // click.
    pressedInside_ = false;
    if (click && onClick)
        onClick();
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A left double click raises only onDblClick; it neither calls onMouseDown nor sets
    // pressedInside_, so the release that follows raises no onClick. Other buttons are handled as
    // a press.
    if (event->button() == Qt::LeftButton && onDblClick)
        onDblClick();
    else
        mousePressEvent(event);
}

} // namespace ui
