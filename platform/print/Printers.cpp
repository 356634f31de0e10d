// The printers as the print service lists them, each described by its set-up and attributes
// (Queues.h). No GUI application is needed.
#include "platform/print/KeptAnswers.h"
#include "platform/print/PaperTable.h"
#include "platform/print/Queues.h"
#include "platform/print/ServiceCall.h"
#include "platform/print/print.h"

#include <algorithm>
#include <memory>

namespace print
{

namespace
{

thread_local int keepDepth = 0;
thread_local std::unique_ptr<detail::Answers> kept;

// The queue's set-up, as kept for the action or asked; null where the queue is not there, has no
// set-up the dialogs know, or the service did not answer.
std::shared_ptr<const detail::QueueSetUp> SetUpOf(const std::string &printer)
{
    detail::ServiceCall call;
    const std::shared_ptr<detail::Queue> queue = detail::FindQueue(call, printer);
    if (queue && !queue->setUp && !queue->setUpUnread.empty())
        detail::TellUnanswered(queue->setUpUnread);
    return queue ? queue->setUp : nullptr;
}

} // namespace

namespace detail
{

Answers *KeptAnswers()
{
    return kept.get();
}

} // namespace detail

KeepAnswers::KeepAnswers()
{
    if (keepDepth++ == 0)
        kept = std::make_unique<detail::Answers>();
}

KeepAnswers::~KeepAnswers()
{
    if (--keepDepth == 0)
        kept.reset();
}

std::string StandardPaperName(int number)
{
    return StandardPaperAt(number).name;
}

namespace
{

// The printers and the default one, asked once for both where answers are kept. None where the
// service does not answer.
void Destinations(std::vector<std::string> &printers, std::string &defaultPrinter)
{
    detail::Answers *answers = detail::KeptAnswers();
    if (answers && answers->printers) {
        printers = *answers->printers;
        defaultPrinter = *answers->defaultPrinter;
        return;
    }
    detail::ServiceCall call;
    if (!detail::Destinations(call, printers, defaultPrinter))
        return;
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
    papers.clear();
    const auto setUp = SetUpOf(printer);
    if (!setUp)
        return false;
    papers = setUp->papers;
    return true;
}

bool Resolutions(const std::string &printer, std::vector<int> &dpi)
{
    dpi.clear();
    const auto setUp = SetUpOf(printer);
    if (!setUp)
        return false;
    dpi = setUp->resolutions;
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
    capabilities = PrinterCapabilities{};
    const auto setUp = SetUpOf(printer);
    if (!setUp)
        return false;
    capabilities.smallest = setUp->smallest;
    capabilities.largest = setUp->largest;
    capabilities.colour = setUp->colour;
    capabilities.duplex = setUp->duplexLong || setUp->duplexShort;
    return true;
}

bool CurrentSettings(const std::string &printer, PrinterSettings &settings)
{
    const auto setUp = SetUpOf(printer);
    if (!setUp)
        return false;
    settings = PrinterSettings{};
    settings.deviceName = printer;
    const Paper &paper = setUp->defaultPaper;
    settings.paperSize = int16_t(paper.number);
    settings.paperWidth = int16_t(paper.width);
    settings.paperLength = int16_t(paper.length);
    settings.formName = paper.name;
    settings.color = setUp->defaultColour ? 2 : 1;
    settings.duplex = int16_t(setUp->defaultDuplex);
    // The driver's default settings print at its default resolution, both its figures.
    settings.printQuality = int16_t(setUp->defaultResolution);
    settings.yResolution = int16_t(setUp->defaultResolutionDown);
    settings.fields = kFieldOrientation | kFieldPaperSize | kFieldPaperLength | kFieldPaperWidth |
                      kFieldScale | kFieldCopies | kFieldPrintQuality | kFieldColor | kFieldDuplex |
                      kFieldYResolution | kFieldCollate | kFieldFormName;
    return true;
}

} // namespace print
