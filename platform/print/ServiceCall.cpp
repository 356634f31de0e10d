#include "platform/print/ServiceCall.h"

#include <cups/cups.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>

namespace print::detail
{

namespace
{

// The print service's connection of the thread that forked is its parent's too: two processes
// reading answers from one connection take each other's (a child that laid out its pages while its
// parent did left the parent waiting out the connection's time-out). The child lets go of its copy
// at its first call, inside the door, leaving the server as it was named; its next request connects
// anew. The hook itself calls nothing of the library's.
// The thread whose connection is its parent's: the child's one thread, as the fork left it.
std::atomic<pthread_t> parentsConnection{0};

void NoteParentsConnection() noexcept
{
    parentsConnection.store(::pthread_self(), std::memory_order_relaxed);
}

const forks::Hooks connectionForkHooks(forks::Rank::afterLocks, nullptr, nullptr, NoteParentsConnection);

} // namespace

ServiceCall::ServiceCall() : usable_(!forks::TakenMidCall(forks::Library::printService))
{
    pthread_t self = ::pthread_self();
    if (usable_ && parentsConnection.load(std::memory_order_relaxed) == self &&
        parentsConnection.compare_exchange_strong(self, 0, std::memory_order_relaxed)) {
        // Copied first: the name the library keeps is the one being set.
        char server[256];
        std::snprintf(server, sizeof server, "%s", cupsServer());
        cupsSetServer(server);
    }
}

std::string ServiceCall::Refusal()
{
    return "印刷サービスを使えません: "
           "このプロセスは、別のスレッドが印刷サービスに問い合わせている間に複製されたため、"
           "印刷サービスの状態が途中のままです";
}

} // namespace print::detail
