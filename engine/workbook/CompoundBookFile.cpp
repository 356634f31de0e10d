/*
 * Opens, creates and copies the compound file that holds a book, and reads and writes BIFF records
 * through a FileStream over its workbook stream. Every entry point calls ReleaseAll first, so one
 * CompoundBookFile can serve one file after another. On success stream, fileStream and strings are
 * set together and rowLimit follows the format; on failure everything is released again. Each
 * compound-file call leaves its status in lastResult, which ResultOfStatus turns into the engine's
 * Result. Reads go one record at a time into recordBuffer, and writes reach the disk only when
 * Close commits.
 */
#include "engine/workbook/CompoundBookFile.h"

#include <algorithm>
#include <climits>

#include "engine/workbook/StringTable.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

// What a failed compound-file call means to the engine.
Result ResultOfStatus(CfbStatus status)
{
    // Statuses with no case of their own (AccessDenied, AlreadyExists, ReadOnly, InUse, IoError)
    // all end as IoError.
    switch (status) {
    case CfbStatus::Ok:
        return Result::Ok;
    case CfbStatus::FileNotFound:
    case CfbStatus::NotFound:
        return Result::NotFound;
    case CfbStatus::NotCompoundFile:
    case CfbStatus::Corrupt:
        return Result::FormatError;
    case CfbStatus::InvalidName:
        return Result::BadArgument;
    case CfbStatus::TooLarge:
        return Result::TooLarge;
    case CfbStatus::Closed:
        return Result::NotOpen;
    default:
        return Result::IoError;
    }
}

// Stream names are compared as the compound file compares them, without regard to case.
bool HasStream(CompoundStorage &storage, const char *name)
{
    // Both names are made UTF-16 because CfbNamesEqual compares UTF-16, so "WORKBOOK" in the
    // directory matches "Workbook".
    const std::u16string wanted = text::toUtf16(name, true);
    for (const auto &e : storage.Elements())
        if (e.type == CfbElementType::Stream && CfbNamesEqual(text::toUtf16(e.name, true), wanted))
            return true;
    return false;
}

} // namespace

CompoundBookFile::CompoundBookFile() = default;
CompoundBookFile::~CompoundBookFile() = default;

// The FileStream was built on stream.get(), so it is dropped before the stream it points into.
// Nothing is committed here. biff8, version, rowLimit, recalcId and the iterator keep their old
// values; each opener sets those it needs.
void CompoundBookFile::ReleaseAll()
{
    fileStream.reset();
    stream.reset();
    strings.reset();
    sheetDirectory.clear();
    sheetCount = 0;
    encrypted = false;
    file.Close();
}

// Expects biff8 to be set already: it picks rowLimit, 0x10000 rows for BIFF8 and 0x4000 (16384)
// for BIFF5/7.
Result CompoundBookFile::OpenWorkbookStream(const char *name)
{
    auto root = file.Root();
    // A closed file has no root; that case is recorded as Closed, which the caller sees as
    // NotOpen.
    lastResult = root ? root->OpenStream(name, stream) : CfbStatus::Closed;
    if (lastResult != CfbStatus::Ok)
        return ResultOfStatus(lastResult);
    fileStream = std::make_unique<FileStream>(stream.get());
    strings = std::make_unique<StringTable>();
    rowLimit = biff8 ? 0x10000 : 0x4000;
    return Result::Ok;
}

Result CompoundBookFile::Create(const std::string &path, int biff8Flag)
{
    ReleaseAll();
    // Normalised so that later tests of biff8 and the copy in CopyFrom see only 0 or 1, e.g. a
    // flag of 2 is stored as 1.
    biff8 = biff8Flag != 0 ? 1 : 0;
    lastResult = file.Create(path);
    if (lastResult != CfbStatus::Ok)
        return ResultOfStatus(lastResult);
    CfbClsid clsid{};
    ParseClsid(biff8 ? kBiff8Clsid : kBiff5Clsid, clsid);
    auto root = file.Root();
    lastResult = root->SetClass(clsid);
    if (lastResult != CfbStatus::Ok) {
        const Result failed = ResultOfStatus(lastResult);
        ReleaseAll();
        return failed;
    }
    // Any failure to create the stream is reported as IoError, whatever the compound file's
    // status.
    lastResult = root->CreateStream(biff8 ? kWorkbookStreamName : kBookStreamName, stream);
    if (lastResult != CfbStatus::Ok) {
        ReleaseAll();
        return Result::IoError;
    }
    fileStream = std::make_unique<FileStream>(stream.get());
    strings = std::make_unique<StringTable>();
    rowLimit = biff8 ? 0x10000 : 0x4000;
    return Result::Ok;
}

Result CompoundBookFile::OpenRead(const std::string &path)
{
    ReleaseAll();
    lastResult = file.Open(path, false);
    return AfterReadOpen();
}

Result CompoundBookFile::OpenRead(const std::string &path, std::vector<uint8_t> image)
{
    ReleaseAll();
    lastResult = file.OpenImage(path, std::move(image), false);
    return AfterReadOpen();
}

Result CompoundBookFile::AfterReadOpen()
{
    if (lastResult != CfbStatus::Ok)
        return ResultOfStatus(lastResult);
    auto root = file.Root();
    // Both names are looked up before one is chosen, because a dual-format file holds both.
    const bool hasBook = HasStream(*root, kBookStreamName);
    const bool hasWorkbook = HasStream(*root, kWorkbookStreamName);
    if (!hasBook && !hasWorkbook) {
        ReleaseAll();
        return Result::NotFound;
    }
    // A dual-format save holds the book twice, the BIFF8 "Workbook" being the full one: it is
    // the one spreadsheet programs read, and the "Book" beside it is never a fall-back.
    biff8 = hasWorkbook ? 1 : 0;
    // A chosen stream that will not open is reported as NotFound, not through ResultOfStatus.
    if (Failed(OpenWorkbookStream(biff8 ? kWorkbookStreamName : kBookStreamName))) {
        ReleaseAll();
        return Result::NotFound;
    }
    int sheets = PrescanGlobals(*this);
    if (sheets <= 0) {
        // Nothing was written: the commit of a file opened for reading cannot change it.
        static_cast<void>(Close());
        return Result::NotFound;
    }
    // sheetCount comes from the directory the pre-scan filled, not from its answer, and is clamped
    // to fit int16_t, e.g. 40000 entries give 32767.
    sheetCount = int16_t(std::min<size_t>(sheetDirectory.size(), INT16_MAX));
    return Result::Ok;
}

Result CompoundBookFile::OpenUpdate(const std::string &path, int biff8Flag)
{
    ReleaseAll();
    lastResult = file.Open(path, true);
    return AfterUpdateOpen(biff8Flag);
}

Result CompoundBookFile::OpenUpdate(const std::string &path, std::vector<uint8_t> image, int biff8Flag)
{
    ReleaseAll();
    lastResult = file.OpenImage(path, std::move(image), true);
    return AfterUpdateOpen(biff8Flag);
}

// Here every failure to open, whatever its status, is reported as IoError, unlike AfterReadOpen.
Result CompoundBookFile::AfterUpdateOpen(int biff8Flag)
{
    if (lastResult != CfbStatus::Ok)
        return Result::IoError;
    const char *name = biff8Flag ? kWorkbookStreamName : kBookStreamName;
    auto root = file.Root();
    lastResult = root->DestroyElement(name);
    // CreateStream runs only after DestroyElement answers Ok. Any other answer, NotFound included,
    // ends in IoError, so the template must already hold the stream being rewritten.
    if (lastResult == CfbStatus::Ok)
        lastResult = root->CreateStream(name, stream);
    // The other workbook stream of a dual-format copy still holds the template as it was; a
    // reader that prefers it would see the book unfilled.
    const char *other = biff8Flag ? kBookStreamName : kWorkbookStreamName;
    if (lastResult == CfbStatus::Ok && HasStream(*root, other))
        lastResult = root->DestroyElement(other);
    if (lastResult != CfbStatus::Ok) {
        // The storage handle holds a pointer to `file`, so it is let go before ReleaseAll closes
        // the file.
        root.reset();
        ReleaseAll();
        return Result::IoError;
    }
    fileStream = std::make_unique<FileStream>(stream.get());
    strings = std::make_unique<StringTable>();
    // Uses the flag and not the biff8 member, which is left for the caller to set.
    rowLimit = biff8Flag ? 0x10000 : 0x4000;
    return Result::Ok;
}

Result CompoundBookFile::CopyFrom(CompoundBookFile &other, const std::string &path)
{
    ReleaseAll();
    if (!other.stream || !other.fileStream || !other.strings)
        return Result::NotOpen;
    // Pages the FileStream still caches are not yet in the stream's bytes, so a copy of the tree
    // would lack them.
    if (other.fileStream->HasUnwrittenPages())
        return Result::BadArgument;
    // The copy is writable exactly when `other` is.
    lastResult = file.CopyFrom(other.file, path, other.file.IsWritable());
    if (lastResult == CfbStatus::Ok) {
        auto root = file.Root();
        // The stream is found again by name in the copied tree, so the new handle points into the
        // copy and not into `other`.
        lastResult = root->OpenStream(other.stream->Name(), stream);
    }
    if (lastResult != CfbStatus::Ok) {
        const Result failed = ResultOfStatus(lastResult);
        ReleaseAll();
        return failed;
    }
    fileStream = std::make_unique<FileStream>(stream.get());
    strings = std::make_unique<StringTable>();
    if (const Result r = strings->CopyFrom(*other.strings); Failed(r)) {
        ReleaseAll();
        return r;
    }
    // The seek's own result is not checked. The copy goes on from where `other` stood.
    static_cast<void>(fileStream->Seek(other.fileStream->Position(), 0));
    sheetDirectory = other.sheetDirectory;
    iterator = other.iterator;
    sheetCount = other.sheetCount;
    biff8 = other.biff8;
    version = other.version;
    rowLimit = other.rowLimit;
    // The RECALCID body is copied into a new array, so the two objects never share one.
    // recordBuffer is not copied and stays empty until the first ReadRecord.
    recalcId = other.recalcId ? std::make_unique<std::array<uint8_t, 8>>(*other.recalcId) : nullptr;
    encrypted = other.encrypted;
    return Result::Ok;
}

Result CompoundBookFile::Close()
{
    if (!stream)
        return Result::NotOpen;
    // The cached pages must reach the stream before Commit writes the tree. The error is read
    // before fileStream is dropped.
    fileStream->Close();
    bool failed = fileStream->Error() != 0;
    fileStream.reset();
    stream.reset();
    sheetDirectory.clear();
    sheetCount = 0;
    strings.reset();
    // Commit runs even when the page write failed. Either failure gives IoError, and the file is
    // closed in both cases.
    lastResult = file.Commit();
    if (lastResult != CfbStatus::Ok)
        failed = true;
    file.Close();
    return failed ? Result::IoError : Result::Ok;
}

Result CompoundBookFile::WriteRecord(uint16_t opcode, uint16_t length, const void *data)
{
    if (!fileStream)
        return Result::NotOpen;
    uint8_t header[4];
    wb::PutU16(header, opcode);
    wb::PutU16(header + 2, length);
    if (const Result r = fileStream->Write(header, 4); Failed(r))
        return r;
    // A zero length writes only the header, and `data` is not touched.
    if (length > 0)
        return fileStream->Write(data, length);
    return Result::Ok;
}

int CompoundBookFile::Read(void *buffer, int count)
{
    // Answers the bytes actually read; 0 with no stream or on a failed read.
    int got = 0;
    if (fileStream)
        static_cast<void>(fileStream->Read(buffer, count, got)); // a failed read got nothing
    return got;
}

int CompoundBookFile::Write(const void *data, int count)
{
    if (!fileStream)
        return 0;
    const int32_t before = fileStream->Position();
    // The count is the distance the position moved, so it is 0 when the write fails.
    return fileStream->Write(data, count) == Result::Ok ? fileStream->Position() - before : 0;
}

int CompoundBookFile::Seek(int32_t position)
{
    // Answers 0 on failure too, which cannot be told apart from a successful seek to the start.
    return fileStream && fileStream->Seek(position, 0) == Result::Ok ? fileStream->Position() : 0;
}

Result CompoundBookFile::ReadRecord(uint16_t &opcode, uint16_t &length)
{
    opcode = 0;
    length = 0;
    // The buffer grows to the longest body once, on the first call, even when no stream is open,
    // and never shrinks.
    if (recordBuffer.size() < size_t(wb::kMaxRecordBody))
        recordBuffer.resize(size_t(wb::kMaxRecordBody), 0);
    if (!fileStream)
        return Result::NotOpen;
    uint8_t header[4];
    int got = 0;
    if (Failed(fileStream->Read(header, 4, got)) || got != 4)
        return Result::Truncated;
    const uint16_t readOpcode = wb::GetU16(header);
    const uint16_t readLength = wb::GetU16(header + 2);
    // A record longer than the buffer or cut short leaves opcode and length 0: callers that go on
    // to look at the record must never take its header's length for bytes in the buffer.
    if (readLength > wb::kMaxRecordBody)
        return Result::TooLarge;
    // A zero-length body needs no read. For example, header 0x0208 with length 16 reads 16 bytes
    // into the buffer.
    if (readLength > 0 &&
        (Failed(fileStream->Read(recordBuffer.data(), readLength, got)) || got != readLength))
        return Result::Truncated;
    // The outputs are set only here, after header and body have both been read whole.
    opcode = readOpcode;
    length = readLength;
    return Result::Ok;
}

Result CompoundBookFile::OpenStorageRead(const std::string &path)
{
    // Opens only the storage tree: no workbook stream, so IsOpen stays false and record calls
    // answer NotOpen.
    ReleaseAll();
    lastResult = file.Open(path, false);
    return ResultOfStatus(lastResult);
}

Result CompoundBookFile::CreateStorage(const std::string &path)
{
    ReleaseAll();
    lastResult = file.Create(path);
    return ResultOfStatus(lastResult);
}

Result CompoundBookFile::CloseStorage()
{
    if (!file.IsOpen())
        return Result::NotOpen;
    // Commit is called even for a file opened read-only, where it does nothing.
    lastResult = file.Commit();
    file.Close();
    return ResultOfStatus(lastResult);
}
