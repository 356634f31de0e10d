// A work's ledger of PAGES pages (three 640 x 480 photographs a page, every one with its detail
// row) printed, saved and quick-printed as the review window does it, offscreen, with the report
// engine in this process:
//   bench_ledger_print make DIR PAGES     lays out the installation in DIR (not timed)
//   bench_ledger_print print DIR          the review window's load (the build and its preview),
//                                         then PRINT: every page to DIR/print.pdf by the view's
//                                         own print device, the job's PDF written, not submitted
//   bench_ledger_print save DIR PICTURES  SaveLedgerXls to DIR/ledger.xls, with the photographs
//                                         (PICTURES 1) or without (0)
//   bench_ledger_print quick DIR PRESSES  the quick print of one page, built and previewed PRESSES
//                                         times in one review window
//   bench_ledger_print queue DIR QUEUE    as print, the job sent to the print queue QUEUE (its
//                                         seconds end when the job is handed over); jobs= names
//                                         the scheduler's numbers of the jobs it sent
// Each prints one line of key=value pairs: seconds, peak_kb and the mode's own figures.
#include "main/printing/LedgerBuild.h"
#include "main/printing/frmReview.h"

#include "main/core/common.h"

#include "engine/control/object/SheltraControl.h"
#include "engine/control/viewer/ControlViewPrint.h"
#include "platform/gdi/gdi.h"
#include "platform/print/PrintJob.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/PrintDialog.h"
#include "tests/support/MakeJpeg.h"

#include "bench/common/Measure.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

using bench::Clock;
using bench::PeakKb;
using bench::Since;

// The installation's shared values, as the program reads them at start.
void UseInstallation(const std::filesystem::path &dir)
{
    common = CommonValues{};
    common.AppDir = (dir / "app").string();
    common.FileDir = (dir / "photo").string();
    common.DatDir = common.FileDir;
    common.BackDir = "D:";
    common.PrintHeaderNames = 1;
    DB_OPEN();
}

int Make(const std::filesystem::path &dir, int pages)
{
    std::filesystem::create_directories(dir / "app");
    const std::filesystem::path work = dir / "photo" / "山田建設" / "第一工事";
    std::filesystem::create_directories(work);
    std::filesystem::copy_file(std::filesystem::path(KESMAR_BINARY_DIR) / "Photo.mdb",
                               dir / "app" / "Photo.mdb", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(
        std::filesystem::path(KESMAR_SOURCE_DIR) / "main/printing/template/Morlake.xls",
        dir / "app" / "Morlake.xls", std::filesystem::copy_options::overwrite_existing);
    UseInstallation(dir);
    common.PhotoDb->Execute(
        "insert into 管理情報MS values(1,0,0,'山田建設',0,'','20240101','20240101',0,'')");
    common.PhotoDb->Execute(
        "insert into 管理情報MS values(1,1,0,'山田建設',0,'第一工事','20240101','20240101',0,'')");
    const std::vector<std::uint8_t> jpeg = MakeJpeg(640, 480);
    for (int pno = 1; pno <= pages * 3; ++pno) {
        const std::string file = "P" + std::to_string(pno) + ".jpg";
        std::ofstream(work / file, std::ios::binary)
            .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
        common.PhotoDb->Execute("insert into アルバムDT values(1,1,?,?)", {pno, file});
        common.PhotoDb->Execute("insert into 写真詳細DT values(1,1,?,'','',?,?,?,?,?,?)",
                                {file, "工種" + std::to_string(pno), "種別",
                                 "撮影箇所 " + std::to_string(pno), "内容の説明", "備考", file});
    }
    std::printf("pages=%d photographs=%d\n", pages, pages * 3);
    return 0;
}

// A print device that writes the job's PDF into a file and hands it to nobody.
class PdfOnlyJob final : public print::PrintJob
{
  public:
    PdfOnlyJob(std::string path, int dpiX, int dpiY) : path_(std::move(path)), dpiX_(dpiX), dpiY_(dpiY) {}
    print::JobResult StartDocument(const std::string &, const print::PrinterSettings &) override
    {
        pdf_ = std::make_unique<gdi::PdfDocument>(path_, dpiX_, dpiY_);
        return print::JobResult::Done();
    }
    print::JobResult StartPage() override
    {
        // A4 as it lies, printed to its edges.
        const int width = 2100 * dpiX_ / 254, height = 2970 * dpiY_ / 254;
        page_ = &pdf_->StartPage(width, height, gdi::Rect{0, 0, width, height});
        ++pages_;
        return print::JobResult::Done();
    }
    gdi::Canvas &Page() override { return *page_; }
    print::JobResult EndPage() override { return print::JobResult::Done(); }
    print::JobResult EndDocument() override
    {
        const bool written = pdf_->Finish();
        pdf_.reset();
        return written ? print::JobResult::Done() : print::JobResult::Failed(5, "not written");
    }
    void Abort() override { pdf_.reset(); }
    int JobId() const override { return 1; }
    static inline int pages_ = 0;

  private:
    std::string path_;
    int dpiX_, dpiY_;
    std::unique_ptr<gdi::PdfDocument> pdf_;
    gdi::Canvas *page_ = nullptr;
};

class PdfOnlyBackend final : public print::JobBackend
{
  public:
    explicit PdfOnlyBackend(std::string path) : path_(std::move(path)) {}
    std::unique_ptr<print::PrintJob> Open(const std::string &, int dpiX, int dpiY,
                                          print::JobResult &) override
    {
        return std::make_unique<PdfOnlyJob>(path_, dpiX, dpiY);
    }

  private:
    std::string path_;
};

// The print service's jobs as the window sends them, each one's number kept once it is handed
// over, so that the script waits for and clears its own jobs and nobody else's.
class NumberedJob final : public print::PrintJob
{
  public:
    NumberedJob(std::unique_ptr<print::PrintJob> job, std::vector<int> &numbers)
        : job_(std::move(job)), numbers_(numbers)
    {
    }
    print::JobResult StartDocument(const std::string &name, const print::PrinterSettings &settings) override
    {
        return job_->StartDocument(name, settings);
    }
    print::JobResult StartPage() override { return job_->StartPage(); }
    gdi::Canvas &Page() override { return job_->Page(); }
    print::JobResult EndPage() override { return job_->EndPage(); }
    print::JobResult EndDocument() override
    {
        print::JobResult result = job_->EndDocument();
        if (result && job_->JobId() > 0)
            numbers_.push_back(job_->JobId());
        return result;
    }
    void Abort() override { job_->Abort(); }
    int JobId() const override { return job_->JobId(); }

  private:
    std::unique_ptr<print::PrintJob> job_;
    std::vector<int> &numbers_;
};

class NumberedBackend final : public print::JobBackend
{
  public:
    std::unique_ptr<print::PrintJob> Open(const std::string &printer, int dpiX, int dpiY,
                                          print::JobResult &result) override
    {
        std::unique_ptr<print::PrintJob> job = cups_->Open(printer, dpiX, dpiY, result);
        return job ? std::make_unique<NumberedJob>(std::move(job), numbers) : nullptr;
    }
    std::vector<int> numbers;

  private:
    std::unique_ptr<print::JobBackend> cups_ = print::NewCupsJobBackend();
};

// The control in this process, so that its print device is the one above (the other modes make
// it from the registry, as the window does).
ReviewServices review;
void ControlInThisProcess()
{
    review.createControl = [](QWidget *parent) {
        return CreateSheltraControl(parent, &sheltra::SheltraControl::Create);
    };
}

// A window's run: `drive` once the window has loaded.
void OnReviewWindow(const PrintTarget &target, const std::function<void(frmReview &)> &drive)
{
    ui::ScopedModalResponder modal([&](QDialog &window) { drive(dynamic_cast<frmReview &>(window)); });
    ShowReviewWindow(target, review, nullptr);
}

PrintTarget Work()
{
    PrintTarget target;
    target.Constructor = "山田建設";
    target.Work = "第一工事";
    target.ByNumbers = true;
    target.SnoText = "1";
    target.KnoText = "1";
    return target;
}

// Message boxes are counted, never shown.
int messages = 0;

// `queue` empty: the job's PDF into DIR/print.pdf by the view's own device; else the job goes to
// that print queue, as the window sends it.
int Print(const std::filesystem::path &dir, const std::string &queue)
{
    UseInstallation(dir);
    ControlInThisProcess();
    const std::string pdf = (dir / "print.pdf").string();
    PdfOnlyBackend backend(pdf);
    NumberedBackend numbered;
    sheltra::SetPrintJobBackend(queue.empty() ? static_cast<print::JobBackend *>(&backend) : &numbered);
    ui::ScopedPrintDialogResponder dialog([&](const ui::PrintDialogCall &call) {
        const std::string printer = !queue.empty()         ? queue
                                    : call.printer.empty() ? std::string("PDF")
                                                           : call.printer;
        return ui::PrintDialogAnswer{printer, 1, false, ""};
    });
    double load = 0;
    const auto start = Clock::now();
    long built = 0;
    OnReviewWindow(Work(), [&](frmReview &window) {
        load = Since(start);
        built = window.State.LedgerPageCount;
        window.Toolbar1->Click("PRINT");
    });
    const double seconds = Since(start);
    sheltra::SetPrintJobBackend(nullptr);
    std::string jobs;
    for (int number : numbered.numbers)
        jobs += (jobs.empty() ? "" : ",") + std::to_string(number);
    std::printf("seconds=%.6f load_seconds=%.6f peak_kb=%ld pages=%ld printed=%d pdf_bytes=%lld messages=%d "
                "jobs=%s\n",
                seconds, load, PeakKb(), built, PdfOnlyJob::pages_,
                static_cast<long long>(std::filesystem::exists(pdf) ? std::filesystem::file_size(pdf) : 0),
                messages, jobs.empty() ? "-" : jobs.c_str());
    return built > 0 && (!queue.empty() || PdfOnlyJob::pages_ == built) && messages == 0 ? 0 : 1;
}

// The control with its pictures left out: the save without photographs.
class WithoutPictures final : public ReportControl
{
  public:
    explicit WithoutPictures(std::unique_ptr<ReportControl> inner) : inner_(std::move(inner)) {}
    QWidget *Window() override { return inner_->Window(); }
    void SetFileName(const std::string &path) override { inner_->SetFileName(path); }
    void StartFile() override { inner_->StartFile(); }
    void PageBegin(const std::string &sheet, const std::string &pages) override
    {
        inner_->PageBegin(sheet, pages);
    }
    void PageEnd() override { inner_->PageEnd(); }
    void SetCellText(const std::string &name, const std::string &text) override
    {
        inner_->SetCellText(name, text);
    }
    void DrawPicture(const std::string &, const imaging::PaperPicture &, double, double, double,
                     double) override
    {
    }
    void SetOverFit(bool on) override { inner_->SetOverFit(on); }
    void SetViewZoom(long zoom) override { inner_->SetViewZoom(zoom); }
    void SetViewPage(long page) override { inner_->SetViewPage(page); }
    bool SetPrinter(const std::string &name) override { return inner_->SetPrinter(name); }
    void PreView() override { inner_->PreView(); }
    std::string DoPrint(const std::string &d, const std::string &p, long c) override
    {
        return inner_->DoPrint(d, p, c);
    }
    void OutFile(const std::string &path) override { inner_->OutFile(path); }
    void OutCancel() override { inner_->OutCancel(); }

  private:
    std::unique_ptr<ReportControl> inner_;
};

int Save(const std::filesystem::path &dir, bool pictures)
{
    UseInstallation(dir);
    // Made from the registry, as the window makes it: the workbook is written by the spreadsheet
    // application that the registry names.
    QWidget host;
    std::unique_ptr<ReportControl> control = CreateSheltraControl(&host);
    if (!pictures)
        control = std::make_unique<WithoutPictures>(std::move(control));
    const std::string path = (dir / (pictures ? "ledger.xls" : "ledger-text.xls")).string();
    std::filesystem::remove(path);
    LedgerState state;
    // The save is chosen in the review window, whose texts have long been laid out: the first
    // layout of a process (its font database) is not the save's.
    QLabel("保存中").sizeHint();
    const auto start = Clock::now();
    const bool saved = SaveLedgerXls(*control, Work(), state, path);
    const double seconds = Since(start);
    std::printf("seconds=%.6f peak_kb=%ld bytes=%lld messages=%d\n", seconds, PeakKb(),
                static_cast<long long>(std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0),
                messages);
    return saved ? 0 : 1;
}

int Quick(const std::filesystem::path &dir, int presses)
{
    UseInstallation(dir);
    PrintTarget target = Work();
    target.QuickPrint = true;
    target.ByNumbers = false;
    target.QuickPrintFiles = {"P1.jpg", "P2.jpg", "P3.jpg"};
    std::vector<double> times;
    OnReviewWindow(target, [&](frmReview &window) {
        for (int i = 0; i < presses; ++i) {
            const auto start = Clock::now();
            BuildQuickPrintPreview(window.Sheltra1(), target, window.State);
            QApplication::processEvents();
            times.push_back(Since(start));
        }
    });
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    std::printf("seconds=%.6f peak_kb=%ld presses=%zu messages=%d\n", median, PeakKb(), times.size(),
                messages);
    return messages == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && !(argc == 3 && std::string(argv[1]) == "print")) {
        std::fprintf(stderr, "usage: bench_ledger_print make|print|save|quick|queue DIR [N|QUEUE]\n");
        return 64;
    }
    const std::string mode = argv[1];
    const std::filesystem::path dir = argv[2];
    const int n = argc == 4 ? std::atoi(argv[3]) : 0;
    ::setenv("SHELTRA_TEMP_DIR", (dir / "control").c_str(), 1);
    QApplication app(argc, argv);
    ui::SetInstanceLockPath(dir / "instance.lock");
    ui::SetMsgBoxResponder([](const ui::MsgBoxCall &call) {
        if (call.text != "保存しました") {
            ++messages;
            std::fprintf(stderr, "message: %s\n", call.text.c_str());
        }
        return ui::vbOK;
    });
    if (mode == "make")
        return Make(dir, n);
    if (mode == "print")
        return Print(dir, {});
    if (mode == "queue")
        return Print(dir, argv[3]);
    if (mode == "save")
        return Save(dir, n != 0);
    if (mode == "quick")
        return Quick(dir, n);
    return 64;
}
