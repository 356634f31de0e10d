// The printers as CUPS lists them, each described by Qt's print support. No GUI application is
// needed.
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/fork/fork.h"
#include "platform/print/KeptAnswers.h"
#include "platform/print/PaperTable.h"
#include "platform/print/ServiceCall.h"
#include "platform/print/print.h"

namespace print
{

namespace
{

thread_local int keepDepth = 0;
thread_local std::unique_ptr<detail::Answers> kept;

Paper PaperOf(const QPageSize &size)
{
    const QSizeF mm = size.size(QPageSize::Millimeter);
    Paper paper;
    paper.width = int(std::lround(mm.width() * 10));
    paper.length = int(std::lround(mm.height() * 10));
    paper.number = StandardPaperOfSize(paper.width, paper.length);
    paper.name = paper.number != 256 ? StandardPaperAt(paper.number).name : size.name().toStdString();
    return paper;
}

} // namespace

namespace detail
{

Answers *KeptAnswers()
{
    return kept.get();
}

namespace
{

// Qt's print support, loaded (its plugin found and its library loaded) once for the process, before
// its first question: a fork waits for the loading, held across forks, and never for a question.
std::mutex loading;
const forks::HeldAcrossForks<std::mutex> loadingAcrossForks{loading, forks::Rank::printSupport};
std::atomic<bool> loaded{false};

} // namespace

// The plugin loads at Qt's first look at the print service, which asks the service: here it asks no
// one, this thread's service being set to a socket that is not there for that look (the server is
// kept per thread).
void LoadPrintSupport()
{
    if (loaded.load(std::memory_order_acquire))
        return;
    const std::lock_guard hold(loading);
    if (loaded.load(std::memory_order_relaxed))
        return;
    const ServiceCall call;
    if (!call)
        return;
    char server[256];
    std::snprintf(server, sizeof server, "%s", cupsServer());
    cupsSetServer("/nonexistent/sheltra-loads-print-support");
    (void)QPrinterInfo::defaultPrinterName();
    cupsSetServer(server);
    loaded.store(true, std::memory_order_release);
}

QPrinterInfo FindQueue(ServiceCall &call, const std::string &printer)
{
    Answers *answers = KeptAnswers();
    if (answers) {
        const auto known = answers->queues.find(printer);
        if (known != answers->queues.end())
            return known->second;
    }
    if (!call.Ask())
        return {};
    QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printer));
    if (answers)
        answers->queues.emplace(printer, info);
    return info;
}

} // namespace detail

KeepAnswers::KeepAnswers()
{
    if (keepDepth++ == 0)
        kept = std::make_unique<detail::Answers>();
}

KeepAnswers::~KeepAnswers()
{
    if (--keepDepth == 0) {
        // The queues' descriptions are Qt's, let go of inside the door; in a child that may not
        // call the print service they are left as they are.
        const forks::InsideLibrary inside{forks::Library::printService};
        if (!forks::TakenMidCall(forks::Library::printService))
            kept.reset();
        else
            (void)kept.release();
    }
}

std::string StandardPaperName(int number)
{
    return StandardPaperAt(number).name;
}

namespace
{

// The printers and the default one, as Qt's print support lists them (from cupsGetDests, each name
// through its local 8-bit text and the default as it picks it), asked once for both where answers
// are kept. None where the service does not answer.
void Destinations(std::vector<std::string> &printers, std::string &defaultPrinter)
{
    // Loaded with the first question of a view (the default printer), where Qt's own answer for
    // the default printer loaded it before: Qt's teardown as the process ends reads state of the
    // thread that loaded its plugins, which it may have freed where that thread ended.
    detail::LoadPrintSupport();
    detail::ServiceCall call;
    detail::Answers *answers = detail::KeptAnswers();
    if (answers && answers->printers) {
        printers = *answers->printers;
        defaultPrinter = *answers->defaultPrinter;
        return;
    }
    if (!call.Ask())
        return;
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests(&dests);
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromLocal8Bit(dests[i].name);
        if (dests[i].instance)
            name += QLatin1Char('/') + QString::fromLocal8Bit(dests[i].instance);
        printers.push_back(name.toStdString());
        if (dests[i].is_default)
            defaultPrinter = printers.back();
    }
    cupsFreeDests(count, dests);
    if (answers) {
        answers->printers = printers;
        answers->defaultPrinter = defaultPrinter;
    }
}

} // namespace

std::string DefaultPrinter()
{
    std::vector<std::string> printers;
    std::string name;
    Destinations(printers, name);
    return name;
}

std::vector<std::string> Printers()
{
    std::vector<std::string> names;
    std::string defaultPrinter;
    Destinations(names, defaultPrinter);
    return names;
}

bool Papers(const std::string &printer, std::vector<Paper> &papers)
{
    detail::LoadPrintSupport();
    papers.clear();
    detail::ServiceCall call;
    const QPrinterInfo info = detail::FindQueue(call, printer);
    if (info.isNull())
        return false;
    for (const QPageSize &size : info.supportedPageSizes())
        papers.push_back(PaperOf(size));
    return true;
}

bool Resolutions(const std::string &printer, std::vector<int> &dpi)
{
    detail::LoadPrintSupport();
    dpi.clear();
    detail::ServiceCall call;
    const QPrinterInfo info = detail::FindQueue(call, printer);
    if (info.isNull())
        return false;
    for (int r : info.supportedResolutions())
        dpi.push_back(r);
    return true;
}

bool Forms(const std::string &printer, std::vector<std::string> &forms)
{
    forms.clear();
    std::vector<Paper> papers;
    if (!Papers(printer, papers))
        return false;
    for (int n = 1; n <= kStandardPapers; ++n)
        forms.push_back(StandardPaperAt(n).name);
    for (const Paper &p : papers)
        if (p.number == 256 && std::find(forms.begin(), forms.end(), p.name) == forms.end())
            forms.push_back(p.name);
    return true;
}

bool Capabilities(const std::string &printer, PrinterCapabilities &capabilities)
{
    detail::LoadPrintSupport();
    capabilities = PrinterCapabilities{};
    detail::ServiceCall call;
    const QPrinterInfo info = detail::FindQueue(call, printer);
    if (info.isNull())
        return false;
    capabilities.smallest = PaperOf(info.minimumPhysicalPageSize());
    capabilities.largest = PaperOf(info.maximumPhysicalPageSize());
    capabilities.colour = info.supportedColorModes().contains(QPrinter::Color);
    for (const QPrinter::DuplexMode mode : info.supportedDuplexModes())
        capabilities.duplex |= mode == QPrinter::DuplexLongSide || mode == QPrinter::DuplexShortSide;
    return true;
}

bool CurrentSettings(const std::string &printer, PrinterSettings &settings)
{
    detail::LoadPrintSupport();
    detail::ServiceCall call;
    const QPrinterInfo info = detail::FindQueue(call, printer);
    if (info.isNull())
        return false;
    settings = PrinterSettings{};
    settings.deviceName = info.printerName().toStdString();
    const Paper paper = PaperOf(info.defaultPageSize());
    settings.paperSize = int16_t(paper.number);
    settings.paperWidth = int16_t(paper.width);
    settings.paperLength = int16_t(paper.length);
    settings.formName = paper.name;
    settings.color = info.defaultColorMode() == QPrinter::Color ? 2 : 1;
    switch (info.defaultDuplexMode()) {
    case QPrinter::DuplexLongSide:
        settings.duplex = 2;
        break;
    case QPrinter::DuplexShortSide:
        settings.duplex = 3;
        break;
    default:
        settings.duplex = 1;
    }
    const QList<int> dpi = info.supportedResolutions();
    settings.yResolution = int16_t(dpi.isEmpty() ? 0 : dpi.front());
    settings.printQuality = settings.yResolution;
    settings.fields = kFieldOrientation | kFieldPaperSize | kFieldPaperLength | kFieldPaperWidth |
                      kFieldScale | kFieldCopies | kFieldPrintQuality | kFieldColor | kFieldDuplex |
                      kFieldYResolution | kFieldCollate | kFieldFormName;
    return true;
}

} // namespace print
