// A queue's set-up is what Qt's print dialog reads from its PPD: for each queue here (the shared
// ones, one of the test's own whose PPD chooses grey, both sides, Letter and a size Qt has no key
// for, and one whose duplex unit is not installed), the layer's papers, resolutions, capabilities,
// settings and facts are Qt's own, but where the layer answers otherwise on purpose, which Qts says:
// a PPD's own size under a standard size's key, the default sides of a queue that cannot print them,
// and the default resolution, which Qt's public face does not tell. The user's options, the default
// resolution and the PPD's own sizes are checked beside it.
#include <gtest/gtest.h>

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>
#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/print/PaperTable.h"
#include "platform/print/PrintJob.h"
#include "platform/print/QueueSetUp.h"
#include "platform/print/print.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/CupsPdfPpd.h"
#include "tests/support/LeakCheckPaused.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/PrintedJobs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

namespace
{

// Told by the print service's own tool, never by the layer under test.
bool HaveCupsPdfQueue()
{
    return !std::getenv("KESMAR_NO_PRINT_SERVICE") && QueueThere("PDF");
}

// A queue of the test's own whose PPD has Folio as printers that name it print it (FolioPpd).
struct FolioQueue {
    TempFolder folder;
    OwnQueue queue{FolioPpd(folder.path())};
};

std::string Described(const print::Paper &p)
{
    return std::to_string(p.number) + " " + p.name + " " + std::to_string(p.width) + "x" +
           std::to_string(p.length);
}

print::Paper PaperOf(const QPageSize &size)
{
    const QSizeF mm = size.size(QPageSize::Millimeter);
    print::Paper paper;
    paper.width = int(std::lround(mm.width() * 10));
    paper.length = int(std::lround(mm.height() * 10));
    paper.number = print::StandardPaperOfSize(paper.width, paper.length);
    paper.name = paper.number != 256 ? print::StandardPaperAt(paper.number).name : size.name().toStdString();
    return paper;
}

// Everything the layer tells of a queue's set-up, one line each.
std::vector<std::string> Layers(const std::string &queue)
{
    std::vector<std::string> lines;
    std::vector<print::Paper> papers;
    if (!print::Papers(queue, papers))
        return {"not there"};
    for (const print::Paper &p : papers)
        lines.push_back("paper " + Described(p));
    std::vector<int> dpi;
    print::Resolutions(queue, dpi);
    for (int r : dpi)
        lines.push_back("dpi " + std::to_string(r));
    print::PrinterCapabilities caps;
    print::Capabilities(queue, caps);
    lines.push_back("smallest " + Described(caps.smallest) + ", largest " + Described(caps.largest));
    lines.push_back(std::string("colour ") + (caps.colour ? "yes" : "no") + ", sides " +
                    (caps.duplex ? "two" : "one"));
    print::PrinterSettings s;
    print::CurrentSettings(queue, s);
    lines.push_back("default " + s.deviceName + " " + std::to_string(s.paperSize) + " " + s.formName + " " +
                    std::to_string(s.paperWidth) + "x" + std::to_string(s.paperLength) + " colour " +
                    std::to_string(s.color) + " sides " + std::to_string(s.duplex) + " dpi " +
                    std::to_string(s.yResolution));
    print::QueueFacts facts;
    print::FactsOfQueue(queue, facts);
    lines.push_back("facts " + facts.status + " | " + facts.type + " | " + facts.location + " | " +
                    facts.comment);
    return lines;
}

// The same as Qt's print support reads it. Qt's public face does not tell a queue's default
// resolution (its print device takes the marked resolution choice, as the layer does): the test
// names it, `dpi`.
std::vector<std::string> Qts(const std::string &queue, int dpi)
{
    // Qt's print support marks a queue's options on its PPD, which makes libcups (2.4) build a
    // cache for it, a few of whose strings ppdClose leaves behind (later libcups frees them).
    const LeakCheckPaused paused;
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(queue));
    if (info.isNull())
        return {"not there"};
    // Where a PPD gives a standard size's key to a size of its own, the layer lists the PPD's size
    // and Qt the standard one: cups-pdf's SuperB is 13 x 19 in, Qt's 305 x 487 mm.
    const auto ppdsOwn = [](const std::string &paper) {
        return paper == "paper 58 Super B 3050x4870" ? "paper 256 Super B 3302x4826" : paper;
    };
    std::vector<std::string> lines;
    for (const QPageSize &size : info.supportedPageSizes())
        lines.push_back(ppdsOwn("paper " + Described(PaperOf(size))));
    for (int r : info.supportedResolutions())
        lines.push_back("dpi " + std::to_string(r));
    lines.push_back("smallest " + Described(PaperOf(info.minimumPhysicalPageSize())) + ", largest " +
                    Described(PaperOf(info.maximumPhysicalPageSize())));
    bool duplex = false;
    for (const QPrinter::DuplexMode mode : info.supportedDuplexModes())
        duplex |= mode == QPrinter::DuplexLongSide || mode == QPrinter::DuplexShortSide;
    lines.push_back(std::string("colour ") +
                    (info.supportedColorModes().contains(QPrinter::Color) ? "yes" : "no") + ", sides " +
                    (duplex ? "two" : "one"));
    const print::Paper paper = PaperOf(info.defaultPageSize());
    // Qt names the PPD's default sides even where it does not offer them (a duplex unit not
    // installed); the layer's default is then one side, or every job would ask for what the printer
    // cannot do.
    const QPrinter::DuplexMode defaultMode = info.defaultDuplexMode();
    const int sides = !info.supportedDuplexModes().contains(defaultMode) ? 1
                      : defaultMode == QPrinter::DuplexLongSide          ? 2
                      : defaultMode == QPrinter::DuplexShortSide         ? 3
                                                                         : 1;
    lines.push_back("default " + info.printerName().toStdString() + " " + std::to_string(paper.number) + " " +
                    paper.name + " " + std::to_string(paper.width) + "x" + std::to_string(paper.length) +
                    " colour " + std::to_string(info.defaultColorMode() == QPrinter::Color ? 2 : 1) +
                    " sides " + std::to_string(sides) + " dpi " + std::to_string(dpi));
    const char *status = info.state() == QPrinter::Idle      ? "準備完了"
                         : info.state() == QPrinter::Active  ? "印刷中"
                         : info.state() == QPrinter::Aborted ? "停止"
                                                             : "エラー";
    lines.push_back(std::string("facts ") + status + " | " + info.makeAndModel().toStdString() + " | " +
                    info.location().toStdString() + " | " + info.description().toStdString());
    return lines;
}

// cups-pdf's PPD choosing grey, both sides turned on the short edge and Letter, with a size Qt knows
// by its points alone.
std::string OddPpd(const std::filesystem::path &folder)
{
    return CupsPdfPpd(folder, "odd.ppd",
                      "*OpenUI *ColorModel/Color Model: PickOne\n*DefaultColorModel: Gray\n"
                      "*ColorModel Gray/Grayscale: \"\"\n*ColorModel RGB/Color: \"\"\n*CloseUI: *ColorModel\n"
                      "*OpenUI *Duplex/2-Sided Printing: PickOne\n*DefaultDuplex: DuplexTumble\n"
                      "*Duplex None/Off: \"\"\n*Duplex DuplexNoTumble/Long Edge: \"\"\n"
                      "*Duplex DuplexTumble/Short Edge: \"\"\n*CloseUI: *Duplex\n",
                      "Letter");
}

// The facts of a queue other tests print on, without its state: it is printing one of their jobs
// or idle, and may turn from one to the other between the layer's reading and Qt's.
std::vector<std::string> WithoutPassingState(std::vector<std::string> lines)
{
    for (std::string &line : lines)
        for (const std::string passing : {"facts 印刷中 ", "facts 準備完了 "})
            if (line.starts_with(passing))
                line = "facts " + line.substr(passing.size());
    return lines;
}

TEST(PrintQueueSetUp, IsWhatQtsPrintDialogReads)
{
    if (!HaveCupsPdfQueue())
        GTEST_SKIP() << "no cups-pdf queue";
    TempFolder folder;
    OwnQueue odd(OddPpd(folder.path())), noUnit(DuplexUnitPpd(folder.path(), false));
    // cups-pdf's PPD prints at 300 dpi by default, and lists 150 first.
    std::vector<std::string> queues = {"PDF", "PDF-MARGINS", "PDF-STOPPED", "No such printer"};
    for (const OwnQueue *own : {&odd, &noUnit})
        if (own->Made())
            queues.push_back(own->Name());
    for (const std::string &queue : queues) {
        SCOPED_TRACE(queue);
        if (queue == "PDF" || queue == "PDF-MARGINS")
            EXPECT_EQ(WithoutPassingState(Layers(queue)), WithoutPassingState(Qts(queue, 300)));
        else
            EXPECT_EQ(Layers(queue), Qts(queue, 300));
    }
    if (noUnit.Made()) {
        const std::vector<std::string> lines = Layers(noUnit.Name());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "colour yes, sides one"), lines.end());
    }
    if (!odd.Made() || !noUnit.Made())
        return;
    // The user's own defaults for the queues (lpoptions), which libcups reads from HOME as a thread
    // first asks: on a thread of their own. The second says its duplex unit is installed after all.
    std::filesystem::create_directories(folder.path() / ".cups");
    std::ofstream(folder.path() / ".cups" / "lpoptions")
        << "Dest " << odd.Name() << " media=A5 sides=one-sided Resolution=600dpi\n"
        << "Dest " << noUnit.Name() << " OptionDuplex=True\n";
    const ScopedEnv home("HOME", folder.path().string());
    for (const OwnQueue *own : {&odd, &noUnit}) {
        SCOPED_TRACE(own->Name());
        std::vector<std::string> layers, qts;
        std::thread([&] {
            // The layer marks them, and meets the leak Qt's print support meets (see Qts).
            const LeakCheckPaused paused;
            layers = Layers(own->Name());
            qts = Qts(own->Name(), own == &odd ? 600 : 300);
        }).join();
        EXPECT_EQ(layers, qts);
        const std::string expected =
            own == &odd ? "default " + odd.Name() + " 11 A5 1480x2100 colour 1 sides 1 dpi 600"
                        : "colour yes, sides two";
        EXPECT_NE(std::find(layers.begin(), layers.end(), expected), layers.end());
    }
}

// A PPD size under a standard size's key but of its own dimensions is the PPD's size, numbered by
// its size: Folio at 8.5 x 13 in is Windows's Folio (14), not Qt's Folio of 210 x 330 mm (which is
// Windows's A4 Plus, 60). A paper code so reaches the queue's paper of that size.
TEST(PrintQueueSetUp, APpdsOwnSizeUnderAStandardKeyIsThePpdsSize)
{
    if (!HaveCupsPdfQueue())
        GTEST_SKIP() << "no cups-pdf queue";
    const FolioQueue folio;
    if (!folio.queue.Made())
        GTEST_SKIP() << "no queue of the test's own can be made here";
    const std::vector<std::string> lines = Layers(folio.queue.Name());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "paper 14 Folio 2159x3302"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "paper 60 A4 Plus 2100x3300"), lines.end());
}

// A job on paper 14 (as the view lays a page out on the queue's paper of that number) goes out on
// the queue's Folio, not on another size.
TEST(PrintJobOutside, APaperCodeGoesOutOnTheQueuesPaperOfThatNumber)
{
    if (!HaveCupsPdfQueue())
        GTEST_SKIP() << "no cups-pdf queue";
    const FolioQueue folio;
    if (!folio.queue.Made())
        GTEST_SKIP() << "no queue of the test's own can be made here";
    std::vector<print::Paper> papers;
    ASSERT_TRUE(print::Papers(folio.queue.Name(), papers));
    const auto paper =
        std::find_if(papers.begin(), papers.end(), [](const print::Paper &p) { return p.number == 14; });
    ASSERT_NE(paper, papers.end());
    print::PrinterSettings settings;
    settings.paperSize = 14;
    settings.paperWidth = std::int16_t(paper->width);
    settings.paperLength = std::int16_t(paper->length);
    settings.fields = print::kFieldPaperSize | print::kFieldPaperWidth | print::kFieldPaperLength;
    const auto backend = print::NewCupsJobBackend();
    print::JobResult opened;
    const auto job = backend->Open(folio.queue.Name(), 150, 150, opened);
    ASSERT_TRUE(job) << opened.message;
    ASSERT_TRUE(job->StartDocument("folio", settings));
    ASSERT_TRUE(job->StartPage());
    ASSERT_TRUE(job->EndPage());
    const print::JobResult sent = job->EndDocument();
    ASSERT_TRUE(sent) << sent.message;
    // The queue's own name for the size (its PWG name, na_foolscap_8.5x13in).
    EXPECT_NE(printedjobs::JobAttribute(job->JobId(), "media").find("_8.5x13in"), std::string::npos);
    const auto pdf = printedjobs::JobPdf(job->JobId());
    ASSERT_FALSE(pdf.empty()) << "job " << job->JobId();
    EXPECT_EQ(printedjobs::PdfPageSize(pdf, 1), std::make_pair(612, 936));
}

// The value lpoptions (libcups's own reading of the options files) lists for `option` of `printer`.
std::string ListedOption(const std::string &printer, const std::string &option)
{
    std::istringstream words(CommandOutput("lpoptions -p " + ShellQuoted(printer) + " 2>/dev/null"));
    for (std::string word; words >> word;)
        if (word.rfind(option + "=", 0) == 0)
            return word.substr(option.size() + 1);
    return {};
}

// The user's own options for a queue and its instances are libcups's: the system's file, then the
// user's, each line adding its options over those before one at a time ("Default" lines as "Dest"
// lines), and an instance beginning with its queue's options as they stand at its first line, which
// later lines for the queue alone no longer reach. Each queue's default paper and sides are the
// media and sides lpoptions lists for it.
TEST(PrintQueueSetUp, UserOptionsMergeAsLibcupsMergesThem)
{
    if (!HaveCupsPdfQueue())
        GTEST_SKIP() << "no cups-pdf queue";
    TempFolder folder;
    OwnQueue odd(OddPpd(folder.path()));
    if (!odd.Made())
        GTEST_SKIP() << "no queue of the test's own can be made here";
    const std::string q = odd.Name();
    // The server root holds the system's options file and, for a local scheduler, its queues' PPDs.
    std::filesystem::create_directories(folder.path() / "etc" / "ppd");
    std::filesystem::copy_file(folder.path() / "odd.ppd", folder.path() / "etc" / "ppd" / (q + ".ppd"));
    std::filesystem::create_directories(folder.path() / ".cups");
    std::ofstream(folder.path() / "etc" / "lpoptions") << "Dest " << q << " media=A5 sides=one-sided\n"
                                                       << "Dest " << q << "/early media=JISB5\n";
    std::ofstream(folder.path() / ".cups" / "lpoptions") << "Dest " << q << " sides=two-sided-long-edge\n"
                                                         << "Default " << q << "/late media=A4\n";
    const ScopedEnv system("CUPS_SERVERROOT", (folder.path() / "etc").string());
    const ScopedEnv home("HOME", folder.path().string());
    struct Case {
        std::string printer;
        const char *media;
        const char *sides;
        int paper;
        int duplex;
    };
    const Case cases[] = {
        {q, "A5", "two-sided-long-edge", 11, 2},
        {q + "/early", "JISB5", "one-sided", 13, 1},
        {q + "/late", "A4", "two-sided-long-edge", 9, 2},
    };
    // libcups takes its server root as a thread first asks it anything: on a thread of its own.
    std::thread([&] {
        // The layer marks media and sides, and meets the leak Qt's print support meets (see Qts).
        const LeakCheckPaused paused;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.printer);
            EXPECT_EQ(ListedOption(c.printer, "media"), c.media);
            EXPECT_EQ(ListedOption(c.printer, "sides"), c.sides);
            print::PrinterSettings s;
            ASSERT_TRUE(print::CurrentSettings(c.printer, s)) << print::WhyUnanswered();
            EXPECT_EQ(s.paperSize, c.paper);
            EXPECT_EQ(s.duplex, c.duplex);
        }
    }).join();
}

// A queue prints at its PPD's default resolution, or the one the user chose, whichever its PPD lists
// first; at the figure of a default that names none of the choices as they are spelt; at a default
// the PPD gives alone, with no choices, which is then its one resolution; and at HP's quality
// option's default where the PPD lists no resolutions of its own. The list stays the PPD's.
TEST(PrintQueueSetUp, TheDefaultResolutionIsThePpdsDefault)
{
    const std::string resolutions =
        "*OpenUI *Resolution: PickOne\n*DefaultResolution: 600dpi\n"
        "*Resolution 300dpi: \"\"\n*Resolution 600dpi: \"\"\n*CloseUI: *Resolution\n";
    const struct {
        const char *name;
        std::string options;
        const char *chosen;
        std::vector<int> listed;
        int dpi;
    } cases[] = {
        {"the default, listed second", resolutions, "", {300, 600}, 600},
        {"the user's choice", resolutions, "Resolution=300dpi", {300, 600}, 300},
        {"a default spelt apart from its choices",
         "*OpenUI *Resolution: PickOne\n*DefaultResolution: 1200dpi\n*Resolution 600x600dpi: \"\"\n"
         "*Resolution 1200x1200dpi: \"\"\n*CloseUI: *Resolution\n",
         "",
         {600, 1200},
         1200},
        // libcups keeps a default without an option of its name as an attribute of the PPD.
        {"a default alone", "*DefaultResolution: 600dpi\n", "", {600}, 600},
        {"HP's quality option",
         "*OpenUI *HPPrintQuality: PickOne\n*DefaultHPPrintQuality: 600dpi\n*HPPrintQuality 300dpi: \"\"\n"
         "*HPPrintQuality 600dpi: \"\"\n*CloseUI: *HPPrintQuality\n",
         "",
         {300, 600},
         600},
    };
    const TempFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path ppd = folder.path() / "printer.ppd";
        std::ofstream(ppd, std::ios::trunc) << "*PPD-Adobe: \"4.3\"\n" << c.options;
        const auto setUp = print::detail::ReadSetUp(::open(ppd.c_str(), O_RDONLY | O_CLOEXEC), 0, c.chosen);
        ASSERT_TRUE(setUp);
        EXPECT_EQ(setUp->resolutions, c.listed);
        EXPECT_EQ(setUp->defaultResolution, c.dpi);
    }
}

// The colour a colour queue prints in is the user's where they chose one, by the PPD's colour model
// or by the standard print-color-mode, else the PPD's; a printer that has no colour prints none. A
// resolution of two figures is kept as both, the PPD's default or the user's.
TEST(PrintQueueSetUp, TheUsersColourAndBothFiguresOfAResolutionAreKept)
{
    const std::string colourModel =
        "*ColorDevice: True\n*OpenUI *ColorModel: PickOne\n*DefaultColorModel: RGB\n"
        "*ColorModel Gray: \"\"\n*ColorModel RGB: \"\"\n*CloseUI: *ColorModel\n";
    const std::string resolutions =
        "*OpenUI *Resolution: PickOne\n*DefaultResolution: 1200x600dpi\n*Resolution 600dpi: \"\"\n"
        "*Resolution 1200x600dpi: \"\"\n*Resolution 2400x600dpi: \"\"\n*CloseUI: *Resolution\n";
    const unsigned colourType = CUPS_PRINTER_COLOR;
    const struct {
        const char *name;
        std::string options;
        unsigned type;
        const char *chosen;
        bool colour;
        int across, down;
    } cases[] = {
        {"the PPD's colour", colourModel, colourType, "", true, 0, 0},
        {"the user's colour model", colourModel, colourType, "ColorModel=Gray", false, 0, 0},
        {"the user's colour mode", colourModel, colourType, "print-color-mode=monochrome", false, 0, 0},
        {"the user's colour mode over the PPD's grey",
         "*OpenUI *ColorModel: PickOne\n*DefaultColorModel: Gray\n*ColorModel Gray: \"\"\n"
         "*ColorModel RGB: \"\"\n*CloseUI: *ColorModel\n",
         colourType, "print-color-mode=color", true, 0, 0},
        {"grey on a queue with no colour model", "", colourType, "print-color-mode=monochrome", false, 0, 0},
        {"the user's grey, a later line's colour", colourModel, colourType, "ColorModel=Gray\nColorModel=RGB",
         true, 0, 0},
        {"no colour to choose", colourModel, 0, "ColorModel=RGB", false, 0, 0},
        {"a default of two figures", resolutions, colourType, "", true, 1200, 600},
        {"the user's two figures", resolutions, colourType, "Resolution=2400x600dpi", true, 2400, 600},
        {"the user's one figure", resolutions, colourType, "Resolution=600dpi", true, 600, 600},
    };
    const TempFolder folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path ppd = folder.path() / "printer.ppd";
        std::ofstream(ppd, std::ios::trunc) << "*PPD-Adobe: \"4.3\"\n" << c.options;
        const auto setUp =
            print::detail::ReadSetUp(::open(ppd.c_str(), O_RDONLY | O_CLOEXEC), c.type, c.chosen);
        ASSERT_TRUE(setUp);
        EXPECT_EQ(setUp->defaultColour, c.colour);
        EXPECT_EQ(setUp->defaultResolution, c.across);
        EXPECT_EQ(setUp->defaultResolutionDown, c.down);
    }
}

// A queue's resolution of two figures reaches its jobs as both, whether the PPD's default or the
// user's choice; a quality put on the settings afterwards is one figure, as many dots down as across.
TEST(PrintJobOutside, AResolutionOfTwoFiguresIsAskedForAsBoth)
{
    if (!HaveCupsPdfQueue())
        GTEST_SKIP() << "no cups-pdf queue";
    const TempFolder folder;
    OwnQueue queue(
        ResolutionsPpd(folder.path(), "two.ppd", {"600dpi", "1200x600dpi", "2400x600dpi"}, "1200x600dpi"));
    if (!queue.Made() || !queue.Stop("held to be read back"))
        GTEST_SKIP() << "no queue of the test's own can be made here";
    std::filesystem::create_directories(folder.path() / ".cups");
    const ScopedEnv home("HOME", folder.path().string());
    const struct {
        const char *what;
        std::string lpoptions;
        int put; // a quality put on the queue's settings; 0: none
        const char *resolution;
    } cases[] = {
        {"the PPD's default", "", 0, "1200x600dpi"},
        {"the user's choice", "Dest " + queue.Name() + " Resolution=2400x600dpi\n", 0, "2400x600dpi"},
        {"the queue's own quality put again", "", 1200, "1200x600dpi"},
        {"another quality put", "", 600, "600dpi"},
    };
    const auto backend = print::NewCupsJobBackend();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(folder.path() / ".cups" / "lpoptions", std::ios::trunc) << c.lpoptions;
        print::PrinterSettings settings;
        ASSERT_TRUE(print::CurrentSettings(queue.Name(), settings)) << print::WhyUnanswered();
        if (c.put)
            print::PutPrintQuality(settings, c.put);
        print::JobResult opened;
        const auto job = backend->Open(queue.Name(), 300, 300, opened);
        ASSERT_TRUE(job) << opened.message;
        ASSERT_TRUE(job->StartDocument("two figures", settings));
        ASSERT_TRUE(job->StartPage());
        ASSERT_TRUE(job->EndPage());
        const print::JobResult sent = job->EndDocument();
        ASSERT_TRUE(sent) << sent.message;
        EXPECT_EQ(printedjobs::JobAttribute(job->JobId(), "printer-resolution"), c.resolution);
    }
}

} // namespace
