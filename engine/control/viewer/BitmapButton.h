// A toolbar button drawn from one picture strip of four images stacked top to bottom: normal,
// hot (under the pointer), pressed and disabled. It tells its dialog of a click with its item
// number, as the dialog item it stands in for would.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace sheltra
{

class BitmapButton : public QWidget
{
  public:
    enum State { Normal = 0, Hot = 1, Pressed = 2, Disabled = 3 };

    BitmapButton(QWidget *parent, int item, QImage strip, std::function<void(int item)> command);
    // The size of one image: the strip's width and a quarter of its height.
    QSize ImageSize() const { return {strip_.width(), strip_.height() / 4}; }
    void Enable(bool enabled);
    bool Enabled() const { return enabled_; }
    int Item() const { return item_; }
    // The image drawn last, for tests.
    State Drawn() const { return drawn_; }

    // The strip of a button labelled `label`, each image `size`, drawn for this program.
    static QImage MakeStrip(const QString &label, QSize size);

  protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    void Draw(State state);
    bool Inside(const QPointF &p) const { return rect().contains(p.toPoint()); }

    int item_;
    QImage strip_;
    std::function<void(int)> command_;
    bool hot_ = false;
    bool pressed_ = false;
    bool enabled_ = true;
    State drawn_ = Normal;
};

} // namespace sheltra
