#include "platform/print/Connections.h"

#include "platform/fork/fork.h"

#include <cups/cups.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

namespace print::detail
{

namespace
{

using Clock = std::chrono::steady_clock;

struct Idle {
    http_t *http;
    int fd;
    bool answered;
    // A parent's, closed in the child without a word on it: never lent again.
    bool inherited = false;
};

struct Service {
    std::string address;
    int open = 0; // lent, being connected, or idle (inherited ones aside)
    std::vector<Idle> idle;
    std::vector<int> lent; // the descriptors of the connections out
};

// Still there and idle: the service has not closed it (as it does after a while) and has sent
// nothing unasked.
bool StillIdle(int fd)
{
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

int MillisecondsUntil(Clock::time_point due)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    return int(std::clamp<long long>(left, 1, 60'000));
}

class Pool
{
  public:
    // A connection of the service's, idle or new; null with why where none came by `due`.
    http_t *Lend(const std::string &server, int port, const std::string &address, Clock::time_point due,
                 bool &answered, Unlent &unlent, int &error)
    {
        std::unique_lock hold(lock_);
        for (;;) {
            Service &service = Find(address);
            const auto kept = std::find_if(service.idle.rbegin(), service.idle.rend(),
                                           [](const Idle &i) { return !i.inherited; });
            if (kept != service.idle.rend()) {
                const Idle taken = *kept;
                service.idle.erase(std::next(kept).base());
                hold.unlock();
                if (StillIdle(taken.fd)) {
                    answered = taken.answered;
                    Lent(address, taken.fd);
                    return taken.http;
                }
                httpClose(taken.http);
                hold.lock();
                --Find(address).open;
                continue;
            }
            if (service.open < kMostConnections) {
                ++service.open;
                hold.unlock();
                http_t *http = Connect(server, port, due, unlent, error);
                if (http) {
                    answered = false;
                    Lent(address, httpGetFd(http));
                    return http;
                }
                hold.lock();
                --Find(address).open;
                returned_.notify_all();
                return nullptr;
            }
            if (returned_.wait_until(hold, due) == std::cv_status::timeout) {
                unlent = Unlent::busy;
                error = ETIMEDOUT;
                return nullptr;
            }
        }
    }

    void GiveBack(const std::string &address, http_t *http, bool whole, bool answered)
    {
        const int fd = httpGetFd(http);
        if (!whole)
            httpClose(http);
        const std::lock_guard hold(lock_);
        Service &service = Find(address);
        std::erase(service.lent, fd);
        if (whole)
            service.idle.push_back({http, fd, answered});
        else
            --service.open;
        returned_.notify_one();
    }

    void Prepare() noexcept { forks::Take(lock_); }
    void Parent() noexcept { forks::Give(lock_); }
    // Every connection is the parent's: its descriptors are closed, nothing sent on them (a
    // connection's end said on it would end the parent's), and the library's records of them kept
    // as they are, never used again.
    void Child() noexcept
    {
        forks::Give(lock_);
        new (&lock_) std::mutex;
        new (&returned_) std::condition_variable;
        for (Service &service : services_) {
            for (Idle &idle : service.idle)
                if (!idle.inherited) {
                    ::close(idle.fd);
                    idle.inherited = true;
                }
            // Out with a thread of the parent's that was still asking when the fork stopped waiting
            // for it: the child calls nothing of the library's, and holds none of them either.
            for (const int fd : service.lent)
                ::close(fd);
            service.lent.clear();
            service.open = 0;
        }
    }

  private:
    void Lent(const std::string &address, int fd)
    {
        const std::lock_guard hold(lock_);
        Find(address).lent.push_back(fd);
    }

    Service &Find(const std::string &address)
    {
        for (Service &service : services_)
            if (service.address == address)
                return service;
        return services_.emplace_back(Service{address, 0, {}, {}});
    }

    // A connection made within the time left. A local scheduler whose queue of connections is full
    // refuses at once, a remote one lets the connection wait: either is a service that takes no
    // more clients for now, tried again until `due`.
    static http_t *Connect(const std::string &server, int port, Clock::time_point due, Unlent &unlent,
                           int &error)
    {
        for (;;) {
            // Made unconnected, so that the connection's wait is bounded from its first.
            http_t *http =
                httpConnect2(server.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
            if (!http) {
                unlent = Unlent::unreachable;
                error = EHOSTUNREACH;
                return nullptr;
            }
            if (httpReconnect2(http, MillisecondsUntil(due), nullptr) == 0)
                return http;
            error = httpError(http);
            httpClose(http);
            // libcups tells a socket nobody listens at (or that is not there) by EHOSTDOWN alone.
            if (error == EHOSTDOWN || error == ECONNREFUSED || error == ENOENT) {
                unlent = Unlent::absent;
                return nullptr;
            }
            const bool full = error == ETIMEDOUT || error == EAGAIN || error == ENOTCONN;
            if (!full) {
                unlent = Unlent::unreachable;
                return nullptr;
            }
            if (Clock::now() + std::chrono::milliseconds(50) >= due) {
                unlent = Unlent::busy;
                error = ETIMEDOUT;
                return nullptr;
            }
            const timespec pause{0, 50'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }

    std::mutex lock_;
    std::condition_variable returned_;
    std::vector<Service> services_;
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

Connection::Connection(const std::string &server, int port, const std::string &address, Clock::time_point due)
    : address_(address)
{
    http_ = ThePool().Lend(server, port, address, due, answered_, unlent_, error_);
}

Connection::~Connection()
{
    if (http_)
        ThePool().GiveBack(address_, http_, !spoilt_, answered_);
}

} // namespace print::detail
