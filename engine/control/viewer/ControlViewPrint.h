// Printing the view's pages: one print job for each run of pages on one paper and orientation,
// drawn with the view's own page drawing, progress reported through the control (and its
// progress box), and a failure of any step never passed off as a print.
#pragma once

#include "engine/view/XlsView.h"
#include "platform/print/PrintJob.h"
#include "platform/win/winqt.h"

struct ISheltra;

namespace sheltra
{

// What printing asks of the control that owns the view.
class PrintHost
{
  public:
    virtual ~PrintHost() = default;
    // The ProgressDialog option: a progress box is shown while printing.
    virtual bool ProgressDialog() = 0;
    // Page `count` of `total` is next; true when the host asks to stop.
    virtual bool Progress(int count, int total) = 0;
    // The window progress reports go to (0: none).
    virtual void SetProgressWindow(win::HWND window) = 0;
};

// The control's answers through its ISheltra (no reference held; null answers no box, no stop).
std::unique_ptr<PrintHost> NewControlPrintHost(ISheltra *control);

// The jobs every view prints through: CUPS, unless a test put a backend of its own in place.
print::JobBackend &PrintJobBackend();
// Puts `backend` in place (null: CUPS again); answers the one it replaced (null for CUPS).
print::JobBackend *SetPrintJobBackend(print::JobBackend *backend);

// Prints the pages of the view that the page-range text `page` names (null or empty: every page)
// in `copies` copies (below 1: one), the jobs titled `documentName` (code page 932; null: no
// title; a path: its file's name). The progress box, when shown, is owned by the window `owner`. Answers 0,
// 34 (the text names none of the pages), 218 (stopped), 222 (a printer or a job that could not start, or a
// page that could not) or 223 (a page or a job that could not end, or jobs a stopped queue holds): the
// first failure of any step, whose reason (UTF-8, as the print service gave it) goes to `reason` when
// given. `pagesSent`, when given, counts the pages sent to the queue, each once whatever the copies.
// `held`, when given, tells a 223 whose every job the queue took and holds, stopped, from one that
// failed: such a print comes out once the queue is started, and `reason` says so and why.
int PrintView(view::XlsView &view, PrintHost &host, const char *documentName, const char *page, long copies,
              win::HWND owner = 0, std::string *reason = nullptr, int *pagesSent = nullptr,
              bool *held = nullptr);

} // namespace sheltra
