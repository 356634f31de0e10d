// Ends a page read whose device stops sending (internal to the layer). SANE lets sane_cancel be
// called from another thread while sane_read blocks, and the backend then returns from the read;
// without this a device (or backend) that hangs would hold the program for good.
#pragma once

#include <sane/sane.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace scan::detail
{

class ReadWatchdog
{
  public:
    ReadWatchdog(SANE_Handle handle, std::chrono::milliseconds limit);
    ~ReadWatchdog();
    ReadWatchdog(const ReadWatchdog &) = delete;
    ReadWatchdog &operator=(const ReadWatchdog &) = delete;

    // Around each sane_read; `progressed` when the read brought data or ended the frame. The
    // limit counts from the first read since the last progress, so reads that keep answering
    // nothing run out as surely as one that never returns. Leave answers false once the limit
    // has passed (the device may have been cancelled).
    void Enter();
    bool Leave(bool progressed);

  private:
    using Clock = std::chrono::steady_clock;
    void Watch();

    SANE_Handle handle_;
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool reading_ = false;
    bool waitingForData_ = false;
    Clock::time_point since_;
    bool expired_ = false;
    bool stop_ = false;
    std::thread watcher_;
};

} // namespace scan::detail
