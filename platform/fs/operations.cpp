// Existence, copy, move, rename, delete and create.
#include "platform/fs/FaultPoints.h"
#include "platform/fs/FsErrors.h"
#include "platform/fs/ReplacementFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files
{
namespace
{

namespace stdfs = std::filesystem;
using detail::error;
using detail::fail;

// lstat does not follow links: a broken link counts as present.
bool present(const Path &p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

bool readOnly(const struct stat &st)
{
    // Read-only only when nobody has a write bit; the owner's write bit alone makes a file
    // writable.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool sameFile(const Path &a, const Path &b)
{
    // stat follows links, so a link and its target are one file; a missing side gives false.
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The error for a source that is not there: 53, or 76 when its folder is missing too.
[[noreturn]] void missing(const Path &p)
{
    fail(ENOENT, p);
}

void requireFolderOf(const Path &p)
{
    Path parent = p.parent_path();
    std::error_code ec;
    // An empty parent (a bare name) stands for the current folder and passes.
    if (!parent.empty() && !stdfs::is_directory(parent, ec))
        throw error(76, p);
}

// rename(2) that never replaces an existing entry.
void renameNoReplace(const Path &from, const Path &to)
{
    detail::faultPoint(to);
    // RENAME_NOREPLACE makes the check and the rename one step, so an entry that appears at `to`
    // meanwhile is not replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    int err = errno;
    // EINVAL or ENOSYS come when the flag or the call is not supported; then the check is done
    // here before a plain rename.
    if (err == EINVAL || err == ENOSYS) {
        // The file system cannot refuse by itself: check first.
        if (present(to))
            throw error(58, to);
        if (::rename(from.c_str(), to.c_str()) == 0)
            return;
        err = errno;
    }
    // EXDEV is thrown as a plain std::system_error, not a run-time error, so callers can catch it
    // alone: move then copies across, rename reports 75.
    if (err == EXDEV)
        throw std::system_error(err, std::generic_category());
    fail(err, err == EEXIST ? to : from);
}

// Owns one descriptor and closes it on destruction unless released; copying is deleted so that it
// is closed once.
class Fd
{
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Hands the descriptor back so its close can be checked for errors, which the destructor would
    // drop.
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Copies the contents, mode and times of the regular file `src` to a new temporary file
// beside `dst` and renames it to `dst` (replacing it only when `replace`).
void copyContents(const Path &src, const Path &dst, bool replace)
{
    detail::faultPoint(src);
    // Non-blocking, so that a pipe put in the file's place cannot hang the copy.
    Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0)
        fail(errno, src);
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        fail(errno, src);
    // fstat on the opened descriptor judges the very file that will be read, whatever the name
    // points at later.
    if (!S_ISREG(st.st_mode))
        throw error(53, src);
    // The copy is renamed over a file at the target, never over a folder, a pipe, a socket or a
    // device (nor a link to one): the node would be gone, and whoever reads or serves it cut off.
    // The saves refuse the same, in the same words.
    if (const std::string node = nodeInPlaceOf(dst.string()); !node.empty()) {
        std::error_code ec;
        // A folder at the target gives 70, any other such node 75.
        throw RunTimeError(stdfs::is_directory(dst, ec) ? 70 : 75, node);
    }

    detail::faultPoint(dst);
    std::string tmpl = detail::tempTemplate(dst.parent_path(), dst);
    // mkstemp fills in the template and makes the file exclusively, so the temporary never takes
    // an existing entry; lying beside dst keeps the final rename on one file system.
    Fd out(::mkstemp(tmpl.data()));
    if (out.get() < 0)
        fail(errno, dst);
    const Path tmp = tmpl;
    // Any failure from here on unlinks the temporary before rethrowing, so no half-written copy is
    // left; after a successful rename nothing more throws.
    try {
        char buf[1 << 16];
        while (true) {
            ssize_t n = ::read(in.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(errno, src);
            if (n == 0)
                break;
            // Inner loop for partial writes: one read of up to 64 KiB may take several writes.
            for (ssize_t done = 0; done < n;) {
                detail::faultWrite(dst);
                ssize_t w = ::write(out.get(), buf + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    fail(errno, dst);
                done += w;
            }
        }
        ::fchmod(out.get(), st.st_mode & 07777);
        // Access and modification times come from the fstat of the source taken before reading.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out.get(), times) != 0)
            fail(errno, dst);
        // The close is checked, since some write errors show only when the file is closed.
        if (::close(out.release()) != 0)
            fail(errno, dst);
        // With replace a plain rename goes over dst; without it renameNoReplace keeps any entry at
        // dst.
        if (replace) {
            detail::faultPoint(dst);
            if (::rename(tmp.c_str(), dst.c_str()) != 0)
                fail(errno, dst);
        } else {
            renameNoReplace(tmp, dst);
        }
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
}

void deleteOne(const Path &p, bool force)
{
    struct stat st;
    // lstat judges a link by itself, not by its target, and the link check below lets a link go
    // without force.
    if (::lstat(p.c_str(), &st) != 0)
        fail(errno, p);
    if (!force && !S_ISLNK(st.st_mode) && readOnly(st))
        throw error(70, p);
    detail::faultPoint(p);
    if (::unlink(p.c_str()) != 0)
        fail(errno, p);
}

// Depth first: every entry goes before the rmdir of its folder. A failure stops there, and what
// was deleted stays deleted.
void deleteTree(const Path &dir, bool force)
{
    std::error_code ec;
    for (stdfs::directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
        if (ec)
            fail(ec, dir);
        // A link is removed as a link: nothing outside the tree is followed into.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            deleteTree(it->path(), force);
        else
            deleteOne(it->path(), force);
    }
    if (ec)
        fail(ec, dir);
    detail::faultPoint(dir);
    if (::rmdir(dir.c_str()) != 0)
        fail(errno, dir);
}

// Copies the contents of folder `from` into the existing folder `to`.
void mergeTree(const Path &from, const Path &to, bool overwrite)
{
    std::error_code ec;
    for (stdfs::directory_iterator it(from, ec), end; it != end; it.increment(ec)) {
        if (ec)
            fail(ec, from);
        const Path source = it->path();
        // Resolved so that an existing target differing only in case is merged into instead of
        // being doubled.
        const Path target = resolve(to / source.filename());
        struct stat st;
        if (::lstat(source.c_str(), &st) != 0)
            fail(errno, source);
        struct stat existing;
        const bool targetThere = ::lstat(target.c_str(), &existing) == 0;
        if (S_ISLNK(st.st_mode)) {
            // A link replaces only a non-folder, through deleteOne without force, so a read-only
            // file there still gives 70.
            if (targetThere && !overwrite)
                throw error(58, target);
            if (targetThere && S_ISDIR(existing.st_mode))
                throw error(70, target);
            if (targetThere)
                deleteOne(target, false);
            stdfs::copy_symlink(source, target, ec);
            if (ec)
                fail(ec, target);
        } else if (S_ISDIR(st.st_mode)) {
            // A folder may merge into an existing folder only; a missing one is made with the
            // source's mode and then filled.
            if (targetThere && !S_ISDIR(existing.st_mode))
                throw error(58, target);
            if (!targetThere)
                detail::faultPoint(target);
            if (!targetThere && ::mkdir(target.c_str(), st.st_mode & 07777) != 0)
                fail(errno, target);
            mergeTree(source, target, overwrite);
        } else if (S_ISREG(st.st_mode)) {
            // An existing file is replaced only with overwrite, and never a folder or a read-only
            // file (70), before copyContents runs.
            if (targetThere) {
                if (!overwrite)
                    throw error(58, target);
                if (S_ISDIR(existing.st_mode) || readOnly(existing))
                    throw error(70, target);
            }
            copyContents(source, target, true);
        }
        // Sockets, pipes and devices are not files a user keeps photographs in: skipped.
    }
    if (ec)
        fail(ec, from);
}

} // namespace

bool fileExists(const Path &p)
{
    std::error_code ec;
    // is_regular_file follows links, so a link to a file counts; any error gives false.
    return stdfs::is_regular_file(resolve(p), ec);
}

bool folderExists(const Path &p)
{
    std::error_code ec;
    return stdfs::is_directory(resolve(p), ec);
}

bool entryExists(const Path &p)
{
    std::error_code ec;
    // Only not_found counts as missing; another failure gives file_type::none, which counts as
    // there.
    return stdfs::symlink_status(resolve(p), ec).type() != stdfs::file_type::not_found;
}

void checkWritable(const Path &dir)
{
    const Path d = resolve(dir);
    detail::requireFolder(d, dir);
    // access checks this process's real user, and W_OK fails with EROFS on a read-only mount, so
    // both are caught here.
    if (::access(d.c_str(), W_OK | X_OK) != 0)
        fail(errno, dir);
}

bool isReadOnly(const Path &p)
{
    struct stat st;
    // stat follows links: the target's mode is what is judged.
    if (::stat(resolve(p).c_str(), &st) != 0)
        fail(errno, p);
    return readOnly(st);
}

void setReadOnly(const Path &p, bool on)
{
    const Path f = resolve(p);
    struct stat st;
    if (::stat(f.c_str(), &st) != 0)
        fail(errno, p);
    mode_t mode = st.st_mode & 07777;
    // Setting clears all three write bits; clearing adds only the owner's. Example: 0664 becomes
    // 0444, and then 0644.
    mode = on ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (::chmod(f.c_str(), mode) != 0)
        fail(errno, p);
}

void copyFile(const Path &from, const Path &to, bool overwrite)
{
    const Path src = resolve(from);
    std::error_code ec;
    if (!present(src))
        missing(from);
    // A folder or another non-file as source gives 53.
    if (!stdfs::is_regular_file(src, ec))
        throw error(53, from);
    Path dst = resolve(to);
    // A folder target takes the file under the source's name, resolved again for case.
    if (stdfs::is_directory(dst, ec))
        dst = resolve(dst / src.filename());
    requireFolderOf(dst);
    if (present(dst)) {
        if (!overwrite)
            throw error(58, dst);
        struct stat st;
        // With overwrite, the same file, a folder or a read-only target is still refused with 70.
        if (sameFile(src, dst) || stdfs::is_directory(dst, ec) ||
            (::stat(dst.c_str(), &st) == 0 && readOnly(st)))
            throw error(70, dst);
    }
    // overwrite is passed as replace; without it, an entry that appears at dst meanwhile is not
    // replaced.
    copyContents(src, dst, overwrite);
}

void copyFolder(const Path &from, const Path &to, bool overwrite)
{
    const Path src = resolve(from);
    std::error_code ec;
    if (!stdfs::is_directory(src, ec))
        throw error(76, from);
    const Path dst = resolve(to);
    // A target inside the source is refused, since the copy would land in the tree being walked.
    if (isInside(dst, src) || sameFile(src, dst))
        throw error(70, to);
    struct stat st;
    if (::lstat(dst.c_str(), &st) == 0) {
        // A link to a folder serves as the target folder; any other existing entry gives 58.
        if (!S_ISDIR(st.st_mode) && !(S_ISLNK(st.st_mode) && stdfs::is_directory(dst, ec)))
            throw error(58, dst);
    } else {
        requireFolderOf(dst);
        struct stat sst;
        if (::stat(src.c_str(), &sst) != 0)
            fail(errno, src);
        detail::faultPoint(dst);
        // A new target folder gets the source's mode.
        if (::mkdir(dst.c_str(), sst.st_mode & 07777) != 0)
            fail(errno, dst);
    }
    mergeTree(src, dst, overwrite);
}

void move(const Path &from, const Path &to)
{
    const Path src = resolve(from);
    if (!present(src))
        missing(from);
    const Path dst = resolve(to);
    if (present(dst)) {
        // The same entry under another letter case: a rename in place, as Windows does it.
        const Path respelled = dst.parent_path() / to.filename();
        if (sameFile(dst, src) && dst.filename() != to.filename() && !present(respelled)) {
            if (::rename(src.c_str(), respelled.c_str()) != 0)
                fail(errno, src);
            return;
        }
        throw error(58, dst);
    }
    requireFolderOf(dst);
    try {
        // renameNoReplace throws std::system_error only for EXDEV, the one case that leads to
        // copying.
        renameNoReplace(src, dst);
    } catch (const std::system_error &) {
        // Another file system: copy, then delete the source.
        std::error_code ec;
        if (stdfs::is_directory(src, ec) && !stdfs::is_symlink(src, ec)) {
            // A folder is merged into a fresh temporary folder beside dst and renamed into place,
            // so dst appears whole or not at all; on failure the temporary is removed and the
            // source stays.
            std::string tmpl = detail::tempTemplate(dst.parent_path(), dst);
            if (!::mkdtemp(tmpl.data()))
                fail(errno, dst);
            const Path tmp = tmpl;
            try {
                mergeTree(src, tmp, false);
                struct stat st;
                // mkdtemp makes the folder 0700; it gets the source's mode before the rename.
                if (::stat(src.c_str(), &st) == 0)
                    ::chmod(tmp.c_str(), st.st_mode & 07777);
                renameNoReplace(tmp, dst);
            } catch (...) {
                stdfs::remove_all(tmp, ec);
                throw;
            }
            // The source is deleted only after the copy is in place, with force so read-only files
            // do not stop it.
            deleteTree(src, true);
        } else {
            copyContents(src, dst, false);
            deleteOne(src, true);
        }
    }
}

void rename(const Path &p, std::string_view newName)
{
    if (!isSafeName(newName))
        throw error(5, Path(std::string(newName)));
    const Path src = resolve(p);
    if (!present(src))
        missing(p);
    // The new name stays in the folder of the resolved source.
    const Path dst = src.parent_path() / std::string(newName);
    if (dst.filename() == src.filename())
        return;
    detail::faultPoint(src);
    // Resolved so that a case variant of another entry counts as taken, while the source itself
    // under another spelling does not.
    const Path existing = resolve(dst);
    if (present(existing) && !sameFile(existing, src))
        throw error(58, dst);
    if (present(dst)) {
        // The same file under another spelling (a hard link or a case-folding file system).
        if (::rename(src.c_str(), dst.c_str()) != 0)
            fail(errno, src);
        return;
    }
    try {
        renameNoReplace(src, dst);
    } catch (const std::system_error &) {
        // A system_error here (EXDEV) is reported as 75.
        throw error(75, dst);
    }
}

void deleteFile(const Path &p, bool force)
{
    const std::string last = p.filename().string();
    // Wildcards count only in the last component; the folder part is resolved as usual.
    if (last.find_first_of("*?") != std::string::npos) {
        const Path dir = resolve(p.parent_path().empty() ? Path(".") : p.parent_path());
        std::error_code ec;
        if (!stdfs::is_directory(dir, ec))
            throw error(76, p);
        // listFiles leaves out hidden files and everything that is not a regular file, so a
        // pattern never deletes those.
        std::vector<std::string> names = listFiles(dir, last);
        if (names.empty())
            throw error(53, p);
        for (const std::string &name : names)
            deleteOne(dir / name, force);
        return;
    }
    const Path f = resolve(p);
    struct stat st;
    if (::lstat(f.c_str(), &st) != 0)
        fail(errno, p);
    // A folder gives 53, since deleteFile deletes files only.
    if (S_ISDIR(st.st_mode))
        throw error(53, p);
    deleteOne(f, force);
}

void deleteFolder(const Path &p, bool force)
{
    const Path d = resolve(p);
    struct stat st;
    // lstat sees a link to a folder as a link, which gives 76, so deleteFolder never follows a
    // link at its top.
    if (::lstat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw error(76, p);
    deleteTree(d, force);
}

void createFolder(const Path &p)
{
    const Path d = resolve(p);
    // The 58 names the resolved spelling, the entry that is actually there.
    if (present(d))
        throw error(58, d);
    requireFolderOf(d);
    detail::faultPoint(d);
    if (::mkdir(d.c_str(), 0777) != 0)
        fail(errno, d);
}

void createFolders(const Path &p)
{
    const Path d = resolve(p);
    detail::faultPoint(d);
    std::error_code ec;
    stdfs::create_directories(d, ec);
    if (ec)
        fail(ec.value() == EEXIST ? ENOTDIR : ec.value(), d);
}

} // namespace files
