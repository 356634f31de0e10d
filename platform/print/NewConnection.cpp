#include "platform/print/NewConnection.h"

#include "platform/fork/fork.h"
#include "platform/print/LayerThread.h"

#include <time.h>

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

using Clock = std::chrono::steady_clock;

// Set in a fork's child, which starts no thread.
std::atomic<bool> forkedChild{false};
const forks::Hooks connectionForkHooks(forks::Rank::afterLocks, nullptr, nullptr,
                                       []() noexcept { forkedChild.store(true, std::memory_order_relaxed); });

// One connection being made, shared by the asking thread and the thread that makes it: whoever is
// last lets go of it.
struct Attempt {
    ServiceAddress service;
    Clock::time_point due;
    std::function<void()> placeFreed;
    std::mutex lock;
    std::condition_variable done;
    bool ended = false, abandoned = false;
    // Read by libcups's connecting as it waits, set once the asking thread has left.
    int cancel = 0;
    http_t *http = nullptr;
    Unlent unlent = Unlent::none;
    int error = 0;
};

int MillisecondsUntil(Clock::time_point due)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count());
}

bool Full(int error)
{
    return error == ETIMEDOUT || error == EAGAIN || error == ENOTCONN || error == EINPROGRESS;
}

// Looked up, connected and encrypted by the attempt's due, or why not. A local scheduler whose queue of
// connections is full refuses at once, a remote one lets the connection wait: either is a service that
// takes no more clients for now, tried again until the due.
void Make(Attempt &attempt)
{
    const ServiceAddress &service = attempt.service;
    errno = 0;
    http_addrlist_t *addresses =
        httpAddrGetList(service.server.c_str(), AF_UNSPEC, std::to_string(service.port).c_str());
    if (!addresses) {
        attempt.unlent = Unlent::unreachable;
        attempt.error = errno != 0 ? errno : EHOSTUNREACH;
        return;
    }
    // Made unconnected, so that the connection's wait is bounded from its first.
    http_t *http = httpConnect2(service.server.c_str(), service.port, addresses, AF_UNSPEC,
                                service.encryption, 1, 0, nullptr);
    httpAddrFreeList(addresses);
    if (!http) {
        attempt.unlent = Unlent::unreachable;
        attempt.error = errno != 0 ? errno : EHOSTUNREACH;
        return;
    }
    for (;;) {
        const int left = MillisecondsUntil(attempt.due);
        if (left > 0 && httpReconnect2(http, left, &attempt.cancel) == 0) {
            attempt.http = http;
            return;
        }
        const int error = left > 0 ? httpError(http) : ETIMEDOUT;
        // libcups tells a socket nobody listens at (or that is not there) by EHOSTDOWN alone.
        if (error == EHOSTDOWN || error == ECONNREFUSED || error == ENOENT) {
            attempt.unlent = Unlent::absent;
            attempt.error = error;
            break;
        }
        if (!Full(error) && left > 0) {
            attempt.unlent = Unlent::unreachable;
            attempt.error = error;
            break;
        }
        if (MillisecondsUntil(attempt.due) <= 50 || attempt.cancel) {
            attempt.unlent = Unlent::busy;
            attempt.error = ETIMEDOUT;
            break;
        }
        const timespec pause{0, 50'000'000};
        ::nanosleep(&pause, nullptr);
    }
    httpClose(http);
}

void *MakeApart(void *shared)
{
    auto *handed = static_cast<std::shared_ptr<Attempt> *>(shared);
    const std::shared_ptr<Attempt> attempt = std::move(*handed);
    delete handed;
    const forks::InsideLibrary inside{forks::Library::printService};
    Make(*attempt);
    std::unique_lock hold(attempt->lock);
    if (!attempt->abandoned) {
        attempt->ended = true;
        attempt->done.notify_one();
        return nullptr;
    }
    hold.unlock();
    if (attempt->http)
        httpClose(attempt->http);
    attempt->placeFreed();
    return nullptr;
}

// False where no thread could be started.
bool StartApart(const std::shared_ptr<Attempt> &attempt)
{
    auto *handed = new std::shared_ptr<Attempt>(attempt);
    const bool started = StartLayerThread(&MakeApart, handed);
    if (!started)
        delete handed;
    return started;
}

} // namespace

http_t *Connect(const ServiceAddress &service, int milliseconds, Unlent &unlent, int &error, bool &left,
                std::function<void()> placeFreed)
{
    left = false;
    auto attempt = std::make_shared<Attempt>();
    attempt->service = service;
    attempt->due = Clock::now() + std::chrono::milliseconds(milliseconds);
    attempt->placeFreed = std::move(placeFreed);
    if (forkedChild.load(std::memory_order_relaxed) || !StartApart(attempt)) {
        Make(*attempt);
    } else {
        std::unique_lock hold(attempt->lock);
        if (!attempt->done.wait_until(hold, attempt->due, [&] { return attempt->ended; })) {
            attempt->abandoned = true;
            attempt->cancel = 1;
            left = true;
            unlent = Unlent::busy;
            error = ETIMEDOUT;
            return nullptr;
        }
    }
    unlent = attempt->unlent;
    error = attempt->error;
    return attempt->http;
}

} // namespace print::detail
