// What the ledger-fill benchmark programs report: elapsed seconds of the page loop and the
// process's peak resident memory, in one line that bench/ledger_fill/run reads.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

class PageLoopTimer
{
  public:
    PageLoopTimer() : start_(std::chrono::steady_clock::now()) {}

    void Report(int pages) const
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("seconds=%.6f peak_kb=%ld pages=%d\n", took.count(), usage.ru_maxrss, pages);
    }

  private:
    std::chrono::steady_clock::time_point start_;
};
