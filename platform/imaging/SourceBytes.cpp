// Picture files read whole, refused at once where they are no regular file or too large.
#include "platform/imaging/imaging.h"
#include "platform/imaging/internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace imaging::detail
{
namespace
{

// Words the kind of a file that is not regular, for the error text.
const char *KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no file of a known kind";
}

std::string TooLarge(unsigned long long bytes)
{
    return "the file is larger than any picture this program draws (" + std::to_string(bytes) +
           " bytes; at most " + std::to_string(MaxPictureFileBytes) + ")";
}

} // namespace

bool SourceBytes::Read(const std::string &path, std::string &error, bool &tooLarge)
{
    // Reset first, so a failed read leaves no bytes of an earlier file counted.
    size_ = 0;
    tooLarge = false;
    // Closes the descriptor on every way out, including the memory failure caught below.
    const struct Descriptor {
        int fd;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    const int fd = file.fd;
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    constexpr std::size_t limit = MaxPictureFileBytes;
    struct stat info {
    };
    bool ok = false;
    if (::fstat(fd, &info) != 0)
        error = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        error = std::string("not a regular file but ") + KindOf(info.st_mode);
    else if (std::size_t(info.st_size) > limit)
        error = TooLarge(std::size_t(info.st_size)), tooLarge = true;
    else
        ok = true;
    try {
        // One spare byte, so that the end is seen without growing; a file that grows meanwhile is
        // read on in larger steps up to the limit.
        std::size_t want = ok ? std::size_t(info.st_size) + 1 : 0;
        while (ok) {
            // The buffer is full. For a 1000-byte file want is 1001, and a read ending at 1000
            // stops below. Reaching 1001 means the file grew, and want doubles to 2002, capped at
            // limit + 1.
            if (size_ == want) {
                // Having filled limit + 1 bytes, the file is certainly over the limit.
                if (want > limit) {
                    error = TooLarge(size_), tooLarge = true;
                    ok = false;
                    break;
                }
                want = std::min(want * 2, limit + 1);
            }
            Reserve(want);
            const ssize_t n = ::read(fd, data_.get() + size_, want - size_);
            // A read broken by a signal is tried again with nothing lost.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = std::strerror(errno);
                ok = false;
            }
            // Zero is the file's end and leaves ok as it stands; a failure ends the loop too.
            if (n <= 0)
                break;
            size_ += std::size_t(n);
        }
    } catch (const std::bad_alloc &) {
        // Reached when Reserve's new cannot get the buffer; the bytes read so far stay counted but
        // the read fails.
        error = "no memory is left for the file's " + std::to_string(info.st_size) + " bytes";
        ok = false;
    }
    return ok;
}

void SourceBytes::Trim(std::size_t keep)
{
    // A buffer of at most keep bytes is kept for the next read; either way it holds nothing
    // afterwards.
    if (capacity_ > keep) {
        data_.reset();
        capacity_ = 0;
    }
    size_ = 0;
}

void SourceBytes::Reserve(std::size_t want)
{
    if (want <= capacity_)
        return;
    // Grows to exactly want, copying only the size_ bytes already read.
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[want]);
    if (size_ > 0)
        std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = want;
}

} // namespace imaging::detail
