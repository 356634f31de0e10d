#include "engine/control/support/PageFiles.h"

#include "engine/workbook/api/ThreadBooks.h"
#include "platform/ThreadEnd.h"
#include "platform/fs/SystemRandom.h"
#include "platform/win/win.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
        SweepEndedForks(path_);
    }
    static std::atomic<unsigned long> count{0};
    return path_ + "/SHR" + std::to_string(ThisProcess()) + "-" + std::to_string(++count) + ".tmp";
}

int ThisProcess()
{
    return static_cast<int>(::getpid());
}

namespace
{

// A fork's names in a folder: the child's links "SHRf<fork>-<n>.tmp", and the lock file
// "fork-<fork>.lock" the child holds while it runs.
constexpr std::string_view kLinkPrefix = "SHRf", kLinkSuffix = ".tmp";
constexpr std::string_view kLockPrefix = "fork-", kLockSuffix = ".lock";
constexpr std::size_t kForkBytes = 8; // 16 hexadecimal digits

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool IsForkText(std::string_view text)
{
    return text.size() == 2 * kForkBytes && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The fork named by a lock file's name; empty for any other name.
std::string_view ForkOfLock(std::string_view name)
{
    if (!name.starts_with(kLockPrefix) || !name.ends_with(kLockSuffix))
        return {};
    const std::string_view fork =
        name.substr(kLockPrefix.size(), name.size() - kLockPrefix.size() - kLockSuffix.size());
    return IsForkText(fork) ? fork : std::string_view();
}

bool IsLinkOf(std::string_view name, std::string_view fork)
{
    return name.starts_with(kLinkPrefix) && name.substr(kLinkPrefix.size()).starts_with(fork) &&
           name.size() > kLinkPrefix.size() + fork.size() && name[kLinkPrefix.size() + fork.size()] == '-' &&
           name.ends_with(kLinkSuffix);
}

bool LockNow(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool StillLinked(int fd)
{
    struct stat st {
    };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0 && st.st_uid == ::getuid();
}

// A lock file of a fork's child, held by the child (and, while the process forks, by its parent).
struct ForkLock {
    std::string path;
    int fd = -1;
    std::size_t files = 0; // the held files named under it
};

} // namespace

struct HeldFiles {
    std::mutex lock; // guards everything below; held across a fork, so no file comes or goes then
    std::vector<HeldFile *> files;
    // The lock files of the forks that gave this process names, by path.
    std::map<std::string, ForkLock> forks;
    // The fork under way: its lock in each folder, and each linked file with its child's name
    // (empty when it got none).
    std::vector<ForkLock> forking;
    std::vector<std::pair<HeldFile *, std::string>> links;

    static HeldFiles &Of()
    {
        static HeldFiles *held = new HeldFiles; // never destroyed: a control may go at exit
        return *held;
    }

    // A lock file of a new fork in `folder`, locked: made anew when a sweep took the one made for
    // one that had not been locked yet.
    static bool MakeForkLock(const std::string &folder, std::string &fork, ForkLock &made)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            try {
                fork = files::systemRandomHex(kForkBytes);
            } catch (const ThreadEnd &) {
                throw;
            } catch (...) {
                return false;
            }
            made.path = folder + "/" + std::string(kLockPrefix) + fork + std::string(kLockSuffix);
            made.fd = ::open(made.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (made.fd < 0)
                return false;
            if (LockNow(made.fd) && StillLinked(made.fd))
                return true;
            ::close(made.fd);
        }
        return false;
    }

    // Before the fork, in the forking thread: each file of its controls gets a link for the
    // child, under a lock the child will hold.
    static void Prepare()
    {
        HeldFiles &held = Of();
        held.lock.lock();
        const void *forking = wb::ThisThreadsBooksIfAny();
        if (!forking)
            return;
        std::vector<std::string> folders;
        for (const HeldFile *file : held.files)
            if (file->owner_ == forking && !file->path_.empty())
                if (std::string folder = FolderOf(file->path_);
                    std::find(folders.begin(), folders.end(), folder) == folders.end())
                    folders.push_back(std::move(folder));
        std::vector<std::string> forkOf(folders.size());
        for (std::size_t i = 0; i < folders.size(); ++i) {
            SweepEndedForks(folders[i]);
            ForkLock made;
            if (MakeForkLock(folders[i], forkOf[i], made))
                held.forking.push_back(std::move(made));
            else
                forkOf[i].clear();
        }
        std::size_t n = 0;
        for (HeldFile *file : held.files) {
            if (file->owner_ != forking || file->path_.empty())
                continue;
            const std::string folder = FolderOf(file->path_);
            const std::size_t f =
                std::size_t(std::find(folders.begin(), folders.end(), folder) - folders.begin());
            std::string name;
            if (!forkOf[f].empty()) {
                name = folder + "/" + std::string(kLinkPrefix) + forkOf[f] + "-" + std::to_string(++n) +
                       std::string(kLinkSuffix);
                if (::link(file->path_.c_str(), name.c_str()) != 0)
                    name.clear();
            }
            held.links.emplace_back(file, std::move(name));
        }
    }

    // The parent's names stay as they were. Its copy of each new lock goes; a lock no one holds
    // then has no child (the fork failed, or the child has ended already): its links go too.
    static void InParent()
    {
        HeldFiles &held = Of();
        for (ForkLock &made : held.forking) {
            ::close(made.fd);
            const int fd = ::open(made.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0 && LockNow(fd)) {
                const std::string folder = FolderOf(made.path);
                for (const auto &[file, name] : held.links)
                    if (!name.empty() && FolderOf(name) == folder)
                        ::unlink(name.c_str());
                ::unlink(made.path.c_str());
            }
            if (fd >= 0)
                ::close(fd);
        }
        held.forking.clear();
        held.links.clear();
        held.lock.unlock();
    }

    // The child holds the names made for it and nothing else: the parent's names, and the locks
    // of the forks that gave the parent its names (their open files the fork shares), are the
    // parent's.
    static void InChild()
    {
        HeldFiles &held = Of();
        for (auto &[path, fork] : held.forks)
            ::close(fork.fd);
        held.forks.clear();
        for (HeldFile *file : held.files) {
            file->path_.clear();
            file->fork_.clear();
        }
        for (auto &[file, name] : held.links) {
            if (name.empty())
                continue;
            const std::string folder = FolderOf(name);
            for (ForkLock &made : held.forking)
                if (FolderOf(made.path) == folder) {
                    file->path_ = std::move(name);
                    file->fork_ = made.path;
                    ++made.files;
                }
        }
        for (ForkLock &made : held.forking) {
            if (made.files == 0) {
                ::unlink(made.path.c_str());
                ::close(made.fd);
            } else {
                held.forks.emplace(made.path, made);
            }
        }
        held.forking.clear();
        held.links.clear();
        held.lock.unlock();
    }

    // With the lock held.
    void LetGo(HeldFile &file)
    {
        std::erase(files, &file);
        if (!file.path_.empty())
            ::unlink(file.path_.c_str());
        file.path_.clear();
        if (file.fork_.empty())
            return;
        const auto fork = forks.find(file.fork_);
        file.fork_.clear();
        if (fork == forks.end() || --fork->second.files != 0)
            return;
        ::unlink(fork->first.c_str());
        ::close(fork->second.fd);
        forks.erase(fork);
    }

    // As the process ends: whatever a control still holds goes, and so do this process's locks.
    void LetGoOfAll()
    {
        const std::lock_guard hold(lock);
        while (!files.empty())
            LetGo(*files.back());
        for (auto &[path, fork] : forks) {
            ::unlink(path.c_str());
            ::close(fork.fd);
        }
        forks.clear();
    }
};

namespace
{

// Registered as the library loads, so that no fork of a process that has it is missed.
[[maybe_unused]] const int pageFileForkHooks =
    ::pthread_atfork(HeldFiles::Prepare, HeldFiles::InParent, HeldFiles::InChild);

struct LetGoAtExit {
    ~LetGoAtExit() { HeldFiles::Of().LetGoOfAll(); }
} letGoAtExit;

} // namespace

std::shared_ptr<const HeldFile> HeldFile::Hold(std::string path)
{
    HeldFiles &held = HeldFiles::Of();
    std::shared_ptr<HeldFile> file(new HeldFile(std::move(path), wb::ThisThreadsBooksIfAny()));
    const std::lock_guard hold(held.lock);
    held.files.push_back(file.get());
    return file;
}

HeldFile::~HeldFile()
{
    HeldFiles &held = HeldFiles::Of();
    const std::lock_guard hold(held.lock);
    // Gone already when the process ended first.
    if (std::find(held.files.begin(), held.files.end(), this) != held.files.end())
        held.LetGo(*this);
}

void SweepEndedForks(const std::string &given)
{
    const std::string folder = given.empty() ? win::PrivateTempFolder() : given;
    if (folder.empty())
        return;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    for (const std::string &name : names) {
        const std::string_view fork = ForkOfLock(name);
        if (fork.empty())
            continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A running child holds its lock; this process's own forks' locks are held by their
        // open files here, which a lock of another open file waits for as well.
        if (LockNow(fd) && StillLinked(fd)) {
            for (const std::string &other : names)
                if (IsLinkOf(other, fork))
                    ::unlinkat(dirFd, other.c_str(), 0);
            ::unlinkat(dirFd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace sheltra
