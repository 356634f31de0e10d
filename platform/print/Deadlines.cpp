#include "platform/print/Deadlines.h"

#include "platform/fork/fork.h"

#include <linux/sockios.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <new>

namespace print::detail
{

// The questions under way, earliest first or not: they are few (one a connection, and a process keeps
// few), so the watch looks at each.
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
    }

    void Renew(QuestionDeadline &question)
    {
        const std::lock_guard hold(lock_);
        question.due_ = std::chrono::steady_clock::now() + kQuestionTime;
    }

    bool Overdue(const QuestionDeadline &question)
    {
        const std::lock_guard hold(lock_);
        return question.overdue_;
    }

    bool Untaken(const QuestionDeadline &question)
    {
        const std::lock_guard hold(lock_);
        return question.untaken_;
    }

    // Fork hooks: the lock across the fork; the child has no watch (its thread was its parent's) and
    // none of the questions, which were its parent's threads'.
    void Prepare() noexcept { forks::Take(lock_); }
    void Parent() noexcept { forks::Give(lock_); }
    void Child() noexcept
    {
        forks::Give(lock_);
        new (&lock_) std::mutex;
        new (&woken_) std::condition_variable;
        first_ = nullptr;
        started_ = false;
        forked_ = true;
    }

  private:
    // With the lock held: whether the watch runs. Not in a fork's child; where the thread cannot be
    // started, the asking threads watch their questions themselves.
    bool StartIfNeeded()
    {
        if (started_ || forked_)
            return started_;
        pthread_attr_t attributes;
        if (::pthread_attr_init(&attributes) != 0)
            return false;
        ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        // The watch blocks every signal: a host's handlers run on its own threads.
        sigset_t all, before;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
        pthread_t thread;
        started_ = ::pthread_create(&thread, &attributes, &Run, this) == 0;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ::pthread_attr_destroy(&attributes);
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
            const auto now = std::chrono::steady_clock::now();
            auto next = std::chrono::steady_clock::time_point::max();
            for (QuestionDeadline *q = first_; q; q = q->next_) {
                if (q->overdue_)
                    continue;
                if (q->due_ <= now)
                    End(*q);
                else if (q->due_ < next)
                    next = q->due_;
            }
            if (next == std::chrono::steady_clock::time_point::max())
                woken_.wait(hold);
            else
                woken_.wait_until(hold, next);
        }
    }

    // Shut down, which ends whatever the asking thread waits in.
    static void End(QuestionDeadline &question)
    {
        question.Ended();
        ::shutdown(question.fd_, SHUT_RDWR);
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

QuestionDeadline::QuestionDeadline(int fd) : fd_(fd), due_(std::chrono::steady_clock::now() + kQuestionTime)
{
    watched_ = TheWatch().Add(*this);
}

QuestionDeadline::~QuestionDeadline()
{
    if (watched_)
        TheWatch().Remove(*this);
}

// What the question sent and the service has not taken (read, on a local socket; acknowledged, over
// the network) is still queued on the connection.
void QuestionDeadline::Ended()
{
    int queued = 0;
    untaken_ = ::ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued > 0;
    overdue_ = true;
}

bool QuestionDeadline::Due()
{
    if (!overdue_ && std::chrono::steady_clock::now() >= due_)
        Ended();
    return overdue_;
}

void QuestionDeadline::Renew()
{
    if (watched_)
        TheWatch().Renew(*this);
    else
        due_ = std::chrono::steady_clock::now() + kQuestionTime;
}

bool QuestionDeadline::Overdue() const
{
    return watched_ ? TheWatch().Overdue(*this) : overdue_;
}

bool QuestionDeadline::Untaken() const
{
    return watched_ ? TheWatch().Untaken(*this) : untaken_;
}

} // namespace print::detail
