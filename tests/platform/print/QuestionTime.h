// How long a question to a print service took, and how long one may take at most: its 8 seconds and
// what the machine takes besides.
#pragma once

#include <chrono>
#include <functional>

inline constexpr double kAtMostSeconds = 10;

inline double SecondsOf(const std::function<void()> &asked)
{
    const auto start = std::chrono::steady_clock::now();
    asked();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
