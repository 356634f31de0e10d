#include "platform/fs/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace files
{

namespace
{

// Seeded once per thread: reading the system's entropy source for every file costs more than
// the rest of naming it.
std::mt19937 &Generator()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

} // namespace

ReplacementFile::~ReplacementFile()
{
    Abandon();
}

bool ReplacementFile::Open(const std::string &target)
{
    Abandon();
    target_ = target;
    std::string folder = ".", base = target;
    if (auto slash = target.find_last_of('/'); slash != std::string::npos) {
        folder = slash == 0 ? "/" : target.substr(0, slash);
        base = target.substr(slash + 1);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = folder + "/." + base + "." + std::to_string(Generator()() % 1000000000u) + ".tmp";
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    temp_.clear();
    return false;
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

bool ReplacementFile::Commit(Flush flush)
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct stat old {
    };
    bool ok = true;
    if (::stat(target_.c_str(), &old) == 0 && ::fchmod(fd_, old.st_mode & 07777) != 0)
        ok = false;
    if (ok && flush == Flush::Yes && ::fsync(fd_) != 0)
        ok = false;
    int error = errno;
    if (::close(fd_) != 0 && ok) {
        ok = false;
        error = errno;
    }
    fd_ = -1;
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp_.c_str());
        temp_.clear();
        errno = error;
        return false;
    }
    temp_.clear();
    return true;
}

void ReplacementFile::Abandon()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

} // namespace files
