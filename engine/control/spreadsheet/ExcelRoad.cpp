#include "engine/control/spreadsheet/ExcelRoad.h"

#include "engine/control/facade/XlsObject.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/spreadsheet/ExcelPrint.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/support/EngineMutex.h"
#include "platform/print/print.h"
#include "platform/text/text.h"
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

constexpr char16_t kPlaceholder[] = u"__WorkSheet66234__";
constexpr LONG kNormalFormat = -4143;
constexpr LONG kFormat95And97 = 39;
constexpr int kAddInResource = 246;

void RemoveFile(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::u16string Wide(const std::string &utf8)
{
    return WideFromUtf8(utf8);
}

// Sheet names and printer names travel as CP932; the application takes UTF-16.
std::u16string WideFromAnsi(const std::string &cp932)
{
    return WideFromUtf8(text::fromCp932(cp932, true));
}

// Why the application could not open a page's book: what is wrong with the file, in the engine's
// words for it.
std::string UnreadablePage(const OutputPage &page)
{
    // A page this process inherited from its parent whose file is no longer the one its parent held,
    // or whose names could not be looked at (then the system's reason is all that is known).
    if (page.Path().empty()) {
        const std::string why = page.book ? page.book->Why() : std::string();
        return "ページのブックを開けません: シート「" + text::fromCp932(page.sheetName, true) +
               "」のページのブックは、このプロセスが親プロセスから受け継いだもので、" +
               (why.empty() ? std::string("そのファイルはもうありません")
                            : "その名前を調べられません: " + why);
    }
    const std::string fault = BookFault(page.Path());
    return "ページのブックを開けません: " + (fault.empty() ? page.Path() : fault);
}

// Why the application failed a step it gave no words for: the member it failed, by its name.
std::string Failed(const char *member)
{
    return std::string("表計算アプリケーションが「") + member + "」に失敗しました";
}

// Runs a step of the application that says why it fails (its error information); false when it
// failed, with its words, or else the member's name, in `why`.
template <class Step> bool Explained(const char *member, std::string &why, Step &&step)
{
    SetErrorInfo(0, nullptr);
    if (step())
        return true;
    why = TakeErrorDescription();
    if (why.empty())
        why = Failed(member);
    return false;
}

// The window a control that has none names the bridge's service after.
class BridgeNameWindow final : public win::MessageReceiver
{
  public:
    win::LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

} // namespace

std::optional<std::vector<std::uint8_t>> EngineAddInWorkbook()
{
    return LoadResourceCopy(EngineResources(), kAddInResource, "ExcelFile");
}

bool WriteAddInCopy(const AddInSource &source, const std::string &path, std::string &why)
{
    why.clear();
    const auto bytes = source ? source() : std::nullopt;
    if (!bytes)
        return false;
    if (path.empty()) {
        why = "アドインのブックを置く一時ファイルを作れません";
        return false;
    }
    // A copy cut short (a full disk) would be opened as the add-in all the same.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < bytes->size();) {
        const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        why = "アドインのブックを書き込めません: " + path + " (" + std::strerror(error) + ")";
    return written;
}

ExcelRoad::ExcelRoad(ExcelStarter starter) : starter_(std::move(starter)), addIn_(EngineAddInWorkbook) {}

int ExcelRoad::MakeExcelFile(const ExcelJob &job, const std::string &caption)
{
    // The application makes the file itself.
    RemoveFile(job.saveCopy);
    const int result = OutputThroughExcel(job, caption, false);
    if (result != 0)
        RemoveFile(job.saveCopy);
    return result;
}

// The print-outs go to the printer the bridge names, one sheet each.
std::vector<long> ExcelRoad::PrintedSheetPages(const ExcelJob &job)
{
    char printer[256] = {};
    if (job.view)
        job.view->Interface()->GetPrinterName(printer);
    printer[255] = 0;
    // Every sheet is laid out for that one printer: the print service is asked once for them all.
    const print::KeepAnswers oneCount;
    const std::optional<DeviceValues> device = DeviceValuesOf(job.view);
    std::vector<long> counts;
    for (std::size_t i = 0; i < job.pageCount; ++i)
        counts.push_back(PrintedPages(job.pages[i].Path(), job.pages[i].sheetName, job.pages[i].pageText,
                                      printer, device));
    return counts;
}

int ExcelRoad::OutputThroughExcel(const ExcelJob &job, const std::string &caption, bool print)
{
    job_ = &job;
    failureReason_.clear();
    held_.clear();
    bridge_.Begin(&job);
    // The box stands in for the host's progress window while the output runs; a control with no
    // window of its own shows it on its own.
    ProgressWindow box;
    // However the output ends, an exception the door answers included, the road, the control and
    // the application's print-outs are left as before it: a box, a print service or a job left
    // behind would be the next output's, pointing into this call's dead frame.
    const RoadInUse inUse(*this, job, print);
    if (job.progressDialog && job.control) {
        job.control->SetProgress(box.Create(caption, job.window));
        box.Show();
        box_ = &box;
    }
    // The application's print-outs are printed by views of their own, one job each, as the
    // control's view would print them.
    if (print)
        excel::SetPrintService(ViewPrintService(job.documentName, DeviceValuesOf(job.view), held_));
    int result = 0;
    {
        ExcelApp excel(starter_);
        bool started = false;
        {
            const EngineMutexHold hold(5000); // a time-out is not waited out again
            SetErrorInfo(0, nullptr);
            started = excel.Start();
        }
        if (!started) {
            // Where the system said why (a registry naming a library that is not there), it says so.
            failureReason_ = TakeErrorDescription();
            excel.Quit(); // one that started without its workbooks
            result = errNotExcel;
        } else {
            result = QuitWhenThrown(excel, [&]() -> int {
                std::u16string version;
                if (excel.Version(version) && version == u"7.0")
                    return AddInRoad(excel, print);
                const bool done = print ? PrintThroughExcel(excel) : SaveThroughExcel(excel);
                excel.DisplayAlerts(true);
                std::string refused;
                const bool quit = Explained("Quit", refused, [&] { return excel.Quit(); });
                if (!quit && failureReason_.empty())
                    failureReason_ = refused;
                return quit && done ? 0 : errSaveAbort;
            });
        }
        if (bridge_.Failed())
            result = errSaveAbort;
        // A stop is asked for, not a failure: nothing failed to name.
        if (bridge_.StopRequested()) {
            result = errSaveStop;
            failureReason_.clear();
        }
        bridge_.ReleasePicture();
    }
    // A failure of the road's own steps is a failed output, never a bare COM code.
    if (result < 0)
        result = errSaveAbort;
    // A print whose print-outs a stopped queue holds is done: the queue says why they wait.
    if (result == 0 && !held_.empty())
        failureReason_ = held_;
    else
        held_.clear();
    return result;
}

ExcelRoad::RoadInUse::~RoadInUse()
{
    if (print_)
        excel::SetPrintService(nullptr);
    if (road_.box_) {
        job_.control->SetProgress(0);
        road_.box_->Destroy();
        road_.box_ = nullptr;
    }
    road_.bridge_.End();
    road_.job_ = nullptr;
}

int ExcelRoad::AddInRoad(ExcelApp &excel, bool print)
{
    BridgeNameWindow nameWindow;
    HANDLE_PTR window = job_->window;
    if (!window)
        window = win::HandleOfReceiver(&nameWindow);
    std::string temp;
    // However the road ends, a throw included, the bridge's service and the add-in's copy end with
    // it, and so does the handle of the name window, which dies with this frame.
    const auto end = [&] {
        bridge_.Stop();
        RemoveFile(temp);
        if (window != job_->window)
            win::ReleaseHandle(window);
    };
    int result = 0;
    try {
        excel.Quit();
        bridge_.Start(window, true);
        temp = MakeTempFileName();
        bridge_.ClearBridgeResult();
        if (!WriteAddInCopy(addIn_, temp, failureReason_)) {
            result = E_FAIL;
        } else {
            TypedExcelApp typed;
            typed.Start();
            result = QuitWhenThrown(typed, [&]() -> int {
                SetErrorInfo(0, nullptr);
                if (FAILED(typed.OpenWorkbook(temp))) {
                    failureReason_ = TakeErrorDescription();
                    return errExcelOpen;
                }
                const TypedArg handle = TypedArg::Long(static_cast<LONG>(window));
                typed.RunMacro(print ? "DoPrint" : "SaveFile", &handle);
                return bridge_.BridgeResult();
            });
            typed.Quit();
        }
    } catch (...) {
        end();
        throw;
    }
    end();
    return result;
}

bool ExcelRoad::Report(LONG page)
{
    if (bridge_.Progress(2, page + 1, static_cast<LONG>(job_->pageCount)))
        return false;
    // The box gone with its owner window (the host closing) stops the output as its button would.
    if (box_ && box_->Gone()) {
        bridge_.RequestStop();
        return false;
    }
    return true;
}

bool ExcelRoad::PlacePictures(ExcelSheet &sheet, LONG page, bool save)
{
    for (LONG k = 0;; ++k) {
        if (!Report(page))
            return false;
        LONG column = 0, row = 0;
        double xOff = 0, yOff = 0, width = 0, height = 0;
        const PagePictureAnswer answer =
            bridge_.PlacePicture(page, k, column, row, xOff, yOff, width, height);
        if (answer == PagePictureAnswer::None)
            return true;
        if (answer == PagePictureAnswer::Unloadable)
            continue;
        if (ExcelRange *cell = sheet.Cell(row, column))
            cell->Select();
        sheet.Paste();
        const LONG shapes = sheet.Shapes().Count();
        if (shapes <= 0)
            return true;
        if (ExcelShape *shape = sheet.ShapeByIndex(shapes)) {
            shape->KeepAspect(false);
            shape->Height(height);
            shape->Width(width);
            shape->MoveLeft(xOff);
            shape->MoveTop(yOff);
        }
        if (save)
            if (ExcelRange *first = sheet.Cell(1, 1))
                first->Select();
    }
}

bool ExcelRoad::StepFailed(const char *member)
{
    failureReason_ = Failed(member);
    return false;
}

bool ExcelRoad::EndRoad(ExcelWorkbooks &books, const char *member)
{
    if (member && failureReason_.empty())
        failureReason_ = Failed(member);
    books.CloseAll();
    return false;
}

bool ExcelRoad::SaveThroughExcel(ExcelApp &excel)
{
    if (!excel.DisplayAlerts(false))
        return StepFailed("DisplayAlerts");
    ExcelWorkbooks &books = excel.Workbooks();
    if (!books.Add())
        return EndRoad(books, "Add");
    const LONG outIndex = books.Count();
    ExcelWorkbook *output = &books.First();
    if (ExcelSheet *first = output->SheetByName(u"Sheet1"))
        first->Rename(kPlaceholder);
    const LONG sheets = output->Sheets().Count();
    if (sheets < 1)
        return EndRoad(books, "Sheets");
    for (LONG k = 1; k < sheets; ++k) {
        ExcelSheet *extra = output->SheetByIndex(2);
        if (!extra || !extra->Delete())
            return EndRoad(books, "Delete");
    }
    for (std::size_t i = 0; i < job_->pageCount; ++i) {
        const OutputPage &page = job_->pages[i];
        const LONG index = static_cast<LONG>(i);
        if (!Report(index))
            return EndRoad(books);
        if (!books.Open(Wide(page.Path()))) {
            failureReason_ = UnreadablePage(page);
            return EndRoad(books);
        }
        ExcelWorkbook &pageBook = books.First();
        output = books.Item(outIndex, true);
        if (!output)
            return EndRoad(books, "Item");
        if (i == 0 && !output->Styles().Merge(pageBook.Get()))
            return EndRoad(books, "Merge");
        ExcelSheet *source = pageBook.SheetByName(WideFromAnsi(page.sheetName));
        ExcelSheet *last = output->SheetByIndex(output->Sheets().Count());
        if (!source || !last || !source->CopyAfter(last->Get()))
            return EndRoad(books, "Copy");
        if (!pageBook.Close(false))
            return EndRoad(books, "Close");
        ExcelSheet *copied = output->SheetByIndex(output->Sheets().Count());
        if (!copied)
            return EndRoad(books, "Sheets");
        if (!PlacePictures(*copied, index, true))
            return EndRoad(books);
    }
    ExcelSheet *placeholder = output->SheetByName(kPlaceholder);
    if (!placeholder || !placeholder->Delete())
        return EndRoad(books, "Delete");
    LONG format = kNormalFormat;
    std::u16string version;
    if (excel.Version(version) && version != u"7.0")
        format = job_->excelFileType == 95 ? kFormat95And97 : kNormalFormat;
    // The application says why a save copy could not be written (its folder full).
    if (!Explained("SaveAs", failureReason_, [&] { return output->SaveAs(Wide(job_->saveCopy), format); }))
        return EndRoad(books);
    return books.CloseAll() || StepFailed("Close");
}

bool ExcelRoad::PrintThroughExcel(ExcelApp &excel)
{
    if (!excel.DisplayAlerts(false))
        return StepFailed("DisplayAlerts");
    ExcelWorkbooks &books = excel.Workbooks();
    LONG running = 1;
    for (std::size_t i = 0; i < job_->pageCount; ++i) {
        const OutputPage &page = job_->pages[i];
        const LONG index = static_cast<LONG>(i);
        if (!Report(index))
            return EndRoad(books);
        if (!books.Open(Wide(page.Path()))) {
            failureReason_ = UnreadablePage(page);
            return EndRoad(books);
        }
        ExcelWorkbook &book = books.First();
        ExcelSheet *sheet = book.SheetByName(WideFromAnsi(page.sheetName));
        if (!sheet || !sheet->Select())
            return EndRoad(books, "Select");
        ExcelSheet *active = book.ActiveSheet();
        if (!active)
            return EndRoad(books, "ActiveSheet");
        if (!PlacePictures(*active, index, false))
            return EndRoad(books);
        for (;;) {
            if (!Report(index))
                return EndRoad(books);
            LONG startNo = 0, from = 0, to = 0, copies = 0;
            if (!bridge_.PrintPage(index, running, startNo, from, to, copies))
                break;
            bridge_.PageCnt(running);
            ++running;
            if (!active->PageSetup().FirstPageNumber(startNo))
                return EndRoad(books, "FirstPageNumber");
            char fields[6][kHeadFootField] = {};
            bridge_.HeadFoot(fields, index);
            static const char16_t *const kMembers[] = {u"LeftHeader", u"CenterHeader", u"RightHeader",
                                                       u"LeftFooter", u"CenterFooter", u"RightFooter"};
            for (int f = 0; f < 6; ++f)
                active->PageSetup().PutText(kMembers[f], WideFromAnsi(fields[f]));
            // The print-out says why it failed: the printer and the print service's own words.
            if (!Explained("PrintOut", failureReason_, [&] {
                    return active->PrintOut(from, to, copies, false, WideFromAnsi(bridge_.PrinterName()));
                }))
                return EndRoad(books);
        }
        if (!book.Close(false))
            return EndRoad(books, "Close");
    }
    return books.CloseAll() || StepFailed("Close");
}

ExcelOutput *CreateExcelOutput()
{
    return new ExcelRoad;
}

} // namespace sheltra
