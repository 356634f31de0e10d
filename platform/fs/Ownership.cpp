#include "platform/fs/Ownership.h"

#include "platform/fs/FsErrors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace files
{
namespace
{

// The start time of process `pid` in clock ticks after boot (field 22 of its stat line), or
// empty when there is no such process or it has ended (a zombie waiting for its parent). The
// command name before it may hold blanks and parentheses, so the fields are counted from the
// last ")".
std::string startTimeOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // After the name come the state (field 3) ... the start time (field 22).
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field))
            return {};
        if (i == 3 && (field == "Z" || field == "X"))
            return {};
    }
    return field;
}

bool allDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::unique_ptr<FileLock> FileLock::tryTake(const Path &path)
{
    // Read-only is enough for flock, so a lock file made by another user of the installation
    // still serves; a link in its place is refused rather than followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        detail::fail(errno, path);
    // flock, not fcntl: its lock belongs to this open file, so a second open in this process is
    // refused as well, and closing some other descriptor of the file never drops it.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR)
            continue;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return nullptr;
        detail::fail(err, path);
    }
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock()
{
    ::close(fd_);
}

// Worked out at each ask, never kept: a fork's child is another process, and a grandchild may be
// given the id of a grandparent whose tag its parent still kept.
std::string processTag()
{
    const long pid = ::getpid();
    const std::string start = startTimeOf(pid);
    return std::to_string(pid) + "-" + (start.empty() ? "0" : start);
}

bool isLiveOtherProcess(std::string_view tag)
{
    const size_t dash = tag.find('-');
    if (dash == std::string_view::npos || !allDigits(tag.substr(0, dash)) || !allDigits(tag.substr(dash + 1)))
        return false;
    long pid = 0;
    const auto [end, ec] = std::from_chars(tag.data(), tag.data() + dash, pid);
    if (ec != std::errc() || pid <= 0 || pid == ::getpid())
        return false;
    const std::string start = startTimeOf(pid);
    return !start.empty() && start == tag.substr(dash + 1);
}

} // namespace files
