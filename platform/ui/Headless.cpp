#include "platform/ui/Headless.h"

#include "platform/ui/ui.h"
#include "platform/win/winqt.h"

#include <QApplication>
#include <QThread>

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace ui
{

namespace
{

std::atomic<bool> unattended{false};

bool isHeadlessName(const char *name)
{
    return std::strncmp(name, "offscreen", 9) == 0 || std::strncmp(name, "minimal", 7) == 0;
}

// Qt shows windows on the application's thread alone: a control made on another thread of the
// host has nobody to answer its windows, wherever the program runs. Before the application is
// made, its thread is the main thread, where it will be made; asking Qt for the current thread
// then would make a worker Qt's first thread. A forked child whose application is its parent's
// shows none either: its display connection is the parent's.
bool offApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return !OnMainThread();
    return QThread::currentThread() != app->thread() || win::ApplicationOfParent();
}

} // namespace

void SetUnattended(bool on)
{
    unattended = on;
}

bool CanMakeWindows()
{
    const auto *app = qobject_cast<const QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread() && !win::ApplicationOfParent();
}

bool NobodyToAnswer()
{
    return (unattended && detail::isHeadless()) || offApplicationThread();
}

bool OnMainThread()
{
    // The main thread's id is the process's: in a forked child, the forking thread's too.
    return ::gettid() == ::getpid();
}

namespace detail
{

bool isHeadless()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    return isHeadlessName(QGuiApplication::platformName().toUtf8().constData());
}

void failLoudly(const char *what)
{
    std::fprintf(stderr, "platform/ui: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

bool nobodyToAnswer(const std::string &failure, const std::string &unseen)
{
    const bool offThread = offApplicationThread();
    if (!offThread && !isHeadless())
        return false;
    if (!offThread && !unattended)
        failLoudly(failure.c_str());
    std::fprintf(stderr, "%s\n", unseen.c_str());
    std::fflush(stderr);
    return true;
}

} // namespace detail

} // namespace ui
