#include "platform/ui/WidgetHandlers.h"

#include "platform/fork/fork.h"
#include "platform/win/winqt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace ui
{

void WidgetHandlers::LetGo(QWidget *widget, const std::function<void()> &cut)
{
    const unsigned before = state_.fetch_or(kLetGo, std::memory_order_acq_rel);
    if (widget->thread() == QThread::currentThread()) {
        if (cut)
            cut();
        if ((before & ~kLetGo) == 0) {
            delete widget;
        } else {
            widget->hide();
            widget->deleteLater();
        }
        return;
    }
    // In a fork's child the widget's thread is the parent's: no handler runs here, and nothing
    // handed to that thread is ever taken.
    const bool threadHere = !win::ApplicationOfParent();
    // Handlers are short (a paint, a move): polled, as nothing a fork could leave held waits here.
    while (threadHere && (state_.load(std::memory_order_acquire) & ~kLetGo) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (cut)
        cut();
    if (threadHere)
        DeleteOnItsThread(widget);
}

namespace
{

// The widgets other threads handed to the application's thread: while there are any, a call to
// delete them is on its way there.
struct HandedOver {
    std::mutex lock;
    forks::HeldAcrossForks<std::mutex> lockAcrossForks{lock, forks::Rank::handedWidgets};
    std::vector<QPointer<QWidget>> widgets;
};

HandedOver &Handed()
{
    static HandedOver *const handed = new HandedOver; // never destroyed: a thread may hand one over at exit
    return *handed;
}

void DeleteHandedOver()
{
    std::vector<QPointer<QWidget>> widgets;
    {
        const std::lock_guard lock(Handed().lock);
        widgets.swap(Handed().widgets);
    }
    for (const QPointer<QWidget> &widget : widgets)
        delete widget.data();
}

} // namespace

// The call is queued to the application object, which lives on the widgets' thread, and carries
// nothing: the widgets travel in the list, whose lock orders the handing thread's writes (the call
// included, made under it) before the deleting thread reads them.
void DeleteOnItsThread(QWidget *widget)
{
    HandedOver &handed = Handed();
    const std::lock_guard lock(handed.lock);
    handed.widgets.emplace_back(widget);
    if (handed.widgets.size() == 1)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { DeleteHandedOver(); }, Qt::QueuedConnection);
}

} // namespace ui
