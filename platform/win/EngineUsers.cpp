#include "platform/win/win.h"

#include "platform/fork/fork.h"
#include "platform/fs/PrivateFolder.h"
#include "platform/fs/TrustedPath.h"
#include "platform/win/FileLock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace win
{

using detail::FlockRetrying;

namespace
{

struct Users {
    std::mutex lock;
    int presenceFd = -1;
    std::string folder; // the folder the presence lock belongs to
};

// Never destroyed: a library's detach (which leaves the users) runs after the process's static
// destructors, and must still find the state.
Users &State()
{
    static Users *users = new Users;
    return *users;
}

int OpenLockFile(const std::string &folder, const char *name)
{
    return ::open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// "SHR*.tmp" and "XLC*.tmp", and the hidden new file a replacement of one of them was writing
// beside it when its process died: "." + that name + "." + six characters. A new file is itself
// replaced when a book is written into it ("..SHR*.tmp.XXXXXX.XXXXXX").
bool IsLeftoverName(const char *name)
{
    std::string_view n(name);
    while (n.size() > 8 && n.front() == '.' && n[n.size() - 7] == '.')
        n = n.substr(1, n.size() - 8);
    if (n.size() < 7 || !n.ends_with(".tmp"))
        return false;
    return n.starts_with("SHR") || n.starts_with("XLC");
}

void PurgeLeftovers(const std::string &folder)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (!IsLeftoverName(entry->d_name))
            continue;
        struct stat st {
        };
        // Only plain files of this user; a file that cannot be deleted is left.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::getuid())
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

std::string PrivateTempFolder(std::string *why)
{
    std::string refusals;
    // The folder is this user's alone, and no one else can move it aside and put another in
    // its place.
    const auto usable = [&](const std::string &folder) {
        std::string fault;
        if (files::MakePrivateFolder(folder, &fault) &&
            files::TrustOfPath(folder, &fault) == files::PathTrust::Trusted)
            return true;
        refusals += (refusals.empty() ? "" : "; ") + fault;
        return false;
    };
    const auto refused = [&] {
        if (why)
            *why = refusals.empty() ? "no place for it is set" : refusals;
        return std::string();
    };
    if (const char *over = std::getenv("SHELTRA_TEMP_DIR"); over && *over)
        return usable(over) ? std::string(over) : refused();
    // A folder of the same name that someone else made first is refused; the next place is
    // tried then, so that making it does not stop the engine.
    const std::string name = "sheltra-" + std::to_string(::getuid());
    for (const char *variable : {"XDG_RUNTIME_DIR", "TMPDIR", static_cast<const char *>(nullptr)}) {
        const char *base = variable ? std::getenv(variable) : P_tmpdir;
        std::string place;
        // A place where others could swap what is made in it is passed over before anything is.
        if (!base || *base != '/')
            continue;
        if (std::string fault; files::TrustOfPath(base, &fault, &place) != files::PathTrust::Trusted) {
            refusals += (refusals.empty() ? "" : "; ") + fault;
            continue;
        }
        const std::string folder = (place == "/" ? "" : place) + "/" + name;
        if (usable(folder))
            return folder;
    }
    return refused();
}

bool JoinEngineUsers()
{
    Users &users = State();
    std::lock_guard<std::mutex> guard(users.lock);
    const std::string folder = PrivateTempFolder();
    if (folder.empty())
        return false;
    if (users.presenceFd >= 0 && users.folder == folder)
        return false;
    if (users.presenceFd >= 0) {
        ::close(users.presenceFd);
        users.presenceFd = -1;
    }
    // Joining is serialised, so the test "am I alone" and the purge that follows cannot race
    // another process joining at the same moment.
    const int attachFd = OpenLockFile(folder, "attach.lock");
    if (attachFd < 0 || !FlockRetrying(attachFd, LOCK_EX)) {
        if (attachFd >= 0)
            ::close(attachFd);
        return false;
    }
    bool purged = false;
    const int presenceFd = OpenLockFile(folder, "presence.lock");
    if (presenceFd >= 0) {
        if (::flock(presenceFd, LOCK_EX | LOCK_NB) == 0) {
            PurgeLeftovers(folder);
            purged = true;
        }
        // Every live user holds the presence lock shared from here on.
        if (FlockRetrying(presenceFd, LOCK_SH)) {
            users.presenceFd = presenceFd;
            users.folder = folder;
        } else {
            ::close(presenceFd);
        }
    }
    ::close(attachFd);
    return purged;
}

void LeaveEngineUsers()
{
    Users &users = State();
    std::lock_guard<std::mutex> guard(users.lock);
    if (users.presenceFd >= 0)
        ::close(users.presenceFd);
    users.presenceFd = -1;
    users.folder.clear();
}

std::string MakeTempName(const char *prefix)
{
    JoinEngineUsers();
    const std::string folder = PrivateTempFolder();
    if (folder.empty() || !prefix)
        return {};
    std::string path = folder + "/" + prefix + "XXXXXX.tmp";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

namespace
{

// The private folder as this thread's last full look-up found it, with the variables that chose
// it. Every page is checked against it while the engine mutex, which every engine process of the
// user waits for, is held: the check then costs one status call, not the look-up's walk of every
// part of the path and its attempt to make the folder. Kept per thread, so no lock is shared
// between controls; a fork's child carries its thread's copy, which names the same folder.
struct SeenFolder {
    std::string over, runtime, temp; // $SHELTRA_TEMP_DIR, $XDG_RUNTIME_DIR, $TMPDIR; unset as empty
    std::string folder;              // empty when none could be had
    dev_t device = 0;
    ino_t inode = 0;

    static const char *Variable(const char *name)
    {
        const char *value = std::getenv(name);
        return value ? value : "";
    }
    bool ChosenAlike() const
    {
        return over == Variable("SHELTRA_TEMP_DIR") && runtime == Variable("XDG_RUNTIME_DIR") &&
               temp == Variable("TMPDIR");
    }
    // Still this user's folder that no one else may enter, and not another put in its place.
    bool StillThere() const
    {
        struct stat info {
        };
        return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
               (info.st_mode & 077) == 0 && info.st_dev == device && info.st_ino == inode;
    }
    void LookUp()
    {
        folder.clear(); // nothing is answered from a look-up cut short
        over = Variable("SHELTRA_TEMP_DIR");
        runtime = Variable("XDG_RUNTIME_DIR");
        temp = Variable("TMPDIR");
        folder = PrivateTempFolder();
        struct stat info {
        };
        if (folder.empty() || ::lstat(folder.c_str(), &info) != 0) {
            folder.clear();
            return;
        }
        device = info.st_dev;
        inode = info.st_ino;
    }
};

thread_local SeenFolder seenFolder;

} // namespace

bool IsPrivateTempFile(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || !IsLeftoverName(path.c_str() + slash + 1))
        return false;
    SeenFolder &seen = seenFolder;
    if (seen.folder.empty() || !seen.ChosenAlike() || !seen.StillThere())
        seen.LookUp();
    return !seen.folder.empty() && std::string_view(path).substr(0, slash) == seen.folder;
}

namespace
{
// How many forks stand between this process and the one that loaded the engine (ForkGeneration).
std::atomic<unsigned> forkGeneration{0};
} // namespace

// Every engine mutex of the process, for the fork's hooks: a fork copies each one's state as its
// threads left it, and a lock file the parent opened is one open file for both processes (a lock
// on it taken by either is taken by both).
struct EngineMutexForks {
    std::mutex lock; // guards the list; held across a fork, so no mutex comes or goes meanwhile
    std::vector<EngineMutex *> mutexes;

    static EngineMutexForks &Of()
    {
        static EngineMutexForks *forks = new EngineMutexForks; // never destroyed, as the users' state
        return *forks;
    }
    // The state of every mutex and of the users is still while the process forks: a thread that
    // was changing either has finished.
    static void Prepare() noexcept
    {
        EngineMutexForks &list = Of();
        forks::Take(list.lock);
        for (EngineMutex *m : list.mutexes)
            forks::Take(m->lock_);
        forks::Take(State().lock);
    }
    static void InParent() noexcept
    {
        EngineMutexForks &list = Of();
        forks::Give(State().lock);
        for (EngineMutex *m : list.mutexes)
            forks::Give(m->lock_);
        forks::Give(list.lock);
    }
    // The users' presence lock stays shared with the parent: the child is a user of the engine
    // too, and whichever of the two leaves last lets it go.
    static void InChild() noexcept
    {
        forkGeneration.fetch_add(1, std::memory_order_relaxed);
        EngineMutexForks &list = Of();
        forks::Give(State().lock);
        for (EngineMutex *m : list.mutexes)
            m->AfterForkInChild();
        forks::Give(list.lock);
    }
};

namespace
{
// Both made as the library loads, before the hooks that take their locks: a hook makes nothing.
[[maybe_unused]] EngineMutexForks &engineMutexList = EngineMutexForks::Of();
[[maybe_unused]] Users &engineUsersState = State();
const forks::Hooks engineMutexForkHooks(forks::Rank::engineMutexes, EngineMutexForks::Prepare,
                                        EngineMutexForks::InParent, EngineMutexForks::InChild);
} // namespace

unsigned ForkGeneration()
{
    return forkGeneration.load(std::memory_order_relaxed);
}

EngineMutex::EngineMutex()
{
    EngineMutexForks &forks = EngineMutexForks::Of();
    const std::lock_guard<std::mutex> hold(forks.lock);
    forks.mutexes.push_back(this);
}

EngineMutex::~EngineMutex()
{
    {
        EngineMutexForks &forks = EngineMutexForks::Of();
        const std::lock_guard<std::mutex> hold(forks.lock);
        std::erase(forks.mutexes, this);
    }
    if (fd_ >= 0)
        ::close(fd_);
}

// The lock file this process's copy holds open is its parent's open file: closing it leaves the
// parent's hold as it is, and the next wait opens one of the child's own. The waiters counted by
// the condition were the parent's threads: the child starts with a new one. The state's lock was
// taken by this thread as the process forked.
void EngineMutex::AfterForkInChild() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    holder_ = std::thread::id();
    new (&free_) std::condition_variable;
    forks::Give(lock_);
}

bool EngineMutex::Open()
{
    if (fd_ >= 0)
        return true;
    const std::string folder = PrivateTempFolder();
    if (!folder.empty())
        fd_ = OpenLockFile(folder, "engine.lock");
    return fd_ >= 0;
}

// Two waits in turn: first for the other threads of this process (a lock on a file belongs to
// the process, so it cannot keep them apart), then for the other processes, within what is left
// of the same time.
bool EngineMutex::Lock(unsigned milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> guard(lock_);
    if (holder_ == std::this_thread::get_id())
        return false; // the callers never take it twice; a second take is refused, not nested
    if (!free_.wait_until(guard, deadline, [this] { return holder_ == std::thread::id(); }))
        return false;
    if (!Open())
        return false;
    holder_ = std::this_thread::get_id();
    // The file lock is waited for without the state's lock, so that an Unlock of this thread's
    // own, or a look at the state, never waits behind another process.
    guard.unlock();
    // The turn goes to the next thread unless the file lock is taken, also when this thread ends
    // while it waits (a pthread_cancel acted on in the sleep).
    struct Turn {
        EngineMutex &mutex;
        bool taken = false;
        ~Turn()
        {
            if (taken)
                return;
            {
                const std::lock_guard<std::mutex> state(mutex.lock_);
                mutex.holder_ = std::thread::id();
            }
            mutex.free_.notify_one();
        }
    } turn{*this};
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            turn.taken = true;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool EngineMutex::Unlock()
{
    bool unlocked = false;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (holder_ != std::this_thread::get_id())
            return false;
        holder_ = std::thread::id();
        unlocked = ::flock(fd_, LOCK_UN) == 0;
    }
    free_.notify_one();
    return unlocked;
}

} // namespace win
