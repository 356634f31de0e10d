// The engine's random-access byte stream with a write-back page cache of 16 pages of 8192
// bytes, over a plain file or over a stream of a compound file. Reads and writes are served
// from the cache; the file or stream is touched only when a page is filled, written back, or
// the FileStream is closed. Lengths and positions are 32-bit, as in the workbook formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/workbook/Result.h"

namespace wb
{

class CompoundStream;

// Creation dispositions and access rights of the file form, numbered as the Windows file API
// numbers them so that callers read as the original did.
enum FileDisposition : int {
    CREATE_NEW = 1,
    CREATE_ALWAYS = 2,
    OPEN_EXISTING = 3,
    OPEN_ALWAYS = 4,
    TRUNCATE_EXISTING = 5,
};
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;

// Error numbers of the file form (what GetLastError would have answered).
inline constexpr int kFileErrorFileNotFound = 2;
inline constexpr int kFileErrorPathNotFound = 3;
inline constexpr int kFileErrorAccessDenied = 5;
inline constexpr int kFileErrorWriteFault = 29;
inline constexpr int kFileErrorReadFault = 30;
inline constexpr int kFileErrorGeneral = 31;
inline constexpr int kFileErrorFileExists = 80;
inline constexpr int kFileErrorInvalidParameter = 87;
inline constexpr int kFileErrorDiskFull = 112;
inline constexpr int kFileErrorTooLarge = 223;

class FileStream
{
  public:
    static constexpr int kPageSize = 8192;
    static constexpr int kSlotCount = 16;

    // The stream's own error codes.
    static constexpr int kErrEndOfData = 0x10001;
    static constexpr int kErrPageRead = 0x10002;
    static constexpr int kErrNotOpen = 0x10003;
    static constexpr int kErrWrite = 0x10004;
    static constexpr int kErrSeekOrigin = 0x10005;

    // File form; with a path, opens it at once (see Open).
    FileStream();
    FileStream(const std::string &path, int disposition, uint32_t access);
    // Stream form: open from the start over the stream, which must outlive this FileStream.
    explicit FileStream(CompoundStream *stream);
    virtual ~FileStream();
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;

    // Opens a file (a file-system path, UTF-8); on failure the file error stays in
    // Error(). Starts with an empty cache; the length is the file's size.
    Result Open(const std::string &path, int disposition, uint32_t access);
    // Writes every dirty page back and closes the file; the stream of the stream form stays
    // open with its owner. A failed write-back leaves kErrWrite in Error().
    void Close();
    // Moves to offset from the start (origin 0), the position (1) or back from the end (2); the
    // new place is Position(). NotOpen, or BadArgument for another origin (position kept).
    Result Seek(int32_t offset, int origin);
    // Reads up to count bytes into `got`, cut to what the stream holds. Truncated when the
    // position is at or past the end, IoError when a page cannot be read (then got is 0).
    Result Read(void *buffer, int count, int &got);
    // Writes all count bytes or fails: NotOpen, BadArgument for a count or position beyond
    // 32 bits, IoError when the file refuses. A count of -1 writes the zero-terminated text
    // without its terminator.
    Result Write(const void *data, int count);

    // For a file of this process's own that it writes in place (a scratch file), opened at `path`:
    // a fork's child that goes on with the stream goes on in a copy of the file as it stood, made
    // before the child's first read or write of it and given no name, so that nothing of it
    // outlives the stream; the file itself stays the parent's, as the parent goes on writing it.
    void KeepPerProcess(const std::string &path);
    // Whether the file at the path opened is this stream's own: false in a fork's child, whose
    // stream is (or will be) a copy.
    bool OpenedHere() const;
    // Closes the file without writing back what the cache holds (the file is to go).
    void Abandon();

    int Error() const { return error_; }
    bool IsOpen() const { return open_; }
    int32_t Length() const { return length_; }
    int32_t Position() const { return position_; }

    // Cache inspection for diagnostics and tests: the slot holding a page (-1 when none), and
    // the number of raw reads made from the file or stream so far.
    int SlotOfPage(int32_t page) const;
    // Whether bytes written are still in the cache, not yet in the file or stream.
    bool HasUnwrittenPages() const;
    int RawReadCount() const { return rawReads_; }

  protected:
    virtual int MapSeekOrigin(int origin) const;

  private:
    struct Slot {
        std::vector<uint8_t> data;
        uint8_t state = 0; // bit 0 dirty, bit 1 loaded
        int32_t page = 0;
    };

    void Init();
    void ResetCache();
    int LoadPage(int32_t page);
    int FlushPage(int slot);
    int64_t RawSeek(int64_t offset, int origin);
    int64_t RawRead(void *buffer, int32_t count);
    int64_t RawWrite(const void *buffer, int32_t count);
    // The file's descriptor for a read or a write, a fork's copy taken first where one is due.
    int Fd();
    void TakeCopyAfterFork();

    int fd_ = -1;
    std::string folder_;      // KeepPerProcess: where its copy goes
    unsigned generation_ = 0; // the fork generation the file is this process's in
    bool perProcess_ = false;
    bool copied_ = false;
    bool open_ = false;
    std::vector<Slot> slots_;
    int32_t length_ = 0;
    int rotating_ = 0;
    int32_t position_ = 0;
    CompoundStream *stream_ = nullptr;
    int error_ = 0;
    int rawReads_ = 0;
};

} // namespace wb
