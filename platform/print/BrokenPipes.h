// The signal of a write on a connection whose other end is gone (SIGPIPE), which stays the host's:
// its disposition is the one the host set, and a SIGPIPE sent to the process is left for the host,
// while the layer's own writes raise none that reaches it.
#pragma once

#include <signal.h>

namespace print::detail
{

// libcups, as it first readies its connections (httpInitialize, which many of its calls make first),
// ignores SIGPIPE for the whole process. This readies them once, and puts the disposition there was
// before back: called as this library loads, before any call of libcups's from it, and again by every
// question, so it holds whichever of the library's calls comes first.
void ReadyLibcups();

// While a question is asked, a write on a connection whose other end is gone (or that its deadline
// shut down) fails without the signal the system would send the process for it, which would end a
// host that keeps the default. Blocked on the asking thread alone; the signal a write of the
// question's raised (one the system sends to the writing thread) is taken before the thread's mask is
// put back. One that waited for the thread before, and one sent to the whole process (kill -PIPE),
// which waits for whichever thread takes it first, are left for the host.
class NoBrokenPipeSignal
{
  public:
    NoBrokenPipeSignal();
    ~NoBrokenPipeSignal();
    NoBrokenPipeSignal(const NoBrokenPipeSignal &) = delete;
    NoBrokenPipeSignal &operator=(const NoBrokenPipeSignal &) = delete;

  private:
    sigset_t pipe_, before_;
    bool waitingBefore_ = false;
};

} // namespace print::detail
