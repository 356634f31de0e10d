#include "engine/control/support/HostApplication.h"

#include "platform/ui/Application.h"
#include "platform/ui/ui.h"

#include <QGuiApplication>

#include <atomic>
#include <cstdlib>

// A host without Qt gets one application object for the rest of the process (the library is
// never unloaded, so Qt's state never outlives its code). Without a display it is "offscreen",
// so a headless host is not aborted by Qt's search for one, and unattended: a window the engine
// would show nobody is answered as its cancel (or default) button, and the member goes on to
// its own result. It is made on the process's main thread only: Qt shows windows on the thread
// that made the application for the rest of the process, and a host's worker thread may end,
// leaving every later window of the process answered unseen. A control made on a worker before
// then has its windows answered unseen, as any control off the application's thread has.
void sheltra::EnsureApplication()
{
    // One thread alone makes it, so none waits for another.
    static std::atomic<bool> ready{false};
    if (ready.load(std::memory_order_acquire) || !ui::OnMainThread())
        return;
    if (QCoreApplication::instance()) {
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
    const QString platformName = QGuiApplication::platformName();
    if (platformName == "offscreen" || platformName == "minimal")
        ui::SetUnattended(true);
    ready.store(true, std::memory_order_release);
}
