// Last-write times in local time, and free space.
#include "platform/fs/FsErrors.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace files
{

text::DateTime lastWriteTime(const Path &p)
{
    const Path f = resolve(p);
    struct stat st;
    if (::stat(f.c_str(), &st) != 0)
        detail::fail(errno, p);
    std::tm tm{};
    localtime_r(&st.st_mtim.tv_sec, &tm);
    return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void setLastWriteTime(const Path &p, const text::DateTime &t)
{
    if (!text::isValidDate(t.date) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59)
        throw detail::error(5, p);
    const Path f = resolve(p);
    std::tm tm{};
    tm.tm_year = t.date.year - 1900;
    tm.tm_mon = t.date.month - 1;
    tm.tm_mday = t.date.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1; // whatever daylight saving the zone has on that day
    const std::time_t when = std::mktime(&tm);
    // The access time is left as it is; only the last-write time changes.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    if (::utimensat(AT_FDCWD, f.c_str(), times, 0) != 0)
        detail::fail(errno, p);
}

void setLastWriteDay(const Path &p, const text::Date &day)
{
    setLastWriteTime(p, text::DateTime{day});
}

std::uint64_t freeSpace(const Path &p)
{
    const Path f = resolve(p);
    struct statvfs vfs;
    if (::statvfs(f.c_str(), &vfs) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw detail::error(76, p);
        detail::fail(errno, p);
    }
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

} // namespace files
