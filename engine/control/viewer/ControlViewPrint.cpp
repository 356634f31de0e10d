// The view's printing. The pages printed are the pages the preview counted: each job's layout
// uses the preview's square pixels (the printer's horizontal resolution both ways), and the job
// draws at that resolution. A failure of any step of any job ends printing with that step's
// number and withdraws the open job, so a failed print never passes for a print; a stop asked
// for through the progress report ends it too, and sends the pages already drawn. Jobs a stopped
// queue holds stay there and print once it is started, but the print is not told as done.
#include "engine/control/viewer/ControlViewPrint.h"
#include "engine/control/typelib/Sheltra.h"
#include "engine/control/typelib/SheltraChildren.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/control/viewer/ProgressWindow.h"
#include "engine/view/PageRange.h"
#include "platform/ThreadEnd.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace sheltra
{

namespace
{

print::JobBackend *testBackend = nullptr;

class ControlPrintHost final : public PrintHost
{
  public:
    explicit ControlPrintHost(ISheltra *control) : control_(control) {}
    bool ProgressDialog() override
    {
        IXlsOption *option = nullptr;
        VARIANT_BOOL shown = VARIANT_FALSE;
        if (control_ && control_->GetXlsOption(&option) == S_OK && option)
            option->get_ProgressDialog(&shown);
        return shown != VARIANT_FALSE;
    }
    bool Progress(int count, int total) override
    {
        LONG stop = 0;
        if (control_)
            control_->OnProgress(pgPrint, count, total, &stop);
        return stop != 0;
    }
    void SetProgressWindow(win::HWND window) override
    {
        if (control_)
            control_->SetProgress(window);
    }

  private:
    ISheltra *control_;
};

// The first failure of any step is the answer.
struct Outcome {
    int failure = 0;
    std::string reason;
    bool stopped = false;
    std::string held; // what a queue that holds a job said of it
    int pagesSent = 0;
    // A document the queue took, with `pages` pages.
    void Sent(const print::JobResult &result, int &pages)
    {
        pagesSent += std::exchange(pages, 0);
        if (!result.message.empty())
            held = result.message;
    }
    void Fail(int number, const print::JobResult &result)
    {
        if (failure == 0) {
            failure = number;
            reason = result.message;
        }
    }
    bool Ended() const { return failure != 0 || stopped; }
};

// The printer as one print sees it: the fields its driver honours are asked of the print service
// once, not for every page (each question is a round trip to the scheduler, and a queue's driver
// does not change under a print).
class PrintersOfOnePrint final : public view::PrinterAccess
{
  public:
    explicit PrintersOfOnePrint(view::PrinterAccess &printers) : printers_(printers) {}
    bool Facts(const std::string &printer, const print::PrinterSettings &settings,
               view::DeviceFacts &facts) override
    {
        return printers_.Facts(printer, settings, facts);
    }
    std::vector<print::Paper> Papers(const std::string &printer) override
    {
        return printers_.Papers(printer);
    }
    std::int32_t SupportedFields(const std::string &printer) override
    {
        auto known = fields_.find(printer);
        if (known == fields_.end())
            known = fields_.emplace(printer, printers_.SupportedFields(printer)).first;
        return known->second;
    }
    bool PaperExtents(const std::string &printer, int &minWidth, int &minLength, int &maxWidth,
                      int &maxLength) override
    {
        return printers_.PaperExtents(printer, minWidth, minLength, maxWidth, maxLength);
    }
    int FormNumber(const std::string &printer, const std::string &formName) override
    {
        return printers_.FormNumber(printer, formName);
    }

  private:
    view::PrinterAccess &printers_;
    std::map<std::string, std::int32_t> fields_;
};

// The title a job carries in the queue and in the name of the file a PDF queue makes of it: the
// document name, but only the file's own name when a host hands a path (a folder of this
// machine means nothing to whoever looks at the queue).
std::string JobTitle(const char *documentName)
{
    const std::string name = documentName ? text::fromCp932(documentName, true) : std::string();
    if (name.empty() || name.front() != '/')
        return name;
    return name.substr(name.find_last_of('/') + 1);
}

// Lays every sheet out for the printer as the preview does: see the top of this file.
void LayoutAsThePreview(view::XlsView &view)
{
    const bool printing = std::exchange(view.printing, false);
    view.LayoutForPrinter();
    view.printing = printing;
}

// Everything a print changes on the view and on its control, given back however the print ends
// (done, stopped, failed, or left by an exception on the way): the view prints no more, so the
// members of it that the control lends a host work again and its pages draw; the preview's page,
// zoom and layout are back, its renderer has no painter of the print's, and the progress box is
// gone and no longer the window the control reports progress to.
class PrintUnderWay
{
  public:
    PrintUnderWay(view::XlsView &view, PrintHost &host)
        : view_(view), host_(host), printers_(view.printers), rendererDC_(view.renderer.CurrentDC()),
          measuring_(view.renderer.measuring), recording_(view.renderer.recording),
          unwinding_(std::uncaught_exceptions())
    {
        if (printers_) {
            thisPrint_.emplace(*printers_);
            view.printers = &*thisPrint_;
        }
        view.SavePreviewState();
        view.printing = true;
        view.noMessagePumping = false;
        view.effectiveZoom = 100;
    }
    // The preview's layout comes back last, from the print service's answers to the print (the
    // caller's KeepAnswers outlives this). Where an exception ends the print, a failure of that
    // layout is not told: a second exception would end the process.
    ~PrintUnderWay() noexcept(false)
    {
        view::XlsView &view = view_;
        view.pageIndexInSheet = view.savedPreview.pageIndexInSheet;
        view.currentPage = view.savedPreview.currentPage;
        view.currentSheet = view.savedPreview.currentSheet;
        view.effectiveZoom = view.savedPreview.effectiveZoom;
        view.printerDC = nullptr;
        view.renderer.HandBackDC(rendererDC_);
        view.renderer.SetMeasuring(measuring_);
        view.renderer.SetRecording(recording_);
        view.printing = false;
        view.needsPreparing = true;
        view.noMessagePumping = true;
        if (boxShown_) {
            host_.SetProgressWindow(0);
            box_.Destroy();
        }
        view.printers = printers_;
        if (std::uncaught_exceptions() == unwinding_) {
            view.LayoutForPrinter(true);
            return;
        }
        try {
            view.LayoutForPrinter(true);
        } catch (const ThreadEnd &) {
            throw;
        } catch (...) {
            // The exception under way is the print's answer.
        }
    }
    PrintUnderWay(const PrintUnderWay &) = delete;
    PrintUnderWay &operator=(const PrintUnderWay &) = delete;

    // The progress box, when the host asks for one, owned by the window `owner`.
    void ShowProgress(win::HWND owner)
    {
        if (!host_.ProgressDialog())
            return;
        const win::HWND window = box_.Create("< 印刷中 >", owner);
        boxShown_ = true;
        host_.SetProgressWindow(window);
        box_.Show();
    }
    // The box went with its owner window: the print is to stop.
    bool BoxGone() const { return box_.Gone(); }

  private:
    view::XlsView &view_;
    PrintHost &host_;
    view::PrinterAccess *const printers_;
    std::optional<PrintersOfOnePrint> thisPrint_;
    gdi::Painter *const rendererDC_;
    const int measuring_, recording_;
    const int unwinding_;
    ProgressWindow box_;
    bool boxShown_ = false;
};

// Draws the pages `range` names (`total` of them) and sends them, a job for each run of pages on one
// paper and orientation, until a step fails or the print is stopped.
void SendPages(view::XlsView &view, PrintHost &host, const PrintUnderWay &underWay,
               const view::PageRange &range, int total, const std::string &title, long copies,
               Outcome &outcome)
{
    print::PrinterSettings settings = view.printerSettings;
    const int copyCount = copies < 1 ? 1 : int(std::min<long>(copies, 32767));
    const bool deviceCopies = (settings.fields & print::kFieldCopies) != 0;
    std::unique_ptr<print::PrintJob> job;
    // The paper of the open job: its code, and its size, which tells two free sizes apart.
    int lastOrientation = 0, lastPaper = 0, lastWidth = 0, lastLength = 0;
    int n = 0, pagesInJob = 0;
    for (int k = 1; k <= view.totalPages && !outcome.Ended(); ++k) {
        if (!range.Contains(k))
            continue;
        ++n;
        if (host.Progress(n, total) || underWay.BoxGone()) {
            outcome.stopped = true;
            break;
        }
        view::PageRef ref = *view.pageList.At(k - 1);
        view.currentSheet = view.sheets[std::size_t(ref.sheet)].get();
        view.ApplySheetSettings(view.printerName, settings);
        if (deviceCopies) {
            settings.copies = std::int16_t(copyCount);
            settings.fields |= print::kFieldCopies;
        }
        if (!job || settings.orientation != lastOrientation || settings.paperSize != lastPaper ||
            settings.paperWidth != lastWidth || settings.paperLength != lastLength) {
            if (job) {
                if (const print::JobResult ended = job->EndDocument(); !ended)
                    outcome.Fail(errPrintEnd, ended);
                else
                    outcome.Sent(ended, pagesInJob);
                job.reset();
                if (outcome.Ended())
                    break;
            }
            LayoutAsThePreview(view);
            ref = *view.pageList.At(k - 1);
            view.currentSheet = view.sheets[std::size_t(ref.sheet)].get();
            print::JobResult opened;
            job = PrintJobBackend().Open(view.printerName, view.dpiX, view.dpiY, opened);
            if (!job) {
                // Said with the failure, which its caller is told of (a host by the error's
                // description): a box of the view's own as well would say it twice.
                char message[128];
                std::snprintf(message, sizeof message, "%d : プリンタをオープンできません", opened.status);
                opened.message = message + ("\r\n" + opened.message);
                outcome.Fail(errPrintStart, opened);
                break;
            }
            if (const print::JobResult started = job->StartDocument(title, settings); !started) {
                job.reset();
                outcome.Fail(errPrintStart, started);
                break;
            }
            lastOrientation = settings.orientation;
            lastPaper = settings.paperSize;
            lastWidth = settings.paperWidth;
            lastLength = settings.paperLength;
        }

        view.pageIndexInSheet = ref.page;
        view.currentSheet = view.sheets[std::size_t(ref.sheet)].get();
        view.currentPage = k;
        view::ViewSheet &sheet = *view.currentSheet;
        const view::XlsView::SheetGeometry geometry = view::XlsView::GeometryOf(sheet);
        view.needsPreparing = true;
        for (int copy = 0; copy < (deviceCopies ? 1 : copyCount); ++copy) {
            if (const print::JobResult started = job->StartPage(); !started) {
                outcome.Fail(errPrintStart, started);
                break;
            }
            {
                gdi::Painter dc(job->Page());
                view.printerDC = &dc;
                view.PrepareDraw(dc, true);
                view.DrawHeadFoot(dc);
                view.DrawPage(dc, nullptr);
                view.printerDC = nullptr;
            }
            if (const print::JobResult ended = job->EndPage(); !ended) {
                outcome.Fail(errPrintEnd, ended);
                break;
            }
        }
        if (!outcome.Ended())
            ++pagesInJob;
        view::XlsView::SetGeometry(sheet, geometry);
    }
    if (job) {
        if (outcome.failure != 0)
            job->Abort();
        else if (const print::JobResult ended = job->EndDocument(); !ended)
            outcome.Fail(errPrintEnd, ended);
        else
            outcome.Sent(ended, pagesInJob);
        job.reset();
    }
}

} // namespace

std::unique_ptr<PrintHost> NewControlPrintHost(ISheltra *control)
{
    return std::make_unique<ControlPrintHost>(control);
}

print::JobBackend &PrintJobBackend()
{
    static const std::unique_ptr<print::JobBackend> cups = print::NewCupsJobBackend();
    return testBackend ? *testBackend : *cups;
}

print::JobBackend *SetPrintJobBackend(print::JobBackend *backend)
{
    return std::exchange(testBackend, backend);
}

int PrintView(view::XlsView &view, PrintHost &host, const char *documentName, const char *page, long copies,
              win::HWND owner, std::string *reason, int *pagesSent, bool *held)
{
    if (pagesSent)
        *pagesSent = 0;
    if (held)
        *held = false;
    if (view.totalPages <= 0 || view.sheetCount <= 0)
        return 0;
    const view::PageRange range(page ? page : "");
    int total = 0;
    for (int k = 1; k <= view.totalPages; ++k)
        total += range.Contains(k) ? 1 : 0;
    // A list that names none of the pages would print nothing and pass for a print.
    if (total == 0) {
        if (reason)
            *reason = view::NoPageNamed(text::fromCp932(page ? page : "", true), view.totalPages);
        return errParam;
    }

    // One print, and the preview's layout after it, see one state of the print service.
    const print::KeepAnswers onePrint;
    Outcome outcome;
    {
        PrintUnderWay underWay(view, host);
        underWay.ShowProgress(owner);
        SendPages(view, host, underWay, range, total, JobTitle(documentName), copies, outcome);
    }
    // The pages wait on the queue: the print has not ended, and whoever asked for it is told why.
    if (!outcome.Ended() && !outcome.held.empty()) {
        outcome.Fail(errPrintEnd, print::JobResult::Held(outcome.held));
        if (held)
            *held = true;
    }
    if (reason)
        *reason = outcome.reason;
    if (pagesSent)
        *pagesSent = outcome.pagesSent;
    return outcome.stopped ? errPrintStop : outcome.failure;
}

} // namespace sheltra
