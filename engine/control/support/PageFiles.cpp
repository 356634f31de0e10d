#include "engine/control/support/PageFiles.h"

#include "platform/win/win.h"

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace sheltra
{

// The page folder is looked up once per output: the user and the process stay the same meanwhile,
// and the per-page check costs one status call.
bool PageFolder::StillThere() const
{
    struct stat info {
    };
    return ::lstat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user_ &&
           (info.st_mode & 077) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

std::string PageFolder::NewName(std::string *why)
{
    if (path_.empty() || !StillThere()) {
        win::JoinEngineUsers();
        path_ = win::PrivateTempFolder(why);
        struct stat info {
        };
        if (path_.empty() || ::lstat(path_.c_str(), &info) != 0) {
            path_.clear();
            return {};
        }
        device_ = info.st_dev;
        inode_ = info.st_ino;
        user_ = ::getuid();
    }
    static std::atomic<unsigned long> count{0};
    return path_ + "/SHR" + std::to_string(ThisProcess()) + "-" + std::to_string(++count) + ".tmp";
}

int ThisProcess()
{
    return static_cast<int>(::getpid());
}

} // namespace sheltra
