#include "engine/control/support/HostApplication.h"

#include "platform/ui/Application.h"
#include "platform/ui/ui.h"

#include <atomic>
#include <cstdlib>

// A host without Qt gets one application object for the rest of the process (the library is never
// unloaded, so Qt's state never outlives its code). Without a display it is "offscreen", so a
// headless host is not aborted by Qt's search for one. A host without a widget application of its
// own is unattended: a window nobody would see (no display), or that cannot be made on the
// application's thread (before the application is, as in a child a worker forked, or where the
// host's application shows no widgets), is answered as its cancel (or default) button, and the
// member goes on to its own result. The application is made on the process's main thread only: Qt
// shows windows on the thread that made the application for the rest of the process, and a host's
// worker thread may end, leaving every later window of the process answered unseen. A control made
// on a worker before then has its windows answered unseen, as any control off the application's
// thread has.
void sheltra::EnsureApplication()
{
    // One thread alone makes it, so none waits for another.
    static std::atomic<bool> ready{false};
    if (ready.load(std::memory_order_acquire))
        return;
    const QCoreApplication *existing = QCoreApplication::instance();
    if (!qobject_cast<const QApplication *>(existing))
        ui::SetUnattended(true);
    if (!ui::OnMainThread())
        return;
    if (existing) {
        ready.store(true, std::memory_order_release);
        return;
    }
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const char *x = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!platform || !*platform) && (!x || !*x) && (!wayland || !*wayland))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "sheltra";
    static char *argv[] = {name, nullptr};
    new ui::Application(argc, argv);
    ready.store(true, std::memory_order_release);
}
