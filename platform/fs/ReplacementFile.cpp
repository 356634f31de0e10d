#include "platform/fs/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/fs/FsErrors.h"

namespace files
{

ReplacementFile::~ReplacementFile()
{
    Abandon();
}

bool ReplacementFile::Open(const std::string &target, int fixedMode)
{
    Abandon();
    target_ = target;
    fixedMode_ = fixedMode;
    const Path path(target);
    const Path folder = path.has_parent_path() ? path.parent_path() : Path(".");
    std::string name = detail::tempTemplate(folder, path);
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    temp_ = std::move(name);
    return true;
}

bool ReplacementFile::Write(const void *data, size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool ReplacementFile::Fail(int error)
{
    Abandon();
    errno = error;
    return false;
}

bool ReplacementFile::Finish(Flush flush)
{
    if (finished_)
        return true;
    if (fd_ < 0)
        return Fail(EBADF);
    mode_t mode = 0;
    struct stat old {
    };
    if (fixedMode_ != kKeepMode) {
        mode = mode_t(fixedMode_);
    } else if (::stat(target_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // As a new file made with open(2) would be.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0 || (flush == Flush::Yes && ::fsync(fd_) != 0))
        return Fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return Fail(errno);
    finished_ = true;
    return true;
}

bool ReplacementFile::Commit(Flush flush)
{
    if (!Finish(flush))
        return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail(errno);
    temp_.clear();
    finished_ = false;
    return true;
}

std::string ReplacementFile::Release()
{
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        const int error = errno;
        Abandon();
        errno = error;
        return {};
    }
    std::string temp;
    temp.swap(temp_);
    return temp;
}

void ReplacementFile::Abandon()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
    finished_ = false;
}

} // namespace files
