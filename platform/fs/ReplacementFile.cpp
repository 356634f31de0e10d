#include "platform/fs/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

#include "platform/fs/FsErrors.h"
#include "platform/fs/SystemRandom.h"

namespace files
{

ReplacementFile::~ReplacementFile()
{
    Abandon();
}

namespace
{

thread_local NewFileWitnessSource *witnessSource = nullptr;

// The six characters that make a new file's name unique. O_EXCL keeps names apart; drawing them
// from the system's randomness, afresh for each name, keeps processes apart too: a generator held
// in the process would be copied by a fork, and parent and child would draw the same names.
bool FillUniqueSuffix(std::string &name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t bits = 0;
    if (!fillSystemRandom(&bits, sizeof bits))
        return false;
    for (size_t i = name.size() - 6; i < name.size(); ++i, bits /= 62)
        name[i] = kLetters[bits % 62];
    return true;
}

// 0 where a replacement may put a file at `target`: a regular file stands there or nothing does,
// links followed (`found` then says which, with the file's mode). Else the system's reason it
// cannot look there, EISDIR for a folder, or EINVAL for any other node.
int RefusalAt(const std::string &target, struct stat &found, bool &present)
{
    present = ::stat(target.c_str(), &found) == 0;
    if (!present)
        return errno == ENOENT ? 0 : errno;
    if (S_ISREG(found.st_mode))
        return 0;
    return S_ISDIR(found.st_mode) ? EISDIR : EINVAL;
}

int RefusalAt(const std::string &target)
{
    struct stat found {
    };
    bool present = false;
    return RefusalAt(target, found, present);
}

} // namespace

std::string nodeInPlaceOf(const std::string &target)
{
    struct stat found {
    };
    if (::stat(target.c_str(), &found) != 0 || S_ISREG(found.st_mode))
        return {};
    const mode_t mode = found.st_mode;
    if (S_ISDIR(mode))
        return "保存先と同じ名前のフォルダがあります: " + target;
    const char *kind = S_ISFIFO(mode)                   ? "名前付きパイプ"
                       : S_ISSOCK(mode)                 ? "ソケット"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "デバイス"
                                                        : nullptr;
    if (!kind)
        return "保存先はファイルではありません: " + target;
    return std::string("保存先はファイルではなく、") + kind + "です: " + target;
}

ScopedWitnessSource::ScopedWitnessSource(NewFileWitnessSource &source) : previous_(witnessSource)
{
    witnessSource = &source;
}

ScopedWitnessSource::~ScopedWitnessSource()
{
    witnessSource = previous_;
}

std::vector<std::string> replacementLeftoversOf(const std::string &target)
{
    const Path path(target);
    const Path folder = path.has_parent_path() ? path.parent_path() : Path(".");
    std::string prefix = Path(detail::tempTemplate(folder, path)).filename().string();
    prefix.resize(prefix.size() - 6); // the six characters FillUniqueSuffix puts in
    std::vector<std::string> found;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool unique = true;
        for (size_t i = prefix.size(); i < name.size(); ++i)
            unique = unique && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
        struct stat st {
        };
        if (unique && ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            found.push_back((folder / name).string());
    }
    ::closedir(dir);
    return found;
}

bool ReplacementFile::Open(const std::string &target, int fixedMode, NewFileWitness *witness)
{
    Abandon();
    target_ = target;
    fixedMode_ = fixedMode;
    struct stat old {
    };
    bool present = false;
    if (const int refused = RefusalAt(target, old, present)) {
        errno = refused;
        return false;
    }
    if (!witness && witnessSource) {
        ownWitness_ = witnessSource->NewWitness();
        witness = ownWitness_.get();
    }
    const Path path(target);
    const Path folder = path.has_parent_path() ? path.parent_path() : Path(".");
    std::string name = detail::tempTemplate(folder, path);
    // The new file is made with the mode it will end with where that is known, so that it is
    // never open to more users than the file it replaces; a new file gets 0666 less the umask
    // from open(2) itself.
    mode_t mode = 0666;
    finalMode_ = -1;
    if (fixedMode != kKeepMode) {
        mode = mode_t(fixedMode) & 0777;
        finalMode_ = fixedMode;
    } else if (present) {
        mode = old.st_mode & 0777;
        finalMode_ = int(old.st_mode & 07777);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!FillUniqueSuffix(name))
            break;
        if (witness)
            witness->Naming(target, name);
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int error = errno;
        ownWitness_.reset();
        errno = error;
        return false;
    }
    temp_ = std::move(name);
    return true;
}

bool ReplacementFile::Write(const void *data, size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool ReplacementFile::Fail(int error)
{
    Abandon();
    errno = error;
    return false;
}

bool ReplacementFile::Finish(Flush flush)
{
    if (finished_)
        return true;
    if (fd_ < 0)
        return Fail(EBADF);
    // The umask may have taken bits off a fixed mode or the replaced file's; a new file's mode
    // stands as open(2) made it.
    if ((finalMode_ >= 0 && ::fchmod(fd_, mode_t(finalMode_)) != 0) ||
        (flush == Flush::Yes && ::fsync(fd_) != 0))
        return Fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return Fail(errno);
    finished_ = true;
    return true;
}

bool ReplacementFile::Commit(Flush flush)
{
    if (!Finish(flush))
        return false;
    // What Open looked at may have been replaced by a pipe or a device while the file was written.
    if (const int refused = RefusalAt(target_))
        return Fail(refused);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail(errno);
    temp_.clear();
    finished_ = false;
    ownWitness_.reset();
    return true;
}

std::string ReplacementFile::Release()
{
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) {
        const int error = errno;
        Abandon();
        errno = error;
        return {};
    }
    std::string temp;
    temp.swap(temp_);
    return temp;
}

bool replaceWithFile(const std::string &finished, const std::string &target)
{
    struct stat replaced {
    };
    bool present = false;
    if (const int refused = RefusalAt(target, replaced, present)) {
        errno = refused;
        return false;
    }
    if (present && ::chmod(finished.c_str(), replaced.st_mode & 07777) != 0)
        return false;
    return ::rename(finished.c_str(), target.c_str()) == 0;
}

void ReplacementFile::Abandon()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
    finished_ = false;
    ownWitness_.reset();
}

} // namespace files
