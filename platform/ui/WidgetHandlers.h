// The handlers of a widget that reach its owner (a control's window asks the control and its host's
// site, a preview draws its view's pages). The owner lets go of the widget through LetGo, and may
// go at once afterwards: from then on no handler reaches it.
//
// On the widget's thread, a handler's code (the host's, reached through the owner) may let go of
// the owner, and with it of the widget, while a handler of that very widget runs: the widget is
// deleted at once when none of its handlers runs, else hidden now and deleted once control is back
// in the event loop. On any other thread (a host releases its control on a worker) nothing of the
// widget is touched: Qt changes a widget, and the list of children of the window it is in, on its
// own thread alone. LetGo waits for a handler under way there, and hands the widget to that thread,
// which deletes it as it next handles its events (DeleteOnItsThread).
#pragma once

#include "platform/ThreadEnd.h"

#include <atomic>
#include <functional>

class QWidget;

namespace ui
{

class WidgetHandlers
{
  public:
    WidgetHandlers() = default;
    // Deleted on its thread after a LetGo of another thread, whose writes it then sees.
    ~WidgetHandlers() { state_.load(std::memory_order_acquire); }
    WidgetHandlers(const WidgetHandlers &) = delete;
    WidgetHandlers &operator=(const WidgetHandlers &) = delete;

    // Runs `work` as one of the widget's handlers, unless the owner has let go of the widget. What
    // the host code it reaches throws ends the work and no more: no exception leaves a window's
    // handler, and nobody is there to be told.
    template <class Work> void Run(Work &&work)
    {
        unsigned state = state_.load(std::memory_order_relaxed);
        do {
            if (state & kLetGo)
                return;
        } while (!state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed));
        const struct Running {
            std::atomic<unsigned> &state;
            ~Running() { state.fetch_sub(1, std::memory_order_release); }
        } running{state_};
        try {
            work();
        } catch (const ThreadEnd &) {
            throw;
        } catch (...) {
        }
    }

    // Inside a handler: whether the host code it reached let go of the widget.
    bool Gone() const { return (state_.load(std::memory_order_relaxed) & kLetGo) != 0; }

    // From any thread, once. `cut` undoes, once no handler runs, what of the owner the widget holds
    // beyond its handlers (a hook of the owner's that calls the widget).
    void LetGo(QWidget *widget, const std::function<void()> &cut = {});

  private:
    // The handlers under way (the low bits), and whether the owner has let go of the widget. An
    // atomic, not a lock: a thread that forks while another runs a handler or lets go leaves its
    // child nothing held.
    static constexpr unsigned kLetGo = 1u << 31;
    std::atomic<unsigned> state_{0};
};

// Deletes `widget` on its thread, the application's, from any other: as that thread next handles
// its events, whether in an event loop or processing them from a loop of its own (a deleteLater
// posted from another thread waits for an event loop). A thread that never handles them again
// leaves the widget to the deletion of its parent; a widget its parent deletes first is passed over.
void DeleteOnItsThread(QWidget *widget);

} // namespace ui
