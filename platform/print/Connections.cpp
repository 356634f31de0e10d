#include "platform/print/Connections.h"

#include "platform/ThreadEnd.h"
#include "platform/fork/fork.h"
#include "platform/print/NewConnection.h"
#include "platform/print/SilentServices.h"

#include <cups/cups.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace print::detail
{

ServiceAddress ThisThreadsService()
{
    ServiceAddress service;
    service.server = cupsServer();
    service.port = ippPort();
    service.encryption = cupsEncryption();
    service.name =
        service.server[0] == '/' ? service.server : service.server + ":" + std::to_string(service.port);
    return service;
}

namespace
{

using Clock = std::chrono::steady_clock;

// How often a question waiting for a connection looks whether the service was found silent (the notes
// take no lock, so a note made outside the pool wakes nobody).
constexpr auto kWaitersLook = std::chrono::milliseconds(250);

struct Idle {
    http_t *http;
    bool answered;
};

// A caller waiting for a place, woken when it may be its turn.
struct Waiter {
    std::condition_variable turn;
};

struct Service {
    std::string key;
    int open = 0; // lent, being connected, or idle
    std::vector<Idle> idle;
    std::vector<http_t *> lent;
    std::deque<Waiter *> waiting; // in the order they came
    Clock::time_point foundBusy{};
};

std::string KeyOf(const ServiceAddress &service)
{
    return service.name + '\n' + std::to_string(int(service.encryption));
}

// Still there and idle: the service has not closed it (as it does after a while) and has sent
// nothing unasked.
bool StillIdle(http_t *http)
{
    char c;
    const ssize_t n = ::recv(httpGetFd(http), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Whether the descriptor `fd` is a socket connected to the address libcups has for `http`: in a fork's
// child, the descriptor of a connection a parent's thread was making or remaking at the fork may be
// closed already and its number taken by another file of the process's.
bool ConnectedTo(int fd, http_t *http)
{
    http_addr_t *address = httpGetAddress(http);
    if (fd < 0 || !address)
        return false;
    http_addr_t peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, &peer.addr, &size) != 0)
        return false;
    return httpAddrEqual(&peer, address) && httpAddrPort(&peer) == httpAddrPort(address);
}

// A caller's leaving of the line it waits in, under the pool's lock: the next in line is woken.
struct LeavingTheLine {
    Service &service;
    Waiter &me;
    ~LeavingTheLine()
    {
        std::erase(service.waiting, &me);
        if (!service.waiting.empty())
            service.waiting.front()->turn.notify_one();
    }
};

class Pool
{
  public:
    // Whether a place for a connection of the service's is this caller's: an idle connection (in
    // `http`, with whether it answered before) or room for a new one (a null `http`). The callers
    // waiting for a place are served in the order they came.
    bool Lend(const ServiceAddress &address, http_t *&http, bool &answered, Unlent &unlent)
    {
        const auto since = Clock::now();
        std::unique_lock hold(lock_);
        Service &service = Find(KeyOf(address));
        Waiter me;
        service.waiting.push_back(&me);
        // The caller leaves the line however it goes, its thread ended while it waits included (the
        // wait takes the lock again before the thread's end unwinds from it): a waiter left in front
        // would keep every later one from a place, and be woken after its condition was gone.
        const LeavingTheLine leaving{service, me};
        for (;;) {
            if (FoundSilentLately(address.name)) {
                unlent = Unlent::silent;
                return false;
            }
            if (service.foundBusy > since) {
                unlent = Unlent::busy;
                return false;
            }
            if (service.waiting.front() == &me && !service.idle.empty()) {
                const Idle taken = service.idle.back();
                service.idle.pop_back();
                service.lent.push_back(taken.http);
                bool usable = false;
                {
                    // Taken out of the pool: not left half taken by the thread's end.
                    const ThreadEndHeld held;
                    hold.unlock();
                    usable = StillIdle(taken.http);
                    if (!usable)
                        httpClose(taken.http);
                    hold.lock();
                }
                if (usable) {
                    http = taken.http;
                    answered = taken.answered;
                    return true;
                }
                Forget(service, taken.http);
                continue;
            }
            if (service.waiting.front() == &me && service.open < kMostConnections) {
                ++service.open;
                http = nullptr;
                answered = false;
                return true;
            }
            me.turn.wait_for(hold, kWaitersLook);
        }
    }

    void Lent(const ServiceAddress &address, http_t *http)
    {
        const std::lock_guard hold(lock_);
        Find(KeyOf(address)).lent.push_back(http);
    }

    // The place goes back, with its connection kept idle (`keep`) or closed.
    void GiveBack(const ServiceAddress &address, http_t *http, bool keep, bool answered)
    {
        const ThreadEndHeld held;
        if (http && !keep)
            httpClose(http);
        const std::lock_guard hold(lock_);
        Service &service = Find(KeyOf(address));
        if (http && keep) {
            std::erase(service.lent, http);
            service.idle.push_back({http, answered});
        } else {
            Forget(service, http);
        }
        if (!service.waiting.empty())
            service.waiting.front()->turn.notify_one();
    }

    // The place stays the caller's, its connection given up.
    void GiveUp(const ServiceAddress &address, http_t *http)
    {
        const ThreadEndHeld held;
        httpClose(http);
        const std::lock_guard hold(lock_);
        std::erase(Find(KeyOf(address)).lent, http);
    }

    void NoteBusy(const ServiceAddress &address)
    {
        const std::lock_guard hold(lock_);
        Service &service = Find(KeyOf(address));
        service.foundBusy = Clock::now();
        for (Waiter *waiter : service.waiting)
            waiter->turn.notify_one();
    }

    void WakeWaiters()
    {
        const std::lock_guard hold(lock_);
        for (Service &service : services_)
            for (Waiter *waiter : service.waiting)
                waiter->turn.notify_one();
    }

    void Prepare() noexcept { forks::Take(lock_); }
    void Parent() noexcept { forks::Give(lock_); }
    // Every connection is the parent's: its socket is closed, nothing sent on it (a connection's end
    // said on it would end the parent's), and the library's records of them kept as they are, never
    // used again. The callers waiting were the parent's threads.
    void Child() noexcept
    {
        forks::Give(lock_);
        new (&lock_) std::mutex;
        for (Service &service : services_) {
            // Idle: no thread was changing them, so each has the socket libcups made for it.
            for (const Idle &idle : service.idle)
                if (const int fd = httpGetFd(idle.http); fd >= 0)
                    ::close(fd);
            // Out with a thread of the parent's that was still asking when the fork stopped waiting
            // for it, which may have been making another socket for it.
            for (http_t *http : service.lent)
                if (const int fd = httpGetFd(http); ConnectedTo(fd, http))
                    ::close(fd);
            service.idle.clear();
            service.lent.clear();
            service.waiting.clear();
            service.open = 0;
        }
    }

  private:
    static void Forget(Service &service, http_t *http)
    {
        if (http)
            std::erase(service.lent, http);
        --service.open;
    }

    Service &Find(const std::string &key)
    {
        for (Service &service : services_)
            if (service.key == key)
                return service;
        Service &made = services_.emplace_back();
        made.key = key;
        return made;
    }

    std::mutex lock_;
    // A deque, so that a service found stays where it is while others are added.
    std::deque<Service> services_;
};

// Never destroyed: connections stay open to the process's end, whatever ends first.
Pool &ThePool()
{
    static Pool *pool = new Pool;
    return *pool;
}

Pool &poolAtLoad = ThePool();

const forks::Hooks poolForkHooks(
    forks::Rank::printConnections, []() noexcept { poolAtLoad.Prepare(); },
    []() noexcept { poolAtLoad.Parent(); }, []() noexcept { poolAtLoad.Child(); });

} // namespace

Connection::Connection(const ServiceAddress &service) : service_(service)
{
    lent_ = ThePool().Lend(service_, http_, answered_, unlent_);
}

Connection::~Connection()
{
    if (lent_ && !attemptLeft_)
        ThePool().GiveBack(service_, http_, keep_ && http_, answered_ || keep_);
}

http_t *Connection::Open(QuestionDeadline &deadline)
{
    if (!lent_)
        return nullptr;
    return Made(deadline, service_);
}

http_t *Connection::Renew(QuestionDeadline &deadline, std::optional<http_encryption_t> encryption)
{
    if (!lent_)
        return nullptr;
    if (http_) {
        deadline.Detach();
        ThePool().GiveUp(service_, std::exchange(http_, nullptr));
    }
    answered_ = false;
    ServiceAddress made = service_;
    if (encryption)
        made.encryption = *encryption;
    return Made(deadline, made);
}

// The connection lent, or a new one made to `made` (the service, encrypted as asked) in this place.
http_t *Connection::Made(QuestionDeadline &deadline, const ServiceAddress &made)
{
    if (!http_) {
        const ServiceAddress service = service_;
        Unmade unmade;
        // A connection still being made gives its place back as it ends: where this thread stops
        // waiting for it, also as the thread ends while it waits.
        http_ = Connect(made, deadline.Due(), unmade, attemptLeft_,
                        [service] { ThePool().GiveBack(service, nullptr, false, false); });
        if (!http_) {
            unlent_ = unmade.unlent;
            error_ = unmade.error;
            words_ = std::move(unmade.words);
            lent_ = !attemptLeft_;
            return nullptr;
        }
        ThePool().Lent(service_, http_);
    }
    deadline.Watch(http_);
    return http_;
}

void NoteBusy(const ServiceAddress &service)
{
    ThePool().NoteBusy(service);
}

void NoteSilentToWaiters()
{
    ThePool().WakeWaiters();
}

} // namespace print::detail
