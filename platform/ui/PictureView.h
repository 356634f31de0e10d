// The picture control of the photo detail window: a picture stretched over the whole control,
// a rubber band that reports the rectangle drawn in the picture's own pixels, a magnifying glass
// that follows the pointer, and the control's own mouse pointer. Mouse presses and releases
// reach the window with the button and shift values of PictureBox (1 left, 2 right).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

namespace ui
{

// The control's mouse pointer values.
constexpr int PointerDefault = 0, PointerArrow = 1, PointerCross = 2;

class PictureView : public QWidget
{
  public:
    explicit PictureView(QWidget *parent = nullptr);

    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return picture_; }

    void SetMousePointer(int pointer);
    int MousePointer() const { return pointer_; }

    // While on, a left drag draws a rectangle; its release raises onRubberBand. The press
    // handler runs before the drag starts, so it may switch the band on for that very press.
    void SetRubberBand(bool on);
    bool RubberBand() const { return rubberBand_; }
    // The rectangle drawn, in picture pixels. An empty QRect when the rectangle has no width or
    // height, or starts on the control's left or top edge: such a rectangle selects nothing.
    std::function<void(const QRect &picturePixels)> onRubberBand;

    // The glass: GlassSize square, showing what is under the pointer at GlassZoom times its
    // size on the screen.
    static constexpr int GlassSize = 150;
    static constexpr int GlassZoom = 4;
    void SetMagnifier(bool on);
    bool Magnifier() const { return magnifier_; }
    // What the glass shows with the pointer at `pos` (control coordinates).
    QImage GlassAt(QPoint pos) const;

    // The rectangle of control coordinates `rect` in picture pixels, clipped to the picture.
    QRect ToPicturePixels(const QRect &rect) const;

    std::function<void(int button, int shift, int x, int y)> onMouseDown, onMouseUp;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    void FinishBand(QPoint end);

    QImage picture_;
    int pointer_ = PointerDefault;
    bool rubberBand_ = false, dragging_ = false, magnifier_ = false;
    QPoint bandStart_, bandEnd_;
    QPoint pointerPos_{-1, -1};
};

} // namespace ui
