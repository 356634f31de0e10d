/*
 * Keeps one process-wide table from handle numbers to widgets or message receivers, guarded by a
 * recursive mutex tied to the fork hooks. Handles come from a counter that only grows, so an
 * erased handle is never issued again. A widget entry holds a QPointer, so a destroyed widget
 * reads as gone even before its destroyed signal erases the entry. SendMessage calls the receiver
 * at once; PostMessage queues a SendMessage on the application object. A child-side fork hook
 * records the application object, so ApplicationOfParent can tell an inherited application from
 * one made after the fork.
 */
#include "platform/win/winqt.h"

#include "platform/fork/fork.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <map>
#include <mutex>

namespace win
{

namespace
{

// isWidget tells a widget entry whose widget has died, with a null QPointer, from a receiver-only
// entry, whose widget is null from the start.
struct Entry {
    QPointer<QWidget> widget;
    bool isWidget = false;
    MessageReceiver *receiver = nullptr;
};

// The application object as a fork found it, in the fork's child.
std::atomic<const QCoreApplication *> parentsApplication{nullptr};

void NoteParentsApplication() noexcept
{
    parentsApplication.store(QCoreApplication::instance(), std::memory_order_relaxed);
}
const forks::Hooks applicationForkHooks(forks::Rank::afterLocks, nullptr, nullptr, NoteParentsApplication);

struct Table {
    std::recursive_mutex lock;
    forks::HeldAcrossForks<std::recursive_mutex> lockAcrossForks{lock, forks::Rank::windowHandles};
    std::map<HWND, Entry> entries;
    HWND next = 0x10000; // far from 0 and small integers a caller might pass by mistake
};

Table &Handles()
{
    // A function-local static, built on first use, so any caller at any time finds the table made.
    static Table table;
    return table;
}

} // namespace

HWND HandleOfWidget(QWidget *widget, MessageReceiver *receiver)
{
    if (!widget)
        return 0;
    Table &t = Handles();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // A linear scan keeps one handle per widget. A receiver given later replaces the stored one,
    // and a null receiver leaves it as it was.
    for (auto &[handle, entry] : t.entries)
        if (entry.isWidget && entry.widget == widget) {
            if (receiver)
                entry.receiver = receiver;
            return handle;
        }
    // Post-increment: the first handle is 0x10000, and the counter then holds 0x10001.
    const HWND handle = t.next++;
    t.entries[handle] = Entry{widget, true, receiver};
    // The entry is erased when the widget is destroyed, so the handle stops naming anything.
    QObject::connect(widget, &QObject::destroyed, [handle] { ReleaseHandle(handle); });
    return handle;
}

QWidget *WidgetOfHandle(HWND handle)
{
    Table &t = Handles();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    auto it = t.entries.find(handle);
    return it == t.entries.end() ? nullptr : it->second.widget.data();
}

HWND HandleOfReceiver(MessageReceiver *receiver)
{
    if (!receiver)
        return 0;
    Table &t = Handles();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    const HWND handle = t.next++;
    t.entries[handle] = Entry{nullptr, false, receiver};
    return handle;
}

void ReleaseHandle(HWND handle)
{
    Table &t = Handles();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    t.entries.erase(handle);
}

bool IsHandle(HWND handle)
{
    Table &t = Handles();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    auto it = t.entries.find(handle);
    // A receiver entry counts while it is in the table; a widget entry counts only while its
    // widget lives.
    return it != t.entries.end() && (!it->second.isWidget || it->second.widget);
}

LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageReceiver *receiver = nullptr;
    {
        Table &t = Handles();
        std::lock_guard<std::recursive_mutex> guard(t.lock);
        auto it = t.entries.find(handle);
        if (it == t.entries.end() || (it->second.isWidget && !it->second.widget))
            return 0;
        // Only the pointer is copied under the lock. OnMessage runs after the lock is dropped, so
        // a long handler does not hold up other threads' lookups.
        receiver = it->second.receiver;
    }
    return receiver ? receiver->OnMessage(message, wParam, lParam) : 0;
}

bool PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without an application there is no event loop to queue on, so the post is refused.
    if (!IsHandle(handle) || !QCoreApplication::instance())
        return false;
    // Looked up again on delivery: a handle released meanwhile gets nothing.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [=] { SendMessage(handle, message, wParam, lParam); },
        Qt::QueuedConnection);
    return true;
}

void PumpMessages()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // In a fork's child on the application's thread, only the meta-call events posted to the
    // application object run, and these carry the posted messages. Everywhere else every waiting
    // event is processed.
    if (ApplicationOfParent() && QThread::currentThread() == application->thread())
        QCoreApplication::sendPostedEvents(application, QEvent::MetaCall);
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool ApplicationOfParent()
{
    const QCoreApplication *application = QCoreApplication::instance();
    // In the process that loaded the engine, the recorded pointer stays null and the answer is
    // false. An application made in the child after the fork differs from the recorded one.
    return application && application == parentsApplication.load(std::memory_order_relaxed);
}

} // namespace win
