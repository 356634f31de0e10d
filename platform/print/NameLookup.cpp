/*
 * Resolves a print service's host to addresses without letting a slow resolver hold the caller
 * past its time. Socket paths, empty names and numeric addresses, bracketed IPv6 included, are
 * resolved on the calling thread, as is any name in a fork's child. Other names go to a detached
 * thread that shares a Lookup by shared_ptr. The caller waits on its condition variable for the
 * given milliseconds and, on timeout, marks it abandoned so the thread frees what it later finds.
 */
#include "platform/print/NameLookup.h"

#include "platform/fork/fork.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace print::detail
{

namespace
{

// Set in a fork's child, which starts no thread.
std::atomic<bool> forkedChild{false};
const forks::Hooks lookupForkHooks(forks::Rank::afterLocks, nullptr, nullptr,
                                   []() noexcept { forkedChild.store(true, std::memory_order_relaxed); });

bool NeedsNoLookUp(const std::string &server)
{
    if (server.empty() || server[0] == '/')
        return true;
    std::string host = server;
    // Brackets of a literal such as "[::1]" are stripped so inet_pton sees "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

http_addrlist_t *LookUpHere(const std::string &server, int port, int &error)
{
    // Cleared first so that a failure which sets no errno is reported as EHOSTUNREACH.
    errno = 0;
    http_addrlist_t *found = httpAddrGetList(server.c_str(), AF_UNSPEC, std::to_string(port).c_str());
    if (!found)
        error = errno != 0 ? errno : EHOSTUNREACH;
    return found;
}

// One lookup, shared by the asking thread and the thread that looks: whoever comes last lets go of it.
struct Lookup {
    std::string server;
    int port = 0;
    std::mutex lock;
    std::condition_variable done;
    bool ended = false, abandoned = false;
    http_addrlist_t *found = nullptr;
    int error = 0;
};

void *Look(void *shared)
{
    auto *handed = static_cast<std::shared_ptr<Lookup> *>(shared);
    const std::shared_ptr<Lookup> lookup = std::move(*handed);
    delete handed;
    http_addrlist_t *found = nullptr;
    int error = 0;
    {
        const forks::InsideLibrary inside{forks::Library::printService};
        found = LookUpHere(lookup->server, lookup->port, error);
    }
    const std::lock_guard hold(lookup->lock);
    // The asker timed out and never reads `found`, so the list is freed here, inside the library's
    // guard as the lookup was.
    if (lookup->abandoned) {
        const forks::InsideLibrary inside{forks::Library::printService};
        httpAddrFreeList(found);
        return nullptr;
    }
    lookup->found = found;
    lookup->error = error;
    lookup->ended = true;
    lookup->done.notify_one();
    return nullptr;
}

// False where no thread could be started.
bool StartLooking(const std::shared_ptr<Lookup> &lookup)
{
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The thread blocks every signal: a host's handlers run on its own threads.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    // A heap copy of the shared_ptr carries one reference through pthread_create's void pointer;
    // Look deletes it, or it is deleted here where no thread started.
    auto *handed = new std::shared_ptr<Lookup>(lookup);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, &Look, handed) == 0;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (!started)
        delete handed;
    return started;
}

} // namespace

http_addrlist_t *LookUp(const std::string &server, int port, int milliseconds, int &error)
{
    error = 0;
    if (NeedsNoLookUp(server) || forkedChild.load(std::memory_order_relaxed))
        return LookUpHere(server, port, error);
    auto lookup = std::make_shared<Lookup>();
    lookup->server = server;
    lookup->port = port;
    // Where no thread starts, the name is looked up here, unbounded by `milliseconds`.
    if (!StartLooking(lookup))
        return LookUpHere(server, port, error);
    std::unique_lock hold(lookup->lock);
    if (!lookup->done.wait_for(hold, std::chrono::milliseconds(milliseconds),
                               [&] { return lookup->ended; })) {
        // Set under the lock, so Look either sees this and frees its list, or has not stored one
        // yet.
        lookup->abandoned = true;
        error = ETIMEDOUT;
        return nullptr;
    }
    error = lookup->error;
    return lookup->found;
}

} // namespace print::detail
