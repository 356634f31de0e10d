#include "platform/print/Deadlines.h"

#include "platform/ThreadEnd.h"
#include "platform/fork/fork.h"
#include "platform/print/LayerThread.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>

namespace print::detail
{

namespace
{

using Clock = std::chrono::steady_clock;

// libcups's time-out on a question's connection: a wait for a byte that lasts this long calls back.
constexpr double kWaitSliceSeconds = 1;

// Whether what was sent on the socket still lies unread (a local socket) or unacknowledged (over the
// network) on it.
bool SentUntaken(int fd)
{
    int queued = 0;
    return fd >= 0 && ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0;
}

// Whether two descriptors open one socket: a socket libcups made anew under the number of one it
// closed is another socket.
bool SameSocket(int fd, int other)
{
    struct stat a {
    }, b{};
    return fd >= 0 && other >= 0 && ::fstat(fd, &a) == 0 && ::fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Whether `fd` is a socket connected to one of `peers`.
bool ConnectedToOneOf(int fd, const std::vector<http_addr_t> &peers)
{
    http_addr_t peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, &peer.addr, &size) != 0)
        return false;
    return std::any_of(peers.begin(), peers.end(), [&](const http_addr_t &p) {
        return httpAddrEqual(&peer, &p) && httpAddrPort(&peer) == httpAddrPort(const_cast<http_addr_t *>(&p));
    });
}

// Called back by libcups on a connection no question waits on any more: libcups takes no time-out
// of none, so the last question's call back is replaced by this one.
int KeepWaiting(http_t *, void *)
{
    return 1;
}

} // namespace

// The questions under way: they are few (one a connection, and a process keeps few), so the watch
// looks at each.
class Watch
{
  public:
    // False where no watch runs (a fork's child): the question is left to its asking thread.
    bool Add(QuestionDeadline &question)
    {
        const std::lock_guard hold(lock_);
        if (!StartIfNeeded())
            return false;
        question.next_ = first_;
        if (first_)
            first_->previous_ = &question;
        first_ = &question;
        woken_.notify_one();
        return true;
    }

    void Remove(QuestionDeadline &question)
    {
        const std::lock_guard hold(lock_);
        if (question.previous_)
            question.previous_->next_ = question.next_;
        else if (first_ == &question)
            first_ = question.next_;
        if (question.next_)
            question.next_->previous_ = question.previous_;
        question.previous_ = question.next_ = nullptr;
        Unfollow(question);
    }

    // The watch's own descriptor for the socket the question's connection has now (-1: none yet). A
    // question ended already has its new socket shut down too.
    void Follow(QuestionDeadline &question, int fd)
    {
        const std::lock_guard hold(lock_);
        if (fd == question.followedFd_ && (fd < 0 || SameSocket(fd, question.watchedFd_)))
            return;
        Unfollow(question);
        question.followedFd_ = fd;
        if (fd >= 0)
            question.watchedFd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (question.overdue_ && question.watchedFd_ >= 0)
            ::shutdown(question.watchedFd_, SHUT_RDWR);
    }

    void StopConnecting(QuestionDeadline &question)
    {
        const std::lock_guard hold(lock_);
        question.connecting_ = nullptr;
    }

    // Moves the deadline on, under the lock the watch reads it with.
    template <class Changing> void Change(QuestionDeadline &question, Changing change)
    {
        const std::lock_guard hold(lock_);
        change(question);
    }

    template <class Reader> auto Read(const QuestionDeadline &question, Reader read)
    {
        const std::lock_guard hold(lock_);
        return read(question);
    }

    // Fork hooks: the lock across the fork; the child has no watch (its thread was its parent's) and
    // none of the questions, which were its parent's threads': their descriptors of the watch's are
    // closed there (the watch made them, and nothing else took their numbers while it held them).
    void Prepare() noexcept { forks::Take(lock_); }
    void Parent() noexcept { forks::Give(lock_); }
    void Child() noexcept
    {
        forks::Give(lock_);
        new (&lock_) std::mutex;
        new (&woken_) std::condition_variable;
        for (QuestionDeadline *q = first_; q; q = q->next_)
            if (q->watchedFd_ >= 0)
                ::close(q->watchedFd_);
        first_ = nullptr;
        started_ = false;
        forked_ = true;
    }

  private:
    static void Unfollow(QuestionDeadline &question)
    {
        // Also in a question's destructor, where a thread's end acted on would abort the process.
        const ThreadEndHeld held;
        if (question.watchedFd_ >= 0)
            ::close(question.watchedFd_);
        question.watchedFd_ = question.followedFd_ = -1;
    }

    // With the lock held: whether the watch runs. Not in a fork's child; where the thread cannot be
    // started, the asking threads watch their questions themselves.
    bool StartIfNeeded()
    {
        if (started_ || forked_)
            return started_;
        started_ = StartLayerThread(&Run, this);
        return started_;
    }

    static void *Run(void *self)
    {
        static_cast<Watch *>(self)->Loop();
        return nullptr;
    }

    [[noreturn]] void Loop()
    {
        std::unique_lock hold(lock_);
        for (;;) {
            const auto now = Clock::now();
            auto next = Clock::time_point::max();
            for (QuestionDeadline *q = first_; q; q = q->next_) {
                if (q->overdue_)
                    continue;
                if (q->due_ <= now)
                    End(*q);
                else if (q->due_ < next)
                    next = q->due_;
            }
            if (next == Clock::time_point::max())
                woken_.wait(hold);
            else
                woken_.wait_until(hold, next);
        }
    }

    // Shut down, which ends whatever the asking thread waits in on that socket.
    void End(QuestionDeadline &question)
    {
        if (question.connecting_ && question.watchedFd_ < 0)
            FindConnecting(question);
        // A connection being made whose socket was not found connected was taken by nobody.
        question.untaken_ =
            (question.connecting_ && question.watchedFd_ < 0) || SentUntaken(question.watchedFd_);
        question.overdue_ = true;
        if (question.watchedFd_ >= 0)
            ::shutdown(question.watchedFd_, SHUT_RDWR);
    }

    // A connection being made with encryption from its first byte gets its socket and begins its
    // encryption inside one libcups call, which tells the socket to nobody until it returns. Its
    // descriptor is read off the connection as it stands (the connecting thread writes it once, as
    // the connection is made, and clears it as it closes the socket after a failure) and taken only
    // where it is a socket to the service's address that no other question here has: so even a
    // number read just as it was closed and taken by another file is left alone.
    void FindConnecting(QuestionDeadline &question)
    {
        const int fd = httpGetFd(question.connecting_);
        if (fd < 0)
            return;
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return;
        bool others = false;
        for (QuestionDeadline *q = first_; q && !others; q = q->next_)
            others = q != &question && SameSocket(own, q->watchedFd_);
        if (others || !ConnectedToOneOf(own, question.peers_)) {
            ::close(own);
            return;
        }
        question.watchedFd_ = own;
        question.followedFd_ = fd;
    }

    std::mutex lock_;
    std::condition_variable woken_;
    QuestionDeadline *first_ = nullptr;
    bool started_ = false, forked_ = false;
};

namespace
{

// Never destroyed: the watch's thread outlives every static of the process.
Watch &TheWatch()
{
    static Watch *watch = new Watch;
    return *watch;
}

// Made as the library loads, so the hooks find it made.
Watch &watchAtLoad = TheWatch();

const forks::Hooks watchForkHooks(
    forks::Rank::printConnections, []() noexcept { watchAtLoad.Prepare(); },
    []() noexcept { watchAtLoad.Parent(); }, []() noexcept { watchAtLoad.Child(); });

} // namespace

QuestionDeadline::QuestionDeadline() : start_(Clock::now()), due_(start_ + kQuestionTime)
{
    watched_ = TheWatch().Add(*this);
}

QuestionDeadline::QuestionDeadline(Clock::time_point due) : start_(Clock::now()), due_(due), extends_(false)
{
    watched_ = TheWatch().Add(*this);
}

QuestionDeadline::~QuestionDeadline()
{
    Detach();
    if (watched_)
        TheWatch().Remove(*this);
}

void QuestionDeadline::Watch(http_t *http)
{
    http_ = http;
    httpSetTimeout(http, kWaitSliceSeconds, &OnWait, this);
    Follow(httpGetFd(http));
}

void QuestionDeadline::WatchConnecting(http_t *http, const http_addrlist_t *addresses)
{
    for (const http_addrlist_t *a = addresses; a; a = a->next)
        peers_.push_back(a->addr);
    if (watched_)
        TheWatch().Change(*this, [http](QuestionDeadline &q) { q.connecting_ = http; });
}

void QuestionDeadline::Detach()
{
    if (watched_ && connecting_)
        TheWatch().StopConnecting(*this);
    if (!http_)
        return;
    // The connection outlives the question (kept for the next one, or closed later): nothing of the
    // question's may be called back from it.
    httpSetTimeout(http_, kWaitSliceSeconds, &KeepWaiting, nullptr);
    http_ = nullptr;
    Follow(-1);
}

void QuestionDeadline::Follow(int fd)
{
    if (watched_)
        TheWatch().Follow(*this, fd);
}

int QuestionDeadline::OnWait(http_t *, void *self)
{
    return static_cast<QuestionDeadline *>(self)->CheckedOnWait() ? 1 : 0;
}

// On the asking thread, as a wait of the question's has lasted a second: the connection's socket now
// (libcups may have made another since the question began), and whether the wait goes on.
bool QuestionDeadline::CheckedOnWait()
{
    if (http_)
        Follow(httpGetFd(http_));
    return !Overdue();
}

QuestionDeadline::Clock::time_point QuestionDeadline::Due() const
{
    return watched_ ? TheWatch().Read(*this, [](const QuestionDeadline &q) { return q.due_; }) : due_;
}

int QuestionDeadline::MillisecondsLeft() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Due() - Clock::now()).count();
    return int(std::clamp<long long>(left, 1, kQuestionTime.count()));
}

void QuestionDeadline::Moved(std::size_t bytes)
{
    const auto moveOn = [bytes](QuestionDeadline &q) {
        if (!q.extends_ || q.overdue_)
            return;
        q.moved_ += bytes;
        if (q.moved_ < kLeastProgress)
            return;
        q.moved_ = 0;
        q.due_ = std::max(q.due_, std::min(Clock::now() + kQuestionTime, q.start_ + kLongestQuestion));
    };
    if (watched_)
        TheWatch().Change(*this, moveOn);
    else
        moveOn(*this);
}

// Where no watch runs, the asking thread ends the question itself as it looks.
void QuestionDeadline::Ended()
{
    untaken_ = SentUntaken(http_ ? httpGetFd(http_) : -1);
    overdue_ = true;
}

bool QuestionDeadline::Overdue()
{
    if (watched_)
        return TheWatch().Read(*this, [](const QuestionDeadline &q) { return q.overdue_; });
    if (!overdue_ && Clock::now() >= due_)
        Ended();
    return overdue_;
}

bool QuestionDeadline::Untaken() const
{
    return watched_ ? TheWatch().Read(*this, [](const QuestionDeadline &q) { return q.untaken_; }) : untaken_;
}

} // namespace print::detail
