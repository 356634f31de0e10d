/*
 * Makes or vets a folder for one user's private files. The folder is made with mode 0700, then the
 * entry as it stands is checked with lstat; any failed check is refused, with a reason in `why`.
 */
#include "platform/fs/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace files
{

bool MakePrivateFolder(const std::string &path, std::string *why)
{
    const auto refuse = [&](const std::string &fault) {
        if (why)
            *why = path + " " + fault;
        return false;
    };
    // EEXIST is let through so that an existing entry is judged by the checks below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(std::string("cannot be made: ") + std::strerror(errno));
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return refuse(std::string("cannot be looked at: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return refuse("is a link, not a folder");
    if (!S_ISDIR(st.st_mode))
        return refuse("is not a folder");
    if (st.st_uid != ::getuid())
        return refuse("belongs to user " + std::to_string(st.st_uid));
    // Any group or other bit refuses, so a folder at 0750 is reported as mode 0750.
    if ((st.st_mode & 077) != 0) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return refuse(std::string("is open to others (mode ") + mode + ")");
    }
    return true;
}

} // namespace files
