// OLE compound files (structured storage) of our own: a file holding a tree of storages and
// streams. Reads version 3 (512-byte sectors) and version 4 (4096-byte sectors) files and
// writes version 3. What the callers need of the storage interfaces: open a file read-only or
// read-write, create one, open/create/destroy streams and storages by name (names compared
// without regard to case, as the storage system of Windows does), read, write, seek and size a
// stream, set the class identifier, and commit. Committing writes a complete new file beside
// the old one and renames it over, so a failed commit leaves the file as it was; every stream
// and storage nobody touched keeps its content and attributes byte for byte.
//
// Reading trusts nothing of the file: sector chains that loop, sector numbers beyond the
// allocation table or the file, directory entries pointing anywhere, sizes beyond the file and
// sectors claimed by two streams are refused with CfbStatus::Corrupt; no allocation exceeds
// what the file's own size justifies.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wb
{

enum class CfbStatus : int {
    Ok = 0,
    FileNotFound,    // the file does not exist
    AccessDenied,    // the file or its folder cannot be opened for the asked access
    NotCompoundFile, // no compound-file header
    Corrupt,         // the header, tables or a chain of the file are inconsistent
    NotFound,        // no element of that name
    AlreadyExists,   // an element of that name exists with the other type
    InvalidName,     // empty, longer than 31 characters, or holding / \ : !
    ReadOnly,        // a change asked of a file opened for reading
    InUse,           // the element is open
    IoError,         // reading or writing the file failed
    TooLarge,        // a stream or file beyond the 2 GB the engine handles
    Closed,          // the file has been closed
};

const char *CfbStatusText(CfbStatus status);

using CfbClsid = std::array<uint8_t, 16>; // as stored: Data1..Data3 little-endian, Data4 bytes

// "{00020820-0000-0000-C000-000000000046}" into its stored form; false when malformed.
bool ParseClsid(std::string_view text, CfbClsid &out);

// Element names: at most 31 UTF-16 characters, none of / \ : !. Names are ordered as the
// directory of the file orders them (shorter first, then by upper-cased characters) and equal
// when they differ only in case.
bool CfbNameValid(std::u16string_view name);
int CfbCompareNames(std::u16string_view a, std::u16string_view b);
inline bool CfbNamesEqual(std::u16string_view a, std::u16string_view b)
{
    return CfbCompareNames(a, b) == 0;
}

// For a file that does not open as a compound file (Corrupt): whether its own header and
// allocation table place sectors at or past its end, as those of a file cut short do (a copy or a
// download broken off), rather than contradicting themselves.
bool CfbEndsEarly(const std::vector<uint8_t> &image);

enum class CfbSeek : int { Begin = 0, Current = 1, End = 2 };

enum class CfbElementType : uint8_t { Storage = 1, Stream = 2 };

struct CfbElementInfo {
    std::string name; // UTF-8
    CfbElementType type = CfbElementType::Stream;
    uint64_t size = 0; // streams only
};

class CompoundFile;
struct CfbNode;

// An open stream. Reads and writes work on the stream's bytes in memory; they reach the file
// when the file commits. The handle stays usable while its CompoundFile lives.
class CompoundStream
{
  public:
    ~CompoundStream();
    CompoundStream(const CompoundStream &) = delete;
    CompoundStream &operator=(const CompoundStream &) = delete;

    uint64_t Size() const;
    uint64_t Position() const { return position_; }
    // Moves the position; a result before the start is refused: false, position kept.
    bool Seek(int64_t offset, CfbSeek origin, uint64_t *newPosition = nullptr);
    // Copies up to count bytes from the position; answers the number copied (0 at the end).
    uint32_t Read(void *buffer, uint32_t count);
    // Writes at the position, growing the stream; answers the number written, 0 when the file
    // is read-only or the stream would pass 2 GB.
    uint32_t Write(const void *data, uint32_t count);
    CfbStatus SetSize(uint64_t size);
    std::string Name() const;

  private:
    friend class CompoundStorage;
    CompoundStream(CompoundFile *file, std::shared_ptr<CfbNode> node);
    CompoundFile *file_;
    std::shared_ptr<CfbNode> node_;
    uint64_t position_ = 0;
};

// A storage (the root storage or a sub-storage) of an open file.
class CompoundStorage
{
  public:
    ~CompoundStorage();
    CompoundStorage(const CompoundStorage &) = delete;
    CompoundStorage &operator=(const CompoundStorage &) = delete;

    // The element names are UTF-8 and compared without regard to case.
    CfbStatus OpenStream(std::string_view name, std::unique_ptr<CompoundStream> &out);
    // Makes an empty stream; an existing stream of that name is replaced, as STGM_CREATE does.
    CfbStatus CreateStream(std::string_view name, std::unique_ptr<CompoundStream> &out);
    CfbStatus OpenStorage(std::string_view name, std::unique_ptr<CompoundStorage> &out);
    CfbStatus CreateStorage(std::string_view name, std::unique_ptr<CompoundStorage> &out);
    // Removes a stream, or a storage with everything inside it. An open stream is refused
    // (InUse).
    CfbStatus DestroyElement(std::string_view name);
    bool Exists(std::string_view name) const;
    std::vector<CfbElementInfo> Elements() const;
    CfbClsid Clsid() const;
    CfbStatus SetClass(const CfbClsid &clsid);

  private:
    friend class CompoundFile;
    CompoundStorage(CompoundFile *file, std::shared_ptr<CfbNode> node);
    CompoundFile *file_;
    std::shared_ptr<CfbNode> node_;
};

class CompoundFile
{
  public:
    CompoundFile();
    ~CompoundFile();
    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;

    // Opens an existing file (path in the file system's own encoding). A read-write file is
    // written back by Commit only.
    CfbStatus Open(const std::string &path, bool writable);
    // Opens the file at `path` from its bytes already read into `image`, as Open would have read
    // them; `path` need not exist yet (Commit makes it), and the caller has seen that it may be
    // written when `writable`.
    CfbStatus OpenImage(const std::string &path, std::vector<uint8_t> image, bool writable);
    // Makes this an open copy of `other`'s whole tree standing for the file at `path`, every
    // stream's bytes in memory; nothing is read from or written to the disk. Fails as loading a
    // stream of `other` fails (those of `other` not read yet are read on the way).
    CfbStatus CopyFrom(CompoundFile &other, const std::string &path, bool writable);
    // Starts a new, empty file; it exists on disk once Create answers Ok (an empty compound
    // file), and holds what was put into it after Commit.
    CfbStatus Create(const std::string &path);
    // Writes the whole tree into a new file beside the old one and renames it over, flushed to
    // the disk first unless SetFlushOnCommit(false). Does nothing for a read-only file.
    CfbStatus Commit();
    // Whether Commit waits for the disk before the rename: not for a scratch file nobody needs
    // after a crash.
    void SetFlushOnCommit(bool flush) { flushOnCommit_ = flush; }
    // The system's reason (an errno value) the last Commit of a writable file could not write it
    // for: a full disk or quota, a file size limit, a folder refused or gone; 0 after one that wrote
    // it.
    int WriteRefusal() const { return writeRefusal_; }
    // Forgets everything without writing; the CompoundFile can open another file.
    void Close();

    bool IsOpen() const { return root_ != nullptr; }
    bool IsWritable() const { return writable_; }
    int MajorVersion() const { return majorVersion_; }
    const std::string &Path() const { return path_; }

    // The root storage; null when closed.
    std::unique_ptr<CompoundStorage> Root();

  private:
    friend class CompoundStream;
    friend class CompoundStorage;
    struct Reader;

    CfbStatus LoadStream(CfbNode &node);
    CfbStatus LoadAllStreams(CfbNode &storage);
    CfbStatus WriteImage(std::vector<uint8_t> &image);
    CfbStatus Save(bool flushToDisk);

    std::string path_;
    bool writable_ = false;
    bool flushOnCommit_ = true;
    int writeRefusal_ = 0;
    int majorVersion_ = 3;
    std::shared_ptr<CfbNode> root_;
    std::unique_ptr<Reader> reader_; // the opened file's image and tables, for lazy loading
};

} // namespace wb
