// Calls that a faulty build may never return from, made on threads of the test's own and watched: a
// call still under way some time after it began is taken for hung, and the test then ends what the
// calls wait on (the print service they ask goes away), so that every thread ends and is joined and
// the test fails with a message of its own, instead of its run hanging until it is killed.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <utility>

class WatchedCalls
{
    using Clock = std::chrono::steady_clock;

  public:
    // What one thread tells the watch: when the call it makes now began.
    class Thread
    {
      public:
        // `call` made under the watch; what it answered.
        template <class Call> decltype(auto) Watched(Call &&call)
        {
            const Since since(began_);
            return call();
        }

      private:
        friend class WatchedCalls;
        static constexpr Clock::rep kNone = -1;
        struct Since {
            explicit Since(std::atomic<Clock::rep> &began) : began_(began)
            {
                began_.store(Clock::now().time_since_epoch().count());
            }
            ~Since() { began_.store(kNone); }
            std::atomic<Clock::rep> &began_;
        };
        std::atomic<Clock::rep> began_{kNone};
        std::atomic<bool> ended_{false};
    };

    explicit WatchedCalls(std::chrono::milliseconds limit) : limit_(limit) {}
    ~WatchedCalls() { Join({}); }
    WatchedCalls(const WatchedCalls &) = delete;
    WatchedCalls &operator=(const WatchedCalls &) = delete;

    // `work` on a thread of its own, making its calls through Thread::Watched.
    void Start(std::function<void(Thread &)> work)
    {
        Thread &thread = states_.emplace_back();
        threads_.emplace_back([&thread, work = std::move(work)] {
            work(thread);
            thread.ended_.store(true);
        });
    }

    // Waits until every thread has ended, or a call of one has been under way longer than the limit:
    // `release` then ends what it waits on, and the threads are joined all the same. Whether none was.
    bool Join(const std::function<void()> &release)
    {
        bool hung = false;
        for (bool ended = false; !ended && !hung;) {
            ended = true;
            const Clock::rep now = Clock::now().time_since_epoch().count();
            for (const Thread &thread : states_) {
                if (thread.ended_.load())
                    continue;
                ended = false;
                const Clock::rep began = thread.began_.load();
                hung = hung || (began != Thread::kNone && Clock::duration(now - began) > limit_);
            }
            if (!ended && !hung)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (hung && release)
            release();
        for (std::thread &thread : threads_)
            if (thread.joinable())
                thread.join();
        return !hung;
    }

  private:
    std::chrono::milliseconds limit_;
    std::deque<Thread> states_;
    std::deque<std::thread> threads_;
};
