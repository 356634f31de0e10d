// The run-time error number a call raises, for tests of the layers that report VB's errors.
#pragma once

#include "platform/RunTimeError.h"

#include <functional>

// The run-time error number that `f` raises, or 0 when it raises none.
inline int errorNumberOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const RunTimeError &e) {
        return e.number;
    }
    return 0;
}
