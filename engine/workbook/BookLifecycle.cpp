// Bringing books into the table and taking them out: creation, reading, template copies, and
// the entry points of the report control.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/FileCopy.h"
#include "engine/workbook/FontsFormatsParts.h"
#include "engine/workbook/TemplateCache.h"
#include "engine/workbook/TemplateReader.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/WorkbookWriter.h"
#include "engine/workbook/XfTable.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/FontsFormats.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/ThreadEnd.h"
#include "platform/text/text.h"
#include "platform/win/win.h"

using namespace wb;

namespace
{

int ApplySheetCountRule(int n, bool &defaults)
{
    defaults = n < kTemplateCopySheets + 1;
    if (!defaults)
        n -= kTemplateCopySheets;
    if (n <= 0)
        n = 16;
    if (n > kMaxSheets)
        n = kMaxSheets;
    return n;
}

void SetUpNewSheet(SheetData &sheet, int number, bool writable)
{
    sheet.name = "Sheet" + std::to_string(number + 1);
    if (writable)
        SetDefaultPageSetup(sheet);
    else
        sheet.standardWidth = 2208;
}

// The common body of CreateBookEngine and CreateBookOverCopy.
// `streamBiff8` names the workbook stream of a rewritten copy ("Workbook" or "Book"); it differs
// from `biff8` only for a template whose stream name does not match its records.
// `copyImage`, when given, holds the bytes of the copy at `path` (just written there), so that
// the copy is not read back from the disk.
int MakeWritableBook(const char *path, int n, int biff8, int version, bool overCopy, int streamBiff8,
                     const std::vector<uint8_t> *copyImage = nullptr)
{
    if (!path)
        return EngineCode::errDontOpen;
    bool defaults = true;
    n = ApplySheetCountRule(n, defaults);
    // A new file without the globals a template would bring is no workbook at all.
    if (!defaults && !overCopy)
        return EngineCode::errParam;
    const int slot = FindFreeSlot();
    if (slot < 0)
        return EngineCode::errDontOpen;
    auto book = std::make_unique<BookData>();
    book->file = std::make_unique<CompoundBookFile>();
    const Result opened = !overCopy   ? book->file->Create(path, biff8)
                          : copyImage ? book->file->OpenUpdate(path, *copyImage, streamBiff8)
                                      : book->file->OpenUpdate(path, streamBiff8);
    if (Failed(opened)) {
        if (book->file->IsOpen())
            static_cast<void>(book->file->Close());
        // A template copy that cannot be rewritten answers as a file that cannot be handled.
        return overCopy ? EngineCode::errFileHandle : EngineCode::errDontOpen;
    }
    book->file->biff8 = int16_t(biff8 ? 1 : 0);
    book->file->rowLimit = biff8 ? 0x10000 : 0x4000;
    book->file->version = int16_t(version);
    book->biff8 = biff8 ? 1 : 0;
    book->version = version;
    book->path = path;
    book->madeFile = !overCopy;
    book->sheetCount = n;
    book->defaultFontName = Utf8ToAnsi(biff8 ? "ＭＳ Ｐゴシック" : "明朝");
    book->defaultFontHeight = 11.0;
    // A template copy takes its header records from the template; making them here too would
    // give the stream two globals BOFs.
    RecordWrites writes;
    if (defaults && biff8)
        writes.Take(WriteGlobalsHeaderBiff8(book->HeaderList, n));
    else if (defaults)
        writes.Take(WriteGlobalsHeaderBiff5(book->HeaderList, n));
    if (defaults) {
        writes.Take(WriteDefaultFonts(biff8 != 0, book->FontList));
        writes.Take(WriteDefaultFormats(biff8 != 0, book->FormatList));
        writes.Take(WriteDefaultStyles(book->StyleList));
        writes.Take(WriteDefaultXfs(biff8 != 0, book->XfList, version));
    }
    writes.Take(book->EofList.AppendEmpty(op::kEof));
    book->sheets.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        SetUpNewSheet(book->sheets[size_t(i)], i, true);
    PlaceBook(slot, std::move(book));
    if (writes.Result() != 0) {
        // A book missing any of these records would be written damaged: it goes, with its file.
        ReleaseBookSlot(slot);
        return writes.Result();
    }
    return slot;
}

// Keeps the engine-wide modes true to the books that are open: a mode stays set only while a
// book that needs it is open, so nothing carries over to the next book.
void RefreshModes()
{
    bool inPlace = false, fill = false;
    for (int i = 0; i < kBookSlots; ++i) {
        const BookFileNames &names = FileNamesAt(i);
        if (!names.used)
            continue;
        if (names.temporary)
            inPlace = true;
        else
            fill = true;
    }
    SetInPlaceMode(inPlace);
    SetTemplateFillMode(fill);
}

void ReleaseNames(int index)
{
    FileNamesAt(index) = BookFileNames{};
}

// The working copy is one of the engine's temporary files: made in its private folder, where
// the first process to load the engine purges what crashed runs left, and by a process that has
// joined the engine's users, so that no other process's first load takes it away.
std::string MakeWorkingCopyName()
{
    return win::MakeTempName("XLC");
}

void RemoveFile(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

int CreateBookEngine(const char *path, int n, int version)
{
    LetGoOfWaitingBooks();
    int biff8 = 1;
    int fileVersion = 97;
    if (version == 95) {
        biff8 = 0;
    } else if (version == 97 || version == 2000 || version == 2002) {
        fileVersion = version;
    } else {
        biff8 = version != 0 ? 1 : 0;
    }
    return MakeWritableBook(path, n, biff8, fileVersion, false, biff8);
}

int CreateBookOverCopy(const char *path, int n, int biff8, int version)
{
    return MakeWritableBook(path, n, biff8, version, true, biff8);
}

static int CreateBookEntryUnguarded(const char *path, int sheetCount, int version)
{
    EngineNop();
    if (sheetCount <= 0)
        sheetCount = version < 97 ? 16 : 3;
    const int slot = CreateBookEngine(path, sheetCount, version);
    return slot < 0 ? EngineCode::errDontOpen : slot;
}

static int PlaceReadBook(int slot, std::unique_ptr<CompoundBookFile> file, const char *path);
static int OpenTemplateCopyFrom(const char *output, const char *templatePath, CompoundBookFile &tpl);
static int OpenTemplateCopyFromBytes(const char *output, const char *templatePath,
                                     const std::vector<uint8_t> &bytes, CompoundBookFile &tpl);

int ReadBookEngine(const char *path)
{
    LetGoOfWaitingBooks();
    if (!path)
        return EngineCode::errDontOpen;
    const int slot = FindFreeSlot();
    if (slot < 0)
        return EngineCode::errDontOpen;
    auto file = std::make_unique<CompoundBookFile>();
    if (Failed(file->OpenRead(path)))
        return EngineCode::errDontOpen;
    // An encrypted book would read back as noise (names, cells, dimensions alike): it is refused
    // here as a template copy refuses it.
    if (file->encrypted) {
        static_cast<void>(file->Close()); // the book was only read
        return EngineCode::errDontOpen;
    }
    return PlaceReadBook(slot, std::move(file), path);
}

// Places a book read from the opened file into the free slot; answers the slot.
static int PlaceReadBook(int slot, std::unique_ptr<CompoundBookFile> file, const char *path)
{
    auto book = std::make_unique<BookData>();
    book->biff8 = file->biff8;
    book->version = file->version;
    book->sheetCount = int(file->sheetDirectory.size());
    book->file = std::move(file);
    book->path = path;
    book->readOnly = 1;
    book->sheets.resize(size_t(book->sheetCount));
    for (int i = 0; i < book->sheetCount; ++i)
        SetUpNewSheet(book->sheets[size_t(i)], i, false);
    PlaceBook(slot, std::move(book));
    SelectReadSheet(slot, 0);
    return slot;
}

static int ReadBookEntryUnguarded(const char *path)
{
    EngineNop();
    const int slot = ReadBookEngine(path);
    return slot < 0 ? EngineCode::errDontOpen : slot;
}

int SelectReadSheet(int index, int sheet)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (!book->readOnly)
        return EngineCode::errAction;
    if (sheet < 0 || sheet >= int(book->file->sheetDirectory.size()))
        return EngineCode::errNoData;
    book->file->Seek(int32_t(book->file->sheetDirectory[size_t(sheet)].offset));
    book->file->iterator = CellIteratorState{};
    return 0;
}

int OpenTemplateCopy(const char *output, const char *templatePath)
{
    CompoundBookFile tpl;
    const int b = OpenTemplateCopyFrom(output, templatePath, tpl);
    static_cast<void>(tpl.Close()); // the template was only read
    return b;
}

// OpenTemplateCopy that leaves the template open in tpl after a success, so that the caller can
// read it as a book without opening it again.
static int OpenTemplateCopyFrom(const char *output, const char *templatePath, CompoundBookFile &tpl)
{
    if (!output || !templatePath)
        return EngineCode::errDontOpen;
    TemplateLookup read;
    if (!ReadTemplateBytes(templatePath, read))
        return EngineCode::errTemplateOpen;
    return OpenTemplateCopyFromBytes(output, templatePath, read.bytes, tpl);
}

namespace
{

// What stat(2) says of a path now: its status, or why there is none.
struct PathStatus {
    int error = 0;
    struct stat info {
    };
    explicit PathStatus(const char *path)
    {
        if (::stat(path, &info) != 0)
            error = errno;
    }
};

} // namespace

// Whether the copy at `output` can be written: a plain file that may be written, or a name not
// taken in a folder where files may be made. `now` is the output's status just taken.
static bool CopyTargetWritable(const char *output, const PathStatus &now)
{
    if (now.error == 0)
        return S_ISREG(now.info.st_mode) && ::access(output, W_OK) == 0;
    if (now.error != ENOENT)
        return false;
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

static bool CopyTargetWritable(const char *output)
{
    return CopyTargetWritable(output, PathStatus(output));
}

// The same from the template's bytes, read once for the copy and for the template's own read
// form. The copy reaches the output only when the book is written: the file then is the
// template's bytes with the workbook stream rewritten, as a copy made now and rewritten then
// would be, without writing it twice (an existing output keeps its bytes until then).
static int OpenTemplateCopyFromBytes(const char *output, const char *templatePath,
                                     const std::vector<uint8_t> &bytes, CompoundBookFile &tpl)
{
    if (!CopyTargetWritable(output))
        return EngineCode::errTemplateOpen;
    if (Failed(tpl.OpenRead(templatePath, bytes)))
        return EngineCode::errTemplateOpen;
    const int sheets = int(tpl.sheetDirectory.size());
    if (sheets > kMaxSheets) {
        static_cast<void>(tpl.Close());
        return EngineCode::errDontOpen;
    }
    // Stream names are compared as the compound file compares them, without regard to case.
    const int streamBiff8 =
        tpl.stream && CfbNamesEqual(text::toUtf16(tpl.stream->Name(), true), u"Workbook") ? 1 : 0;
    const int b = MakeWritableBook(output, sheets + kTemplateCopySheets, tpl.biff8, tpl.version, true,
                                   streamBiff8, &bytes);
    if (b < 0) {
        static_cast<void>(tpl.Close());
        return b;
    }
    BookData *book = BookAt(b);
    if (tpl.recalcId)
        book->file->recalcId = std::make_unique<std::array<uint8_t, 8>>(*tpl.recalcId);
    if (ReadBookRecords(b, tpl) != 0) {
        AbandonBook(b);
        static_cast<void>(tpl.Close());
        return EngineCode::errDontOpen;
    }
    return b;
}

// The copy of a template for a page: from the template kept for the bytes the file holds now
// when there is one (its book copied rather than its records read again), else read afresh and
// kept for the next page. Leaves the template's read form in `tpl` after a success. The
// statuses of both files have just been taken by the caller.
static int OpenPageCopy(const char *output, const PathStatus &outputNow, const char *templatePath,
                        const PathStatus &templateNow, std::unique_ptr<CompoundBookFile> &tpl)
{
    TemplateLookup found;
    if (!LookUpTemplate(templatePath, found, templateNow.error == 0 ? &templateNow.info : nullptr))
        return EngineCode::errTemplateOpen;
    if (!found.parsed) {
        tpl = std::make_unique<CompoundBookFile>();
        const int b = OpenTemplateCopyFromBytes(output, templatePath, found.bytes, *tpl);
        if (b < 0)
            return b;
        auto keptFile = std::make_unique<CompoundBookFile>();
        std::unique_ptr<BookData> keptBook = CopyBook(*BookAt(b), output);
        if (keptBook && !Failed(keptFile->CopyFrom(*tpl, templatePath)))
            KeepTemplate(templatePath, std::move(found), std::move(keptBook), std::move(keptFile));
        return b;
    }
    if (!CopyTargetWritable(output, outputNow))
        return EngineCode::errTemplateOpen;
    const int slot = FindFreeSlot();
    if (slot < 0)
        return EngineCode::errDontOpen;
    std::unique_ptr<BookData> book = CopyBook(*found.parsed->book, output);
    tpl = std::make_unique<CompoundBookFile>();
    if (!book || Failed(tpl->CopyFrom(*found.parsed->templateFile, templatePath)))
        return EngineCode::errMemory1;
    PlaceBook(slot, std::move(book));
    return slot;
}

static int OpenBookEngineUnguarded(const char *templatePath, const char *outputPath)
{
    EngineNop();
    LetGoOfWaitingBooks();
    if (!templatePath)
        return EngineCode::errDontOpen;
    const bool withOutput = outputPath && *outputPath;
    // Paths are kept for the closing; anything that does not fit is refused before any work.
    if (std::strlen(templatePath) > 255 || (withOutput && std::strlen(outputPath) > 255))
        return EngineCode::errDontOpen;
    if (withOutput) {
        // The copy would replace the template it is read from, markers and all.
        const PathStatus templateNow(templatePath), outputNow(outputPath);
        if (templateNow.error == 0 && outputNow.error == 0 &&
            templateNow.info.st_dev == outputNow.info.st_dev &&
            templateNow.info.st_ino == outputNow.info.st_ino)
            return EngineCode::errDontOpen;
        SetTemplateFillMode(true);
        SetInPlaceMode(false); // this book's variables are blanked, whatever else is open
        std::unique_ptr<CompoundBookFile> tpl;
        const int b = OpenPageCopy(outputPath, outputNow, templatePath, templateNow, tpl);
        if (b < 0) {
            RefreshModes();
            return EngineCode::errDontOpen;
        }
        // The template, already open, becomes the read book beside the copy.
        const int slot = FindFreeSlot();
        const int t = slot < 0 ? EngineCode::errDontOpen : PlaceReadBook(slot, std::move(tpl), templatePath);
        if (t < 0) {
            AbandonBook(b);
            RefreshModes();
            return EngineCode::errDontOpen;
        }
        // A page in the engine's private folder is made again with its report if a crash takes it.
        if (win::IsPrivateTempFile(outputPath))
            BookAt(b)->file->Storage().SetFlushOnCommit(false);
        BookFileNames &names = FileNamesAt(b);
        names = BookFileNames{true, templatePath, outputPath, 0, t};
        RefreshModes();
        return b;
    }
    SetInPlaceMode(true);
    const std::string working = MakeWorkingCopyName();
    const int b = working.empty() ? -1 : OpenTemplateCopy(working.c_str(), templatePath);
    if (b < 0) {
        if (!working.empty())
            RemoveFile(working);
        RefreshModes();
        return EngineCode::errDontOpen;
    }
    // The working copy is copied back over the template (flushed then) and removed.
    BookAt(b)->file->Storage().SetFlushOnCommit(false);
    BookFileNames &names = FileNamesAt(b);
    names = BookFileNames{true, templatePath, working, 1, -1};
    RefreshModes();
    return b;
}

static int CloseBookEngineUnguarded(int index)
{
    if (index < 0 || index >= kBookSlots || !BookAt(index))
        return EngineCode::errFileHandle;
    BookFileNames names = FileNamesAt(index);
    if (WriteBook(index) != 0) {
        // A book that stays open (nothing was written) keeps its entry for a later close or
        // abandon; a released one takes its entry along so that no mode outlives it.
        if (BookAt(index))
            return EngineCode::errFileHandle;
        ReleaseNames(index);
        if (names.used && names.templateBook >= 0)
            FreeBook(names.templateBook);
        RefreshModes();
        return EngineCode::errFileHandle;
    }
    int result = 0;
    if (names.used && names.temporary) {
        if (CopyFileChunked(names.outputPath, names.templatePath) != 1)
            result = EngineCode::errFileHandle; // the working copy stays for the user
        else
            RemoveFile(names.outputPath);
    } else if (names.used && names.templateBook >= 0) {
        if (FreeBook(names.templateBook) != 0)
            result = EngineCode::errFileHandle;
    }
    ReleaseNames(index);
    RefreshModes();
    return result;
}

static int FreeBookUnguarded(int index)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    int result = 0;
    if (book->file && book->file->IsOpen() && Failed(book->file->Close()))
        result = EngineCode::errFileHandle;
    TakeBook(index);
    RefreshModes();
    return result;
}

int wb::ReleaseBookSlot(int index)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    int result = 0;
    const bool unwritten = !book->readOnly && !book->written;
    if (unwritten && !book->madeFile) {
        // A template's copy released unwritten never reaches its path: whatever the user had
        // there stays.
        if (book->file)
            book->file->Discard();
    } else if (book->file && book->file->IsOpen() && Failed(book->file->Close())) {
        NoteWriteRefusal(book->file->file.WriteRefusal());
        result = EngineCode::errWrite;
    }
    if (unwritten && book->madeFile)
        RemoveFile(book->path);
    TakeBook(index);
    return result;
}

static int AbandonBookUnguarded(int index)
{
    const int result = ReleaseBookSlot(index);
    if (result == EngineCode::errFileHandle || result == EngineCode::errNotOpen)
        return result;
    if (FileNamesAt(index).used) {
        // A template book opened beside this one is released with it.
        const int t = FileNamesAt(index).templateBook;
        ReleaseNames(index);
        if (t >= 0)
            FreeBook(t);
    }
    RefreshModes();
    return result;
}

namespace
{

// Runs an opening; if anything inside fails unexpectedly, every slot it filled is emptied again
// (its unfinished files removed) and the opening answers -1.
template <typename Open> int GuardOpening(Open open)
{
    std::array<bool, kBookSlots> before{};
    for (int i = 0; i < kBookSlots; ++i)
        before[size_t(i)] = BookAt(i) != nullptr;
    try {
        return open();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        for (int i = 0; i < kBookSlots; ++i) {
            if (before[size_t(i)] || !BookAt(i))
                continue;
            try {
                ReleaseBookSlot(i);
            } catch (const ThreadEnd &) {
                throw;
            } catch (...) {
                TakeBook(i);
            }
            ReleaseNames(i);
        }
        RefreshModes();
        return EngineCode::errDontOpen;
    }
}

// Releases a slot whatever happens inside, answering `failure` if anything went wrong.
template <typename Close> int GuardClosing(int index, int failure, Close close)
{
    try {
        return close();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        if (index >= 0 && index < kBookSlots) {
            const BookFileNames &names = FileNamesAt(index);
            const int beside = names.used ? names.templateBook : -1;
            TakeBook(index);
            if (beside >= 0)
                TakeBook(beside);
            ReleaseNames(index);
        }
        RefreshModes();
        return failure;
    }
}

} // namespace

int CreateBookEntry(const char *path, int sheetCount, int version)
{
    return GuardOpening([&] { return CreateBookEntryUnguarded(path, sheetCount, version); });
}

int ReadBookEntry(const char *path)
{
    return GuardOpening([&] { return ReadBookEntryUnguarded(path); });
}

int OpenBookEngine(const char *templatePath, const char *outputPath)
{
    return GuardOpening([&] { return OpenBookEngineUnguarded(templatePath, outputPath); });
}

int CloseBookEngine(int index)
{
    return GuardClosing(index, EngineCode::errFileHandle, [&] { return CloseBookEngineUnguarded(index); });
}

int DropBookEngine(int index)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    // A book holds no file open between its writes (its bytes are in memory), so letting it go
    // touches nothing on disk.
    const BookFileNames names = FileNamesAt(index);
    TakeBook(index);
    if (names.used && names.templateBook >= 0)
        TakeBook(names.templateBook);
    ReleaseNames(index);
    RefreshModes();
    return 0;
}

int FreeBook(int index)
{
    return GuardClosing(index, EngineCode::errFileHandle, [&] { return FreeBookUnguarded(index); });
}

int AbandonBook(int index)
{
    return GuardClosing(index, EngineCode::errWrite, [&] { return AbandonBookUnguarded(index); });
}
