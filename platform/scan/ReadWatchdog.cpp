#include "platform/scan/ReadWatchdog.h"

namespace scan::detail
{

ReadWatchdog::ReadWatchdog(SANE_Handle handle, std::chrono::milliseconds limit)
    : handle_(handle), limit_(limit), watcher_([this] { Watch(); })
{
}

ReadWatchdog::~ReadWatchdog()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    watcher_.join();
}

void ReadWatchdog::Enter()
{
    std::lock_guard lock(mutex_);
    reading_ = true;
    if (!waitingForData_) {
        waitingForData_ = true;
        since_ = Clock::now();
    }
    wake_.notify_one();
}

bool ReadWatchdog::Leave(bool progressed)
{
    std::lock_guard lock(mutex_);
    reading_ = false;
    if (progressed)
        waitingForData_ = false;
    else if (Clock::now() - since_ >= limit_)
        expired_ = true;
    return !expired_;
}

void ReadWatchdog::Watch()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!reading_ || expired_) {
            wake_.wait(lock);
            continue;
        }
        const Clock::time_point deadline = since_ + limit_;
        if (Clock::now() < deadline) {
            wake_.wait_until(lock, deadline);
            continue;
        }
        // Still inside the read, with the lock held: the reading thread cannot have moved on to
        // another page or closed the device under the cancel.
        expired_ = true;
        sane_cancel(handle_);
    }
}

} // namespace scan::detail
