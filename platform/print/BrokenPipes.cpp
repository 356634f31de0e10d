#include "platform/print/BrokenPipes.h"

#include <cups/http.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace print::detail
{

namespace
{

// Whether a SIGPIPE waits for this thread itself, as one a write of its own raised does, and not only
// for the process. The system tells the two apart in the thread's status (SigPnd, ShdPnd); where it
// cannot be read, any SIGPIPE waiting counts.
bool WaitingForThisThread()
{
    sigset_t waiting;
    if (::sigpending(&waiting) != 0 || sigismember(&waiting, SIGPIPE) != 1)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/status", int(::gettid()));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char status[8192];
    const ssize_t n = ::read(fd, status, sizeof status - 1);
    ::close(fd);
    if (n <= 0)
        return true;
    status[n] = '\0';
    const char *own = std::strstr(status, "\nSigPnd:");
    if (!own)
        return true;
    const unsigned long long mask = std::strtoull(own + 8, nullptr, 16);
    return ((mask >> (SIGPIPE - 1)) & 1) != 0;
}

// Before anything of this library calls libcups.
[[maybe_unused]] const bool readiedAtLoad = (ReadyLibcups(), true);

} // namespace

void ReadyLibcups()
{
    static const bool readied = [] {
        struct sigaction before {
        };
        const bool saved = ::sigaction(SIGPIPE, nullptr, &before) == 0;
        httpInitialize();
        if (saved)
            ::sigaction(SIGPIPE, &before, nullptr);
        return true;
    }();
    (void)readied;
}

NoBrokenPipeSignal::NoBrokenPipeSignal()
{
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    waitingBefore_ = WaitingForThisThread();
}

// sigtimedwait takes a signal waiting for the thread before one waiting for the process.
NoBrokenPipeSignal::~NoBrokenPipeSignal()
{
    if (!waitingBefore_ && WaitingForThisThread()) {
        const timespec now{0, 0};
        ::sigtimedwait(&pipe_, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

} // namespace print::detail
