// Whole-file locks (flock) as the layer takes them. Private to the layer.
#pragma once

#include <cerrno>
#include <sys/file.h>

namespace win::detail
{

// flock(2), taken again when a signal broke the wait; false on any other failure (or, with
// LOCK_NB, when another holds the lock).
inline bool FlockRetrying(int fd, int operation)
{
    while (::flock(fd, operation) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace win::detail
