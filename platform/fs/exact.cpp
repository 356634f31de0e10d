// Operations on a path exactly as written, without the case-insensitive resolution.
#include "platform/fs/FsErrors.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files
{
namespace
{

bool present(const Path &p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

bool sameEntry(const Path &a, const Path &b)
{
    struct stat sa, sb;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

void createFolderExact(const Path &p)
{
    if (::mkdir(p.c_str(), 0777) != 0)
        detail::fail(errno, p);
}

void renameExact(const Path &p, std::string_view newName)
{
    if (!isSafeName(newName))
        throw detail::error(5, Path(std::string(newName)));
    if (!present(p))
        detail::fail(ENOENT, p);
    const Path to = p.parent_path() / std::string(newName);
    if (to.filename() == p.filename())
        return;
    if (::renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int err = errno;
    // A file system that ignores case finds the entry itself under its new spelling.
    const bool sameUnderNewSpelling = err == EEXIST && sameEntry(p, to);
    if (err == EINVAL || err == ENOSYS || sameUnderNewSpelling) {
        if (present(to) && !sameEntry(p, to))
            throw detail::error(58, to);
        if (::rename(p.c_str(), to.c_str()) == 0)
            return;
        err = errno;
    }
    detail::fail(err, err == EEXIST ? to : p);
}

bool folderExistsExact(const Path &p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void deleteFolderExact(const Path &p, bool force)
{
    if (!folderExistsExact(p))
        throw detail::error(76, p);
    // The name is there exactly as written, so the resolution inside takes this very folder.
    deleteFolder(p, force);
}

std::size_t maxNameLength(const Path &dir)
{
    errno = 0;
    const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return limit > 0 ? std::size_t(limit) : std::size_t(NAME_MAX);
}

} // namespace files
