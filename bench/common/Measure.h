// What every benchmark program measures of itself: elapsed time and its peak resident memory.
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace bench
{

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double MsSince(Clock::time_point start)
{
    return Since(start) * 1000;
}

// The process's peak resident set so far, in KiB.
inline long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace bench
