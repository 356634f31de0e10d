#include "platform/ThreadEnd.h"
#include "platform/fs/StagedFolder.h"

#include "platform/fs/FaultPoints.h"
#include "platform/fs/FsErrors.h"
#include "platform/fs/Ownership.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace files
{

namespace stdfs = std::filesystem;
using detail::error;
using detail::fail;

namespace
{

bool hidden(const stdfs::path &p)
{
    const std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

// Copies the rest of `in` into `out` by read and write, for file systems the kernel cannot copy
// between.
void copyByReadAndWrite(int in, int out, const Path &source, const Path &target)
{
    char buf[1 << 16];
    while (true) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno, source);
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            detail::faultWrite(target);
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                fail(errno, target);
            done += w;
        }
    }
}

// Copies the bytes in the kernel (no round trip through this process, and a reflink where the
// file system shares extents); falls back to read and write where it cannot.
void copyBytes(int in, int out, off_t size, const Path &source, const Path &target)
{
    constexpr off_t kChunk = 8 << 20;
    while (size > 0) {
        detail::faultWrite(target);
        const ssize_t n =
            ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(std::min(size, kChunk)), 0);
        if (n > 0) {
            size -= n;
            continue;
        }
        // Shorter than when it was listed: the check after the copy tells.
        if (n == 0)
            return;
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF) {
            copyByReadAndWrite(in, out, source, target);
            return;
        }
        fail(err, target);
    }
}

// Copies one file into the staging copy, where nothing of its name exists yet: written in
// place (the whole copy is the temporary), with its permissions and times. The copy is checked
// against the source's size and modification time on the open file, which saves a second walk
// over both trees. File systems that keep times more coarsely (FAT: two seconds) round them, so
// a difference below that passes.
void copyNewFile(const Path &source, const Path &target, const struct stat &st)
{
    detail::faultPoint(source);
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        fail(errno, source);
    detail::faultPoint(target);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        fail(err, target);
    }
    const auto closeBoth = [&] {
        ::close(in);
        return ::close(out);
    };
    try {
        copyBytes(in, out, st.st_size, source, target);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out, times) != 0)
            fail(errno, target);
        struct stat copied;
        if (::fstat(out, &copied) != 0)
            fail(errno, target);
        const long long apart = static_cast<long long>(st.st_mtim.tv_sec) - copied.st_mtim.tv_sec;
        if (copied.st_size != st.st_size || std::llabs(apart) > 2)
            throw error(75, target);
    } catch (...) {
        closeBoth();
        throw;
    }
    if (closeBoth() != 0)
        fail(errno, target);
}

// A link, pipe, socket or device in a tree of photographs: no program of ours made it, and
// leaving it out in silence would give a copy that differs from its source unseen (a link could
// also bring in a file from anywhere). The tree is refused, naming the entry.
RunTimeError irregularEntry(const Path &p)
{
    return RunTimeError(75, "ファイルでもフォルダでもない項目(リンクなど)があります (" + p.string() + ")");
}

// Copies the visible tree below `from` into the existing folder `to`.
void copyVisible(const Path &from, const Path &to, std::string_view leaveOut)
{
    std::error_code ec;
    for (stdfs::directory_iterator it(from, ec), end; it != end; it.increment(ec)) {
        if (ec)
            fail(ec, from);
        const Path source = it->path();
        if (hidden(source))
            continue;
        const Path target = to / source.filename();
        struct stat st;
        if (::lstat(source.c_str(), &st) != 0)
            fail(errno, source);
        if (S_ISDIR(st.st_mode)) {
            detail::faultPoint(target);
            if (::mkdir(target.c_str(), st.st_mode & 07777) != 0)
                fail(errno, target);
            copyVisible(source, target, {});
        } else if (S_ISREG(st.st_mode)) {
            if (!leaveOut.empty() && matchesPattern(source.filename().string(), leaveOut))
                continue;
            copyNewFile(source, target, st);
        } else {
            throw irregularEntry(source);
        }
    }
    if (ec)
        fail(ec, from);
}

// Opens the folder `dir` and flushes it with `flush`: fsync for its entries, syncfs for the
// whole file system holding it.
void flushWith(const Path &dir, int (*flush)(int))
{
    detail::faultPoint(dir);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0)
        fail(errno, dir);
    const int rc = flush(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        fail(err, dir);
}

// Flushes the entries of the folder `dir` (its renames), not the whole file system.
void flushFolder(const Path &dir)
{
    flushWith(dir, ::fsync);
}

void renameFolder(const Path &from, const Path &to)
{
    detail::faultPoint(from);
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail(errno, from);
}

void removeQuietly(const Path &p)
{
    std::error_code ec;
    stdfs::remove_all(p, ec);
}

} // namespace

Path stagingPathOf(const Path &target)
{
    return target.parent_path() / ("." + target.filename().string() + "." + processTag() + ".staging");
}

Path retiredPathOf(const Path &target)
{
    return target.parent_path() / ("." + target.filename().string() + "." + processTag() + ".retired");
}

std::optional<StagedLeftover> stagedLeftoverOf(std::string_view name)
{
    StagedLeftover l;
    if (name.size() > 9 && name[0] == '.' && name.ends_with(".staging"))
        l.retired = false;
    else if (name.size() > 9 && name[0] == '.' && name.ends_with(".retired"))
        l.retired = true;
    else
        return std::nullopt;
    std::string_view rest = name.substr(1, name.size() - 9);
    // ".<target>.<pid>-<start>.<kind>"; the names of older programs carry no owner.
    const size_t dot = rest.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        const std::string_view tag = rest.substr(dot + 1);
        const size_t dash = tag.find('-');
        const auto digits = [](std::string_view s) {
            return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
        };
        if (dash != std::string_view::npos && digits(tag.substr(0, dash)) && digits(tag.substr(dash + 1))) {
            l.owner = tag;
            rest = rest.substr(0, dot);
        }
    }
    l.target = rest;
    return l;
}

std::vector<Path> leftoversOf(const Path &target, bool retired)
{
    std::vector<Path> found;
    std::error_code ec;
    const Path dir = target.parent_path();
    if (!stdfs::is_directory(dir, ec))
        return found;
    const std::string name = target.filename().string();
    for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto l = stagedLeftoverOf(it->path().filename().string());
        if (l && l->retired == retired && l->target == name && !isLiveOtherProcess(l->owner))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool recoverStagedFolder(const Path &target)
{
    std::error_code ec;
    bool found = false;
    for (const Path &staging : leftoversOf(target, false)) {
        found = true;
        deleteFolder(staging, true);
    }
    for (const Path &retired : leftoversOf(target, true)) {
        found = true;
        if (stdfs::exists(stdfs::symlink_status(target, ec)))
            deleteFolder(retired, true);
        else
            renameFolder(retired, target);
    }
    return found;
}

void recoverSwap(const Path &target, const Path &previousGiven, bool hadPrevious, bool committed)
{
    const Path previous = previousGiven.empty() ? target : previousGiven;
    std::error_code ec;
    const auto there = [&ec](const Path &p) { return stdfs::exists(stdfs::symlink_status(p, ec)); };
    // The process that swapped has ended or is this one: its copy and former tree are the ones
    // no live process owns.
    const std::vector<Path> stagings = leftoversOf(target, false);
    const std::vector<Path> retireds = leftoversOf(target, true);
    if (committed) {
        for (const Path &retired : retireds)
            deleteFolder(retired, true);
        for (const Path &staging : stagings) {
            if (!there(target))
                renameFolder(staging, target);
            else
                deleteFolder(staging, true);
        }
        return;
    }
    if (!retireds.empty()) {
        // The swap began: whatever stands at the target is the new copy.
        if (there(target))
            deleteFolder(target, true);
        renameFolder(retireds.front(), previous);
    } else if (!hadPrevious && there(target)) {
        // Swapped where nothing stood before: the target is the new copy.
        deleteFolder(target, true);
    }
    for (const Path &staging : stagings)
        deleteFolder(staging, true);
}

bool recoverStagedFolders(const Path &dir)
{
    bool found = false;
    std::vector<std::string> targets;
    for (const std::string &name : listFolders(dir, true))
        if (const auto l = stagedLeftoverOf(name); l && !l->target.empty() && isSafeName(l->target))
            targets.push_back(l->target);
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (const std::string &target : targets)
        found |= recoverStagedFolder(dir / target);
    return found;
}

void refuseIrregularEntries(const Path &dir)
{
    std::error_code ec;
    for (stdfs::directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
        if (ec)
            fail(ec, dir);
        if (hidden(it->path()))
            continue;
        const stdfs::file_type type = it->symlink_status(ec).type();
        if (type == stdfs::file_type::directory)
            refuseIrregularEntries(it->path());
        else if (type != stdfs::file_type::regular)
            throw irregularEntry(it->path());
    }
    if (ec)
        fail(ec, dir);
}

void flushFileSystem(const Path &p)
{
    flushWith(p, ::syncfs);
}

std::uintmax_t treeBytes(const Path &dir)
{
    std::uintmax_t total = 0;
    std::error_code ec;
    for (stdfs::directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
        if (hidden(it->path()))
            continue;
        if (it->is_symlink(ec))
            continue;
        if (it->is_directory(ec))
            total += treeBytes(it->path());
        else if (it->is_regular_file(ec))
            total += it->file_size(ec);
    }
    return total;
}

StagedFolder::StagedFolder(const Path &source, const Path &target, std::string_view leaveOutPatterns)
{
    const Path src = resolve(source);
    std::error_code ec;
    if (!stdfs::is_directory(src, ec))
        throw error(76, source);
    const Path parent = resolve(target.parent_path());
    if (!stdfs::is_directory(parent, ec))
        throw error(76, target);
    target_ = parent / target.filename();
    if (freeSpace(parent) < treeBytes(src))
        throw error(61, target);
    const Path staging = stagingPathOf(target_);
    if (stdfs::exists(stdfs::symlink_status(staging, ec)))
        deleteFolder(staging, true);
    detail::faultPoint(staging);
    if (::mkdir(staging.c_str(), 0777) != 0)
        fail(errno, staging);
    staging_ = staging;
    try {
        copyVisible(src, staging_, leaveOutPatterns);
        flushFileSystem(staging_);
    } catch (...) {
        removeQuietly(staging_);
        throw;
    }
}

StagedFolder::~StagedFolder() noexcept(false)
{
    if (swapped_ && !committed_) {
        try {
            finish();
        } catch (const ThreadEnd &) {
            throw;
        } catch (...) {
            // The retired tree stays hidden for the next recovery.
        }
    }
    if (!swapped_ && !staging_.empty())
        removeQuietly(staging_);
}

void StagedFolder::commit(const Path &previous)
{
    swap(previous);
    finish();
}

void StagedFolder::swap(const Path &previousGiven)
{
    previous_ = previousGiven.empty() ? target_ : resolve(previousGiven);
    const Path retired = retiredPathOf(target_);
    std::error_code ec;
    if (stdfs::exists(stdfs::symlink_status(retired, ec)))
        deleteFolder(retired, true);
    hadPrevious_ = stdfs::exists(stdfs::symlink_status(previous_, ec));
    if (hadPrevious_)
        renameFolder(previous_, retired);
    try {
        renameFolder(staging_, target_);
    } catch (...) {
        if (hadPrevious_ && ::rename(retired.c_str(), previous_.c_str()) != 0) {
            // The former tree stays under its hidden name for the next recovery to put back.
        }
        throw;
    }
    swapped_ = true;
}

void StagedFolder::undoSwap()
{
    if (!swapped_ || committed_)
        return;
    renameFolder(target_, staging_);
    swapped_ = false;
    if (hadPrevious_)
        renameFolder(retiredPathOf(target_), previous_);
}

void StagedFolder::leaveAsItStands()
{
    committed_ = true;
    staging_.clear();
}

void StagedFolder::finish()
{
    const Path retired = finishLeavingRetired();
    if (!retired.empty()) {
        try {
            deleteFolder(retired, true);
        } catch (const RunTimeError &) {
            // Hidden and outside every listing; the next recovery removes it.
        }
    }
}

Path StagedFolder::finishLeavingRetired()
{
    if (!swapped_ || committed_)
        return {};
    committed_ = true;
    // The two renames reach the disk before anything is reported; the former tree's removal
    // need not, as the recovery removes a retired tree it finds beside its target.
    try {
        flushFolder(target_.parent_path());
    } catch (const RunTimeError &) {
        // The swap is done; a failed flush cannot undo it.
    }
    return hadPrevious_ ? retiredPathOf(target_) : Path();
}

void removeRetiredTrees(const std::vector<Path> &retired)
{
    for (const Path &p : retired) {
        try {
            if (!p.empty())
                deleteFolder(p, true);
        } catch (const RunTimeError &) {
            // Left to the next recovery.
        }
    }
}

} // namespace files
