// A journal is a file "save-XXXXXX.journal" in the private folder holding one entry: the target's
// absolute path and the new file's, each ended by a NUL (a path holds no NUL, and any other byte,
// a line feed too).
#include "platform/win/SaveJournal.h"

#include "platform/fork/fork.h"
#include "platform/win/FileLock.h"
#include "platform/win/win.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

namespace win
{

namespace
{

constexpr std::string_view kPrefix = "save-", kSuffix = ".journal";
constexpr std::size_t kUnique = 6; // the characters mkostemps fills in
// Two paths; anything longer is no journal of ours.
constexpr std::size_t kLongestJournal = 64 * 1024;

bool IsJournalName(std::string_view name)
{
    return name.size() == kPrefix.size() + kUnique + kSuffix.size() && name.starts_with(kPrefix) &&
           name.ends_with(kSuffix);
}

// The path made absolute against the current folder, which a later start may not share, without
// "." or ".." in it (a file beside a bare name is "./.name.XXXXXX"), as the clean-up lists the
// files beside a target; empty when it cannot be.
std::string Absolute(const std::string &path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? std::string() : absolute.lexically_normal().string();
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Whether the open journal is still in the folder: its owner removes it at its end, and a
// clean-up removes one it took as a dead process's.
bool StillThere(int fd)
{
    struct stat st {
    };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0;
}

// The journal's entry; false when it holds no whole entry (its owner died before writing it).
bool ReadEntry(int fd, std::string &target, std::string &newFile)
{
    std::string bytes(kLongestJournal + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    if (got > kLongestJournal)
        return false;
    bytes.resize(got);
    const std::size_t first = bytes.find('\0');
    if (first == 0 || first == std::string::npos || first + 2 > bytes.size() || bytes.back() != '\0' ||
        bytes.find('\0', first + 1) != bytes.size() - 1)
        return false;
    target = bytes.substr(0, first);
    newFile = bytes.substr(first + 1, bytes.size() - first - 2);
    return true;
}

// A journaled path as the clean-up compares it: an entry written before paths were kept normal
// still names its file.
std::string Normal(const std::string &path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

// Removes the file a dead save's journal names, when it still looks like that save's own: a plain
// file of this user, under a name a replacement of the target gives its new file, beside the
// target, and no live save's journal names it. False when the journal is to be kept for a later
// start: the target's folder is not there now, or a live save names the file.
bool RemoveNamedFile(const std::string &target, const std::string &newFile,
                     const std::vector<std::string> &namedByLive, int &removed)
{
    struct stat st {
    };
    if (::stat(std::filesystem::path(target).parent_path().c_str(), &st) != 0)
        return false;
    const std::string named = Normal(newFile);
    // The dead save was killed after the name it journaled turned out to be another's, before it
    // named the next: that file is a live save's.
    if (std::find(namedByLive.begin(), namedByLive.end(), named) != namedByLive.end())
        return false;
    const std::vector<std::string> leftovers = files::replacementLeftoversOf(Normal(target));
    if (std::find(leftovers.begin(), leftovers.end(), named) != leftovers.end() &&
        ::lstat(named.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
        ::unlink(named.c_str()) == 0)
        ++removed;
    return true;
}

} // namespace

// The journals this process holds, for the fork's hooks: a child would hold its parent's journals
// locked through the open files the fork shares, so a parent killed during its save would keep
// looking alive as long as the child lives, and a child that let go of its copy would remove the
// journal of a save still under way. A child holds none of them.
struct JournalForks {
    std::mutex lock; // guards the list; held while a journal is made, and across a fork
    std::vector<SaveJournal *> journals;

    static JournalForks &Of()
    {
        static JournalForks *forks = new JournalForks; // never destroyed: a journal may go at exit
        return *forks;
    }
    static void Prepare() noexcept { forks::Take(Of().lock); }
    static void InParent() noexcept { forks::Give(Of().lock); }
    // Closing the child's copy of a journal's open file leaves the parent's lock on it as it is.
    static void InChild() noexcept
    {
        JournalForks &list = Of();
        for (SaveJournal *journal : list.journals) {
            ::close(journal->fd_);
            journal->fd_ = -1;
            journal->path_.clear();
        }
        list.journals.clear();
        forks::Give(list.lock);
    }
};

namespace
{
// Made as the library loads, before the hooks that take its lock: a hook makes nothing.
[[maybe_unused]] JournalForks &journalList = JournalForks::Of();
const forks::Hooks journalForkHooks(forks::Rank::saveJournals, JournalForks::Prepare, JournalForks::InParent,
                                    JournalForks::InChild);
} // namespace

SaveJournal::~SaveJournal()
{
    Forget();
}

void SaveJournal::Forget()
{
    JournalForks &forks = JournalForks::Of();
    const std::lock_guard<std::mutex> hold(forks.lock);
    if (fd_ < 0)
        return;
    std::erase(forks.journals, this);
    // Removed while still locked, so that no clean-up takes it for a dead process's meanwhile.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

void SaveJournal::Naming(const std::string &target, const std::string &newFile)
{
    Forget();
    const std::string folder = PrivateTempFolder();
    const std::string absoluteTarget = Absolute(target), absoluteNew = Absolute(newFile);
    if (folder.empty() || absoluteTarget.empty() || absoluteNew.empty())
        return;
    std::string entry = absoluteTarget;
    entry += '\0';
    entry += absoluteNew;
    entry += '\0';
    // Made and listed in one step: a fork in between would leave the child holding it unlisted.
    JournalForks &forks = JournalForks::Of();
    const std::lock_guard<std::mutex> hold(forks.lock);
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string path =
            folder + "/" + std::string(kPrefix) + std::string(kUnique, 'X') + std::string(kSuffix);
        const int fd = ::mkostemps(path.data(), int(kSuffix.size()), O_CLOEXEC);
        if (fd < 0)
            return;
        if (!detail::FlockRetrying(fd, LOCK_EX)) {
            ::unlink(path.c_str());
            ::close(fd);
            return;
        }
        // Locked before it names anything. A clean-up that found it empty in the moment before
        // took it for a dead process's and removed it: another is made then.
        if (!StillThere(fd)) {
            ::close(fd);
            continue;
        }
        if (!WriteAll(fd, entry)) {
            ::unlink(path.c_str());
            ::close(fd);
            return;
        }
        fd_ = fd;
        path_ = std::move(path);
        forks.journals.push_back(this);
        return;
    }
}

int RemoveKilledSavesFiles()
{
    const std::string folder = PrivateTempFolder();
    if (folder.empty())
        return 0;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    // Every journal is looked at before any file goes: the dead ones are kept locked, and the
    // names the live ones hold are noted, so that no file a live save names is removed.
    struct Dead {
        int fd;
        std::string name;
    };
    std::vector<Dead> dead;
    std::vector<std::string> namedByLive;
    while (const dirent *entry = ::readdir(dir)) {
        if (!IsJournalName(entry->d_name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A live owner holds its journal locked.
        if (detail::FlockRetrying(fd, LOCK_EX | LOCK_NB)) {
            if (StillThere(fd)) {
                dead.push_back({fd, entry->d_name});
                continue;
            }
        } else if (std::string target, newFile; ReadEntry(fd, target, newFile)) {
            namedByLive.push_back(Normal(newFile));
        }
        ::close(fd);
    }
    int removed = 0;
    for (const Dead &d : dead) {
        std::string target, newFile;
        if (!ReadEntry(d.fd, target, newFile) || RemoveNamedFile(target, newFile, namedByLive, removed))
            ::unlinkat(dirFd, d.name.c_str(), 0);
        ::close(d.fd);
    }
    ::closedir(dir);
    return removed;
}

} // namespace win
