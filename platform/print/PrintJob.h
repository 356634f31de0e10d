// Print jobs: a document sent to a print queue step by step, as a printer's device context starts
// a document, starts and ends each page and ends the document; every step answers whether it
// worked. No Qt.
//
// A job draws its pages in device pixels of the resolution it was opened with, the origin at the
// printable area's top-left corner (the queue's unprintable margins for the job's paper and
// orientation, as `UnprintableMargins` tells them), as on a printer's device context. The CUPS
// backend draws each page on cairo's PDF surface (photographs placed as their JPEG bytes) into a
// temporary file of the engine's private folder (win::MakeTempName) and hands the finished
// document to the scheduler; the scheduler's answer is the step's result, so a refused job is
// never reported as printed. A process killed while printing leaves its file to the engine's
// next start-up clean-up.
//
// Job options come from the settings record's fields where it carries them, else from the print
// dialog's last choice for that queue (kept for the user), else the queue keeps its own default.
//
// A process whose environment names a file in KESMAR_PRINT_JOB_LOG adds a line "<number> <queue>"
// to it for every job the scheduler gives it: the queues are shared with other users and other
// runs, so a test waits for and reads back the jobs its own process sent by their numbers, never
// by counting what came after some job.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/print/print.h"

#include <memory>
#include <string>

namespace print
{

// What a step answered. `status` is the print service's number for a failure (an IPP status or
// an errno value), 0 when it worked; `message` says why in UTF-8 for the user: what failed, in
// Japanese, naming the queue, and the scheduler's reason as the service put it. A step that
// worked but whose pages will not come out yet (a document sent to a stopped queue, which holds
// it) says so in `message` too.
struct JobResult {
    bool ok = true;
    int status = 0;
    std::string message;

    static JobResult Done() { return {}; }
    static JobResult Held(std::string message) { return {true, 0, std::move(message)}; }
    static JobResult Failed(int status, std::string message) { return {false, status, std::move(message)}; }
    explicit operator bool() const { return ok; }
};

// One document on one queue. The steps come in order: StartDocument, then for each page
// StartPage, drawing on Page(), EndPage; then EndDocument. A step out of order fails and changes
// nothing. Abort (or destroying the job before EndDocument) withdraws the job and sends nothing.
class PrintJob
{
  public:
    virtual ~PrintJob() = default;
    // `name` (UTF-8) titles the job; `settings` chooses paper, orientation, copies, sides, colour,
    // quality and collation for the whole document.
    virtual JobResult StartDocument(const std::string &name, const PrinterSettings &settings) = 0;
    virtual JobResult StartPage() = 0;
    // The page being drawn: valid from a StartPage that worked until its EndPage. Its extent is
    // the printable area, (0, 0) its top-left corner.
    virtual gdi::Canvas &Page() = 0;
    virtual JobResult EndPage() = 0;
    // Sends the document: a queue that is stopped takes it and holds it, which the result says.
    virtual JobResult EndDocument() = 0;
    virtual void Abort() = 0;
    // The scheduler's number for the job once StartDocument worked; 0 before.
    virtual int JobId() const = 0;
};

// Makes jobs: the seam through which tests record what would have been printed.
class JobBackend
{
  public:
    virtual ~JobBackend() = default;
    // A job on the queue `printer` drawn at dpiX x dpiY pixels per inch; null, with `result`
    // saying why, when the queue cannot be opened (no print service, no such queue).
    virtual std::unique_ptr<PrintJob> Open(const std::string &printer, int dpiX, int dpiY,
                                           JobResult &result) = 0;
};

// Jobs drawn on cairo's PDF surface and sent through libcups.
std::unique_ptr<JobBackend> NewCupsJobBackend();

// The print dialog's last choice for a queue, kept for the user as the dialog's printer-default
// setting keeps a printer's settings: every program of theirs (the report engine's hosts among
// them) and their later runs see it. The settings fields it set (those in `settings.fields`)
// fill what a job's own settings record leaves out, and the queue becomes the one the dialog
// last chose.
void RememberDialogChoice(const std::string &printer, const PrinterSettings &settings);
// False when the dialog has not been used for that queue.
bool DialogChoice(const std::string &printer, PrinterSettings &settings);
// The queue the print dialog last chose for the user; empty when it has not been used.
std::string LastDialogPrinter();

// The settings a job on `printer` prints with: each field `settings` carries, else the dialog's
// last choice for it; the fields neither carries stay out of `fields` (the queue's default).
PrinterSettings EffectiveJobSettings(const std::string &printer, const PrinterSettings &settings);

} // namespace print
