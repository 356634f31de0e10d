#include "engine/control/support/PageFiles.h"

#include "engine/workbook/api/ThreadBooks.h"
#include "platform/RunTimeError.h"
#include "platform/ThreadEnd.h"
#include "platform/fork/fork.h"
#include "platform/fs/SystemRandom.h"
#include "platform/win/win.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

namespace
{

std::atomic<unsigned long> nameCount{0};
// This process's mark (ThisProcess), 0 until it is first asked for: each fork's child starts
// without one.
std::atomic<std::uint64_t> processMark{0};

// The mark, taken from the kernel at the first ask; 0 when the kernel gives no randomness.
std::uint64_t MarkOfThisProcess() noexcept
{
    if (const std::uint64_t mark = processMark.load(std::memory_order_acquire))
        return mark;
    std::uint64_t made = 0;
    do {
        if (!files::fillSystemRandom(&made, sizeof made))
            return 0;
    } while (made == 0);
    std::uint64_t none = 0;
    // Two threads may ask at once: the first to store its mark gives it to both.
    return processMark.compare_exchange_strong(none, made, std::memory_order_acq_rel) ? made : none;
}

// A name of this process's own in `folder`, "SHR<process id>-<mark>-<count>.tmp", or empty
// when the process has no mark. The id only helps a reader: the mark is what no other process has.
std::string OwnName(const std::string &folder)
{
    const std::uint64_t mark = MarkOfThisProcess();
    if (mark == 0)
        return {};
    char text[17];
    for (int digit = 15; digit >= 0; --digit)
        text[15 - digit] = "0123456789abcdef"[(mark >> (4 * digit)) & 0xF];
    text[16] = '\0';
    return folder + "/SHR" + std::to_string(::getpid()) + "-" + text + "-" + std::to_string(++nameCount) +
           ".tmp";
}

} // namespace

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
    std::string name = OwnName(path_);
    if (name.empty())
        throw RunTimeError(5, std::string("getrandom: ") + std::strerror(errno));
    return name;
}

std::uint64_t ThisProcess()
{
    const std::uint64_t mark = MarkOfThisProcess();
    if (mark == 0)
        throw RunTimeError(5, std::string("getrandom: ") + std::strerror(errno));
    return mark;
}

bool MadeHere(std::uint64_t maker)
{
    const std::uint64_t mark = processMark.load(std::memory_order_acquire);
    return mark != 0 && mark == maker;
}

namespace
{

// A lock file's names in a folder: the lock "fork-<lock>.lock", and the names under it
// "SHRf<lock>-<...>.tmp", which go once no process holds the lock.
constexpr std::string_view kLinkPrefix = "SHRf", kLinkSuffix = ".tmp";
constexpr std::string_view kLockPrefix = "fork-", kLockSuffix = ".lock";
constexpr std::size_t kLockBytes = 8; // 16 hexadecimal digits

std::string_view FolderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash);
}

std::string_view BaseOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsLockText(std::string_view text)
{
    return text.size() == 2 * kLockBytes && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The lock named by a lock file's name; empty for any other name.
std::string_view LockOfName(std::string_view name)
{
    if (!name.starts_with(kLockPrefix) || !name.ends_with(kLockSuffix))
        return {};
    const std::string_view lock =
        name.substr(kLockPrefix.size(), name.size() - kLockPrefix.size() - kLockSuffix.size());
    return IsLockText(lock) ? lock : std::string_view();
}

bool IsNameUnder(std::string_view name, std::string_view lock)
{
    return name.starts_with(kLinkPrefix) && name.substr(kLinkPrefix.size()).starts_with(lock) &&
           name.size() > kLinkPrefix.size() + lock.size() && name[kLinkPrefix.size() + lock.size()] == '-' &&
           name.ends_with(kLinkSuffix);
}

// `how` (LOCK_EX or LOCK_SH) taken at once, or false.
bool LockNow(int fd, int how)
{
    while (::flock(fd, how | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool SameFile(const std::string &one, const std::string &other)
{
    struct stat a {
    }, b{};
    return ::lstat(one.c_str(), &a) == 0 && ::lstat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool StillLinked(int fd)
{
    struct stat st {
    };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0 && st.st_uid == ::getuid();
}

std::vector<std::string> NamesIn(DIR *dir)
{
    ::rewinddir(dir);
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    return names;
}

// Removes the lock file `name` in the open folder and its names when no process holds it; true
// when it is gone (or was already). A name is left under a lock only by one who holds it shared,
// so the folder listed once the lock is held exclusively holds every name it ever will.
bool SweepLock(DIR *dir, const std::string &name)
{
    const int dirFd = ::dirfd(dir);
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    // Every holder holds it shared, this process's own forks' locks by their open files here.
    const bool free = LockNow(fd, LOCK_EX);
    if (free && StillLinked(fd)) {
        const std::string_view lock = LockOfName(name);
        for (const std::string &other : NamesIn(dir))
            if (IsNameUnder(other, lock))
                ::unlinkat(dirFd, other.c_str(), 0);
        ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::close(fd);
    return free;
}

} // namespace

// A lock file of this process's ("fork-<id>.lock"), open and held shared. Kinds:
// - current: the one a fork's child inherits, for the files the process holds in its folder. A
//   process holds it as long as it holds files there; a fork carrying files under it marks it
//   shared, and it is put aside for a new one before this process asks whether a child still
//   holds it, which it can only ask once it holds it no more.
// - past: put aside, no longer held here; children may still hold it, and files let go of since
//   are left for them under its names.
// - inherited: a fork's child's copy of its parent's current one, held until the child has named
//   the files it inherited (or let go of them); the parent leaves files for its holders.
// - names: the lock the names a child took for inherited files are under, held while it holds any.
struct HeldFile::Lock {
    enum class Kind { current, past, inherited, names };
    Kind kind;
    std::string folder, id, path;
    int fd = -1;
    unsigned long serial = 0; // the order of this process's locks
    bool shared = false;      // a fork carried files under it
    bool carried = false;     // the fork under way carries files under it
    std::size_t files = 0;    // names: this process's names under it; inherited: files not yet named
    unsigned long names = 0;  // names: the names made under it

    // A name under this lock: "SHRf<id>-<rest>" in its folder.
    std::string NameUnder(std::string_view rest) const
    {
        return folder + "/" + std::string(kLinkPrefix) + id + "-" + std::string(rest);
    }
    // Where the holders find a file the parent let go of.
    std::string LeftName(std::string_view parentsName) const { return NameUnder(BaseOf(parentsName)); }
};

// Why a fork's child never finds a file it inherited gone nor takes another's for it, and why
// nothing is left once everyone has let go (a file X, named N by its parent P in folder D, and C the
// child of a fork of the thread whose control holds X):
// - At the fork P holds D's current lock L (made with X's hold, before any fork), and C holds L's
//   open file shared from the fork's instant until it has named or let go of every file it
//   inherited, or has ended or started another program (the file closes on exec). P's hooks only
//   mark X and L and note the device and inode N holds (under the lock that every hold and release
//   takes, so no release overlaps a fork, and in the thread that forks, the only one that writes X).
// - C takes X only by a link of its own (a name under its names lock, or one with its own mark)
//   whose device and inode are those noted, and lets any other link go: whatever N or the left name
//   holds by then (a stranger's file put there), C takes X or nothing. No process makes N again
//   (its mark is P's alone), nor a name under L (L's id was made with the file, which no one else
//   can make while it is there).
// - P removes N only in LetGo, and for a marked X first puts L aside (it holds it no more, so a lock
//   on L taken now tells whether anyone else holds it) and then either finds L free, so C holds it
//   no more and needs nothing; or finds it taken exclusively or gone, which only a sweep that found
//   it free does; or takes it shared itself, which keeps sweeps out, and links N to L's left name,
//   removing N only once the left name is X. Where the answer is none of these (L cannot be opened
//   or asked, the link fails for want of room) or no L was there at the fork, N stays. A left name
//   goes only with a sweep holding L exclusively, which C's shared hold keeps out. So while C holds
//   L, N or the left name names X at every moment, and C, linking from N first and from the left
//   name when N is not X, finds it. A child that forks before naming carries the same L and the same
//   device and inode on to its own child, for which the same holds with P as the parent.
// - Where C can link neither (a full disk or quota, a file system without links) but one of them
//   holds X, C opens X by the name that holds it and keeps L until it lets go of X, so the above
//   holds meanwhile. It tries the left name first (it stays while C holds L), then N, then the
//   left name again (P makes it before removing N), and takes the first that opens as X: an open
//   of N in the instant P removes it finds nothing, and the left name is X by then. From that open
//   on, C reads X through its open file ("/proc/self/fd/<n>"), whatever becomes of the names, so
//   a reader that opens it again later (a save that reads its pages' books once more as it writes)
//   reads X. It removes neither name: N is P's, and the left name goes with L once no one holds L.
//   Where no lock carried X, P keeps N and C reads it. A child of C's carries L and X's device and
//   inode on, as for a child that forks before naming, and closes its copy of C's open file.
// - Every name is either a process's own (its page books, removed by it on release or as it ends,
//   by the first user's purge after a crash or where it stays for a child) or under a lock file
//   ("SHRf<lock>-", the left names under L, a child's names under its names lock), and a lock file
//   and its names go together as soon as someone finds no one holding it: P right after it leaves a
//   name and at its releases and end, a child letting go of its copy, and every sweep where an
//   output starts or a control is made. A name is left under a lock only under a shared hold, so a
//   sweep that lists the folder once it holds the lock exclusively finds them all. A lock is held
//   by exactly the processes with an open file of it, so after the last holder ends or starts
//   another program, the next of these looks removes it.
struct HeldFiles {
    using Lock = HeldFile::Lock;

    std::mutex lock; // guards everything below; held across a fork, so no file comes or goes then
    std::vector<HeldFile *> files;
    std::list<Lock> locks; // nodes stay where they are: files point at them
    unsigned long serials = 0;
    const void *forking = nullptr; // the book table of the thread forking, while it forks

    static HeldFiles &Of()
    {
        static HeldFiles *held = new HeldFiles; // never destroyed: a control may go at exit
        return *held;
    }

    Lock *Find(Lock::Kind kind, std::string_view folder)
    {
        for (Lock &l : locks)
            if (l.kind == kind && l.folder == folder)
                return &l;
        return nullptr;
    }

    // A new lock file in `folder`, held shared; null when none could be made. Made anew when a
    // sweep took the one made before it was held.
    Lock *Make(Lock::Kind kind, std::string_view folder)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::string id;
            try {
                id = files::systemRandomHex(kLockBytes);
            } catch (const ThreadEnd &) {
                throw;
            } catch (...) {
                return nullptr;
            }
            std::string path =
                std::string(folder) + "/" + std::string(kLockPrefix) + id + std::string(kLockSuffix);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                return nullptr;
            if (LockNow(fd, LOCK_SH) && StillLinked(fd)) {
                Lock made{kind, std::string(folder), std::move(id), std::move(path), fd, ++serials};
                return &locks.emplace_back(std::move(made));
            }
            ::close(fd);
        }
        return nullptr;
    }

    // Every file this process holds in `folder` can be carried by a fork.
    void KeepCurrent(std::string_view folder)
    {
        if (!Find(Lock::Kind::current, folder))
            Make(Lock::Kind::current, folder);
    }

    bool AnyFileIn(std::string_view folder) const
    {
        return std::any_of(files.begin(), files.end(), [&](const HeldFile *f) {
            return !f->path_.empty() && FolderOf(f->path_) == folder;
        });
    }

    void Forget(Lock &gone)
    {
        locks.remove_if([&](const Lock &l) { return &l == &gone; });
    }

    // Puts the current lock aside: held here no more, so that whether a child holds it can be
    // asked; a new one takes its place while files remain in its folder.
    void PutAside(Lock &current)
    {
        ::close(current.fd);
        current.fd = -1;
        current.kind = Lock::Kind::past;
        if (AnyFileIn(current.folder))
            Make(Lock::Kind::current, current.folder);
    }

    // Removes a lock and its names once no process holds it; true when it is gone.
    static bool SweepIfFree(const Lock &l)
    {
        DIR *dir = ::opendir(l.folder.c_str());
        if (!dir)
            return false;
        const bool gone = SweepLock(dir, std::string(BaseOf(l.path)));
        ::closedir(dir);
        return gone;
    }

    // The file under `name` is let go of by this process while children of forks under the past
    // lock may still hold it: then it stays under the lock's name for them. Asked under a shared
    // hold of one's own, which keeps a sweep out until the name is made; an exclusive holder is a
    // sweep that found no one, as one taken here is. A lock no one holds is swept and forgotten.
    // True when `name` may go: the file lies under the lock's name too, or no one holds the lock;
    // false where that cannot be known or the file cannot be left (no file left to open, no room).
    bool LeaveFor(Lock &past, const std::string &name)
    {
        const int fd = ::open(past.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT)
                return false;
            Forget(past);
            return true;
        }
        bool left = false, unknown = false;
        if (LockNow(fd, LOCK_EX)) {
            left = true;
        } else if (errno != EWOULDBLOCK) {
            unknown = true;
        } else if (!LockNow(fd, LOCK_SH)) {
            left = errno == EWOULDBLOCK;
            unknown = !left;
        } else {
            struct stat lockFile {
            };
            if (::fstat(fd, &lockFile) != 0)
                unknown = true;
            else if (lockFile.st_nlink == 0)
                left = true;
            else if (const std::string leftName = past.LeftName(name);
                     ::link(name.c_str(), leftName.c_str()) == 0)
                left = true;
            else
                left = errno == EEXIST && SameFile(name, leftName);
        }
        ::close(fd);
        // The last child may have gone meanwhile.
        if (!unknown && SweepIfFree(past))
            Forget(past);
        return left;
    }

    // Before the fork, in the forking thread: its files and the locks the fork carries them under
    // are marked, and what each of its names holds now (a status call) is what the child may take
    // by it; nothing is made.
    static void Prepare() noexcept
    {
        HeldFiles &held = Of();
        forks::Take(held.lock);
        held.forking = wb::ThisThreadsBooksIfAny();
        if (!held.forking)
            return;
        for (HeldFile *file : held.files) {
            if (file->owner_ != held.forking || file->path_.empty())
                continue;
            // Inherited and not yet named, or read by its parent's names: the name is the parent's,
            // and what it held at the first fork is what this child's child may take too.
            if (file->inherited_.load(std::memory_order_relaxed) ||
                file->borrowed_.load(std::memory_order_relaxed)) {
                if (file->from_)
                    file->from_->carried = true;
                continue;
            }
            struct stat now {
            };
            file->known_ = ::fstatat(AT_FDCWD, file->path_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(now.st_mode);
            file->device_ = file->known_ ? now.st_dev : 0;
            file->inode_ = file->known_ ? now.st_ino : 0;
            Lock *current = held.Find(Lock::Kind::current, FolderOf(file->path_));
            if (!current) {
                // Nothing to leave it under for the child: the name stays when let go of.
                file->unlocked_ = file->unlocked_ || file->known_;
                continue;
            }
            current->carried = current->shared = true;
            if (!file->sharedFrom_)
                file->sharedFrom_ = current->serial;
            file->sharedTo_ = current->serial;
        }
    }

    static void InParent() noexcept
    {
        HeldFiles &held = Of();
        for (Lock &l : held.locks)
            l.carried = false;
        held.forking = nullptr;
        forks::Give(held.lock);
    }

    // The child keeps the locks that carried its files, inherited, and closes its copies of the
    // others; it holds the forking thread's files by its parent's names until its first look, and
    // no other file. It is another process: its mark is its own, taken at its first ask.
    static void InChild() noexcept
    {
        processMark.store(0, std::memory_order_relaxed);
        HeldFiles &held = Of();
        for (Lock &l : held.locks)
            if (l.carried)
                l.files = 0;
        for (HeldFile *file : held.files) {
            file->names_ = nullptr;
            file->sharedFrom_ = file->sharedTo_ = 0;
            file->unlocked_ = false;
            const bool borrowed = file->borrowed_.exchange(false, std::memory_order_relaxed);
            file->reading_.clear();
            if (const int fd = std::exchange(file->readingFd_, -1); fd >= 0)
                ::close(fd);
            if (!held.forking || file->owner_ != held.forking || file->path_.empty()) {
                file->known_ = false;
                file->path_.clear();
                file->inherited_.store(false, std::memory_order_relaxed);
                file->from_ = nullptr;
                continue;
            }
            // A file read by its parent's names is inherited from the same lock.
            if (borrowed) {
                file->inherited_.store(true, std::memory_order_relaxed);
            } else if (!file->inherited_.load(std::memory_order_relaxed)) {
                file->inherited_.store(true, std::memory_order_relaxed);
                Lock *current = held.Find(Lock::Kind::current, FolderOf(file->path_));
                file->from_ = current && current->carried ? current : nullptr;
            }
            if (file->from_)
                ++file->from_->files;
        }
        for (auto l = held.locks.begin(); l != held.locks.end();) {
            if (l->carried) {
                l->kind = Lock::Kind::inherited;
                l->carried = l->shared = false;
                ++l;
                continue;
            }
            if (l->fd >= 0)
                ::close(l->fd);
            l = held.locks.erase(l);
        }
        held.forking = nullptr;
        forks::Give(held.lock);
    }

    // Lets go of a lock others may hold (one inherited, or put aside): it and the names under it go
    // when no one else holds it.
    void LetGoOfShared(Lock &shared)
    {
        if (shared.fd >= 0)
            ::close(shared.fd);
        shared.fd = -1;
        SweepIfFree(shared);
        Forget(shared);
    }

    // Whether `name` holds the file `file` named at the last fork (its device and inode then), or
    // with `follow`, whether the link `name` leads to it; `unseen` takes the system's reason where
    // the name cannot be looked at.
    static bool HoldsTheFile(const HeldFile &file, const std::string &name, int *unseen = nullptr,
                             bool follow = false)
    {
        struct stat now {
        };
        if ((follow ? ::stat(name.c_str(), &now) : ::lstat(name.c_str(), &now)) != 0) {
            if (unseen && errno != ENOENT && errno != ENOTDIR)
                *unseen = errno;
            return false;
        }
        return S_ISREG(now.st_mode) && now.st_dev == file.device_ && now.st_ino == file.inode_;
    }

    // What a fork's child's link of a name it inherited gave: a name of its own; none, but the
    // name holds the file; or not the file.
    enum class Taken { linked, held, none };

    // Links `to` to what `from` names when that is the file `file` named at the fork. Where no
    // link can be made (no name `to`, or the system refuses it: a full disk or quota, a file system
    // without links) the file is still held where `from` names it. `refused` takes the system's
    // reason where the link failed and `from` could not be looked at.
    static Taken LinkSame(const HeldFile &file, const std::string &from, const std::string &to, int &refused)
    {
        if (!file.known_)
            return Taken::none;
        if (!to.empty() && ::link(from.c_str(), to.c_str()) == 0) {
            if (HoldsTheFile(file, to))
                return Taken::linked;
            ::unlink(to.c_str());
            return Taken::none;
        }
        const int fault = to.empty() ? 0 : errno;
        int unseen = 0;
        if (HoldsTheFile(file, from, &unseen))
            return Taken::held;
        if (unseen && !refused)
            refused = fault ? fault : unseen;
        return Taken::none;
    }

    // A fork's child's first look: the files it inherited get names of its own, linked from the
    // parent's names or, where the parent has let go of them, from what it left for its children.
    // Only the file each name held at the fork is taken: a name the parent let go of may hold
    // another's file by now (a stranger's left in the folder). A file no name of its own can be
    // linked to is read by the name that holds it, under the lock it was inherited from.
    void NameInherited()
    {
        for (HeldFile *file : files) {
            if (!file->inherited_.load(std::memory_order_relaxed))
                continue;
            const std::string folder(FolderOf(file->path_));
            Lock *under = Find(Lock::Kind::names, folder);
            if (!under)
                under = Make(Lock::Kind::names, folder);
            std::string own =
                under ? under->NameUnder(std::to_string(++under->names) + std::string(kLinkSuffix))
                      : OwnName(folder);
            int refused = 0;
            Taken taken = LinkSame(*file, file->path_, own, refused);
            if (taken == Taken::none && file->from_)
                taken = LinkSame(*file, file->from_->LeftName(file->path_), own, refused);
            file->inherited_.store(false, std::memory_order_relaxed);
            if (taken == Taken::held) {
                file->borrowed_.store(true, std::memory_order_relaxed);
            } else {
                const bool linked = taken == Taken::linked;
                file->path_ = linked ? std::move(own) : std::string();
                file->why_ = refused ? std::strerror(refused) : std::string();
                file->names_ = linked ? under : nullptr;
                if (file->names_)
                    ++under->files;
                if (Lock *from = std::exchange(file->from_, nullptr))
                    --from->files;
                if (linked)
                    KeepCurrent(folder);
            }
            if (under && under->files == 0)
                Drop(*under);
        }
        // Held on for the files read by their parent's names.
        for (auto l = locks.begin(); l != locks.end();) {
            Lock &inherited = *l++;
            if (inherited.kind == Lock::Kind::inherited && inherited.files == 0)
                LetGoOfShared(inherited);
        }
    }

    // `name` opened for reading when it holds the file `file` named at the last fork; -1 when it
    // holds another or none, or cannot be opened (`unseen` then takes the system's reason).
    static int OpenTheFile(const HeldFile &file, const std::string &name, int &unseen)
    {
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
                unseen = errno;
            return -1;
        }
        struct stat now {
        };
        if (::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == file.device_ &&
            now.st_ino == file.inode_)
            return fd;
        ::close(fd);
        return -1;
    }

    // The name a file read by its parent's names is read by: its open file, opened from the name
    // left for this process, which stays while it holds the lock the file was left under; else
    // from the parent's, which goes only once the parent has left the file under the other; else
    // from the other, made meanwhile. Where no file can be opened (no descriptor left) or the
    // system names no open file (no /proc), the name that holds it at each ask. Empty when neither
    // holds it any more, or what they hold is unknown (and why).
    static void FollowBorrowed(const HeldFile &file)
    {
        if (file.readingFd_ >= 0)
            return;
        const std::string left = file.from_ ? file.from_->LeftName(file.path_) : std::string();
        int unseen = 0;
        for (const std::string *name : {&left, &file.path_, &left}) {
            if (name->empty())
                continue;
            const int fd = OpenTheFile(file, *name, unseen);
            if (fd >= 0) {
                std::string opened = "/proc/self/fd/" + std::to_string(fd);
                if (HoldsTheFile(file, opened, nullptr, true)) {
                    file.readingFd_ = fd;
                    file.reading_ = std::move(opened);
                } else {
                    ::close(fd);
                    file.reading_ = *name;
                }
                file.why_.clear();
                return;
            }
            if ((unseen == EMFILE || unseen == ENFILE) && HoldsTheFile(file, *name)) {
                file.reading_ = *name;
                file.why_.clear();
                return;
            }
        }
        file.reading_.clear();
        file.why_ = unseen ? std::strerror(unseen) : std::string();
    }

    // A lock of this process's that no one else can hold: its file goes.
    void Drop(Lock &own)
    {
        ::unlink(own.path.c_str());
        ::close(own.fd);
        Forget(own);
    }

    // With the lock held.
    void LetGo(HeldFile &file)
    {
        std::erase(files, &file);
        if (file.inherited_.load(std::memory_order_relaxed) ||
            file.borrowed_.load(std::memory_order_relaxed)) {
            // Its parent's name: this process never held a name of its own.
            file.inherited_.store(false, std::memory_order_relaxed);
            file.borrowed_.store(false, std::memory_order_relaxed);
            file.path_.clear();
            file.reading_.clear();
            if (const int fd = std::exchange(file.readingFd_, -1); fd >= 0)
                ::close(fd);
            if (Lock *from = std::exchange(file.from_, nullptr); from && --from->files == 0)
                LetGoOfShared(*from);
            return;
        }
        if (file.path_.empty())
            return;
        const std::string folder(FolderOf(file.path_));
        // A fork's child may still need the file, where it cannot be left for it the name stays
        // for the first user's purge.
        bool mayGo = !file.unlocked_;
        if (file.sharedFrom_) {
            Lock *current = Find(Lock::Kind::current, folder);
            if (current && file.sharedTo_ == current->serial)
                PutAside(*current);
            for (auto l = locks.begin(); l != locks.end();) {
                Lock &past = *l++;
                if (past.kind == Lock::Kind::past && past.folder == folder &&
                    past.serial >= file.sharedFrom_ && past.serial <= file.sharedTo_)
                    mayGo = LeaveFor(past, file.path_) && mayGo;
            }
        }
        if (mayGo)
            ::unlink(file.path_.c_str());
        file.path_.clear();
        if (Lock *under = std::exchange(file.names_, nullptr); under && --under->files == 0)
            Drop(*under);
        // Nothing left here for a fork to carry.
        if (Lock *current = Find(Lock::Kind::current, folder); current && !AnyFileIn(folder)) {
            if (current->shared) {
                PutAside(*current);
                if (SweepIfFree(*current))
                    Forget(*current);
            } else {
                Drop(*current);
            }
        }
    }

    // As the process ends: whatever a control still holds goes, and so do this process's locks
    // (a past one only where no child holds it any more).
    void LetGoOfAll()
    {
        const std::lock_guard hold(lock);
        while (!files.empty())
            LetGo(*files.back());
        for (auto l = locks.begin(); l != locks.end();) {
            Lock &left = *l++;
            if (left.kind == Lock::Kind::past || left.kind == Lock::Kind::inherited)
                LetGoOfShared(left);
            else
                Drop(left);
        }
    }
};

namespace
{

// Made as the library loads, before the hooks that use it: a hook makes nothing.
[[maybe_unused]] HeldFiles &heldFiles = HeldFiles::Of();
const forks::Hooks pageFileForkHooks(forks::Rank::pageFiles, HeldFiles::Prepare, HeldFiles::InParent,
                                     HeldFiles::InChild);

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
    if (!file->path_.empty())
        held.KeepCurrent(FolderOf(file->path_));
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

const std::string &HeldFile::Path() const
{
    if (inherited_.load(std::memory_order_relaxed) || borrowed_.load(std::memory_order_relaxed))
        [[unlikely]] {
        HeldFiles &held = HeldFiles::Of();
        const std::lock_guard hold(held.lock);
        if (inherited_.load(std::memory_order_relaxed))
            held.NameInherited();
        if (borrowed_.load(std::memory_order_relaxed)) {
            HeldFiles::FollowBorrowed(*this);
            return reading_;
        }
    }
    return path_;
}

void SweepEndedForks(const std::string &given)
{
    const std::string folder = given.empty() ? win::PrivateTempFolder() : given;
    if (folder.empty())
        return;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    for (const std::string &name : NamesIn(dir))
        if (!LockOfName(name).empty())
            SweepLock(dir, name);
    ::closedir(dir);
}

} // namespace sheltra
