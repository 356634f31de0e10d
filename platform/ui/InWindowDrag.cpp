/*
 * Tracks one drag at a time. Begin records the source, each Move finds the registered target under
 * the pointer and reports leave, enter or over to it, and End or Cancel clear the state. current_
 * remembers the target that last received enter, so that moving onto another target first sends
 * leave to the old one.
 */
#include "platform/ui/InWindowDrag.h"

namespace ui
{

void InWindowDrag::AddTarget(QWidget *widget, std::function<void(QWidget *, QPoint, int)> dragOver,
                             std::function<void(QWidget *, QPoint)> drop)
{
    targets_.push_back(Target{widget, std::move(dragOver), std::move(drop)});
}

void InWindowDrag::Begin(QWidget *source)
{
    source_ = source;
    current_ = nullptr;
}

// The innermost control under the pointer decides: a target is found by walking out from it, so
// a label lying on a target counts as the target, and a target hidden behind another does not.
const InWindowDrag::Target *InWindowDrag::targetAt(const QPoint &globalPos) const
{
    if (!source_)
        return nullptr;
    QWidget *window = source_->window();
    for (QWidget *w = window->childAt(window->mapFromGlobal(globalPos)); w; w = w->parentWidget())
        for (const Target &t : targets_)
            if (t.widget == w && w->isVisible())
                return &t;
    return nullptr;
}

void InWindowDrag::Move(const QPoint &globalPos)
{
    if (!source_)
        return;
    const Target *now = targetAt(globalPos);
    QWidget *nowWidget = now ? now->widget.data() : nullptr;
    // Moving from target A to B: A gets leave and current_ is cleared, so B then gets enter; a
    // further move within B gets over.
    if (current_ && current_ != nowWidget) {
        QWidget *left = current_;
        current_ = nullptr;
        for (const Target &t : targets_)
            if (t.widget == left && t.dragOver)
                t.dragOver(source_, left->mapFromGlobal(globalPos), vbLeave);
    }
    // A leave callback may have ended the drag or deleted its source, so the source is checked
    // again.
    if (!now || !source_)
        return;
    const int state = current_ == nowWidget ? vbOver : vbEnter;
    current_ = nowWidget;
    if (now->dragOver)
        now->dragOver(source_, nowWidget->mapFromGlobal(globalPos), state);
}

void InWindowDrag::End(const QPoint &globalPos)
{
    if (!source_)
        return;
    const Target *now = targetAt(globalPos);
    QWidget *source = source_;
    // The state is cleared before drop runs, so the drop handler sees no drag under way and may
    // begin another.
    source_ = nullptr;
    current_ = nullptr;
    if (now && now->drop)
        now->drop(source, now->widget->mapFromGlobal(globalPos));
}

void InWindowDrag::Cancel()
{
    if (current_) {
        for (const Target &t : targets_)
            if (t.widget == current_ && t.dragOver)
                t.dragOver(source_, QPoint(), vbLeave);
    }
    source_ = nullptr;
    current_ = nullptr;
}

} // namespace ui
