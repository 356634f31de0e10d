// Printing the view's pages on a recording job backend: which pages go into which job with which
// settings, the progress reports, copies with and without the printer's own copies, a stop from
// the progress box, and the answer when any step fails.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/spreadsheet/ExcelPrint.h"
#include "engine/control/viewer/ControlView.h"
#include "engine/control/viewer/ControlViewObject.h"
#include "engine/control/viewer/ControlViewPrint.h"
#include "engine/view/HeadFoot.h"
#include "platform/ui/ProgressBox.h"
#include "platform/ui/ui.h"
#include "tests/engine/view/view_pages.h"
#include "tests/support/PrintedJobs.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

// Draw: the page's drawing runs out of memory (std::bad_alloc) at its first mark; DrawText: at its
// first text.
enum class Step { None, Open, StartDocument, StartPage, Draw, DrawText, EndPage, EndDocument };

// A page whose drawing throws, as drawing does when memory runs out: at its first clip or mark (the
// clips a painter gives back aside), or at its first text alone.
class OutOfMemoryPage final : public gdi::Canvas
{
  public:
    bool textAlone = false;
    gdi::Rect Extent() const override { return {0, 0, 1 << 16, 1 << 16}; }
    void FillRect(const gdi::Rect &, const gdi::Brush &, gdi::Point) override { RunOut(); }
    void FillPolygon(std::span<const gdi::Point>, const gdi::Brush &, gdi::Point) override { RunOut(); }
    void Polyline(std::span<const gdi::Point>, gdi::Colour) override { RunOut(); }
    void DrawBitmap(const gdi::Bitmap &, const gdi::Rect &, gdi::Scaling) override { RunOut(); }
    void TileBitmap(const gdi::Bitmap &, const gdi::Rect &, gdi::Point, int, int) override { RunOut(); }
    void DrawGlyphs(const gdi::FontHandle &, gdi::Colour, std::span<const gdi::GlyphPosition>) override
    {
        throw std::bad_alloc();
    }
    void PushClip() override {}
    void PopClip() override {}
    void ClipRect(const gdi::Rect &) override { RunOut(); }
    void ClipPolygon(std::span<const gdi::Point>) override { RunOut(); }

  private:
    void RunOut() const
    {
        if (!textAlone)
            throw std::bad_alloc();
    }
};

struct RecordedJob {
    std::string printer, name;
    int dpiX = 0, dpiY = 0;
    print::PrinterSettings settings;
    std::vector<int> pages; // the view's page number at each page drawn
    // At each page drawn: its place in the view (the view sheet and the page's first row there)
    // and the centre of its footer as drawn.
    std::vector<std::pair<int, int>> places;
    std::vector<std::string> footers;
    bool ended = false, aborted = false;
    int drawnOn = 0; // pages whose drawing put anything on the page
};

// Jobs kept in memory; `failAt` makes the `failOn`-th call of one step fail.
class RecordingBackend final : public print::JobBackend
{
  public:
    std::vector<RecordedJob> jobs;
    std::vector<std::string> *log = nullptr;
    view::XlsView *view = nullptr;
    Step failAt = Step::None;
    int failOn = 1;
    std::string held; // what each document sent answers, as a stopped queue's

    bool Fails(Step step) { return step == failAt && ++calls_ == failOn; }
    void Log(const std::string &line)
    {
        if (log)
            log->push_back(line);
    }

    std::unique_ptr<print::PrintJob> Open(const std::string &printer, int dpiX, int dpiY,
                                          print::JobResult &result) override
    {
        if (Fails(Step::Open)) {
            result = print::JobResult::Failed(1801, "no such printer");
            return nullptr;
        }
        result = print::JobResult::Done();
        RecordedJob job;
        job.printer = printer;
        job.dpiX = dpiX;
        job.dpiY = dpiY;
        jobs.push_back(job);
        return std::make_unique<Job>(*this, jobs.size() - 1);
    }

  private:
    class Job final : public print::PrintJob
    {
      public:
        Job(RecordingBackend &backend, std::size_t index) : backend_(backend), index_(index) {}
        RecordedJob &Record() { return backend_.jobs[index_]; }
        print::JobResult Outcome(Step step)
        {
            return backend_.Fails(step) ? print::JobResult::Failed(5, "refused") : print::JobResult::Done();
        }
        print::JobResult StartDocument(const std::string &name,
                                       const print::PrinterSettings &settings) override
        {
            Record().name = name;
            Record().settings = settings;
            backend_.Log("job " + name);
            return Outcome(Step::StartDocument);
        }
        print::JobResult StartPage() override
        {
            recorder_ = std::make_unique<gdi::Recorder>();
            outOfMemoryPage_.textAlone = backend_.failAt == Step::DrawText;
            outOfMemory_ = backend_.Fails(outOfMemoryPage_.textAlone ? Step::DrawText : Step::Draw);
            return Outcome(Step::StartPage);
        }
        gdi::Canvas &Page() override
        {
            if (outOfMemory_)
                return outOfMemoryPage_;
            return *recorder_;
        }
        print::JobResult EndPage() override
        {
            view::XlsView &v = *backend_.view;
            Record().pages.push_back(v.currentPage);
            const view::PageRef ref = *v.pageList.At(v.currentPage - 1);
            const view::ViewSheet &sheet = *v.sheets[std::size_t(ref.sheet)];
            Record().places.emplace_back(ref.sheet,
                                         v.sheets[std::size_t(ref.sheet)]->pages.At(ref.page)->firstRow);
            Record().footers.push_back(view::ExpandHeadFoot(view::kSectionCentre,
                                                            v.currentPage + v.pageNumberShift, v.totalPages,
                                                            sheet.name, sheet.footerText));
            Record().drawnOn += recorder_->Take().HasBounds() ? 1 : 0;
            backend_.Log("page " + std::to_string(backend_.view->currentPage));
            return Outcome(Step::EndPage);
        }
        print::JobResult EndDocument() override
        {
            Record().ended = true;
            backend_.Log("end");
            const print::JobResult outcome = Outcome(Step::EndDocument);
            return outcome && !backend_.held.empty() ? print::JobResult::Held(backend_.held) : outcome;
        }
        void Abort() override
        {
            Record().aborted = true;
            backend_.Log("abort");
        }
        int JobId() const override { return int(index_) + 1; }

      private:
        RecordingBackend &backend_;
        std::size_t index_;
        std::unique_ptr<gdi::Recorder> recorder_;
        bool outOfMemory_ = false;
        OutOfMemoryPage outOfMemoryPage_;
    };

    int calls_ = 0;
};

class LoggingHost final : public PrintHost
{
  public:
    std::vector<std::string> *log = nullptr;
    int stopAt = 0;
    bool ProgressDialog() override { return false; }
    bool Progress(int count, int total) override
    {
        log->push_back("progress " + std::to_string(count) + "/" + std::to_string(total));
        return count == stopAt;
    }
    void SetProgressWindow(win::HWND) override {}
};

// A sheet whose every row after the first begins a page.
struct BrokenBook final : viewtest::ScriptedBook {
    int rows = 1;
    int freeWidth = 0, freeLength = 0; // a paper of no standard size (code 256), 0.1 mm
    void GetPaperSize(int &length, int &width, std::string &name) override
    {
        length = freeLength;
        width = freeWidth;
        name.clear();
    }
    void GetBreakCnt(int &v, int &h) override
    {
        v = 0;
        h = rows - 1;
    }
    void GetHBreak(std::int32_t *breaks, int count) override
    {
        for (int i = 0; i < count; ++i)
            breaks[i] = i + 1;
    }
};

// A report of two sheets: three pages of portrait A4, then two of landscape A4, on a printer that
// prints the whole paper at 150 dpi.
struct Report {
    BrokenBook *book = new BrokenBook;
    view::XlsView view{std::unique_ptr<view::BookReader>(book)};
    std::unique_ptr<view::PrinterAccess> device = NewWholePaperDevice(150);
    RecordingBackend backend;
    print::JobBackend *previous = nullptr;

    // Without `freeSizes`, the two sheets above; with it, three pages of a free paper of
    // 100 x 148 mm, then two of one of 120 x 148 mm, both portrait.
    explicit Report(bool deviceCopies, bool freeSizes = false)
    {
        view.printers = device.get();
        view.printerName = "REC";
        view.hasPrinterSettings = true;
        view.printerSettings = print::PrinterSettings{};
        view.printerSettings.fields = deviceCopies ? print::kFieldCopies : 0;
        view.PrepareOutput(-1);
        view.ClearSheets();
        if (freeSizes)
            book->paperCode = 256;
        book->freeWidth = freeSizes ? 1000 : 0;
        book->freeLength = freeSizes ? 1480 : 0;
        AddSheet(true, 3);
        book->freeWidth = freeSizes ? 1200 : 0;
        AddSheet(freeSizes, 2);
        view.FinishSheets();
        backend.view = &view;
        previous = SetPrintJobBackend(&backend);
    }
    ~Report() { SetPrintJobBackend(previous); }

    void AddSheet(bool portrait, int pages)
    {
        book->orientation = portrait ? 1 : 0; // the sheet's portrait flag
        book->rows = pages;
        book->cells.clear();
        for (int p = 0; p < pages; ++p)
            book->cells.push_back(viewtest::Text(0, p, "page" + std::to_string(p + 1)));
        view.AddViewSheet("book.xls", "Sheet1", -1, "");
    }
};

std::vector<int> Pages(const RecordingBackend &backend, std::size_t job)
{
    return job < backend.jobs.size() ? backend.jobs[job].pages : std::vector<int>{};
}

TEST(ViewPrint, OneJobPerPaperAndOrientationWithProgressBeforeEachPage)
{
    struct Case {
        const char *range;
        std::vector<std::string> log;
    } cases[] = {
        {nullptr,
         {"progress 1/5", "job 台帳", "page 1", "progress 2/5", "page 2", "progress 3/5", "page 3",
          "progress 4/5", "end", "job 台帳", "page 4", "progress 5/5", "page 5", "end"}},
        {"2,4-5",
         {"progress 1/3", "job 台帳", "page 2", "progress 2/3", "end", "job 台帳", "page 4", "progress 3/3",
          "page 5", "end"}},
        {"",
         {"progress 1/5", "job 台帳", "page 1", "progress 2/5", "page 2", "progress 3/5", "page 3",
          "progress 4/5", "end", "job 台帳", "page 4", "progress 5/5", "page 5", "end"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range ? c.range : "(null)");
        Report report(false);
        ASSERT_EQ(report.view.totalPages, 5);
        report.view.currentPage = 2; // the page the preview shows
        std::vector<std::string> log;
        LoggingHost host;
        host.log = &log;
        report.backend.log = &log;
        EXPECT_EQ(PrintView(report.view, host, "\x91\xe4\x92\xa0", c.range, 1), 0);
        EXPECT_EQ(log, c.log);
        for (const RecordedJob &job : report.backend.jobs) {
            EXPECT_EQ(job.printer, "REC");
            EXPECT_EQ(job.dpiX, job.dpiY) << "printed at the preview's square pixels";
            EXPECT_TRUE(job.ended);
            EXPECT_EQ(job.drawnOn, int(job.pages.size())) << "every page has its text";
        }
        if (report.backend.jobs.size() == 2) {
            EXPECT_EQ(report.backend.jobs[0].settings.orientation, 1);
            EXPECT_EQ(report.backend.jobs[1].settings.orientation, 2);
            EXPECT_EQ(report.backend.jobs[1].settings.paperSize, 9);
        }
        // The preview's page and state are given back.
        EXPECT_EQ(report.view.currentPage, 2);
        EXPECT_FALSE(report.view.printing);
        EXPECT_EQ(report.view.totalPages, 5);
    }
}

// What a print sent is counted in pages, each once whatever the copies. A list that names none of
// the pages prints nothing and is refused, saying how many pages there are; jobs a stopped queue
// holds stay there, every page sent, and the print answers 223 told apart as held, with the
// queue's words.
TEST(ViewPrint, PagesSentAndPrintsThatDoNotComeOut)
{
    struct Case {
        const char *range;
        long copies;
        std::string held;
        int result, sent;
        std::string reason;
        bool toldHeld;
    } cases[] = {
        {"2,4-5", 1, "", 0, 3, "", false},
        {nullptr, 3, "", 0, 5, "", false},
        {"7-9", 1, "", 34, 0, "印刷するページ「7-9」はありません: 出力は 5 ページです", false},
        {"1-2", 1, "waits on the stopped queue", 223, 2, "waits on the stopped queue", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range ? c.range : "(null)");
        Report report(false);
        report.backend.held = c.held;
        std::vector<std::string> log;
        LoggingHost host;
        host.log = &log;
        std::string reason;
        int sent = -1;
        bool held = !c.toldHeld;
        EXPECT_EQ(PrintView(report.view, host, "x", c.range, c.copies, 0, &reason, &sent, &held), c.result);
        EXPECT_EQ(held, c.toldHeld);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(reason, c.reason);
        for (const RecordedJob &job : report.backend.jobs)
            EXPECT_TRUE(job.ended && !job.aborted) << "a held job stays on the queue";
        EXPECT_EQ(report.backend.jobs.empty(), c.sent == 0);
    }
}

// A printer whose pixels are twice as tall as wide: printing lays out and draws at the preview's
// square pixels, so the pages printed are the ones the preview counted.
class TallPixels final : public view::PrinterAccess
{
  public:
    std::unique_ptr<view::PrinterAccess> whole = NewWholePaperDevice(150);
    bool Facts(const std::string &printer, const print::PrinterSettings &settings,
               view::DeviceFacts &facts) override
    {
        whole->Facts(printer, settings, facts);
        facts.dpiY = 2 * facts.dpiX;
        return true;
    }
    std::vector<print::Paper> Papers(const std::string &printer) override { return whole->Papers(printer); }
    std::int32_t SupportedFields(const std::string &printer) override
    {
        return whole->SupportedFields(printer);
    }
    bool PaperExtents(const std::string &printer, int &a, int &b, int &c, int &d) override
    {
        return whole->PaperExtents(printer, a, b, c, d);
    }
    int FormNumber(const std::string &printer, const std::string &form) override
    {
        return whole->FormNumber(printer, form);
    }
};

TEST(ViewPrint, PrintsAtThePreviewsSquarePixels)
{
    Report report(false);
    TallPixels tall;
    report.view.printers = &tall;
    report.view.LayoutForPrinter();
    ASSERT_EQ(report.view.dpiY, 150);
    LoggingHost host;
    std::vector<std::string> log;
    host.log = &log;
    EXPECT_EQ(PrintView(report.view, host, "square", nullptr, 1), 0);
    ASSERT_EQ(report.backend.jobs.size(), 2u);
    for (const RecordedJob &job : report.backend.jobs) {
        EXPECT_EQ(job.dpiX, 150);
        EXPECT_EQ(job.dpiY, 150);
    }
    EXPECT_EQ(report.view.dpiY, 150);
}

// Two free papers share the paper code of a free size: their sizes part them into two jobs, so
// neither is printed on the other's paper.
TEST(ViewPrint, TwoFreePaperSizesAreTwoJobs)
{
    Report report(false, true);
    ASSERT_EQ(report.view.totalPages, 5);
    LoggingHost host;
    std::vector<std::string> log;
    host.log = &log;
    EXPECT_EQ(PrintView(report.view, host, "free", nullptr, 1), 0);
    ASSERT_EQ(report.backend.jobs.size(), 2u);
    EXPECT_EQ(Pages(report.backend, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Pages(report.backend, 1), (std::vector<int>{4, 5}));
    EXPECT_EQ(report.backend.jobs[0].settings.paperWidth, 1000);
    EXPECT_EQ(report.backend.jobs[1].settings.paperWidth, 1200);
}

TEST(ViewPrint, CopiesByThePrinterOrPageByPage)
{
    struct Case {
        bool deviceCopies;
        long copies;
        std::vector<int> firstJobPages;
        int settingsCopies;
    } cases[] = {
        {false, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3}, 1},
        {true, 3, {1, 2, 3}, 3},
        {false, 0, {1, 2, 3}, 1}, // below one: one copy
        {true, -2, {1, 2, 3}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.deviceCopies) + " " + std::to_string(c.copies));
        Report report(c.deviceCopies);
        LoggingHost host;
        std::vector<std::string> log;
        host.log = &log;
        EXPECT_EQ(PrintView(report.view, host, "copies", "1-3", c.copies), 0);
        ASSERT_EQ(report.backend.jobs.size(), 1u);
        EXPECT_EQ(Pages(report.backend, 0), c.firstJobPages);
        const print::PrinterSettings &s = report.backend.jobs[0].settings;
        EXPECT_EQ((s.fields & print::kFieldCopies) != 0, c.deviceCopies);
        EXPECT_EQ(s.copies, c.settingsCopies);
    }
}

// A job carries the document's name; a host that hands a path gives the file's own name, so no
// folder of this machine shows in the queue or names the PDF a queue makes of the job.
TEST(ViewPrint, AJobIsTitledWithTheDocumentsNameNeverAFolder)
{
    struct Case {
        const char *document;
        std::string title;
    } cases[] = {
        {"/home/user/.local/share/kesmar/demo/Quillon/Morlake.xls", "Morlake.xls"},
        {"\x91\xe4\x92\xa0", "台帳"},
        {"Vendrake ver1.0", "Vendrake ver1.0"},
        {nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        Report report(false);
        std::vector<std::string> log;
        LoggingHost host;
        host.log = &log;
        EXPECT_EQ(PrintView(report.view, host, c.document, "1", 1), 0);
        ASSERT_EQ(report.backend.jobs.size(), 1u);
        EXPECT_EQ(report.backend.jobs[0].name, c.title);
    }
}

// The first failure of any step is the answer and ends printing; the open job is withdrawn so
// nothing half made is printed, while a job already ended stays printed. The failure's reason is
// the step's own; a printer that cannot be opened is said there, never in a box of the view's
// own, which the caller's box of the failure would follow.
TEST(ViewPrint, AFailureAtEachStep)
{
    struct Case {
        Step step;
        int on;
        int result;
        std::vector<std::string> log;
        bool opening; // the reason is the printer's that could not be opened
    } cases[] = {
        {Step::Open, 1, 222, {"progress 1/5"}, true},
        {Step::Open,
         2,
         222,
         {"progress 1/5", "job x", "page 1", "progress 2/5", "page 2", "progress 3/5", "page 3",
          "progress 4/5", "end"},
         true},
        {Step::StartDocument, 1, 222, {"progress 1/5", "job x"}, false},
        {Step::StartDocument,
         2,
         222,
         {"progress 1/5", "job x", "page 1", "progress 2/5", "page 2", "progress 3/5", "page 3",
          "progress 4/5", "end", "job x"},
         false},
        {Step::StartPage, 2, 222, {"progress 1/5", "job x", "page 1", "progress 2/5", "abort"}, false},
        {Step::EndPage, 1, 223, {"progress 1/5", "job x", "page 1", "abort"}, false},
        {Step::EndDocument,
         1,
         223,
         {"progress 1/5", "job x", "page 1", "progress 2/5", "page 2", "progress 3/5", "page 3",
          "progress 4/5", "end"},
         false},
        {Step::EndDocument,
         2,
         223,
         {"progress 1/5", "job x", "page 1", "progress 2/5", "page 2", "progress 3/5", "page 3",
          "progress 4/5", "end", "job x", "page 4", "progress 5/5", "page 5", "end"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.step)) + " call " + std::to_string(c.on));
        Report report(false);
        report.backend.failAt = c.step;
        report.backend.failOn = c.on;
        std::vector<std::string> log;
        LoggingHost host;
        host.log = &log;
        report.backend.log = &log;
        const ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        std::string reason;
        EXPECT_EQ(PrintView(report.view, host, "x", nullptr, 1, 0, &reason), c.result);
        EXPECT_EQ(log, c.log);
        EXPECT_TRUE(ui::MsgBoxCalls().empty());
        EXPECT_EQ(reason, c.opening ? "1801 : プリンタをオープンできません\r\nno such printer" : "refused");
        EXPECT_FALSE(report.view.printing);
    }
}

// The control's view printing through the real control: progress goes to the progress box the
// print shows; its stop button pressed at the second report ends the print after the first page
// with 218, and the box is gone and no longer the control's progress window.
struct PrintingView final : SettingsView {
    Report *report = nullptr;
    ISheltra *owner = nullptr;
    win::HWND window = 0; // the progress box's owner
    bool *destroyed = nullptr;
    ~PrintingView() override
    {
        if (destroyed)
            *destroyed = true;
    }
    std::string reason; // of the last print
    bool HasPrinter() override { return true; }
    void SetOwner(ISheltra *o) override { owner = o; }
    HRESULT ViewPrint(LPSTR name, LPSTR page, LONG copies) override
    {
        const std::unique_ptr<PrintHost> host = NewControlPrintHost(owner);
        reason.clear();
        return PrintView(report->view, *host, name, page, copies, window, &reason);
    }
    std::string PrintFailureReason() override { return reason; }
};

struct NoExcel final : ExcelOutput {
    int MakeExcelFile(const ExcelJob &, const std::string &) override { return 202; }
    int OutputThroughExcel(const ExcelJob &, const std::string &, bool) override { return 202; }
};

// A control whose view prints the report, with one output page made (the print needs one);
// null after a failed assertion.
ISheltra *ControlPrinting(Report &report, bool *destroyed = nullptr, win::HWND window = 0)
{
    auto *view = new PrintingView;
    view->report = &report;
    view->destroyed = destroyed;
    view->window = window;
    ISheltra *c = nullptr;
    EXPECT_EQ(SheltraControl::CreateWith(view, new NoExcel, IID_ISheltra, reinterpret_cast<void **>(&c)),
              S_OK);
    char sheet[] = "S", page[] = "1";
    if (!c || c->StartCreate(97) != S_OK || c->PageBegin(sheet, page) != S_OK || c->PageEnd() != S_OK) {
        ADD_FAILURE() << "no output page";
        if (c)
            c->Release();
        return nullptr;
    }
    return c;
}

// The control's error number and its message, as a host reads them.
LONG ErrorNoOf(ISheltra *c)
{
    LONG error = 0;
    c->get_ErrorNo(&error);
    return error;
}
std::string ErrorMessageOf(ISheltra *c)
{
    BSTR message = nullptr;
    c->get_ErrorMessage(&message);
    std::string text = Utf8FromBstr(message);
    SysFreeString(message);
    return text;
}

ui::ProgressBox *ShownProgressBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = dynamic_cast<ui::ProgressBox *>(w))
            return box;
    return nullptr;
}

TEST(ViewPrint, StopFromTheProgressBoxAtTheSecondReport)
{
    Report report(false);
    ISheltra *c = ControlPrinting(report);
    ASSERT_NE(c, nullptr);
    std::vector<std::string> seen;
    win::HWND boxWindow = 0;
    const ui::ScopedProgressBoxObserver observer([&](ui::ProgressBox &box) {
        seen.push_back(box.windowTitle().toStdString() + " " + box.CountText()->text().toStdString());
        EXPECT_TRUE(box.isVisible());
        boxWindow = win::HandleOfWidget(&box);
        if (seen.size() == 2)
            QTest::mouseClick(box.StopButton(), Qt::LeftButton);
    });
    char name[] = "doc";
    EXPECT_EQ(c->OutDoPrint(name, nullptr, 1), static_cast<HRESULT>(0xA0000000u | 218));
    EXPECT_EQ(ErrorNoOf(c), 218);
    EXPECT_EQ(seen, (std::vector<std::string>{"< 印刷中 >    1 /    5", "< 印刷中 >    2 /    5"}));
    ASSERT_EQ(report.backend.jobs.size(), 1u);
    EXPECT_EQ(report.backend.jobs[0].pages, std::vector<int>{1});
    EXPECT_TRUE(report.backend.jobs[0].ended) << "the page drawn before the stop is printed";
    EXPECT_EQ(ShownProgressBox(), nullptr);
    EXPECT_FALSE(win::IsHandle(boxWindow));

    // Without the progress box option the host's own answer is asked, and no box is shown.
    IXlsOption *option = nullptr;
    c->GetXlsOption(&option);
    option->put_ProgressDialog(VARIANT_FALSE);
    seen.clear();
    EXPECT_EQ(c->OutDoPrint(name, nullptr, 1), S_OK);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(report.backend.jobs.size(), 3u);
    c->Release();
}

// A print the queue refused fails with the queue's reason after the number's message in the error
// information the host reads; ErrorNo and ErrorMessage keep the number and its own message.
TEST(ViewPrint, ARefusedPrintTellsTheHostWhy)
{
    Report report(false);
    report.backend.failAt = Step::StartDocument;
    ISheltra *c = ControlPrinting(report);
    ASSERT_NE(c, nullptr);
    IXlsOption *option = nullptr;
    c->GetXlsOption(&option);
    option->put_ProgressDialog(VARIANT_FALSE);
    char name[] = "doc";
    EXPECT_EQ(c->OutDoPrint(name, nullptr, 1), static_cast<HRESULT>(0xA0000000u | 222));
    const std::string described = TakeErrorDescription();
    EXPECT_EQ(described, " 印刷開始に失敗しました。\r\nrefused");
    EXPECT_EQ(ErrorNoOf(c), 222);
    EXPECT_EQ(ErrorMessageOf(c), " 印刷開始に失敗しました。");
    c->Release();
}

// Where nobody can answer a window (a host without a display), a printer that cannot be opened
// shows nothing and ends nobody: the host hears the failure's number and message, and why in the
// error information. The next failure has its own message again.
TEST(ViewPrint, APrinterThatCannotBeOpenedShowsNothingWhereNobodyCanAnswer)
{
    Report report(false);
    report.backend.failAt = Step::Open;
    ISheltra *c = ControlPrinting(report);
    ASSERT_NE(c, nullptr);
    struct Unattended {
        Unattended() { ui::SetUnattended(true); }
        ~Unattended() { ui::SetUnattended(false); }
    } unattended;
    char name[] = "doc";
    EXPECT_EQ(c->OutDoPrint(name, nullptr, 1), static_cast<HRESULT>(0xA0000000u | 222));
    EXPECT_TRUE(ui::TakeUnansweredTexts().empty());
    const std::string described = TakeErrorDescription();
    EXPECT_EQ(described,
              " 印刷開始に失敗しました。\r\n1801 : プリンタをオープンできません\r\nno such printer");
    EXPECT_EQ(ErrorNoOf(c), 222);
    EXPECT_EQ(ErrorMessageOf(c), " 印刷開始に失敗しました。");
    EXPECT_EQ(c->PageEnd(), static_cast<HRESULT>(0xA0000000u | 204));
    EXPECT_EQ(ErrorMessageOf(c), "BeginとEndが一致していません");
    c->Release();
}

// A host that lets go of the control while the print pumps its events (its window closing) has
// the control destroyed once the print has ended, not under it.
TEST(ViewPrint, TheControlOutlivesARunningPrint)
{
    Report report(false);
    bool destroyed = false;
    ISheltra *c = ControlPrinting(report, &destroyed);
    ASSERT_NE(c, nullptr);
    IXlsOption *option = nullptr;
    c->GetXlsOption(&option);
    option->put_ProgressDialog(VARIANT_FALSE);
    struct Host {
        ISheltra *control;
        bool *destroyed;
        bool destroyedDuringPrint = false;
    } host{c, &destroyed};
    c->SetOnProgressProc(reinterpret_cast<HANDLE_PTR>(+[](LONG, LONG count, LONG, LONG *, HANDLE_PTR lParam) {
                             auto *h = reinterpret_cast<Host *>(lParam);
                             if (count == 2)
                                 h->control->Release();
                             h->destroyedDuringPrint |= *h->destroyed;
                         }),
                         reinterpret_cast<HANDLE_PTR>(&host));
    char name[] = "doc";
    EXPECT_EQ(c->OutDoPrint(name, nullptr, 1), S_OK);
    EXPECT_FALSE(host.destroyedDuringPrint);
    EXPECT_TRUE(destroyed);
    ASSERT_EQ(report.backend.jobs.size(), 2u);
    EXPECT_EQ(report.backend.jobs[1].pages, (std::vector<int>{4, 5}));
}

// The window owning the progress box closed in the middle of the print (its box goes with it):
// the print stops there as if the box's stop button had been pressed.
TEST(ViewPrint, TheOwnerWindowClosingStopsThePrint)
{
    Report report(false);
    auto *host = new QWidget;
    ISheltra *c = ControlPrinting(report, nullptr, win::HandleOfWidget(host));
    ASSERT_NE(c, nullptr);
    int reports = 0;
    const ui::ScopedProgressBoxObserver observer([&](ui::ProgressBox &box) {
        EXPECT_EQ(box.parentWidget(), host);
        if (++reports == 2)
            delete host;
    });
    char name[] = "doc";
    EXPECT_EQ(c->OutDoPrint(name, nullptr, 1), static_cast<HRESULT>(0xA0000000u | 218));
    EXPECT_EQ(reports, 2);
    ASSERT_EQ(report.backend.jobs.size(), 1u);
    EXPECT_EQ(report.backend.jobs[0].pages, std::vector<int>{1});
    EXPECT_EQ(ShownProgressBox(), nullptr);
    c->Release();
}

// A control with its own view. Without a queue the view lays out and prints on a device that
// prints the whole paper at 150 dpi and its jobs are recorded; with one it lays out for that queue
// and prints on it.
struct ControlWithItsView {
    ControlView *view = new ControlView;
    std::unique_ptr<view::PrinterAccess> device = NewWholePaperDevice(150);
    RecordingBackend backend;
    printedjobs::SentJobs sent; // the jobs printed on a queue
    print::JobBackend *previous = nullptr;
    ISheltra *c = nullptr;
    int outputPages = 0;

    explicit ControlWithItsView(const char *queue = nullptr)
    {
        view::XlsView &model = view->View();
        if (queue) {
            std::string name = queue;
            EXPECT_EQ(view->SetPrinter(name.data(), 0), S_OK);
            previous = SetPrintJobBackend(nullptr);
        } else {
            model.printers = device.get();
            model.printerName = "REC";
            model.hasPrinterSettings = true;
            model.printerSettings = print::PrinterSettings{};
            backend.view = &model;
            previous = SetPrintJobBackend(&backend);
        }
        EXPECT_EQ(SheltraControl::CreateWith(view, new NoExcel, IID_ISheltra, reinterpret_cast<void **>(&c)),
                  S_OK);
        IXlsOption *option = nullptr;
        c->GetXlsOption(&option);
        option->put_ProgressDialog(VARIANT_FALSE);
        EXPECT_EQ(c->StartCreate(97), S_OK);
    }
    ~ControlWithItsView()
    {
        SetPrintJobBackend(previous);
        c->Release();
    }
    ControlWithItsView(const ControlWithItsView &) = delete;
    ControlWithItsView &operator=(const ControlWithItsView &) = delete;

    IXlsCell *Cell(const std::string &a1)
    {
        BSTR name = BstrFromUtf8(a1.c_str());
        IXlsCell *cell = nullptr;
        c->get_Cell(name, MakeMissingArg(), MakeMissingArg(), &cell);
        SysFreeString(name);
        return cell;
    }
    // An output page of sheet "Sheet1", `range` its page text, under the footer "Page &P of &N"
    // on the paper `paper` (the sheet's own when 0). Its sheet lays out as `pages` pages, page n
    // beginning at row 10 x (n - 1) with a break before it and "o<k>p<n>" there, k counting the
    // output pages; or, with `rows`, as many pages as rows of 13.5 points fill, row r holding
    // "r<r>".
    void AddPage(int pages, const char *range, LONG paper = 0, int rows = 0)
    {
        char sheet[] = "Sheet1";
        std::string text = range;
        ASSERT_EQ(c->PageBegin(sheet, text.data()), S_OK);
        ++outputPages;
        for (int p = 0; p < pages; ++p) {
            IXlsCell *cell = Cell("A" + std::to_string(1 + 10 * p));
            ASSERT_NE(cell, nullptr);
            VariantHolder value(MakeVariant("o" + std::to_string(outputPages) + "p" + std::to_string(p + 1)));
            EXPECT_EQ(cell->put_Value(value.get()), S_OK);
            if (p > 0) {
                EXPECT_EQ(cell->put_Break(VARIANT_TRUE), S_OK);
            }
            cell->Release();
        }
        for (int r = 1; r <= rows; ++r) {
            IXlsCell *cell = Cell("A" + std::to_string(r));
            ASSERT_NE(cell, nullptr);
            VariantHolder value(MakeVariant("r" + std::to_string(r)));
            EXPECT_EQ(cell->put_Value(value.get()), S_OK);
            cell->Release();
        }
        IXlsPage *page = nullptr;
        c->get_Page(&page);
        IXlsPageAttr *setup = nullptr;
        page->get_Attr(&setup);
        VariantHolder footer(MakeVariant("Page &P of &N"));
        EXPECT_EQ(setup->Footer(MakeMissingArg(), footer.get(), MakeMissingArg()), S_OK);
        if (paper != 0) {
            EXPECT_EQ(setup->Size(MakeMissingArg(), MakeMissingArg(), MakeVariant(paper)), S_OK);
        }
        setup->Release();
        page->Release();
        ASSERT_EQ(c->PageEnd(), S_OK);
    }
    HRESULT Print(const char *pages, const char *name = "doc")
    {
        std::string title = name, text = pages ? pages : "";
        return c->OutDoPrint(title.data(), pages ? text.data() : nullptr, 1);
    }
    LONG AllPages()
    {
        LONG n = 0;
        view->GetAllPage(&n);
        return n;
    }
    // Each page's sheet and cells, and the paper of its sheet (pixels), as the view laid them out.
    std::vector<std::pair<int, view::PageSpan>> Spans()
    {
        view::XlsView &model = view->View();
        std::vector<std::pair<int, view::PageSpan>> spans;
        for (int k = 0; k < model.totalPages; ++k) {
            const view::PageRef ref = *model.pageList.At(k);
            spans.emplace_back(ref.sheet, *model.sheets[std::size_t(ref.sheet)]->pages.At(ref.page));
        }
        return spans;
    }
};

// The page text given to PageBegin chooses which pages of its sheet an output page shows, counted
// from that sheet's first page; the pages kept are numbered across the output pages, which the
// footer's "&N" and the page numbers of a print follow.
TEST(ViewPrint, EachOutputPageShowsThePagesItsPageTextNames)
{
    {
        SCOPED_TRACE("three output pages of a two-page sheet, each \"1\"");
        ControlWithItsView report;
        for (int i = 0; i < 3; ++i)
            report.AddPage(2, "1");
        ASSERT_EQ(report.Print(nullptr), S_OK);
        EXPECT_EQ(report.AllPages(), 3);
        ASSERT_EQ(report.backend.jobs.size(), 1u);
        EXPECT_EQ(report.backend.jobs[0].places, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}}));
        EXPECT_EQ(report.backend.jobs[0].footers,
                  (std::vector<std::string>{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}));

        // Page 2 of the output is the second output page's first page.
        ASSERT_EQ(report.Print("2"), S_OK);
        ASSERT_EQ(report.backend.jobs.size(), 2u);
        EXPECT_EQ(report.backend.jobs[1].places, (std::vector<std::pair<int, int>>{{1, 0}}));
        EXPECT_EQ(report.backend.jobs[1].footers, std::vector<std::string>{"Page 2 of 3"});
    }
    {
        SCOPED_TRACE("\"2-3\" of a four-page sheet, then all of a two-page one");
        ControlWithItsView report;
        report.AddPage(4, "2-3");
        report.AddPage(2, "1-9999");
        ASSERT_EQ(report.Print(nullptr), S_OK);
        EXPECT_EQ(report.AllPages(), 4);
        ASSERT_EQ(report.backend.jobs.size(), 1u);
        EXPECT_EQ(report.backend.jobs[0].places,
                  (std::vector<std::pair<int, int>>{{0, 10}, {0, 20}, {1, 0}, {1, 10}}));
        EXPECT_EQ(report.backend.jobs[0].footers[0], "Page 1 of 4");
    }
}

// Paper code 12 is the B4 the print queues print, JIS B4 of 257 x 364 mm: a view that lays out on
// its own device (a PDF of the whole paper) lays out that paper.
TEST(ViewPrint, B4IsLaidOutAsJisB4)
{
    ControlWithItsView report;
    report.AddPage(1, "1", 12);
    ASSERT_EQ(report.Print(nullptr), S_OK);
    const view::ViewSheet &sheet = *report.view->View().sheets.at(0);
    EXPECT_EQ(sheet.paperWidth, 2570);
    EXPECT_EQ(sheet.paperLength, 3640);
    EXPECT_EQ(sheet.paperHeightPixels, 3640 * 150 / 254);
}

// A print that ends by an exception (memory running out while its second page is drawn) fails
// with the member's error and gives the view back as a print ending any other way does: the members
// of the view the control lends a host refuse no more, its preview shows its page again and draws
// it, the print's progress box is gone and no longer where the control reports progress, and the
// next print prints every page.
TEST(ViewPrint, APrintEndedByAnExceptionGivesTheViewBack)
{
    for (const Step runsOut : {Step::Draw, Step::DrawText}) {
        SCOPED_TRACE(runsOut == Step::Draw ? "at the first mark" : "at the first text");
        ControlWithItsView report;
        report.AddPage(2, "1-2");
        report.AddPage(2, "1-2");
        ASSERT_EQ(report.Print(nullptr), S_OK);
        IXlsView *lent = nullptr;
        ASSERT_EQ(report.c->GetXlsView(&lent), S_OK);
        ASSERT_EQ(lent->SetPage(3), S_OK);
        IXlsOption *option = nullptr;
        report.c->GetXlsOption(&option);
        option->put_ProgressDialog(VARIANT_TRUE);
        int boxes = 0;
        const ui::ScopedProgressBoxObserver observer([&](ui::ProgressBox &) { ++boxes; });
        report.backend.failAt = runsOut;
        report.backend.failOn = 2;

        EXPECT_EQ(report.Print(nullptr), static_cast<HRESULT>(0xA0000000u | errAppError));
        EXPECT_EQ(ErrorNoOf(report.c), LONG{errAppError});
        EXPECT_EQ(boxes, 2) << "the print got as far as its second page";
        view::XlsView &model = report.view->View();
        EXPECT_FALSE(model.printing);
        EXPECT_EQ(model.printerDC, nullptr);
        EXPECT_EQ(ShownProgressBox(), nullptr);
        EXPECT_EQ(lent->SetPrintQuality(600), S_OK);
        EXPECT_EQ(lent->SetDuplex(2), S_OK);
        LONG page = 0;
        EXPECT_EQ(lent->GetPage(&page), S_OK);
        EXPECT_EQ(page, 3);
        QImage image(210, 297, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            report.view->DrawPage(painter, image.width(), image.height());
        }
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = image.pixel(x, y) != QColor(Qt::white).rgb();
        EXPECT_TRUE(drawn) << "the preview's page draws again";

        option->put_ProgressDialog(VARIANT_FALSE);
        int reports = 0;
        report.c->SetOnProgressProc(
            reinterpret_cast<HANDLE_PTR>(
                +[](LONG, LONG, LONG, LONG *, HANDLE_PTR count) { ++*reinterpret_cast<int *>(count); }),
            reinterpret_cast<HANDLE_PTR>(&reports));
        report.backend.failAt = Step::None;
        EXPECT_EQ(report.Print(nullptr), S_OK);
        EXPECT_EQ(reports, 4) << "the host hears the next print's progress";
        ASSERT_EQ(report.backend.jobs.size(), 3u);
        EXPECT_FALSE(report.backend.jobs[1].ended) << "the failed print's job is withdrawn";
        EXPECT_EQ(report.backend.jobs[2].pages, (std::vector<int>{1, 2, 3, 4}));
        EXPECT_TRUE(report.backend.jobs[2].ended);
    }
}

// The Excel mode's print-outs are each printed by a view of its own: pages past the sheet's last,
// which the application's print-out prints nothing of, are no failure either.
TEST(ViewPrint, APrintOutPastTheSheetsLastPageIsNoFailure)
{
    if (std::system("lpstat -v PDF >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cups-pdf queue (scripts/cups-queue)";
    RecordingBackend backend;
    print::JobBackend *const previous = SetPrintJobBackend(&backend);
    excel::PrintRequest request;
    request.path = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    request.sheetName = "\x91\xe4\x92\xa0"; // 台帳, a sheet of one page
    request.from = request.to = 2;
    request.printer = "PDF";
    std::string held;
    EXPECT_EQ(ViewPrintService("past", std::nullopt, held)(request), S_OK);
    EXPECT_TRUE(backend.jobs.empty());
    SetPrintJobBackend(previous);
}

bool HavePdfQueue()
{
    return std::system("lpstat -v PDF >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1 && "
                       "command -v pdftotext >/dev/null 2>&1") == 0;
}

// The pages and papers a report prints on the cups-pdf queue, read back from the PDFs of this
// test's own jobs: page texts choose the pages printed and their numbering, and B4 prints the
// paper the preview's device lays out.
TEST(PrintOnTheQueue, PageRangesAndB4AsPrinted)
{
    if (!HavePdfQueue())
        GTEST_SKIP() << "no cups-pdf queue (scripts/cups-queue) or poppler tools";
    auto printed = [](const std::filesystem::path &pdf, int page) {
        std::string text = printedjobs::PdfText(pdf, page);
        std::erase(text, ' '); // pdftotext guesses the spaces of a proportional face
        return text;
    };
    {
        SCOPED_TRACE("three output pages of a four-page sheet, each \"1\"");
        ControlWithItsView report("PDF");
        for (int i = 0; i < 3; ++i)
            report.AddPage(4, "1");
        ASSERT_EQ(report.Print(nullptr), S_OK);
        ASSERT_EQ(report.Print("2"), S_OK);
        const std::vector<printedjobs::Job> jobs = report.sent.Take();
        ASSERT_EQ(jobs.size(), 2u);
        const auto all = printedjobs::JobPdf(jobs[0].id);
        ASSERT_FALSE(all.empty());
        ASSERT_EQ(printedjobs::PdfPages(all), 3);
        for (int page = 1; page <= 3; ++page) {
            const std::string text = printed(all, page);
            EXPECT_NE(text.find("o" + std::to_string(page) + "p1"), std::string::npos) << text;
            EXPECT_NE(text.find("Page" + std::to_string(page) + "of3"), std::string::npos) << text;
        }
        const auto second = printedjobs::JobPdf(jobs[1].id);
        ASSERT_FALSE(second.empty());
        ASSERT_EQ(printedjobs::PdfPages(second), 1);
        EXPECT_NE(printed(second, 1).find("o2p1"), std::string::npos) << printed(second, 1);
        EXPECT_NE(printed(second, 1).find("Page2of3"), std::string::npos) << printed(second, 1);
    }
    {
        SCOPED_TRACE("\"2-3\" of a four-page sheet");
        ControlWithItsView report("PDF");
        report.AddPage(4, "2-3");
        ASSERT_EQ(report.Print(nullptr), S_OK);
        const std::vector<printedjobs::Job> jobs = report.sent.Take();
        ASSERT_EQ(jobs.size(), 1u);
        const auto pdf = printedjobs::JobPdf(jobs[0].id);
        ASSERT_FALSE(pdf.empty());
        ASSERT_EQ(printedjobs::PdfPages(pdf), 2);
        EXPECT_NE(printed(pdf, 1).find("o1p2"), std::string::npos) << printed(pdf, 1);
        EXPECT_NE(printed(pdf, 1).find("Page1of2"), std::string::npos) << printed(pdf, 1);
        EXPECT_NE(printed(pdf, 2).find("o1p3"), std::string::npos) << printed(pdf, 2);
    }
    {
        SCOPED_TRACE("a sheet of several pages of B4");
        ControlWithItsView report("PDF");
        report.AddPage(0, "1-9999", 12, 300);
        ASSERT_EQ(report.Print(nullptr), S_OK);
        const std::vector<printedjobs::Job> jobs = report.sent.Take();
        ASSERT_EQ(jobs.size(), 1u);
        const auto pdf = printedjobs::JobPdf(jobs[0].id);
        ASSERT_FALSE(pdf.empty());
        const int pages = printedjobs::PdfPages(pdf);
        ASSERT_GE(pages, 2);
        for (int page = 1; page <= pages; ++page) {
            const auto [w, h] = printedjobs::PdfPageSize(pdf, page);
            // 257 x 364 mm within the millimetre a queue rounds its sizes to; ISO B4 is 708 x 1000.
            EXPECT_NEAR(w, 728.5, 3.0) << page;
            EXPECT_NEAR(h, 1031.8, 3.0) << page;
        }
        // The device of a PDF or a preview of the whole paper breaks the pages where the queue did.
        view::XlsView &model = report.view->View();
        EXPECT_EQ(model.totalPages, pages);
        const auto onTheQueue = report.Spans();
        const std::unique_ptr<view::PrinterAccess> whole = NewWholePaperDevice(model.dpiX);
        view::PrinterAccess *const printers = std::exchange(model.printers, whole.get());
        model.LayoutForPrinter();
        EXPECT_EQ(report.Spans(), onTheQueue);
        EXPECT_EQ(model.sheets.at(0)->paperLength, 3640);
        model.printers = printers;
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
