// What the ledger-fill benchmark programs report: elapsed seconds of the page loop, the processor
// seconds the loop took (user and system) and the process's peak resident memory, in one line
// that bench/ledger_fill/run reads.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

class PageLoopTimer
{
  public:
    PageLoopTimer() : cpu_(ProcessorSeconds()), start_(std::chrono::steady_clock::now()) {}

    void Report(int pages) const
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
        const double cpu = ProcessorSeconds() - cpu_;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("seconds=%.6f cpu=%.6f peak_kb=%ld pages=%d\n", took.count(), cpu, usage.ru_maxrss,
                    pages);
    }

  private:
    static double ProcessorSeconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

    double cpu_;
    std::chrono::steady_clock::time_point start_;
};
