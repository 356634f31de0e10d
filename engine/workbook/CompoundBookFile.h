// One book's compound file and workbook stream: "Book" (BIFF5/7) or "Workbook" (BIFF8), the
// FileStream over it, and the per-file state that the template reader, the string table, the
// cell read-back and the writer share. Three ways in: Create (a new file), OpenRead (an existing
// workbook, read-only, pre-scanned) and OpenUpdate (a copy of a template whose workbook stream is
// rewritten while every other stream and storage of the file stays as it was).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/FileStream.h"
#include "engine/workbook/Result.h"
#include "engine/workbook/TextConversion.h"

namespace wb
{

class StringTable;

// Run state of the cell read-back iterator, cleared whenever a sheet is selected.
struct CellIteratorState {
    int32_t valuesLeft = 0; // values left in the current MULRK/MULBLANK run
    int32_t nextColumn = 0;
    int32_t row = 0;
    int32_t lastColumn = 0;
    int32_t runIndex = 0;
    struct MulRkEntry {
        uint16_t xf;
        uint32_t rk;
    };
    std::array<MulRkEntry, 256> mulRk{};
};

inline constexpr const char *kBookStreamName = "Book";         // BIFF5/7
inline constexpr const char *kWorkbookStreamName = "Workbook"; // BIFF8
inline constexpr const char *kBiff5Clsid = "{00020810-0000-0000-C000-000000000046}";
inline constexpr const char *kBiff8Clsid = "{00020820-0000-0000-C000-000000000046}";

class CompoundBookFile
{
  public:
    CompoundBookFile();
    ~CompoundBookFile();
    CompoundBookFile(const CompoundBookFile &) = delete;
    CompoundBookFile &operator=(const CompoundBookFile &) = delete;

    // Fails as the compound file does when the file cannot be created or its class identifier
    // written, IoError when the stream cannot be created. Any non-zero biff8 counts as 1.
    Result Create(const std::string &path, int biff8);
    // Fails as the compound file does when the file cannot be opened (NotFound for a missing
    // file, FormatError for one that is no compound file or is damaged); NotFound when it holds
    // neither "Book" nor "Workbook" or the pre-scan finds no sheet. A file holding both (a
    // dual-format save) is read through "Workbook", and refused when that one cannot be read.
    Result OpenRead(const std::string &path);
    // IoError when the file cannot be opened for writing, the old workbook stream cannot be
    // destroyed or the new one created. The other workbook stream of a dual-format file goes
    // too, so that no reader takes its stale copy of the book. The caller sets biff8 and
    // version itself.
    Result OpenUpdate(const std::string &path, int biff8);
    // OpenRead and OpenUpdate of a file whose bytes the caller has already read into `image`.
    Result OpenRead(const std::string &path, std::vector<uint8_t> image);
    Result OpenUpdate(const std::string &path, std::vector<uint8_t> image, int biff8);
    // Makes this an open copy of `other` (read or update form, with its pre-scan, strings and
    // stream position) standing for the file at `path`, without touching the disk. `other` must
    // hold no written bytes that its stream has not taken yet. BadArgument when it does, NotOpen
    // when it has no workbook stream, OutOfMemory, or the compound file's failure.
    Result CopyFrom(CompoundBookFile &other, const std::string &path);
    // Writes the cached pages into the stream, frees the sheet directory and the string table,
    // commits the file. NotOpen when no workbook stream is open (nothing done); IoError when the
    // pages or the commit failed (the file on disk is then the one from before).
    Result Close();
    // Forgets the open file without writing anything: the file on disk stays as it was.
    void Discard() { ReleaseAll(); }

    // Writes the 4-byte record header and the data; the stream's failure when written short.
    Result WriteRecord(uint16_t opcode, uint16_t length, const void *data);
    int Read(void *buffer, int count);
    [[nodiscard]] int Write(const void *data, int count);
    int Seek(int32_t position); // from the beginning; answers the new position
    // Reads one record at the stream position: header, then the body into recordBuffer.
    // Truncated when the header or the body cannot be read whole, TooLarge when the length is beyond the
    // record buffer, NotOpen without a stream; then opcode and length are 0.
    Result ReadRecord(uint16_t &opcode, uint16_t &length);
    // Walks the records of the open workbook stream from its start; `visit(opcode, length, body)`
    // answers true to stop. A record that cannot be read whole ends the walk.
    template <typename Visit> void WalkRecords(Visit visit)
    {
        if (!IsOpen() || Seek(0) != 0)
            return;
        uint16_t opcode = 0, length = 0;
        while (ReadRecord(opcode, length) == Result::Ok)
            if (visit(opcode, length, static_cast<const uint8_t *>(recordBuffer.data())))
                return;
    }

    // Whole-file operations without a workbook stream; they fail as the compound file does.
    Result OpenStorageRead(const std::string &path);
    Result CreateStorage(const std::string &path);
    Result CloseStorage();

    bool IsOpen() const { return stream != nullptr; }
    bool Biff8() const { return biff8 != 0; }
    // The file's storage tree (root), for the few callers that reach other streams.
    CompoundFile &Storage() { return file; }

    // The state the engine's readers and writers share; field names follow their users.
    CompoundFile file;
    TextConverter converter;
    std::unique_ptr<CompoundStream> stream;
    std::unique_ptr<FileStream> fileStream;
    std::vector<SheetDirEntry> sheetDirectory;
    std::unique_ptr<StringTable> strings;
    CellIteratorState iterator;
    // The body of the record read last: room for the longest body from the first read on (a file
    // only written, or a copy not yet read, has none). Nothing is kept in it between reads.
    std::vector<uint8_t> recordBuffer;
    int16_t sheetCount = 0;
    int16_t biff8 = 0;
    int16_t version = 97;
    int32_t rowLimit = 0;
    std::unique_ptr<std::array<uint8_t, 8>> recalcId; // kept RECALCID body, when any
    // The globals hold FILEPASS: every record body behind it is scrambled, so nothing of the
    // book can be read back.
    bool encrypted = false;

  private:
    // The compound file's own answer to the last call, turned into a Result on the way out.
    CfbStatus lastResult = CfbStatus::Ok;

    Result OpenWorkbookStream(const char *name);
    Result AfterReadOpen();
    Result AfterUpdateOpen(int biff8);
    void ReleaseAll();
};

// The pre-scan of the globals (template reader): answers the number of sheets found.
int PrescanGlobals(CompoundBookFile &file);

} // namespace wb
