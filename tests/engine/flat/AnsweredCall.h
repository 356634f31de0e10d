// What a call of the plain functions answered: its result, the control's error number and message
// (code page 932) afterwards, and how long it took.
#pragma once

#include "engine/flat/sheltra_flat.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

struct AnsweredCall {
    int32_t result = -1, error = -1;
    std::string message;
    double seconds = -1;
};

// `call` made, then the error of the control `h` (which the call may make) read.
inline AnsweredCall Answered(SHELTRA_HANDLE &h, const std::function<int32_t()> &call)
{
    const auto start = std::chrono::steady_clock::now();
    AnsweredCall answer;
    answer.result = call();
    answer.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    answer.error = SheltraGetErrorNo(h);
    answer.message.resize(size_t(std::max(SheltraGetErrorMessage(h, nullptr), 1)));
    SheltraGetErrorMessage(h, answer.message.data());
    answer.message.resize(std::strlen(answer.message.c_str()));
    return answer;
}
