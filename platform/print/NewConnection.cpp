#include "platform/print/NewConnection.h"

#include "platform/fork/fork.h"
#include "platform/print/Deadlines.h"
#include "platform/print/LayerThread.h"
#include "platform/print/SilentServices.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netdb.h>
#include <strings.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace print::detail
{

namespace
{

using Clock = std::chrono::steady_clock;

// Set in a fork's child, which starts no thread.
std::atomic<bool> forkedChild{false};
const forks::Hooks connectionForkHooks(forks::Rank::afterLocks, nullptr, nullptr,
                                       []() noexcept { forkedChild.store(true, std::memory_order_relaxed); });

// After its deadline the attempt's thread still has to return from libcups and end: the asking
// thread gives it this long before it leaves it to end on its own.
constexpr auto kAttemptEnding = std::chrono::seconds(1);

int MillisecondsUntil(Clock::time_point due)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count());
}

bool Full(int error)
{
    return error == ETIMEDOUT || error == EAGAIN || error == ENOTCONN || error == EINPROGRESS;
}

// ---- the name, looked up by the deadline ----------------------------------------------------------

// Names libcups turns into addresses without asking a resolver: a socket's path, "localhost", an
// address in figures.
bool NeedsNoResolver(const std::string &server)
{
    unsigned char address[sizeof(in6_addr)];
    return server.empty() || server[0] == '/' || server[0] == '[' ||
           strcasecmp(server.c_str(), "localhost") == 0 ||
           ::inet_pton(AF_INET, server.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, server.c_str(), address) == 1;
}

// The addresses of a resolver's answer, in its order, as libcups lists them.
http_addrlist_t *ListOf(const addrinfo *results)
{
    http_addrlist_t *first = nullptr, **next = &first;
    for (const addrinfo *r = results; r; r = r->ai_next) {
        if ((r->ai_family != AF_INET && r->ai_family != AF_INET6) || r->ai_addrlen > sizeof(http_addr_t))
            continue;
        auto *entry = static_cast<http_addrlist_t *>(std::calloc(1, sizeof(http_addrlist_t)));
        if (!entry)
            break;
        std::memcpy(&entry->addr, r->ai_addr, r->ai_addrlen);
        *next = entry;
        next = &entry->next;
    }
    return first;
}

// One lookup, shared by the attempt and the thread that asks the resolver: whoever is last lets go of
// it.
struct Lookup {
    std::string server, port;
    std::mutex lock;
    std::condition_variable done;
    bool ended = false, abandoned = false;
    http_addrlist_t *addresses = nullptr;
    int failure = 0; // the resolver's EAI_ number
};

void Resolve(Lookup &lookup)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *results = nullptr;
    lookup.failure = ::getaddrinfo(lookup.server.c_str(), lookup.port.c_str(), &hints, &results);
    if (lookup.failure == 0) {
        lookup.addresses = ListOf(results);
        ::freeaddrinfo(results);
    }
}

void *ResolveApart(void *shared)
{
    auto *handed = static_cast<std::shared_ptr<Lookup> *>(shared);
    const std::shared_ptr<Lookup> lookup = std::move(*handed);
    delete handed;
    {
        // Inside the door, as libcups looks names up: a fork does not copy a lookup half made.
        const forks::InsideLibrary inside{forks::Library::printService};
        Resolve(*lookup);
    }
    const std::lock_guard hold(lookup->lock);
    if (lookup->abandoned) {
        httpAddrFreeList(lookup->addresses);
        lookup->addresses = nullptr;
    }
    lookup->ended = true;
    lookup->done.notify_one();
    return nullptr;
}

// The service's addresses, looked up by `due`; null with why.
http_addrlist_t *LookUp(const ServiceAddress &service, Clock::time_point due, Unmade &unmade)
{
    const std::string port = std::to_string(service.port);
    const auto here = [&] {
        errno = 0;
        http_addrlist_t *addresses = httpAddrGetList(service.server.c_str(), AF_UNSPEC, port.c_str());
        if (!addresses)
            unmade = {Unlent::unreachable, errno != 0 ? errno : EHOSTUNREACH, {}};
        return addresses;
    };
    if (NeedsNoResolver(service.server) || forkedChild.load(std::memory_order_relaxed))
        return here();
    auto lookup = std::make_shared<Lookup>();
    lookup->server = service.server;
    lookup->port = port;
    auto *handed = new std::shared_ptr<Lookup>(lookup);
    if (!StartLayerThread(&ResolveApart, handed)) {
        delete handed;
        return here();
    }
    std::unique_lock hold(lookup->lock);
    if (!lookup->done.wait_until(hold, due, [&] { return lookup->ended; })) {
        lookup->abandoned = true;
        unmade = {Unlent::unreachable, ETIMEDOUT,
                  "名前「" + service.server + "」を " + std::to_string(kQuestionTime.count() / 1000) +
                      " 秒のうちに引けませんでした"};
        return nullptr;
    }
    if (!lookup->addresses) {
        unmade = {Unlent::unreachable, EHOSTUNREACH,
                  "名前「" + service.server + "」を引けません: " +
                      (lookup->failure != 0 ? ::gai_strerror(lookup->failure) : "アドレスがありません")};
        return nullptr;
    }
    return std::exchange(lookup->addresses, nullptr);
}

// ---- the connection, made and encrypted by the deadline ----------------------------------------------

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
    Unmade unmade;
};

// What a connection's encryption that failed before the deadline gives as its reason: libcups's words
// for it, as it left them on this thread (the attempt's own, or a fork's child's).
Unmade EncryptionFailed()
{
    const char *words = cupsLastErrorString();
    return {Unlent::unreachable, EPROTO,
            std::string("暗号化できません") + (words && *words ? std::string(": ") + words : std::string())};
}

// `http` connected by the attempt's due, or why not. A local scheduler whose queue of connections is
// full refuses at once, a remote one lets the connection wait: either is a service that takes no more
// clients for now, tried again until the due. A connection encrypted from its first byte is encrypted
// here too, its socket found by the watch as `deadline` passes.
Unmade Connected(Attempt &attempt, http_t *http, QuestionDeadline &deadline)
{
    const bool fromFirstByte = attempt.service.encryption == HTTP_ENCRYPTION_ALWAYS;
    for (;;) {
        const int left = MillisecondsUntil(attempt.due);
        if (left > 0 && httpReconnect2(http, left, &attempt.cancel) == 0)
            return {};
        if (deadline.Overdue()) {
            const bool taken = fromFirstByte && !deadline.Untaken();
            return {taken ? Unlent::busyEncrypting : Unlent::busy, ETIMEDOUT, {}};
        }
        const int error = left > 0 ? httpError(http) : ETIMEDOUT;
        if (fromFirstByte && httpGetFd(http) < 0 && error == EIO)
            return EncryptionFailed();
        // libcups tells a socket nobody listens at (or that is not there) by EHOSTDOWN alone.
        if (error == EHOSTDOWN || error == ECONNREFUSED || error == ENOENT)
            return {Unlent::absent, error, {}};
        if (!Full(error) && left > 0)
            return {Unlent::unreachable, error, {}};
        if (MillisecondsUntil(attempt.due) <= 50 || attempt.cancel)
            return {Unlent::busy, ETIMEDOUT, {}};
        const timespec pause{0, 50'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

// A connection made plainly, encrypted by the attempt's due on request of the service's (an upgrade
// on its socket, which `deadline` watches), or why not.
Unmade Upgraded(http_t *http, QuestionDeadline &deadline)
{
    deadline.Watch(http);
    const bool encrypted = httpEncryption(http, HTTP_ENCRYPTION_REQUIRED) == 0;
    deadline.Detach();
    if (deadline.Overdue())
        return {Unlent::busyEncrypting, ETIMEDOUT, {}};
    return encrypted ? Unmade{} : EncryptionFailed();
}

// Connected, and encrypted where asked, by the attempt's due, or why not.
void Make(Attempt &attempt)
{
    const ServiceAddress &service = attempt.service;
    http_addrlist_t *addresses = LookUp(service, attempt.due, attempt.unmade);
    if (!addresses)
        return;
    // Encrypted on request: connected plainly, then upgraded on the socket the watch already knows.
    const bool fromFirstByte = service.encryption == HTTP_ENCRYPTION_ALWAYS;
    // Made unconnected, so that the connection's wait is bounded from its first.
    http_t *http =
        httpConnect2(service.server.c_str(), service.port, addresses, AF_UNSPEC,
                     fromFirstByte ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1, 0, nullptr);
    if (!http) {
        httpAddrFreeList(addresses);
        attempt.unmade = {Unlent::unreachable, errno != 0 ? errno : EHOSTUNREACH, {}};
        return;
    }
    QuestionDeadline deadline(attempt.due);
    if (fromFirstByte)
        deadline.WatchConnecting(http, addresses);
    httpAddrFreeList(addresses);
    Unmade unmade = Connected(attempt, http, deadline);
    if (unmade.unlent == Unlent::none && service.encryption == HTTP_ENCRYPTION_REQUIRED)
        unmade = Upgraded(http, deadline);
    // The watch lets go of the connection before it goes.
    deadline.Detach();
    if (unmade.unlent == Unlent::none && deadline.Overdue())
        unmade = {Unlent::busy, ETIMEDOUT, {}};
    // A service that took the connection and never finished its encryption is silent, as one that
    // took a question and never answered it: the questions waiting for a place, and those after them,
    // are not each given a deadline of their own to learn it.
    if (unmade.unlent == Unlent::busyEncrypting && !deadline.Untaken()) {
        NoteSilent(service.name);
        NoteSilentToWaiters();
    }
    if (unmade.unlent != Unlent::none) {
        attempt.unmade = std::move(unmade);
        httpClose(http);
        return;
    }
    attempt.http = http;
}

void *MakeApart(void *shared)
{
    auto *handed = static_cast<std::shared_ptr<Attempt> *>(shared);
    const std::shared_ptr<Attempt> attempt = std::move(*handed);
    delete handed;
    {
        const forks::InsideLibrary inside{forks::Library::printService};
        Make(*attempt);
    }
    std::unique_lock hold(attempt->lock);
    if (!attempt->abandoned) {
        attempt->ended = true;
        attempt->done.notify_one();
        return nullptr;
    }
    hold.unlock();
    if (attempt->http) {
        const forks::InsideLibrary inside{forks::Library::printService};
        httpClose(attempt->http);
    }
    attempt->placeFreed();
    return nullptr;
}

// An attempt its caller stopped waiting for before it ended, under the attempt's lock.
struct LeavingTheAttempt {
    Attempt &attempt;
    bool &left;
    ~LeavingTheAttempt()
    {
        if (attempt.ended)
            return;
        attempt.abandoned = true;
        attempt.cancel = 1;
        left = true;
    }
};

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

http_t *Connect(const ServiceAddress &service, Clock::time_point due, Unmade &unmade, bool &left,
                std::function<void()> placeFreed)
{
    left = false;
    auto attempt = std::make_shared<Attempt>();
    attempt->service = service;
    attempt->due = due;
    attempt->placeFreed = std::move(placeFreed);
    if (forkedChild.load(std::memory_order_relaxed) || !StartApart(attempt)) {
        Make(*attempt);
    } else {
        std::unique_lock hold(attempt->lock);
        // Left where the wait ends before the attempt, also as this thread ends while it waits (the
        // wait takes the lock again before the thread's end unwinds from it): the attempt then closes
        // what it made and gives the place back.
        const LeavingTheAttempt leaving{*attempt, left};
        if (!attempt->done.wait_until(hold, due + kAttemptEnding, [&] { return attempt->ended; })) {
            unmade = {Unlent::busy, ETIMEDOUT, {}};
            return nullptr;
        }
    }
    unmade = attempt->unmade;
    return attempt->http;
}

} // namespace print::detail
