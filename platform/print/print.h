// Printers through the system's print service (CUPS), behind a header without Qt: the default
// printer, the printers, each printer's papers, resolutions and form list, and its current
// settings as the fields of a Windows DEVMODE, in and out of the byte layouts a workbook's
// printer settings (PLS) store. "No printer" (no print service, or no queue) is a state: the
// lists are empty and the lookups answer false.
//
// Every question waits a few seconds at most for a print service that takes it and does not answer,
// or answers a byte at a time (Deadlines.h tells how long and how slow), long enough for a slow one
// that works, and as long as an answer keeps coming at a useful rate; such a service is not asked
// again for a while, by any thread, and its questions answer at once as where it is not there,
// WhyUnanswered() saying so. The process keeps a few connections to the service for all its threads
// (Connections.h), a question waiting for one that is free, and no lock is held across a question:
// threads ask at the same time. No call asks anyone for a password or changes the calling thread's
// libcups settings (ServiceCall.h says what it may leave there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace print
{

// A paper under its Windows paper number (256 when Windows has no number for it), its name and
// its size in 0.1 mm.
struct Paper {
    int number = 256;
    std::string name;
    int width = 0;
    int length = 0;
};

// The DEVMODE fields a workbook's printer settings carry (sizes in 0.1 mm).
struct PrinterSettings {
    std::string deviceName; // UTF-8
    uint32_t fields = 0;
    int16_t orientation = 1; // 1 portrait, 2 landscape
    int16_t paperSize = 9;
    int16_t paperLength = 0;
    int16_t paperWidth = 0;
    int16_t scale = 100;
    int16_t copies = 1;
    int16_t defaultSource = 0;
    int16_t printQuality = 0;
    int16_t color = 1;  // 1 monochrome, 2 colour
    int16_t duplex = 1; // 1 simplex, 2 long edge, 3 short edge
    int16_t yResolution = 0;
    int16_t ttOption = 0;
    int16_t collate = 0;
    std::string formName; // UTF-8
};

// DEVMODE field bits.
inline constexpr uint32_t kFieldOrientation = 0x1, kFieldPaperSize = 0x2, kFieldPaperLength = 0x4,
                          kFieldPaperWidth = 0x8, kFieldScale = 0x10, kFieldCopies = 0x100,
                          kFieldPrintQuality = 0x400, kFieldColor = 0x800, kFieldDuplex = 0x1000,
                          kFieldYResolution = 0x2000, kFieldCollate = 0x8000, kFieldFormName = 0x10000;

// `settings` printing at `quality` (dots per inch across, or a level below 0). Their own quality
// keeps its figure down the page; another has none of its own: it prints as many dots down as across.
void PutPrintQuality(PrinterSettings &settings, int quality);

// While one lives on a thread, the print service's answers there are kept: the default printer,
// the printers, each queue's description (its papers, resolutions, settings and what the print
// dialog shows of it) and its margins for a paper are each asked once. One user action (a
// preview's layout, a print) so sees one state of the service and waits on the scheduler once
// per question; outside one, every call asks. They nest; the outermost's answers serve all.
class KeepAnswers
{
  public:
    KeepAnswers();
    ~KeepAnswers();
    KeepAnswers(const KeepAnswers &) = delete;
    KeepAnswers &operator=(const KeepAnswers &) = delete;
};

// Why the last question asked on this thread got no answer from the print service (UTF-8, for the
// user): the service is silent (named by its address, with how long it was waited for, or found so
// lately), busy (it took no connection in that time), failed the question (with its HTTP status),
// cannot be reached (with the system's reason), is not there at all (nothing listens at its
// address, which is a state like "no printer"), or this process was forked while another thread was
// asking it; or that the queue's description (its PPD) came and could not be read, with libcups's
// words. Empty when the service answered, "none" and "not there" included.
std::string WhyUnanswered();

std::string DefaultPrinter(); // "" when there is none
std::vector<std::string> Printers();

// The printer's papers, its resolutions (dots per inch) and its forms: form n (from 1) is the
// standard form of Windows paper number n under its Windows name ("A4" 9, "B5 (JIS)" 13; an
// empty name where Windows has none), then the queue's other papers. False when the printer is
// not there.
bool Papers(const std::string &printer, std::vector<Paper> &papers);
bool Resolutions(const std::string &printer, std::vector<int> &dpi);
bool Forms(const std::string &printer, std::vector<std::string> &forms);
bool CurrentSettings(const std::string &printer, PrinterSettings &settings);

// What the print dialog shows of a queue: its state in words ("準備完了", "印刷中", "停止",
// "エラー"), its make and model, its location and its description. False when it is not there.
struct QueueFacts {
    std::string status;
    std::string type;
    std::string location;
    std::string comment;
};
bool FactsOfQueue(const std::string &printer, QueueFacts &facts);

// Whether the queue is stopped (disabled): it still takes jobs, and holds them until it is
// started again. False when it is not there.
bool QueueStopped(const std::string &printer);

// What the user is told of a job sent to the queue while it is stopped: that the job waits there
// until the queue is started, and why it was stopped when its administrator said (UTF-8). Empty
// when the queue is not stopped.
std::string HeldJobNotice(const std::string &printer);

// Why the queue is as it is, in the scheduler's state message: the reason its administrator gave
// for stopping it or turning jobs away (cupsdisable -r, cupsreject -r), else the scheduler's own
// words ("Paused", "Rejecting Jobs", a backend's last message). Empty when it has none or the
// queue is not there.
std::string QueueStateMessage(const std::string &printer);

// What the printer can do: its smallest and largest paper, colour and two-sided printing.
struct PrinterCapabilities {
    Paper smallest;
    Paper largest;
    bool colour = false;
    bool duplex = false;
};
bool Capabilities(const std::string &printer, PrinterCapabilities &capabilities);

// What a printer cannot print on along each edge of the paper, in 0.01 mm, as the page lies.
struct PaperMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The printer's own unprintable margins for the paper and orientation of these settings: the
// paper by its number, or by its width and length when the number names no standard size; in
// landscape the margins turn with the page. False, with all margins 0 as on the display, when
// there is no print service, no such printer, or the printer does not take that paper.
bool UnprintableMargins(const std::string &printer, const PrinterSettings &settings, PaperMargins &margins);

// The Windows name of a paper number, "" when it has none.
std::string StandardPaperName(int number);

// DEVMODEA (156 bytes) and DEVMODEW (220 bytes), without driver bytes; the names in the ANSI
// code page (932) or UTF-16. Reading answers false when the bytes are too short.
std::vector<uint8_t> ToDevModeA(const PrinterSettings &settings);
std::vector<uint8_t> ToDevModeW(const PrinterSettings &settings);
bool FromDevMode(const uint8_t *bytes, size_t size, bool wide, PrinterSettings &settings);

} // namespace print
