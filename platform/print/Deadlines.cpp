#include "platform/print/Deadlines.h"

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

    void Renew(QuestionDeadline &question)
    {
        const std::lock_guard hold(lock_);
        question.due_ = Clock::now() + kQuestionTime;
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
    static void End(QuestionDeadline &question)
    {
        question.untaken_ = SentUntaken(question.watchedFd_);
        question.overdue_ = true;
        if (question.watchedFd_ >= 0)
            ::shutdown(question.watchedFd_, SHUT_RDWR);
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

QuestionDeadline::QuestionDeadline() : due_(Clock::now() + kQuestionTime)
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

void QuestionDeadline::Detach()
{
    if (!http_)
        return;
    // Waits without a time-out again: libcups polls before every read on a connection that has one,
    // and an idle connection in the pool has no question to call back.
    httpSetTimeout(http_, 0, nullptr, nullptr);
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

int QuestionDeadline::MillisecondsLeft() const
{
    const auto due =
        watched_ ? TheWatch().Read(*this, [](const QuestionDeadline &q) { return q.due_; }) : due_;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    return int(std::clamp<long long>(left, 1, kQuestionTime.count()));
}

void QuestionDeadline::Renew()
{
    if (watched_)
        TheWatch().Renew(*this);
    else
        due_ = Clock::now() + kQuestionTime;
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
