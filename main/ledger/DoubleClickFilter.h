// A double click on a label of the editor (a strip cell's date, a slot's detail item) runs its
// own action instead of reaching the control under it.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace editor
{

class DoubleClickFilter : public QObject
{
  public:
    DoubleClickFilter(QObject *parent, std::function<void()> onDoubleClick)
        : QObject(parent), onDoubleClick_(std::move(onDoubleClick))
    {
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            onDoubleClick_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onDoubleClick_;
};

} // namespace editor
