// Every entry point answers with a code, whatever fails inside: an allocation that fails (or
// any other exception) becomes errMemory1 and never leaves the engine.
#pragma once

#include "engine/workbook/api/EngineErrors.h"
#include "platform/ThreadEnd.h"

namespace wb
{

template <typename Call> auto GuardEntry(Call call, decltype(call()) failure = EngineCode::errMemory1)
{
    try {
        return call();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return failure;
    }
}

} // namespace wb
