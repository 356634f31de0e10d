/*
 * Fills buffers from getrandom and renders such bytes as lower-case hexadecimal, for callers that
 * need names that must not repeat.
 */
#include "platform/fs/SystemRandom.h"

#include "platform/RunTimeError.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace files
{

bool fillSystemRandom(void *bytes, std::size_t count)
{
    auto *at = static_cast<unsigned char *>(bytes);
    // getrandom may return fewer bytes than asked, so the loop resumes at `filled` until all
    // `count` are in; EINTR retries, and a zero return is reported as EIO so errno always holds a
    // reason.
    for (std::size_t filled = 0; filled < count;) {
        const ssize_t got = ::getrandom(at + filled, count - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

std::string systemRandomHex(std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    if (!fillSystemRandom(bytes.data(), count))
        throw RunTimeError(5, std::string("getrandom: ") + std::strerror(errno));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * count);
    for (const unsigned char b : bytes) {
        // High nibble first: byte 0xA7 gives "a" then "7".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

} // namespace files
