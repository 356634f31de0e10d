/*
 * Keeps the private folder that page books go in and picks free names inside it. PageFolder::Get
 * caches the folder's path with its device and inode. On each call it reuses that path only while
 * lstat still finds the same directory, owned by this user and with no group or other permission
 * bits. Otherwise it looks the folder up again. NewPageFileName probes names in the folder that
 * Get returns.
 */
#include "engine/control/PageFiles.h"

#include "platform/win/win.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace sheltra
{

namespace
{

bool SameOwnFolder(const std::string &path, unsigned long device, unsigned long inode)
{
    struct stat info {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0 && info.st_dev == device && info.st_ino == inode;
}

} // namespace

const std::string &PageFolder::Get()
{
    if (!path_.empty() && SameOwnFolder(path_, device_, inode_))
        return path_;
    win::JoinEngineUsers();
    path_ = win::PrivateTempFolder();
    struct stat info {
    };
    if (path_.empty() || ::lstat(path_.c_str(), &info) != 0) {
        path_.clear();
        return path_;
    }
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return path_;
}

std::string NewPageFileName(const std::string &folder)
{
    if (folder.empty())
        return {};
    static std::atomic<unsigned long> count{0};
    const std::string stem = folder + "/SHR" + std::to_string(::getpid()) + "-";
    for (int tries = 0; tries < 64; ++tries) {
        std::string path = stem + std::to_string(++count) + ".tmp";
        struct stat info {
        };
        // A name is taken only when lstat reports it absent with ENOENT; any other failure passes
        // over the name as well.
        if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
            return path;
    }
    return {};
}

} // namespace sheltra
