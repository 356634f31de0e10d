/*
 * Gives the workbook engine a byte stream with a 32-bit position over either a file descriptor or
 * a compound-file stream, read and written through a small cache of fixed-size pages. Read and
 * Write move position_ and go through LoadPage, which picks a slot by rotation and flushes the
 * page it evicts first. The paged path of Write marks slots dirty, and FlushPage, eviction or
 * Close puts them back through RawSeek and RawWrite. length_ is the logical end, which can run
 * ahead of the file until pages are flushed. A stream marked per-process switches to a private
 * copy of its file on its first descriptor use after a fork.
 */
#include "engine/workbook/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "engine/workbook/CompoundFile.h"
#include "platform/win/win.h"

using namespace wb;

namespace
{

// State bits of a slot: kDirty means the page holds bytes not yet written out, kLoaded that it
// holds the bytes of slots_[i].page.
constexpr uint8_t kDirty = 1;
constexpr uint8_t kLoaded = 2;

// Turns an errno into the engine's file error codes; 0 stays 0, and any errno not listed becomes
// the general error.
int FileErrorOfErrno(int error)
{
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return kFileErrorFileNotFound;
    case ENOTDIR:
        return kFileErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kFileErrorAccessDenied;
    case EEXIST:
        return kFileErrorFileExists;
    case ENOSPC:
        return kFileErrorDiskFull;
    case EFBIG:
        return kFileErrorTooLarge;
    case EINVAL:
        return kFileErrorInvalidParameter;
    default:
        return kFileErrorGeneral;
    }
}

} // namespace

FileStream::FileStream()
{
    Init();
}

FileStream::FileStream(const std::string &path, int disposition, uint32_t access)
{
    Init();
    // The answer stays readable through IsOpen() and Error().
    if (!path.empty())
        static_cast<void>(Open(path, disposition, access));
}

// Wraps a compound-file stream instead of a descriptor; a null stream leaves the object closed.
FileStream::FileStream(CompoundStream *stream)
{
    Init();
    stream_ = stream;
    if (stream_) {
        // The engine's positions are 32-bit; larger streams are refused by the compound file.
        length_ = int32_t(std::min<uint64_t>(stream_->Size(), INT32_MAX));
        open_ = true;
    }
}

FileStream::~FileStream()
{
    Close();
}

// Sets every field to the closed state; each constructor calls it before anything else.
void FileStream::Init()
{
    error_ = 0;
    fd_ = -1;
    open_ = false;
    // A slot's page buffer is allocated when a page is first loaded into it: most streams are
    // read through one or two pages.
    slots_.assign(kSlotCount, Slot{});
    length_ = 0;
    rotating_ = 0;
    position_ = 0;
    stream_ = nullptr;
}

// Forgets every cached page without writing it back; the page buffers are kept for reuse and
// rotation restarts at slot 0.
void FileStream::ResetCache()
{
    for (auto &s : slots_) {
        s.state = 0;
        s.page = 0;
    }
    rotating_ = 0;
}

// Maps the Windows-style disposition and GENERIC_READ/GENERIC_WRITE access onto open(2) flags;
// with neither access bit the file opens read-only. An unknown disposition, or truncation without
// write access, is refused before anything is opened.
Result FileStream::Open(const std::string &path, int disposition, uint32_t access)
{
    Close();
    error_ = 0;
    length_ = 0;
    position_ = 0;
    ResetCache();

    // Non-blocking so that a FIFO or device given as a path is refused instead of waited on.
    int flags = O_CLOEXEC | O_NONBLOCK;
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        error_ = kFileErrorInvalidParameter;
        return Result::BadArgument;
    }
    if ((flags & O_TRUNC) && !write) {
        error_ = kFileErrorInvalidParameter;
        return Result::BadArgument;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        error_ = FileErrorOfErrno(errno);
        // A missing file or folder answers NotFound; every other failure answers IoError, with
        // error_ naming it.
        return error_ == kFileErrorFileNotFound || error_ == kFileErrorPathNotFound ? Result::NotFound
                                                                                    : Result::IoError;
    }
    struct stat info {
    };
    // Anything but a regular file is refused as access denied.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error_ = kFileErrorAccessDenied;
        return Result::IoError;
    }
    // A file past INT32_MAX bytes could not be addressed by the 32-bit position.
    if (info.st_size > INT32_MAX) {
        ::close(fd);
        error_ = kFileErrorTooLarge;
        return Result::TooLarge;
    }
    fd_ = fd;
    open_ = true;
    // Opening a file that existed with create-always succeeds with "already exists" on the
    // system the engine came from; here it is simply success.
    int64_t end = RawSeek(0, 2);
    length_ = end < 0 ? 0 : int32_t(end);
    error_ = 0;
    return Result::Ok;
}

// Flushes every slot even after one fails, then closes the descriptor and reports any failed flush
// as kErrWrite; a stream that is not open is left as it is.
void FileStream::Close()
{
    if (!open_)
        return;
    error_ = 0;
    bool failed = false;
    for (int i = 0; i < kSlotCount; ++i)
        if (!FlushPage(i))
            failed = true;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    open_ = false;
    if (failed)
        error_ = kErrWrite;
}

int FileStream::MapSeekOrigin(int origin) const
{
    return origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
}

// Only moves position_; the file is not touched until the next Read or Write. Origin 2 counts the
// offset back from the end: with length 100, offset 10 gives 90. The result is clamped to the
// int32 range, so a negative position can result, and Read then answers Truncated while Write
// refuses it.
Result FileStream::Seek(int32_t offset, int origin)
{
    if (!open_) {
        error_ = kErrNotOpen;
        return Result::NotOpen;
    }
    int64_t target;
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = int64_t(position_) + offset;
        break;
    case 2:
        target = int64_t(length_) - offset;
        break;
    default:
        error_ = kErrSeekOrigin;
        return Result::BadArgument;
    }
    position_ = int32_t(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX));
    error_ = 0;
    return Result::Ok;
}

int FileStream::SlotOfPage(int32_t page) const
{
    for (int i = 0; i < kSlotCount; ++i)
        if ((slots_[i].state & kLoaded) && slots_[i].page == page)
            return i;
    return -1;
}

bool FileStream::HasUnwrittenPages() const
{
    for (const Slot &slot : slots_)
        if (slot.state & kDirty)
            return true;
    return false;
}

// Answers the slot that holds the page, loading it if needed, or -1 on failure.
int FileStream::LoadPage(int32_t page)
{
    // Slots are filled in rotation, so those before rotating_ have been filled; those from
    // rotating_ on are searched only when the slot about to be reused is loaded, that is once the
    // rotation has wrapped.
    for (int i = 0; i < rotating_; ++i)
        if (slots_[i].page == page)
            return i;
    if (slots_[rotating_].state & kLoaded)
        for (int i = rotating_; i < kSlotCount; ++i)
            if (slots_[i].page == page)
                return i;

    // The slot is flushed before reuse; if that fails, -1 is answered before rotating_ moves, so
    // the dirty page stays in place.
    int slot = rotating_;
    if (!FlushPage(slot))
        return -1;
    rotating_ = (rotating_ + 1) % kSlotCount;
    Slot &s = slots_[slot];
    s.state = 0;
    if (s.data.size() != size_t(kPageSize))
        s.data.resize(size_t(kPageSize));
    int64_t start = int64_t(page) * kPageSize;
    // Only bytes below length_ are read, so a page lying wholly past the end is not read at all
    // and comes out as zeros.
    int64_t end = std::min<int64_t>(start + kPageSize, length_);
    int64_t got = 0;
    if (end > start) {
        if (RawSeek(start, 0) != start)
            return -1;
        got = RawRead(s.data.data(), int32_t(end - start));
        if (got < 0)
            return -1;
    }
    // Bytes past the data read as zeros, so a gap that a later write covers stays zero.
    std::fill(s.data.begin() + got, s.data.end(), 0);
    s.state = kLoaded;
    s.page = page;
    return slot;
}

// Writes a dirty page back, only its part below length_, and answers 1 when the slot is clean
// afterwards, or 0 when seeking or writing failed, in which case the slot stays dirty.
int FileStream::FlushPage(int slot)
{
    Slot &s = slots_[slot];
    if (!(s.state & kDirty))
        return 1;
    int64_t start = int64_t(s.page) * kPageSize;
    int64_t end = std::min<int64_t>(start + kPageSize, length_);
    if (end > start) {
        if (RawSeek(start, 0) != start)
            return 0;
        if (RawWrite(s.data.data(), int32_t(end - start)) != end - start)
            return 0;
    }
    s.state &= uint8_t(~kDirty);
    return 1;
}

// Reading at or past the end answers Truncated with got 0. Otherwise count is cut to what remains
// before length_, so a short read still answers Ok, with got telling how much was read.
Result FileStream::Read(void *buffer, int count, int &got)
{
    got = 0;
    if (!open_) {
        error_ = kErrNotOpen;
        return Result::NotOpen;
    }
    if (position_ < 0 || position_ >= length_) {
        error_ = kErrEndOfData;
        return Result::Truncated;
    }
    if (count <= 0) {
        error_ = 0;
        return Result::Ok;
    }
    int remaining = std::min(count, length_ - position_);
    int copied = 0;
    auto *out = static_cast<uint8_t *>(buffer);
    while (remaining > 0) {
        int slot = LoadPage(position_ / kPageSize);
        if (slot < 0) {
            error_ = kErrPageRead;
            return Result::IoError;
        }
        // A read that crosses a page boundary takes the rest of this page, then continues at
        // offset 0 of the next.
        int offset = position_ % kPageSize;
        int n = std::min(kPageSize - offset, remaining);
        std::memcpy(out + copied, slots_[slot].data.data() + offset, size_t(n));
        position_ += n;
        copied += n;
        remaining -= n;
    }
    error_ = 0;
    got = copied;
    return Result::Ok;
}

Result FileStream::Write(const void *data, int count)
{
    if (!open_) {
        error_ = kErrNotOpen;
        return Result::NotOpen;
    }
    // A count of -1 writes data as a C string up to its terminator, or nothing when data is null.
    if (count == -1)
        count = data ? int(std::strlen(static_cast<const char *>(data))) : 0;
    // Refuses a negative count or position, and a count that would carry the position past
    // INT32_MAX.
    if (count < 0 || position_ < 0 || count > INT32_MAX - position_) {
        error_ = kErrWrite;
        return Result::BadArgument;
    }
    if (position_ > length_) {
        // The gap between the old end and the position is written as zeros at once.
        static const std::vector<uint8_t> zeros(kPageSize, 0);
        int32_t at = length_;
        while (at < position_) {
            int32_t n = std::min<int32_t>(kPageSize, position_ - at);
            if (RawSeek(at, 0) != at || RawWrite(zeros.data(), n) != n) {
                error_ = kErrWrite;
                return Result::IoError;
            }
            at += n;
        }
        length_ = position_;
    }
    const auto *in = static_cast<const uint8_t *>(data);
    if (stream_ && (count >= kPageSize || (position_ == 0 && count >= length_ && count > 0)) &&
        !HasUnwrittenPages()) {
        // A page or more at once, or the whole of the data (a book's records, gathered by its
        // writer), goes straight to a stream in memory: through the pages it would only be read,
        // cleared and copied twice. The pages kept hold nothing unwritten, so they are only let
        // go. A file on disk keeps its bytes in the pages until they are flushed, as before.
        if (RawSeek(position_, 0) != position_ || RawWrite(in, count) != count) {
            error_ = kErrWrite;
            return Result::IoError;
        }
        ResetCache();
        position_ += count;
        if (position_ > length_)
            length_ = position_;
        error_ = 0;
        return Result::Ok;
    }
    // Otherwise each page the range touches is loaded, so the bytes around the write stay as they
    // were, then changed in memory and marked dirty; length_ grows as the position passes it.
    int written = 0;
    while (written < count) {
        int slot = LoadPage(position_ / kPageSize);
        if (slot < 0) {
            error_ = kErrWrite;
            return Result::IoError;
        }
        int offset = position_ % kPageSize;
        int n = std::min(kPageSize - offset, count - written);
        std::memcpy(slots_[slot].data.data() + offset, in + written, size_t(n));
        slots_[slot].state |= kDirty;
        position_ += n;
        written += n;
        if (position_ > length_)
            length_ = position_;
    }
    error_ = 0;
    return Result::Ok;
}

// Marks the stream to be copied after a fork. The copy is made in the folder of path, or in the
// current folder when path has no slash.
void FileStream::KeepPerProcess(const std::string &path)
{
    perProcess_ = true;
    copied_ = false;
    generation_ = win::ForkGeneration();
    const std::size_t slash = path.rfind('/');
    folder_ = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// True while the descriptor is the one this process opened: either the stream is not per-process,
// or no fork has happened since and no copy was taken.
bool FileStream::OpenedHere() const
{
    return !perProcess_ || (!copied_ && generation_ == win::ForkGeneration());
}

// Closes without flushing, unlike Close: dirty pages are dropped.
void FileStream::Abandon()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    open_ = false;
    ResetCache();
}

// Every raw descriptor access goes through here, so the copy is taken lazily on the first use
// after a fork.
int FileStream::Fd()
{
    if (perProcess_ && generation_ != win::ForkGeneration()) [[unlikely]]
        TakeCopyAfterFork();
    return fd_;
}

// The file up to the stream's length as it stood at the fork: the parent writes only past it, and
// what the cache holds unwritten goes into the copy afterwards. The open file the fork shares is
// read at given places, leaving the parent's position alone.
void FileStream::TakeCopyAfterFork()
{
    generation_ = win::ForkGeneration();
    copied_ = true;
    if (fd_ < 0)
        return;
    // An unnamed temporary file is tried first. Failing that, a named one is made and unlinked at
    // once, so it too vanishes on close; the 4 is the length of the .tmp suffix that mkostemps
    // keeps.
    int copy = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (copy < 0) {
        std::string name = folder_ + "/SHRXXXXXX.tmp";
        copy = ::mkostemps(name.data(), 4, O_CLOEXEC);
        if (copy >= 0)
            ::unlink(name.c_str());
    }
    bool whole = copy >= 0;
    std::vector<uint8_t> buffer(size_t(kPageSize) * 8);
    for (int64_t at = 0; whole && at < length_;) {
        const ssize_t n = ::pread(fd_, buffer.data(),
                                  size_t(std::min<int64_t>(int64_t(buffer.size()), length_ - at)), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 before length_ means the file is shorter than the stream's length; that
        // still counts as a whole copy.
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        for (ssize_t done = 0; whole && done < n;) {
            const ssize_t w = ::pwrite(copy, buffer.data() + done, size_t(n - done), off_t(at + done));
            if (w < 0 && errno == EINTR)
                continue;
            whole = w > 0;
            done += w > 0 ? w : 0;
        }
        at += n;
    }
    ::close(fd_);
    fd_ = -1;
    // On failure the stream is left without a descriptor, so later raw calls fail.
    if (whole) {
        fd_ = copy;
    } else {
        if (copy >= 0)
            ::close(copy);
        error_ = kFileErrorWriteFault;
    }
}

// A compound stream is always positioned from its beginning, whatever origin says; origin is used
// only with the descriptor.
int64_t FileStream::RawSeek(int64_t offset, int origin)
{
    if (stream_) {
        uint64_t at = 0;
        bool ok = stream_->Seek(offset, CfbSeek::Begin, &at);
        error_ = ok ? 0 : kFileErrorInvalidParameter;
        return ok ? int64_t(at) : -1;
    }
    // errno is cleared first so that a successful seek maps to error 0.
    errno = 0;
    off_t r = ::lseek(Fd(), off_t(offset), MapSeekOrigin(origin));
    error_ = FileErrorOfErrno(errno);
    return r;
}

// Reads until count bytes or the end of the file and answers the number read, short only at the
// end, or -1 on error; rawReads_ counts each call.
int64_t FileStream::RawRead(void *buffer, int32_t count)
{
    ++rawReads_;
    if (stream_) {
        error_ = 0;
        return stream_->Read(buffer, uint32_t(count));
    }
    int64_t done = 0;
    auto *out = static_cast<uint8_t *>(buffer);
    errno = 0;
    while (done < count) {
        ssize_t n = ::read(Fd(), out + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = FileErrorOfErrno(errno);
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    error_ = 0;
    return done;
}

// Answers the number of bytes written, which is less than count on failure; a write that makes no
// progress is reported as disk full.
int64_t FileStream::RawWrite(const void *buffer, int32_t count)
{
    if (stream_) {
        uint32_t n = stream_->Write(buffer, uint32_t(count));
        error_ = n == uint32_t(count) ? 0 : kFileErrorWriteFault;
        return n;
    }
    int64_t done = 0;
    const auto *in = static_cast<const uint8_t *>(buffer);
    while (done < count) {
        ssize_t n = ::write(Fd(), in + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = FileErrorOfErrno(n < 0 ? errno : ENOSPC);
            return done;
        }
        done += n;
    }
    error_ = 0;
    return done;
}
