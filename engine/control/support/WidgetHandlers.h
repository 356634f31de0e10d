// The handlers of a widget of the control's library that reach host code (the control's window
// asks its site, a property page tells its frame): the host's code may let go of the widget's
// owner, and with it of the widget, while a handler of that very widget runs. Each handler runs
// through Run, and the owner lets go of the widget through LetGo: deleted at once when none of
// its handlers runs, else hidden now and deleted once control is back in the event loop.
#pragma once

#include "platform/ThreadEnd.h"

#include <QWidget>

namespace sheltra
{

class WidgetHandlers
{
  public:
    // Runs `work` as one of the widget's handlers. What the host code it reaches throws ends the
    // work and no more: no exception leaves a window's handler, and nobody is there to be told.
    template <class Work> void Run(Work &&work)
    {
        const struct Running {
            int &depth;
            explicit Running(int &d) : depth(++d) {}
            ~Running() { --depth; }
        } running(depth_);
        try {
            work();
        } catch (const ThreadEnd &) {
            throw;
        } catch (...) {
        }
    }

    void LetGo(QWidget *widget) const
    {
        if (depth_ == 0) {
            delete widget;
            return;
        }
        widget->hide();
        widget->deleteLater();
    }

  private:
    int depth_ = 0; // the handlers under way
};

} // namespace sheltra
