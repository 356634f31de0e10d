#include "engine/control/support/HostApplication.h"

#include "platform/ui/Application.h"
#include "platform/ui/ui.h"

#include <QGuiApplication>

#include <atomic>
#include <cstdlib>
#include <mutex>

// A host without Qt gets one application object for the rest of the process (the library is
// never unloaded, so Qt's state never outlives its code). Without a display it is "offscreen",
// so a headless host is not aborted by Qt's search for one, and unattended: a window the engine
// would show nobody is answered as its cancel (or default) button, and the member goes on to
// its own result.
void sheltra::EnsureApplication()
{
    // Controls made on several threads at once make one application between them, and none
    // goes on before it is whole: the application names itself the instance as its
    // construction begins.
    static std::atomic<bool> ready{false};
    if (ready.load(std::memory_order_acquire))
        return;
    static std::mutex making;
    const std::lock_guard hold(making);
    if (ready.load(std::memory_order_relaxed))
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
