#include "platform/print/QueueSetUp.h"
#include "platform/print/PaperTable.h"

#include <QByteArray>
#include <QList>
#include <QPageSize>
#include <QSize>
#include <QSizeF>
#include <QString>

// CUPS marks its PPD functions deprecated in favour of asking the queue over IPP; the dialogs' set-up
// is what the PPD says, so it is read from there.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/file.h>
#include <cups/ppd.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>

namespace print::detail
{

namespace
{

// A paper of that size in millimetres, under its Windows number and name where it has them, else
// under `name`.
Paper PaperOf(const QSizeF &mm, const QString &name)
{
    Paper paper;
    paper.width = int(std::lround(mm.width() * 10));
    paper.length = int(std::lround(mm.height() * 10));
    paper.number = StandardPaperOfSize(paper.width, paper.length);
    paper.name = paper.number != 256 ? StandardPaperAt(paper.number).name : name.toStdString();
    return paper;
}

Paper PaperOf(const QPageSize &size, const QString &shownName)
{
    return PaperOf(size.size(QPageSize::Millimeter), !shownName.isEmpty() ? shownName : size.name());
}

// Whether two sizes in millimetres are one sheet, either way round, to the millimetre as the paper
// table compares them.
bool SameSheet(const QSizeF &a, const QSizeF &b)
{
    const auto near = [](qreal x, qreal y) { return std::abs(x - y) <= 1.0; };
    return (near(a.width(), b.width()) && near(a.height(), b.height())) ||
           (near(a.width(), b.height()) && near(a.height(), b.width()));
}

// The standard size a PPD's key names (a turned or transverse one is the same sheet); Custom where it
// names none.
QPageSize::PageSizeId NamedStandard(const QString &ppdKey)
{
    QString key = ppdKey;
    if (key.endsWith(QLatin1String("Rotated")))
        key.chop(7);
    else if (key.endsWith(QLatin1String(".Transverse")))
        key.chop(11);
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
        if (id != int(QPageSize::Custom) && QPageSize::key(QPageSize::PageSizeId(id)) == key)
            return QPageSize::PageSizeId(id);
    return QPageSize::Custom;
}

// A PPD page size as Qt names and measures it: a standard one with its standard size, any other in
// the PPD's points; the PPD's own words for it where it has them. Null where it has no size.
//
// A PPD may give a standard size's key to a size of its own ("Folio" at 8.5 x 13 in, where the
// standard Folio is 210 x 330 mm): that paper is the PPD's size, numbered by its size, where Qt's
// print dialog takes the standard one. Named as the standard, a page laid out on one sheet would
// print on the other, and the paper of the PPD's size would be missing from the queue's papers.
std::optional<Paper> PaperOfPpd(const ppd_size_t *size, const char *text)
{
    const QSize points(qRound(size->width), qRound(size->length));
    if (points.isEmpty())
        return std::nullopt;
    const QString key = QString::fromUtf8(size->name);
    const QString shown = QString::fromUtf8(text ? text : "");
    const QSizeF own = QSizeF(size->width, size->length) * 25.4 / 72;
    if (const QPageSize::PageSizeId named = NamedStandard(key); named != QPageSize::Custom)
        return SameSheet(QPageSize::size(named, QPageSize::Millimeter), own)
                   ? PaperOf(QPageSize(named), shown)
                   : PaperOf(own, !shown.isEmpty() ? shown : key);
    if (const QPageSize::PageSizeId id = QPageSize::id(points, QPageSize::FuzzyMatch);
        id != QPageSize::Custom)
        return PaperOf(QPageSize(id), shown);
    const QPageSize custom(points, shown, QPageSize::ExactMatch);
    if (!custom.isValid())
        return std::nullopt;
    return PaperOf(custom, shown);
}

// "600dpi" or "600x300dpi": across and down; a lone figure is both.
struct Figures {
    int x = -1, y = -1;
};

Figures FiguresOf(const char *choice)
{
    if (!choice || !*choice)
        return {};
    QByteArray value(choice);
    if (value.endsWith("dpi"))
        value.chop(3);
    const QList<QByteArray> figures = value.split('x');
    const int x = figures.at(0).toInt();
    return {x, figures.size() > 1 ? figures.at(1).toInt() : x};
}

int ResolutionOf(const char *choice)
{
    return FiguresOf(choice).x;
}

// 1 one-sided, 2 long edge, 3 short edge.
int DuplexOf(const char *choice)
{
    if (choice && std::strcmp(choice, "DuplexTumble") == 0)
        return 3;
    if (choice && std::strcmp(choice, "DuplexNoTumble") == 0)
        return 2;
    return 1;
}

// Where a PPD gives its resolutions: the standard option, else its default alone, else HP's own
// option and its default.
constexpr const char *kResolutionOptions[] = {"Resolution", "DefaultResolution", "HPPrintQuality",
                                              "DefaultHPPrintQuality"};

bool IsDefaultAlone(const char *option)
{
    return std::strncmp(option, "Default", 7) == 0;
}

// A default the PPD gives with no option of its name libcups keeps as one of the PPD's attributes,
// not as an option: its value, or null where the PPD has none.
const char *LoneDefault(ppd_file_t *ppd, const char *name)
{
    const ppd_attr_t *attr = ppdFindAttr(ppd, name, nullptr);
    return attr ? attr->value : nullptr;
}

void ReadResolutions(ppd_file_t *ppd, std::vector<int> &dpi)
{
    for (const char *name : kResolutionOptions) {
        if (IsDefaultAlone(name)) {
            if (const int value = ResolutionOf(LoneDefault(ppd, name)); value > 0)
                dpi.push_back(value);
        } else if (ppd_option_t *option = ppdFindOption(ppd, name)) {
            for (int i = 0; i < option->num_choices; ++i)
                if (const int value = ResolutionOf(option->choices[i].choice); value > 0)
                    dpi.push_back(value);
        }
        if (!dpi.empty())
            return;
    }
}

// What the printer prints at unless told otherwise, from where its resolutions come: the choice
// marked once the PPD's defaults and the user's options are, else the PPD's default where it names
// no choice of the option's own spelling ("600dpi" for "600x600dpi"). The first listed is as often
// the printer's coarsest: it stands in only where nothing names a default.
Figures DefaultResolution(ppd_file_t *ppd, const std::vector<int> &listed)
{
    for (const char *name : kResolutionOptions) {
        const char *choice = nullptr;
        if (IsDefaultAlone(name))
            choice = LoneDefault(ppd, name);
        else if (const ppd_choice_t *marked = ppdFindMarkedChoice(ppd, name))
            choice = marked->choice;
        else if (const ppd_option_t *option = ppdFindOption(ppd, name))
            choice = option->defchoice;
        if (const Figures value = FiguresOf(choice); value.x > 0)
            return {value.x, value.y > 0 ? value.y : value.x};
    }
    const int first = listed.empty() ? 0 : listed.front();
    return {first, first};
}

// Grey as the user's print-color-mode says it, else as the colour model marked on the PPD (the
// user's choice, else the PPD's default).
bool ChosenGrey(ppd_file_t *ppd, const std::optional<std::string> &mode)
{
    if (mode && *mode != "auto")
        return mode->find("monochrome") != std::string::npos || mode->find("bi-level") != std::string::npos;
    const ppd_choice_t *model = ppdFindMarkedChoice(ppd, "ColorModel");
    return model && std::strcmp(model->choice, "Gray") == 0;
}

} // namespace

std::shared_ptr<const QueueSetUp> ReadSetUp(int fd, unsigned type, const std::string &chosen,
                                            std::string *unread)
{
    // The file closes the descriptor as it closes (ppdOpenFd would too, leaving none to close where
    // it could not even open the file).
    cups_file_t *file = cupsFileOpenFd(fd, "r");
    if (!file) {
        if (unread)
            *unread = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    ppd_file_t *ppd = ppdOpen2(file);
    cupsFileClose(file);
    if (!ppd) {
        int line = 0;
        const ppd_status_t status = ppdLastError(&line);
        if (unread)
            *unread = std::string(ppdErrorString(status)) + " (" + std::to_string(line) + " 行目)";
        return nullptr;
    }
    ppdMarkDefaults(ppd);
    cups_option_t *options = nullptr;
    int count = 0;
    std::istringstream lines(chosen);
    for (std::string line; std::getline(lines, line);)
        count = cupsParseOptions(line.c_str(), count, &options);
    // The colour mode is read as the option says it: marked, it would have libcups build its cache of
    // the PPD's presets, some of whose strings libcups 2.4 never frees.
    std::optional<std::string> colourMode;
    cups_option_t *marked = nullptr;
    int markedCount = 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(options[i].name, "print-color-mode") != 0)
            markedCount = cupsAddOption(options[i].name, options[i].value, markedCount, &marked);
        else
            colourMode = options[i].value;
    cupsFreeOptions(count, options);
    cupsMarkOptions(ppd, markedCount, marked);
    cupsFreeOptions(markedCount, marked);
    auto setUp = std::make_shared<QueueSetUp>();
    if (ppd_option_t *sizes = ppdFindOption(ppd, "PageSize"))
        for (int i = 0; i < sizes->num_choices; ++i)
            if (const ppd_size_t *size = ppdPageSize(ppd, sizes->choices[i].choice))
                if (const std::optional<Paper> paper = PaperOfPpd(size, sizes->choices[i].text))
                    setUp->papers.push_back(*paper);
    if (ppd_choice_t *marked = ppdFindMarkedChoice(ppd, "PageSize"))
        if (const ppd_size_t *size = ppdPageSize(ppd, marked->choice))
            if (const std::optional<Paper> paper = PaperOfPpd(size, marked->text))
                setUp->defaultPaper = *paper;
    ReadResolutions(ppd, setUp->resolutions);
    const Figures resolution = DefaultResolution(ppd, setUp->resolutions);
    setUp->defaultResolution = resolution.x;
    setUp->defaultResolutionDown = resolution.y;
    // The custom sizes' bounds, in whole points as Qt takes them.
    const auto bound = [](float width, float length) {
        return PaperOf(QPageSize(QSize(int(width), int(length)), QString(), QPageSize::ExactMatch),
                       QString());
    };
    setUp->smallest = bound(ppd->custom_min[0], ppd->custom_min[1]);
    setUp->largest = bound(ppd->custom_max[0], ppd->custom_max[1]);
    setUp->colour = (type & CUPS_PRINTER_COLOR) != 0;
    // A colour printer prints in colour unless the user or its colour model says grey.
    setUp->defaultColour = setUp->colour && !ChosenGrey(ppd, colourMode);
    // Sides that need what the printer has not installed (a duplex unit its installable options say
    // is missing) are not offered, as Qt's print dialog leaves them out; nor are they the default,
    // which would ask every job for what the printer cannot do.
    if (ppd_option_t *duplex = ppdFindOption(ppd, "Duplex"))
        for (int i = 0; i < duplex->num_choices; ++i) {
            if (ppdInstallableConflict(ppd, duplex->keyword, duplex->choices[i].choice))
                continue;
            const int sides = DuplexOf(duplex->choices[i].choice);
            setUp->duplexLong |= sides == 2;
            setUp->duplexShort |= sides == 3;
        }
    if (ppd_option_t *duplex = ppdFindOption(ppd, "DefaultDuplex"); duplex && duplex->num_choices > 0)
        setUp->defaultDuplex = DuplexOf(duplex->choices[0].choice);
    else if (ppd_choice_t *marked = ppdFindMarkedChoice(ppd, "Duplex"))
        setUp->defaultDuplex = DuplexOf(marked->choice);
    if ((setUp->defaultDuplex == 2 && !setUp->duplexLong) ||
        (setUp->defaultDuplex == 3 && !setUp->duplexShort))
        setUp->defaultDuplex = 1;
    ppdClose(ppd);
    return setUp;
}

} // namespace print::detail
