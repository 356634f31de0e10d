// The picture box of the windows: a back colour given as a Windows colour value (0x00BBGGRR)
// and a picture stretched over the whole box, each axis on its own, that stays until it is
// cleared (the persistent image of the original, kept over every repaint). Mouse events come
// with the button and shift values the windows' handlers expect (1 left, 2 right; 1 Shift,
// 2 Ctrl, 4 Alt).
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace ui
{

// 0x00BBGGRR, as the original's colour values.
constexpr long RgbColour(int red, int green, int blue)
{
    return (static_cast<long>(blue) << 16) | (static_cast<long>(green) << 8) | red;
}
constexpr long vbWhite = 0xFFFFFF;

class PictureBox : public QWidget
{
  public:
    explicit PictureBox(QWidget *parent = nullptr);

    void SetBackColor(long bgr);
    long BackColor() const { return backColor_; }

    void SetPicture(const QImage &picture);
    void ClearPicture();
    bool HasPicture() const { return !picture_.isNull(); }
    const QImage &Picture() const { return picture_; }
    // A text shown in the middle of the box while it has no picture (the name of a photograph
    // that could not be shown); empty shows nothing.
    void SetEmptyText(const QString &text);
    QString EmptyText() const { return emptyText_; }

    std::function<void(int button, int shift, int x, int y)> onMouseDown, onMouseMove, onMouseUp;
    std::function<void()> onClick, onDblClick;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    long backColor_ = vbWhite;
    QImage picture_;
    QString emptyText_;
    bool pressedInside_ = false;
};

// The button value of a mouse event's own button (1 left, 2 right, 4 middle), and of the buttons
// held during a move.
int vbButton(Qt::MouseButton button);
int vbButtons(Qt::MouseButtons buttons);

} // namespace ui
