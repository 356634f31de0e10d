// The answer of the engine's internal classes. Each failure names what went wrong, not what a
// caller outside tells its user: the C entry points turn it into their own public codes, so one
// internal fault may read differently depending on the call that met it.
#pragma once

namespace wb
{

enum class [[nodiscard]] Result{
    Ok,          OutOfMemory,
    BadArgument, // a length, index or pointer the operation cannot take
    NotFound,    // no such entry, stream or file
    TooLarge,    // beyond what the format can hold
    Truncated,   // the data ends before what it promises
    FormatError, // the data is there but not in the form expected
    IoError,     // the file or stream refused a read, write, seek or commit
    NotOpen,     // nothing open to work on
};

constexpr bool Failed(Result r)
{
    return r != Result::Ok;
}

} // namespace wb
