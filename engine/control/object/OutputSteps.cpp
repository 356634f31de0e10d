// The output steps of the control: the start members, the page workbooks between PageBegin
// and PageEnd, and the outputs (preview, print, file).
#include "engine/control/facade/XlsObject.h"
#include "engine/control/object/ChildObjects.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/support/EngineMutex.h"
#include "engine/view/PageRange.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/RunTimeError.h"
#include "platform/ThreadEnd.h"
#include "platform/fs/ReplacementFile.h"
#include "platform/fs/fs.h"
#include "platform/print/print.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "platform/win/SaveJournal.h"
#include "platform/win/winqt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sheltra
{

namespace
{

constexpr ULONG errDontOpen = 1;
constexpr ULONG errParam = 34;
constexpr ULONG errOther = 50;
constexpr ULONG errDontEmbed = 201;
constexpr ULONG errBeginEnd = 204;
constexpr ULONG errAppError = 206;
constexpr ULONG errStartOut = 207;
constexpr ULONG errNotPrinter = 213;
constexpr ULONG errSaveStop = 214;
constexpr ULONG errSaveAbort = 216;
constexpr ULONG errPrintStop = 218;
constexpr ULONG errPrintAbort = 219;
constexpr ULONG errNowPrint = 221;
// The bytes of a path the start source holds.
constexpr std::size_t kMaxStartSource = 255;

void RemoveFile(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Why a new file could not be made or written in the target's folder, in the system's words.
std::string TargetFolderFault(const std::string &folder, int error)
{
    const std::string system = std::strerror(error);
    if (error == ENOENT || error == ENOTDIR)
        return "保存先のフォルダがありません: " + folder + " (" + system + ")";
    if (error == EACCES || error == EPERM || error == EROFS)
        return "保存先のフォルダには書き込めません: " + folder + " (" + system + ")";
    if (error == ENOSPC || error == EDQUOT)
        return "保存先のドライブに空きがありません: " + folder + " (" + system + ")";
    return "保存先に書き込めません: " + folder + " (" + system + ")";
}

// Puts the save copy at `target`: its bytes are written whole into a new file beside the target,
// which is flushed and renamed over it, so that a failure or a kill leaves the former file as it
// was and the target's drive needs room for the book once. The new file is named in a save
// journal before it is made, so that the next start removes it after a kill; what killed saves
// left goes first. A new file of another process's save to the same target is left alone: each
// save renames a whole book over the target. A read-only file stays, as a copy onto it was
// refused; `why` names what stands in the target's place that is no file (a folder, a pipe, a
// device), a read-only file there, or the folder and the system's reason a new file could not be
// made or written there.
bool PlaceSaveCopy(const std::string &saveCopy, const std::string &target, std::string &why)
{
    try {
        const std::string resolved = files::resolve(target).string();
        if (why = files::nodeInPlaceOf(resolved); !why.empty())
            return false;
        if (files::fileExists(resolved) && files::isReadOnly(resolved)) {
            why = "保存先のファイルは読み取り専用です: " + resolved;
            return false;
        }
        win::RemoveKilledSavesFiles();
        const int in = ::open(saveCopy.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            why = "保存用のブックを読めません: " + saveCopy + " (" + std::strerror(errno) + ")";
            return false;
        }
        const std::filesystem::path path(resolved);
        const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
        win::SaveJournal journal; // outlives the new file
        files::ReplacementFile out;
        bool written = out.Open(resolved, files::ReplacementFile::kKeepMode, &journal);
        char buffer[1 << 16];
        while (written) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n < 0)
                    why = "保存用のブックを読めません: " + saveCopy + " (" + std::strerror(errno) + ")";
                written = n == 0;
                break;
            }
            written = out.Write(buffer, static_cast<std::size_t>(n));
        }
        written = written && out.Commit();
        const int error = errno;
        ::close(in);
        if (!written && why.empty())
            why = TargetFolderFault(folder, error);
        return written;
    } catch (const RunTimeError &) {
        return false;
    }
}

// nodeInPlaceOf for a target as the save resolves it; nothing for a name that resolves to none.
std::string NodeInPlaceOf(const std::string &target)
{
    try {
        return target.empty() ? std::string() : files::nodeInPlaceOf(files::resolve(target).string());
    } catch (const RunTimeError &) {
        return {};
    }
}

std::string Kept(const char *text, std::size_t room)
{
    std::string kept = text ? text : "";
    kept.resize(text::cp932Prefix(kept, room));
    return kept;
}

} // namespace

bool SheltraControl::PageOpen() const
{
    return object_->IsBookOpen();
}

ULONG SheltraControl::Refused(OutputPart part) const
{
    if (running_ == Output::none)
        return 0;
    if (running_ == Output::shown && part != OutputPart::view)
        return 0;
    return errNowPrint;
}

std::string SheltraControl::PrinterUnanswered() const
{
    return view_->PrinterUnanswered();
}

// A fork's child holds a copy of its parent's control: each page book goes as this process lets go
// of its own name for it (HeldFile), and the save copy the parent named is the parent's, never
// removed or written by the child.
void SheltraControl::DeleteOutputPages()
{
    for (std::size_t i = 0; i < pageCount_; ++i)
        pages_[i].book.reset();
    pageCount_ = 0;
    excelFileType_ = 0;
    viewReady_ = false;
}

bool SheltraControl::SaveCopyOwn() const
{
    return !saveCopy_.empty() && MadeHere(saveCopyMaker_);
}

std::string SheltraControl::RenewSaveTempName(bool makeNew)
{
    if (SaveCopyOwn())
        RemoveFile(saveCopy_);
    saveCopy_.clear();
    if (makeNew) {
        const std::uint64_t maker = ThisProcess();
        EngineMutexHold hold(5000); // naming goes ahead even without the mutex
        saveCopy_ = MakeTempFileName();
        saveCopyMaker_ = maker;
    }
    return saveCopy_;
}

bool SheltraControl::OpenPageOfAnotherProcess() const
{
    return PageOpen() && pageCount_ > 0 && !MadeHere(pages_[pageCount_ - 1].maker);
}

// A page begun before this process was forked is its parent's to write: this process lets its copy
// go, unwritten.
void SheltraControl::CloseOpenPage()
{
    if (OpenPageOfAnotherProcess())
        object_->DropBook();
    else if (PageOpen())
        object_->CloseBook(0);
}

// A page still open belongs to the output that ends here: it is closed unwritten, so the new
// output starts with no page open.
HRESULT SheltraControl::StartCommon()
{
    if (const ULONG refused = Refused(OutputPart::view))
        return refused;
    CloseOpenPage();
    totalPages_ = 0;
    view_->PrepareOutput(-1);
    DeleteOutputPages();
    startCopy_.reset();
    pageFolder_.Forget();
    templateFault_.reset();
    return 0;
}

std::string SheltraControl::StartTemplate() const
{
    const std::shared_ptr<const HeldFile> copy = startCopy_.lock();
    return copy ? copy->Path() : startSource_;
}

const std::string &SheltraControl::TemplateFault()
{
    if (!templateFault_) {
        const bool isFile = !startSource_.empty() && startSource_[0] != '\x01';
        templateFault_ = isFile ? BookFault(StartTemplate()) : std::string();
    }
    return *templateFault_;
}

// A template path CP932 cannot hold fails with errDontOpen: a "?" would name another file. So
// does one longer than the start source holds: a shortened path would name another file too.
// The start source keeps the path as the file system names it.
HRESULT SheltraControl::StartFile()
{
    try {
        if (const HRESULT r = StartCommon())
            return SetErrorNo(r);
        const std::optional<std::string> path = AnsiStrict(templateName_.c_str());
        started_ = true;
        if (!path || path->size() > kMaxStartSource) {
            startSource_.clear();
            return SetErrorNo(errDontOpen);
        }
        startSource_ = PathFromAnsi(path->c_str());
        return SetErrorNo(0);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return SetErrorNo(errAppError);
}

// hInst is a module handle, looked up (ResourcesOfModule); the extraction's outcome shows in
// whether a template copy exists afterwards.
HRESULT SheltraControl::StartEmbed(HANDLE_PTR hInst, LPWSTR prid)
{
    try {
        if (const HRESULT r = StartCommon())
            return SetErrorNo(r);
        if (hInst) {
            EngineMutexHold hold(5000);
            if (!hold.Held())
                return SetErrorNo(errOther);
            save_->ExtractEmbeddedBook(hInst, prid);
        }
        char name[kMaxStartSource + 1] = {};
        save_->GetPersistName(name);
        const std::string path = PathFromAnsi(name);
        if (path.empty())
            return SetErrorNo(errDontEmbed);
        startSource_ = path;
        startCopy_ = save_->TemplateCopy();
        return SetErrorNo(0);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return SetErrorNo(errAppError);
}

HRESULT SheltraControl::StartCreate(LONG Version)
{
    try {
        if (const HRESULT r = StartCommon())
            return SetErrorNo(r);
        const int stored = Version <= 97 ? static_cast<int>(Version) : static_cast<int>(Version) + 48;
        startSource_ = std::string(1, '\x01') + static_cast<char>(stored & 0xFF);
        return SetErrorNo(0);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return SetErrorNo(errAppError);
}

HRESULT SheltraControl::PageBegin(LPSTR SheetName, LPSTR Page)
{
    try {
        std::string reason;
        const HRESULT r = PageBeginSteps(SheetName, Page, reason);
        return SetErrorNoWithReason(static_cast<ULONG>(r), reason);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return SetErrorNo(errAppError);
}

// A page that cannot be made leaves nothing behind: its workbook is closed, its file deleted
// and the page total stays as it was.
HRESULT SheltraControl::PageBeginSteps(LPSTR SheetName, LPSTR Page, std::string &reason)
{
    if (const ULONG refused = Refused(OutputPart::view))
        return refused;
    if (PageOpen())
        return errBeginEnd;
    std::string refused;
    const std::string path = pageFolder_.NewName(&refused);
    if (path.empty()) {
        reason = "一時ファイルのフォルダを使えません: " + refused;
        return errDontOpen;
    }
    // Held from here: a page that cannot be made takes its book along.
    OutputPage record;
    record.book = HeldFile::Hold(path);
    record.maker = ThisProcess();
    record.sheetName = Kept(SheetName, 64);
    record.pageText = Kept(Page, 63);
    const long count = static_cast<long>(view::PageRange(Page ? Page : "").Count());

    HRESULT r = 0;
    std::string sheet = SheetName ? SheetName : "";
    if (!startSource_.empty() && startSource_[0] == '\x01') {
        int version = static_cast<signed char>(startSource_.size() > 1 ? startSource_[1] : 0);
        if (version < 95)
            version += 2000;
        fileType_ = version;
        {
            EngineMutexHold hold(5000);
            if (!hold.Held())
                return errOther;
            r = object_->CreateBookAt(path, version, 1);
        }
        if (r == 0)
            r = object_->PutSheetName(sheet.data());
    } else {
        fileType_ = 0;
        {
            EngineMutexHold hold(5000);
            if (!hold.Held())
                return errOther;
            r = object_->OpenBookAt(path, StartTemplate());
        }
        LONG version = 0;
        if (r == 0)
            r = object_->GetVersion(&version);
        LONG index = 0;
        if (r == 0)
            r = object_->GetSheetNo(sheet.data(), &index);
        if (r == 0)
            r = object_->SheetNo(index);
        fileType_ = version ? 97 : 95;
    }
    if (r != 0) {
        if (PageOpen())
            object_->CloseBook(0);
        return r;
    }
    totalPages_ += count;
    record.lastPage = totalPages_;
    if (pages_.size() <= pageCount_)
        pages_.resize(pageCount_ + 1);
    pages_[pageCount_] = record;
    view_->PrepareOutput(static_cast<int>(pageCount_));
    ++pageCount_;
    // A workbook made, or a view readied, for the pages so far lacks this one: the next output
    // makes them again.
    excelFileType_ = 0;
    viewReady_ = false;
    return 0;
}

// A page open under an output is one of its pages: its book is not written while the output is made
// from it.
HRESULT SheltraControl::PageEnd()
{
    if (const ULONG refused = Refused(OutputPart::pages))
        return SetErrorNo(refused);
    if (!PageOpen())
        return SetErrorNo(errBeginEnd);
    // A page begun before this process was forked is its parent's: the parent writes its book to
    // the name it chose. This process lets its copy go, unwritten, and the host begins it again.
    if (OpenPageOfAnotherProcess()) {
        object_->DropBook();
        DropLastPage();
        return SetErrorNoWithReason(errBeginEnd, "このページは別のプロセスで始められたため、書き込めません");
    }
    const HRESULT closed = object_->CloseBook(1);
    if (closed == 0 || pageCount_ == 0)
        return SetErrorNo(static_cast<ULONG>(closed));
    // A page whose book was not written leaves the output, as a page that could not be begun does:
    // the pages made without fault are saved and printed without it, and an output fails only for
    // a cause of its own, not this page's. A write the system refused (no room, a file size limit)
    // is said as such, with its reason: the engine's close names no more than a failed close.
    const int refusal = WriteRefusalEngine();
    const std::string path = pages_[pageCount_ - 1].Path();
    DropLastPage();
    if (refusal == 0)
        return SetErrorNo(static_cast<ULONG>(closed));
    return SetErrorNoWithReason(errWrite,
                                "ページのブックを書き込めません: " + path + ": " + std::strerror(refusal));
}

// Its book goes with this process's name for it (a parent's page stays its parent's), and what was
// drawn on its canvas goes from the view: kept, it would be shown and saved on the next page.
void SheltraControl::DropLastPage()
{
    --pageCount_;
    pages_[pageCount_].book.reset();
    totalPages_ = pageCount_ ? pages_[pageCount_ - 1].lastPage : 0;
    view_->DropLastPageSheet();
    excelFileType_ = 0;
    viewReady_ = false;
}

// An output that was never started is reported like every other failure.
HRESULT SheltraControl::get_Out(IXlsOut **pVal)
{
    HRESULT r = S_OK;
    if (PageOpen())
        r = PageEnd();
    if (r == S_OK && !started_ && pageCount_ == 0)
        r = SetErrorNo(errStartOut);
    if (pVal)
        out_->QueryInterface(IID_IXlsOut, reinterpret_cast<void **>(pVal));
    return r;
}

HRESULT SheltraControl::OutCancel()
{
    if (const ULONG refused = Refused(OutputPart::pages))
        return SetErrorNo(refused);
    DeleteOutputPages();
    RenewSaveTempName(false);
    return SetErrorNo(0);
}

HRESULT SheltraControl::OutCancel2()
{
    if (const ULONG refused = Refused(OutputPart::pages))
        return SetErrorNo(refused);
    view_->Close();
    DeleteOutputPages();
    RenewSaveTempName(false);
    return SetErrorNo(0);
}

void SheltraControl::FillExcelJob(ExcelJob &job)
{
    job.control = this;
    job.view = view_;
    job.window = windowHandle_;
    job.pages = pages_.data();
    job.pageCount = pageCount_;
    job.totalPages = totalPages_;
    job.saveCopy = saveCopy_;
    job.fileType = fileType_;
    job.excelFileType = excelFileType_;
    job.progressDialog = option_->ProgressDialog() != 0;
}

int SheltraControl::LoadViewFromPages()
{
    view_->ShowCanvasItems(true);
    view_->ClearSheets();
    for (std::size_t i = 0; i < pageCount_; ++i)
        view_->AddViewSheet(pages_[i].Path(), pages_[i].sheetName, -1, pages_[i].pageText);
    view_->FinishSheets();
    return view_->SheetsError();
}

int SheltraControl::LoadViewForPictures()
{
    if (view_->GetCanvasCount() == 0)
        return 0;
    // In Excel mode a ready view shows the made workbook; now it shows the pages, and the next
    // preview readies it again.
    if (excelMode_)
        viewReady_ = false;
    return LoadViewFromPages();
}

int SheltraControl::ReadyView()
{
    if (viewReady_)
        return 0;
    // A page model that could not be written whole leaves the view not ready.
    if (!excelMode_) {
        if (const int r = LoadViewFromPages())
            return r;
        viewReady_ = true;
        return 0;
    }
    if (view_->GetCanvasCount() != 0)
        if (const int r = LoadViewFromPages())
            return r;
    if (excelFileType_ != fileType_ || !SaveCopyOwn()) {
        RenewSaveTempName(true);
        ExcelJob job;
        FillExcelJob(job);
        job.excelFileType = fileType_;
        if (const int r = excel_->MakeExcelFile(job, "< 処理中 >"))
            return r;
        excelFileType_ = fileType_;
    }
    // Each photograph is in the workbook now; drawn again from the canvas it would show twice.
    view_->ShowCanvasItems(false);
    view_->ClearSheets();
    for (std::size_t i = 0; i < pageCount_; ++i)
        view_->AddViewSheet(saveCopy_, pages_[i].sheetName, static_cast<int>(i), pages_[i].pageText);
    view_->FinishSheets();
    if (const int r = view_->SheetsError())
        return r;
    viewReady_ = true;
    return 0;
}

// Made through the spreadsheet application the preview reports progress, and the viewer dialog
// runs the host's events while it is shown: the output runs until the preview has closed.
HRESULT SheltraControl::OutPreView(LONG x, LONG y, LONG Width, LONG Height, LONG Zoom)
{
    if (!view_->HasPrinter())
        return SetErrorNoWithReason(errNotPrinter, view_->PrinterUnanswered());
    if (const ULONG refused = Refused(OutputPart::view))
        return SetErrorNo(refused);
    if (pageCount_ == 0)
        return SetErrorNo(errStartOut);
    int made = 0;
    {
        const Running running(running_, Output::preview);
        made = ReadyView();
    }
    if (made)
        return SetErrorNo(static_cast<ULONG>(made));
    const bool inWindow = objectMode_ == 1 && windowHandle_;
    // The viewer dialog waits for a user: where nobody can see it, it is refused, not shown and
    // answered as closed, which would pass for a preview made. The preview in the host's window
    // waits for nobody, but where no window can be made (off the application's thread, or in a
    // forked child, whose host window is on its parent's display) it is refused as well.
    if (inWindow ? !ui::CanMakeWindows() : ui::NobodyToAnswer())
        return SetErrorNoWithMessage(errAppError, "画面がないため、プレビューを表示できません");
    HRESULT shown = S_OK;
    {
        const Running running(running_, Output::shown);
        IXlsView *view = viewObject_.Get();
        shown = inWindow ? view->ViewWindow(Zoom, windowHandle_)
                         : view->ViewDialog(Zoom, x, y, Width, Height, windowHandle_);
    }
    return SetErrorNo(static_cast<ULONG>(shown));
}

// Every outcome, the print job's start and end failures (222, 223) included, is a failure the
// host hears of, but for jobs a stopped queue holds: they are answered as printed, with 223 and
// the queue's words in ErrorNo and ErrorMessage.
HRESULT SheltraControl::OutDoPrint(LPSTR DocumentName, LPSTR Page, LONG Copies)
{
    // A page list that cannot be read would print other pages than were asked for and report it
    // done.
    if (Page) {
        const std::string asked = text::fromCp932(Page, true);
        if (const view::PageRange range(asked); !range.Valid())
            return SetErrorNoWithReason(errParam, "印刷するページ (Page)" + view::QuotedPageText(asked) +
                                                      "を読めません: " + range.Fault());
    }
    if (!view_->HasPrinter())
        return SetErrorNoWithReason(errNotPrinter, view_->PrinterUnanswered());
    if (const ULONG refused = Refused(OutputPart::output))
        return SetErrorNo(refused);
    std::string reason;
    bool held = false;
    long r = 0;
    {
        const Running running(running_, Output::print);
        r = PrintSteps(DocumentName, Page ? Page : view::kAllPages, Copies, reason, held);
    }
    // Jobs a stopped queue holds print once it is started: the print is done as far as the
    // control can do it, and a host that took it for failed would print it twice.
    if (held)
        return SucceedWithNotice(errPrintEnd, reason);
    return SetErrorNoWithReason(static_cast<ULONG>(r), reason);
}

long SheltraControl::PrintSteps(LPSTR DocumentName, std::string pages, LONG Copies, std::string &reason,
                                bool &held)
{
    // The print is one action, its pages laid out (or counted) and printed: the print service is
    // asked once for what it needs of the printer.
    const print::KeepAnswers onePrint;
    long pending = pageCount_ == 0 ? errStartOut : 0;
    if (Copies < 1)
        Copies = view_->GetCopies();
    if (pending != 0 || !excelMode_) {
        if (pending == 0)
            pending = ReadyView();
        if (pending == 0) {
            pending = viewObject_->ViewPrint(DocumentName, pages.data(), Copies);
            reason = view_->PrintFailureReason();
            held = pending == errPrintEnd && view_->PrintHeld();
        }
        return pending;
    }
    // The road asks the view for each page's pictures: it must hold the pages, as for a save.
    if (const int r = LoadViewForPictures())
        return r;
    ExcelJob job;
    FillExcelJob(job);
    job.printRange = pages;
    job.documentName = DocumentName ? DocumentName : "";
    job.printCopies = Copies < 1 ? 1 : Copies;
    // Of a page's numbers only those its sheet lays out are pages to print.
    job.sheetPages = excel_->PrintedSheetPages(job);
    const view::PageRange range(pages);
    long laidOut = 0;
    for (std::size_t i = 0; i < pageCount_; ++i) {
        const auto [first, last] = job.PrintedNumbers(i);
        for (long p = first; p <= last; ++p, ++laidOut)
            job.toPrint += range.Contains(p) ? 1 : 0;
    }
    // A list that names none of the pages would print nothing and report it done.
    if (job.toPrint == 0) {
        reason = view::NoPageNamed(text::fromCp932(pages, true), laidOut);
        return errParam;
    }
    const long r = excel_->OutputThroughExcel(job, "< 印刷中 >", true);
    held = r == 0 && excel_->PrintHeld();
    // A print that failed says why, as the view's own print does: the printer and its words.
    reason = excel_->FailureReason();
    if (r == static_cast<long>(errSaveStop))
        return errPrintStop;
    if (r == static_cast<long>(errSaveAbort))
        return errPrintAbort;
    return r;
}

HRESULT SheltraControl::OutGetIsPrint(VARIANT_BOOL *pVal)
{
    if (pVal)
        *pVal = running_ == Output::print ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// The target is written only from a workbook that was made, and the member succeeds only when
// it was.
HRESULT SheltraControl::OutFile(LPSTR FileName, LONG FileType)
{
    if (const ULONG refused = Refused(OutputPart::output))
        return SetErrorNo(refused);
    if (pageCount_ == 0)
        return SetErrorNo(errStartOut);
    std::string why;
    long r = 0;
    {
        const Running running(running_, Output::save);
        r = SaveSteps(FileName, FileType, why);
    }
    return SetErrorNoWithReason(static_cast<ULONG>(r), why);
}

// A target where something stands that is no file (a pipe, a socket, a device, a folder) is
// refused with 214 before anything is made: the workbook an earlier save made stays for the next.
long SheltraControl::SaveSteps(LPSTR FileName, LONG FileType, std::string &why)
{
    if (why = NodeInPlaceOf(PathFromAnsi(FileName)); !why.empty())
        return errSaveStop;
    if (const int r = LoadViewForPictures())
        return r;
    const LONG type = FileType == 0 ? fileType_ : FileType;
    long r = 0;
    if (excelFileType_ != type || !SaveCopyOwn()) {
        RenewSaveTempName(true);
        ExcelJob job;
        FillExcelJob(job);
        job.excelFileType = type;
        r = excel_->MakeExcelFile(job, "< ファイルに保存中 >");
        if (r == 0)
            excelFileType_ = type;
    }
    // A save copy that could not be written (the engine's folder full) is named with its folder.
    if (r != 0)
        why = excel_->FailureReason();
    if (r == 0) {
        const std::string target = PathFromAnsi(FileName);
        if (target.empty() || !PlaceSaveCopy(saveCopy_, target, why))
            r = errSaveStop;
    }
    if (r == static_cast<long>(errSaveStop)) {
        RenewSaveTempName(false);
        excelFileType_ = 0;
    }
    return r;
}

} // namespace sheltra
