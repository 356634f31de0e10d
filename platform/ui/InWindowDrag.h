// Dragging inside one window, of our own rather than the system's drag and drop: the source
// control starts a drag from its mouse-move handler and its mouse events drive it (the pressed
// control keeps receiving them until the button is released), so offscreen tests drive a drag
// with plain synthetic mouse events. Controls registered as targets receive drag-over with the
// state enter, over or leave as the pointer crosses them, and the drop when the button is
// released over them.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace ui
{

constexpr int vbEnter = 0;
constexpr int vbLeave = 1;
constexpr int vbOver = 2;

class InWindowDrag
{
  public:
    // Target callbacks receive the source and the pointer in the target's own coordinates.
    struct Target {
        QPointer<QWidget> widget;
        std::function<void(QWidget *source, QPoint pos, int state)> dragOver;
        std::function<void(QWidget *source, QPoint pos)> drop;
    };

    void AddTarget(QWidget *widget, std::function<void(QWidget *, QPoint, int)> dragOver,
                   std::function<void(QWidget *, QPoint)> drop);

    // Starts a drag from `source`; nothing happens until the pointer moves.
    void Begin(QWidget *source);
    bool Active() const { return !source_.isNull(); }
    // The pointer moved to `globalPos` (from the source's mouse-move handler).
    void Move(const QPoint &globalPos);
    // The button was released at `globalPos`: the target under it receives the drop. Without a
    // drag under way nothing happens.
    void End(const QPoint &globalPos);
    // Ends the drag without a drop; the target under the pointer is left.
    void Cancel();

  private:
    const Target *targetAt(const QPoint &globalPos) const;
    std::vector<Target> targets_;
    QPointer<QWidget> source_;
    QPointer<QWidget> current_;
};

} // namespace ui
