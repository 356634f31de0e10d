// The printers as Qt's print support finds them in CUPS. No GUI application is needed.
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>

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

// The questions themselves wait on the print service, which may take seconds or never answer: they
// are asked inside the print service's door, which a fork waits for only so long, and a fork's child
// makes this lock afresh. What it guards is whole while a thread waits under it: the answers kept are
// the asking thread's own, and the only state of Qt's that a question changes is its loading, over
// before any question is asked.
std::recursive_mutex asking;
const forks::RenewedInForkChild<std::recursive_mutex> askingInForkChild{asking};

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

} // namespace

std::recursive_mutex &PrintSupportLock()
{
    LoadPrintSupport();
    return asking;
}

QPrinterInfo FindQueue(const std::string &printer)
{
    const std::lock_guard hold(PrintSupportLock());
    const ServiceCall call;
    if (!call)
        return {};
    Answers *answers = KeptAnswers();
    if (!answers)
        return QPrinterInfo::printerInfo(QString::fromStdString(printer));
    const auto known = answers->queues.find(printer);
    if (known != answers->queues.end())
        return known->second;
    return answers->queues.emplace(printer, QPrinterInfo::printerInfo(QString::fromStdString(printer)))
        .first->second;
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
        const std::lock_guard hold(detail::PrintSupportLock());
        const detail::ServiceCall call;
        if (call)
            kept.reset();
        else
            (void)kept.release();
    }
}

std::string StandardPaperName(int number)
{
    return StandardPaperAt(number).name;
}

std::string DefaultPrinter()
{
    const std::lock_guard hold(detail::PrintSupportLock());
    const detail::ServiceCall call;
    if (!call)
        return {};
    detail::Answers *answers = detail::KeptAnswers();
    if (answers && answers->defaultPrinter)
        return *answers->defaultPrinter;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    std::string name = info.isNull() ? std::string() : info.printerName().toStdString();
    if (answers)
        answers->defaultPrinter = name;
    return name;
}

std::vector<std::string> Printers()
{
    const std::lock_guard hold(detail::PrintSupportLock());
    const detail::ServiceCall call;
    if (!call)
        return {};
    detail::Answers *answers = detail::KeptAnswers();
    if (answers && answers->printers)
        return *answers->printers;
    std::vector<std::string> names;
    for (const QString &name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    if (answers)
        answers->printers = names;
    return names;
}

bool Papers(const std::string &printer, std::vector<Paper> &papers)
{
    const std::lock_guard hold(detail::PrintSupportLock());
    papers.clear();
    const detail::ServiceCall call;
    if (!call)
        return false;
    const QPrinterInfo info = detail::FindQueue(printer);
    if (info.isNull())
        return false;
    for (const QPageSize &size : info.supportedPageSizes())
        papers.push_back(PaperOf(size));
    return true;
}

bool Resolutions(const std::string &printer, std::vector<int> &dpi)
{
    const std::lock_guard hold(detail::PrintSupportLock());
    dpi.clear();
    const detail::ServiceCall call;
    if (!call)
        return false;
    const QPrinterInfo info = detail::FindQueue(printer);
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
    const std::lock_guard hold(detail::PrintSupportLock());
    capabilities = PrinterCapabilities{};
    const detail::ServiceCall call;
    if (!call)
        return false;
    const QPrinterInfo info = detail::FindQueue(printer);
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
    const std::lock_guard hold(detail::PrintSupportLock());
    const detail::ServiceCall call;
    if (!call)
        return false;
    const QPrinterInfo info = detail::FindQueue(printer);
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
