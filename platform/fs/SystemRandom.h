// Random bytes from the system (getrandom), for names and identities that must not repeat: a
// generator seeded in the process would hand a fork, or a copy started in the same tick, the
// same bytes.
#pragma once

#include <cstddef>
#include <string>

namespace files
{

// Fills `count` bytes from the kernel's random source. False, with errno set, when the kernel
// gives none.
bool fillSystemRandom(void *bytes, std::size_t count);

// `count` bytes from the kernel's random source, as lower-case hexadecimal (2 * count
// characters). Throws RunTimeError 5 naming the system's reason when the kernel gives none.
std::string systemRandomHex(std::size_t count);

} // namespace files
