#include "engine/workbook/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fs/ReplacementFile.h"

using namespace wb;

namespace
{

// Writes the whole buffer, retrying after signals; false on any failure.
bool WriteAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies what is left of `from` to `to`, a chunk at a time; false on any failure. The kernel
// copies between the files itself where it can; otherwise the chunks pass through a buffer.
bool CopyChunks(int from, int to)
{
    constexpr size_t kChunk = 65536;
    for (bool started = false;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
        if (n == 0)
            return true;
        if (n > 0) {
            started = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        // Not offered between these files: nothing was copied yet, so read and write instead.
        if (started || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            return false;
        break;
    }
    auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kChunk);
    for (;;) {
        const ssize_t n = ::read(from, chunk.get(), kChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(to, chunk.get(), size_t(n)))
            return false;
    }
}

} // namespace

namespace
{

// The target side of a copy: a target that does not exist yet is written in place (a failed copy
// removes what this call created); one that exists is replaced only by a complete copy, flushed
// and keeping its permissions.
class CopyTarget
{
  public:
    explicit CopyTarget(const std::string &target) : target_(target)
    {
        fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        replacing_ = fd_ < 0 && errno == EEXIST;
        if (replacing_ && replacement_.Open(target))
            fd_ = replacement_.Descriptor();
    }
    CopyTarget(const CopyTarget &) = delete;
    CopyTarget &operator=(const CopyTarget &) = delete;

    int Descriptor() const { return fd_; }
    // Completes the copy when `ok`, else takes it back; answers 1 for a complete copy, else 0.
    int Finish(bool ok)
    {
        if (replacing_)
            return ok && replacement_.Commit() ? 1 : 0;
        if (::close(fd_) != 0)
            ok = false;
        if (!ok)
            ::unlink(target_.c_str());
        return ok ? 1 : 0;
    }

  private:
    std::string target_;
    int fd_ = -1;
    bool replacing_ = false;
    files::ReplacementFile replacement_;
};

} // namespace

int wb::CopyFileChunked(const std::string &source, const std::string &target)
{
    // Non-blocking so that a FIFO or device given as the source is refused instead of waited on.
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return 0;
    struct stat info {
    };
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return 0;
    }
    CopyTarget out(target);
    if (out.Descriptor() < 0) {
        ::close(in);
        return 0;
    }
    const bool ok = CopyChunks(in, out.Descriptor());
    ::close(in);
    return out.Finish(ok);
}

int wb::WriteFileCopy(const std::string &target, const uint8_t *data, size_t size)
{
    CopyTarget out(target);
    if (out.Descriptor() < 0)
        return 0;
    return out.Finish(WriteAll(out.Descriptor(), data, size));
}

void wb::EngineNop() {}
