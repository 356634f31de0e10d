// Reports made through the control and printed by Out.DoPrint on the cups-pdf queues: each job's
// PDF, found by its job number, read back with pdfinfo and pdftotext; the job attributes the
// scheduler kept (ipptool); a queue that refuses jobs and a print service that is not there.
#include "tests/engine/control/report/ReportTesting.h"
#include "tests/support/CupsPdfPpd.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/PrintedJobs.h"
#include "tests/support/ScopedEnv.h"

#include <QWidget>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <set>
#include <unistd.h>
#include <vector>

namespace
{

using namespace reporttest;

bool HavePdfQueueForReports()
{
    return RunCommand("lpstat -d 2>/dev/null").find(": PDF") != std::string::npos &&
           std::system(
               "(command -v pdfinfo && command -v pdftotext && command -v ipptool) >/dev/null 2>&1") == 0;
}

struct SheetSpec {
    const char *name;
    LONG orientation;             // orPortrait, orLandscape
    LONG paper;                   // psA4, psB5
    int pages;                    // a manual break before each page after the first
    bool pageTextOmitted = false; // else "1-<pages>"
};

// A new workbook's report: each sheet's pages carry "<sheet>p<n>" in A1 of their band and the
// header "&P/&N" in its centre.
void MakeReport(Control &c, const std::vector<SheetSpec> &sheets)
{
    ASSERT_EQ(c->StartCreate(97), S_OK);
    Ref<IXlsPage> page;
    ASSERT_EQ(c->get_Page(&page), S_OK);
    for (const SheetSpec &s : sheets) {
        BSTR name = B(s.name),
             range = s.pageTextOmitted ? nullptr : B(("1-" + std::to_string(s.pages)).c_str());
        ASSERT_EQ(page->Begin(name, range), S_OK);
        SysFreeString(name);
        SysFreeString(range);
        for (int p = 0; p < s.pages; ++p) {
            const std::string target = "A" + std::to_string(1 + p * 5);
            BSTR cellName = B(target.c_str());
            Ref<IXlsCell> cell;
            ASSERT_EQ(c->get_Cell(cellName, MakeMissingArg(), MakeMissingArg(), &cell.p), S_OK);
            SysFreeString(cellName);
            VariantHolder text(MakeVariant((std::string(s.name) + "p" + std::to_string(p + 1)).c_str()));
            ASSERT_EQ(cell->put_Value(text.get()), S_OK);
            if (p > 0) {
                ASSERT_EQ(cell->put_Break(VARIANT_TRUE), S_OK);
            }
        }
        Ref<IXlsPageAttr> setup;
        ASSERT_EQ(page->get_Attr(&setup), S_OK);
        ASSERT_EQ(setup->Size(MakeVariant(s.orientation), MakeMissingArg(), MakeVariant(s.paper)), S_OK);
        VariantHolder centre(MakeVariant("&P/&N"));
        ASSERT_EQ(setup->Header(MakeMissingArg(), centre.get(), MakeMissingArg()), S_OK);
        ASSERT_EQ(page->End(), S_OK);
    }
}

// The ways a host chooses the queue a control prints on: as the user's default printer (made so
// before the control is), by the control's SetPrinter, by the option child's, or by naming it in
// the Printer property.
enum class Chosen { asDefault, bySetPrinter, byOption, byPrinterProperty };

void Choose(Control &c, Chosen chosen, const std::string &queue)
{
    std::string name = queue;
    VariantHolder named(MakeVariant(queue.c_str()));
    if (chosen == Chosen::bySetPrinter) {
        ASSERT_EQ(c->SetPrinter(0, name.data()), S_OK);
    } else if (chosen == Chosen::byOption) {
        Ref<IXlsOption> option;
        ASSERT_EQ(c->get_Option(&option), S_OK);
        VARIANT_BOOL accepted = VARIANT_FALSE;
        ASSERT_EQ(option->get_SetPrinter(VARIANT_FALSE, named.get(), &accepted), S_OK);
        ASSERT_EQ(accepted, VARIANT_TRUE);
    } else if (chosen == Chosen::byPrinterProperty) {
        ASSERT_EQ(c->put_Printer(named.get()), S_OK);
    }
}

// The texts of the pages of the jobs, in order, once the queue has made their PDFs; `pagesEach`
// the pages each job has.
void PrintedPages(const std::vector<int> &jobs, int pagesEach, std::vector<std::string> &pages)
{
    for (const int id : jobs) {
        const auto pdf = printedjobs::JobPdf(id);
        ASSERT_FALSE(pdf.empty()) << id;
        const int count = printedjobs::PdfPages(pdf);
        EXPECT_EQ(count, pagesEach) << id;
        for (int page = 1; page <= count; ++page)
            pages.push_back(printedjobs::PdfText(pdf, page));
    }
}

} // namespace

// One job per run of paper and orientation, each titled with the document name; every page of
// the job's paper (landscape: the A4 sheet turned), with its text and its header's page count.
TEST(PrintOutside, OneJobPerRunOfPaperAndOrientation)
{
    if (!HavePdfQueueForReports())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    Control c;
    MakeReport(c, {{"ra", orPortrait, psA4, 2}, {"rb", orLandscape, psA4, 1}, {"rc", orPortrait, psB5, 2}});
    printedjobs::SentJobs sent;
    const std::string name = "runs-of-paper";
    ASSERT_EQ(DoPrint(c, name.c_str(), nullptr, 1), S_OK);
    const std::vector<printedjobs::Job> jobs = sent.Take();
    ASSERT_EQ(jobs.size(), 3u);
    struct Expected {
        std::vector<std::string> texts;
        std::pair<int, int> size;
        bool sideways;
    } expected[] = {
        {{"rap1", "rap2"}, {595, 842}, false},
        {{"rbp1"}, {595, 842}, true},
        {{"rcp1", "rcp2"}, {518, 727}, false}, // the queue's B5 (JIS)
    };
    int pageNumber = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        SCOPED_TRACE("job " + std::to_string(jobs[j].id));
        EXPECT_EQ(jobs[j].queue, "PDF");
        EXPECT_EQ(printedjobs::JobAttribute(jobs[j].id, "job-name"), name);
        const auto pdf = printedjobs::JobPdf(jobs[j].id);
        ASSERT_FALSE(pdf.empty());
        EXPECT_NE(printedjobs::PdfInfo(pdf).find(name), std::string::npos);
        ASSERT_EQ(printedjobs::PdfPages(pdf), int(expected[j].texts.size()));
        for (std::size_t p = 0; p < expected[j].texts.size(); ++p) {
            const int page = int(p) + 1;
            const auto [w, h] = printedjobs::PdfPageSize(pdf, page);
            EXPECT_NEAR(w, expected[j].size.first, 2);
            EXPECT_NEAR(h, expected[j].size.second, 2);
            const std::string text = printedjobs::PdfText(pdf, page);
            EXPECT_NE(text.find(expected[j].texts[p]), std::string::npos) << text;
            EXPECT_NE(text.find(std::to_string(++pageNumber) + "/5"), std::string::npos) << text;
            const auto [bw, bh] = printedjobs::PdfWordBox(pdf, page, expected[j].texts[p]);
            EXPECT_EQ(bh > bw, expected[j].sideways);
        }
    }
}

// "2,4-5" of six pages prints three; uncollated copies are the job's copies attribute, made by
// the printer (cups-pdf, like such a printer, writes one).
TEST(PrintOutside, PageRangeAndCopies)
{
    if (!HavePdfQueueForReports())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    Control c;
    MakeReport(c, {{"six", orPortrait, psA4, 6}});
    printedjobs::SentJobs sent;
    ASSERT_EQ(DoPrint(c, "range", "2,4-5", 1), S_OK);
    std::vector<printedjobs::Job> jobs = sent.Take();
    ASSERT_EQ(jobs.size(), 1u);
    auto pdf = printedjobs::JobPdf(jobs[0].id);
    ASSERT_EQ(printedjobs::PdfPages(pdf), 3);
    for (const auto &[page, text] :
         std::vector<std::pair<int, std::string>>{{1, "sixp2"}, {2, "sixp4"}, {3, "sixp5"}})
        EXPECT_NE(printedjobs::PdfText(pdf, page).find(text), std::string::npos) << page;

    ASSERT_EQ(DoPrint(c, "copies", "1-2", 3), S_OK);
    jobs = sent.Take();
    ASSERT_EQ(jobs.size(), 1u);
    pdf = printedjobs::JobPdf(jobs[0].id);
    EXPECT_EQ(printedjobs::PdfPages(pdf), 2);
    EXPECT_EQ(printedjobs::JobAttribute(jobs[0].id, "copies"), "3");
}

// Collated copies made by the queue repeat the pages in order: the report's page workbook
// printed through xlsview, the same job path with collation asked for.
TEST(PrintOutside, CollatedCopiesRepeatThePagesInOrder)
{
    if (!HavePdfQueueForReports())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    const TempFolder work;
    const std::set<std::string> before = TempFiles();
    Control c;
    MakeReport(c, {{"col", orPortrait, psA4, 2}});
    std::string made;
    for (const std::string &file : TempFiles())
        if (!before.count(file) && fs::file_size(file) > 0)
            made = file;
    ASSERT_FALSE(made.empty());
    const std::string book = (work.path() / "collated.xls").string();
    fs::copy_file(made, book);
    printedjobs::SentJobs sent;
    const std::string tool = std::string(KESMAR_BINARY_DIR) + "/tools/xlsview/xlsview";
    ASSERT_EQ(std::system(
                  ("'" + tool + "' --print PDF --copies 3 --collate '" + book + "' >/dev/null 2>&1").c_str()),
              0);
    // xlsview is a process of its own: its job is noted in the same file.
    const std::vector<printedjobs::Job> jobs = sent.Take();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(printedjobs::JobAttribute(jobs[0].id, "job-name"), "collated.xls");
    const auto pdf = printedjobs::JobPdf(jobs[0].id);
    ASSERT_EQ(printedjobs::PdfPages(pdf), 6);
    for (int page = 1; page <= 6; ++page)
        EXPECT_NE(printedjobs::PdfText(pdf, page).find(page % 2 ? "colp1" : "colp2"), std::string::npos)
            << page;
}

// A queue that refuses jobs: the print answers 222 and its message; the xlsview path says why,
// in the words its administrator turned jobs away with, and exits non-zero. The queue is the
// test's own, turned away here: the scheduler forgets such a reason when it is restarted, so a
// shared queue refused once may have none left to say.
TEST(PrintOutside, ARefusedJobIsAFailure)
{
    if (!HavePdfQueueForReports())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    OwnQueue refusing;
    if (!refusing.Made() || !refusing.Refuse("closed for the refused job"))
        GTEST_SKIP() << "no queue of the test's own can be made here";
    // The user's default printer is the refusing queue.
    const ScopedEnv printer("PRINTER", refusing.Name());
    const ScopedEnv lpdest("LPDEST", refusing.Name());
    Control c;
    MakeReport(c, {{"refused", orPortrait, psA4, 1}});
    EXPECT_EQ(DoPrint(c, "refused", nullptr, 1), Failure(222));
    EXPECT_EQ(c.ErrorNo(), 222);
    EXPECT_EQ(c.ErrorMessage(), " 印刷開始に失敗しました。");

    const TempFolder work;
    const std::string book = TemplateCopy(work);
    const std::string tool = std::string(KESMAR_BINARY_DIR) + "/tools/xlsview/xlsview";
    const std::string said =
        RunCommand("'" + tool + "' --print '" + refusing.Name() + "' '" + book + "' 2>&1; echo exit $?");
    EXPECT_NE(
        said.find("プリンタ「" + refusing.Name() + "」が印刷を受け付けません: closed for the refused job"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("exit 1"), std::string::npos) << said;
    EXPECT_TRUE(refusing.Jobs().empty());
}

namespace KESMAR_UNITY_ID
{
// An error procedure that keeps the number it heard.
void HeardError(LONG *err, HANDLE_PTR heard)
{
    *reinterpret_cast<LONG *>(heard) = *err;
}
} // namespace KESMAR_UNITY_ID

// A stopped queue takes the jobs and holds them until it is started: the control answers the print
// as done and tells the host, in ErrorNo and ErrorMessage only, that the printer is stopped, the
// jobs wait there, and why; no error procedure hears of it. So it does in the Excel mode (a host's
// ExcelMode, the viewer dialog's check), whose print-outs the view prints, one job each: a host
// told that such a print failed would print its pages twice. Both say so whichever way the host
// chose the queue: as the user's default printer, by the control's SetPrinter, by the option
// child's, or by naming it in the Printer property; and whether the report's page text names its
// pages or is left out (every page: the sheet's four are printed, each once, and nothing past
// them). Started, the queue prints what it held. xlsview says the same, counts the pages it sent
// there and ends as a print that worked.
TEST(PrintOnOwnQueue, AStoppedQueueHoldsTheJobsAndThePrintIsDoneSayingWhy)
{
    if (std::system("(command -v pdfinfo && command -v pdftotext) >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no poppler tools to read what the queue held";
    OwnQueue stopped;
    const std::string jam = "paper jam in tray 2";
    if (!stopped.Made() || !stopped.Stop(jam))
        GTEST_SKIP() << "no queue of the test's own can be made here";
    const std::string held = "プリンタ「" + stopped.Name() +
                             "」は停止しています。印刷はプリンタが再開されるまでそのプリンタで待機します\r\n"
                             "停止の理由: " +
                             jam;
    struct Case {
        Chosen chosen;
        LONG excelMode;
        bool pageTextOmitted;
        const char *what;
    };
    const Case cases[] = {
        {Chosen::asDefault, 0, false, "the view's own print on the user's default printer"},
        {Chosen::bySetPrinter, 0, false, "the view's own print on the printer of SetPrinter"},
        {Chosen::byOption, 0, false, "the view's own print on the printer of Option.SetPrinter"},
        {Chosen::byPrinterProperty, 0, false,
         "the view's own print on the printer named by the Printer property"},
        {Chosen::asDefault, 0, true, "the view's own print of every page on the user's default printer"},
        {Chosen::asDefault, 1, false, "Excel mode on the user's default printer"},
        {Chosen::bySetPrinter, 1, false, "Excel mode on the printer of SetPrinter"},
        {Chosen::byOption, 1, false, "Excel mode on the printer of Option.SetPrinter"},
        {Chosen::byPrinterProperty, 1, false, "Excel mode on the printer named by the Printer property"},
        {Chosen::asDefault, 1, true, "Excel mode, every page, on the user's default printer"},
        {Chosen::bySetPrinter, 1, true, "Excel mode, every page, on the printer of SetPrinter"},
        {Chosen::byOption, 1, true, "Excel mode, every page, on the printer of Option.SetPrinter"},
        {Chosen::byPrinterProperty, 1, true,
         "Excel mode, every page, on the printer named by the Printer property"},
    };
    CLSID application;
    const bool excel = SUCCEEDED(CLSIDFromProgID(u"Excel.Application", &application));
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        if (test.excelMode && !excel)
            continue;
        // The view asks for the user's default printer as the control is made.
        std::optional<ScopedEnv> printer, lpdest;
        if (test.chosen == Chosen::asDefault) {
            printer.emplace("PRINTER", stopped.Name());
            lpdest.emplace("LPDEST", stopped.Name());
        }
        const std::set<std::string> before = TempFiles();
        Control c;
        // The view prints the pages as one job; the Excel mode's print-outs are one page each.
        MakeReport(c, {{"held", orPortrait, psA4, 4, test.pageTextOmitted}});
        Choose(c, test.chosen, stopped.Name());
        ASSERT_EQ(c->SetExcelMode(test.excelMode), S_OK);
        LONG heard = 0;
        c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&KESMAR_UNITY_ID::HeardError),
                          reinterpret_cast<HANDLE_PTR>(&heard));
        SetErrorInfo(0, nullptr);
        const std::vector<int> waiting = stopped.Jobs();
        EXPECT_EQ(DoPrint(c, "held", nullptr, 1), S_OK);
        EXPECT_EQ(c.ErrorNo(), 223);
        EXPECT_EQ(c.ErrorMessage(), held);
        EXPECT_EQ(TakeErrorDescription(), "");
        EXPECT_EQ(heard, 0);
        c->SetOnErrorProc(0, 0);
        std::vector<int> jobs;
        for (const int id : stopped.Jobs())
            if (std::find(waiting.begin(), waiting.end(), id) == waiting.end())
                jobs.push_back(id);
        std::sort(jobs.begin(), jobs.end());
        ASSERT_EQ(jobs.size(), test.excelMode ? 4u : 1u);
        if (test.pageTextOmitted) {
            ASSERT_TRUE(stopped.Start());
            std::vector<std::string> pages;
            PrintedPages(jobs, test.excelMode ? 1 : 4, pages);
            ASSERT_TRUE(stopped.Stop(jam));
            ASSERT_EQ(pages.size(), 4u);
            for (std::size_t p = 0; p < pages.size(); ++p)
                EXPECT_NE(pages[p].find("heldp" + std::to_string(p + 1)), std::string::npos) << pages[p];
        }
        if (test.chosen != Chosen::asDefault || test.excelMode || test.pageTextOmitted)
            continue;

        // The report's page workbook, printed by xlsview: two of its four pages.
        std::string made;
        for (const std::string &file : TempFiles())
            if (!before.count(file) && fs::file_size(file) > 0)
                made = file;
        ASSERT_FALSE(made.empty());
        const TempFolder work;
        const std::string book = (work.path() / "held.xls").string();
        fs::copy_file(made, book);
        const std::string tool = std::string(KESMAR_BINARY_DIR) + "/tools/xlsview/xlsview";
        const std::size_t sent = stopped.Jobs().size();
        const std::string said = RunCommand("'" + tool + "' --print '" + stopped.Name() + "' --pages 2-3 '" +
                                            book + "' 2>&1; echo exit $?");
        for (const std::string &line : {"xlsview: " + stopped.Name() + ": " + held + "\n",
                                        std::string("\n2 pages\n"), std::string("\nexit 0\n")})
            EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find("失敗"), std::string::npos) << said;
        EXPECT_EQ(stopped.Jobs().size(), sent + 1);
    }
    if (!excel)
        GTEST_SKIP() << "no automation objects: the Excel mode is not printed";
}

// What a host's print puts on the job: the control's print quality, colour mode and sides as its
// printer answers them, and the job's resolution, quality, colour mode and sides as the scheduler
// keeps them.
struct Printed {
    LONG quality, colourMode, duplex;
    std::string resolution, qualityAttribute, colour, sides;
};

// The printer's values and the one job a print of the control's report `own` sends, in the view's
// own print or, with `excelMode`, the Excel mode's; its queue's name, in any letter case, in `queue`.
void PrintAndRead(Control &c, LONG excelMode, Printed &printed, std::string &queue)
{
    Ref<IXlsPrinter> printer;
    ASSERT_EQ(c->get_Printer(&printer), S_OK);
    ENUM_PRINTQUALITY quality{};
    ENUM_COLORMODE colourMode{};
    ENUM_DUPLEX duplex{};
    printer->get_PrintQuality(&quality);
    printer->get_ColorMode(&colourMode);
    printer->get_Duplex(&duplex);
    printed.quality = quality;
    printed.colourMode = colourMode;
    printed.duplex = duplex;
    ASSERT_EQ(c->SetExcelMode(excelMode), S_OK);
    printedjobs::SentJobs sent;
    EXPECT_EQ(DoPrint(c, "own", nullptr, 1), S_OK) << c.ErrorMessage();
    const std::vector<printedjobs::Job> jobs = sent.Take();
    ASSERT_EQ(jobs.size(), 1u);
    queue = jobs[0].queue;
    printed.resolution = printedjobs::JobAttribute(jobs[0].id, "printer-resolution");
    printed.qualityAttribute = printedjobs::JobAttribute(jobs[0].id, "print-quality");
    printed.colour = printedjobs::JobAttribute(jobs[0].id, "print-color-mode");
    printed.sides = printedjobs::JobAttribute(jobs[0].id, "sides");
    printedjobs::Cancel(jobs[0]);
}

// Whether the automation objects are there, which the Excel mode's print-outs need.
bool HaveExcel()
{
    CLSID application;
    return SUCCEEDED(CLSIDFromProgID(u"Excel.Application", &application));
}

std::string LowerCase(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return name;
}

// A printer chosen by name prints as that printer: at its own resolution, in its own colour and on
// its own sides, with the user's options for it (a "Default" line of lpoptions, an instance's
// line), whichever queue is the user's default printer; the control's printer answers them. What
// the host puts on the control's printer afterwards is what prints. Both hold for the view's own
// print and for the Excel mode's print-outs. The queues are stopped: their jobs wait there to be
// read back.
TEST(PrintOnOwnQueue, APrinterChosenByNamePrintsAsThatPrinter)
{
    if (!HavePdfQueueForReports())
        GTEST_SKIP() << "no cups-pdf queue or ipptool";
    const TempFolder folder;
    OwnQueue colour(DefaultsPpd(folder.path(), "colour.ppd", true, 1200, true, "DuplexNoTumble")),
        mono(DefaultsPpd(folder.path(), "mono.ppd", false, 600, false, "None")),
        unnamed(DefaultsPpd(folder.path(), "unnamed.ppd", true, 0, false, "None"));
    for (const OwnQueue *queue : {&colour, &mono, &unnamed})
        if (!queue->Made() || !queue->Stop("held to be read back"))
            GTEST_SKIP() << "no queue of the test's own can be made here";
    // The user's options files are the test's own.
    const ScopedEnv home("HOME", folder.path().string());
    fs::create_directories(folder.path() / ".cups");
    const std::string userDefault = "Default " + colour.Name() + " Resolution=300dpi Duplex=DuplexTumble\n";

    struct Put {
        LONG quality, colour, duplex;
    };
    struct Case {
        const char *what;
        const OwnQueue &byDefault;
        std::string chosen;
        Chosen way;
        std::string lpoptions;
        std::optional<Put> put; // by the host, once the printer is chosen
        LONG quality, colourMode, duplex;
        const char *resolution, *colourAttribute, *sides;
    };
    const Case cases[] = {
        {"a colour queue chosen where a monochrome one is the default", mono, colour.Name(),
         Chosen::bySetPrinter, "", std::nullopt, 1200, 2, 2, "1200dpi", "color", "two-sided-long-edge"},
        // A PPD that gives its resolution as a lone default prints at that resolution.
        {"a monochrome queue chosen where a colour one is the default", colour, mono.Name(), Chosen::byOption,
         "", std::nullopt, 600, 1, 1, "600dpi", "monochrome", "one-sided"},
        {"the user's options for the chosen queue", mono, colour.Name(), Chosen::byPrinterProperty,
         userDefault, std::nullopt, 300, 2, 3, "300dpi", "color", "two-sided-short-edge"},
        {"an instance of the chosen queue", mono, colour.Name() + "/draft", Chosen::byOption,
         userDefault + "Dest " + colour.Name() + "/draft Resolution=150dpi Duplex=None\n", std::nullopt, 150,
         2, 1, "150dpi", "color", "one-sided"},
        {"what the host puts once the queue is chosen", mono, colour.Name(), Chosen::byOption, "",
         Put{300, 1, 3}, 300, 1, 3, "300dpi", "monochrome", "two-sided-short-edge"},
        // A queue whose PPD names no resolution prints at its own: its jobs ask for none.
        {"a queue naming no resolution", colour, unnamed.Name(), Chosen::bySetPrinter, "", std::nullopt, 0, 2,
         1, "", "color", "one-sided"},
    };
    const bool excel = HaveExcel();
    for (const Case &test : cases)
        for (const LONG excelMode : {0, 1}) {
            SCOPED_TRACE(std::string(test.what) + (excelMode ? ", Excel mode" : ", the view's own print"));
            if (excelMode && !excel)
                continue;
            std::ofstream(folder.path() / ".cups" / "lpoptions", std::ios::trunc) << test.lpoptions;
            // The view asks for the user's default printer as the control is made.
            const ScopedEnv lpdest("LPDEST", test.byDefault.Name());
            Control c;
            MakeReport(c, {{"own", orPortrait, psA4, 1}});
            Choose(c, test.way, test.chosen);
            Ref<IXlsPrinter> printer;
            ASSERT_EQ(c->get_Printer(&printer), S_OK);
            if (test.put) {
                ASSERT_EQ(printer->put_PrintQuality(static_cast<ENUM_PRINTQUALITY>(test.put->quality)), S_OK);
                ASSERT_EQ(printer->put_ColorMode(static_cast<ENUM_COLORMODE>(test.put->colour)), S_OK);
                ASSERT_EQ(printer->put_Duplex(static_cast<ENUM_DUPLEX>(test.put->duplex)), S_OK);
            }
            Printed printed;
            std::string queue;
            PrintAndRead(c, excelMode, printed, queue);
            EXPECT_EQ(printed.quality, test.quality);
            EXPECT_EQ(printed.colourMode, test.colourMode);
            EXPECT_EQ(printed.duplex, test.duplex);
            EXPECT_EQ(queue, test.chosen);
            EXPECT_EQ(printed.resolution, test.resolution);
            EXPECT_EQ(printed.qualityAttribute, "");
            EXPECT_EQ(printed.colour, test.colourAttribute);
            EXPECT_EQ(printed.sides, test.sides);
        }
    if (!excel)
        GTEST_SKIP() << "no automation objects: the Excel mode is not printed";
}

// The printer the control has, taken again by name (in its own letter case or another, which the
// print service takes as the same queue), keeps the print quality, colour and sides the host put
// on it, whichever way it is taken, before the report is made or after, and prints with them.
TEST(PrintOnOwnQueue, ThePrinterTakenAgainByNameKeepsWhatTheHostPut)
{
    if (!HavePdfQueueForReports())
        GTEST_SKIP() << "no cups-pdf queue or ipptool";
    const TempFolder folder;
    OwnQueue colour(DefaultsPpd(folder.path(), "colour.ppd", true, 1200, true, "DuplexNoTumble"));
    if (!colour.Made() || !colour.Stop("held to be read back"))
        GTEST_SKIP() << "no queue of the test's own can be made here";
    fs::create_directories(folder.path() / ".cups");
    const ScopedEnv home("HOME", folder.path().string());
    const ScopedEnv lpdest("LPDEST", colour.Name());
    const bool excel = HaveExcel();
    for (const Chosen way : {Chosen::bySetPrinter, Chosen::byOption, Chosen::byPrinterProperty})
        for (const std::string &name : {colour.Name(), LowerCase(colour.Name())})
            for (const bool beforeReport : {false, true}) {
                // Every other case prints in the Excel mode.
                const LONG excelMode = excel && (int(way) + (name == colour.Name()) + beforeReport) % 2;
                SCOPED_TRACE(name + " by way " + std::to_string(int(way)) +
                             (beforeReport ? " before the report is made" : "") +
                             (excelMode ? ", Excel mode" : ""));
                Control c;
                if (!beforeReport)
                    MakeReport(c, {{"own", orPortrait, psA4, 1}});
                Ref<IXlsPrinter> printer;
                ASSERT_EQ(c->get_Printer(&printer), S_OK);
                ASSERT_EQ(printer->put_PrintQuality(static_cast<ENUM_PRINTQUALITY>(600)), S_OK);
                ASSERT_EQ(printer->put_ColorMode(static_cast<ENUM_COLORMODE>(1)), S_OK);
                ASSERT_EQ(printer->put_Duplex(static_cast<ENUM_DUPLEX>(3)), S_OK);
                Choose(c, way, name);
                if (beforeReport)
                    MakeReport(c, {{"own", orPortrait, psA4, 1}});
                Printed printed;
                std::string queue;
                PrintAndRead(c, excelMode, printed, queue);
                EXPECT_EQ(LowerCase(queue), LowerCase(colour.Name()));
                EXPECT_EQ(printed.quality, 600);
                EXPECT_EQ(printed.colourMode, 1);
                EXPECT_EQ(printed.duplex, 3);
                EXPECT_EQ(printed.resolution, "600dpi");
                EXPECT_EQ(printed.colour, "monochrome");
                EXPECT_EQ(printed.sides, "two-sided-short-edge");
            }
    if (!excel)
        GTEST_SKIP() << "no automation objects: the Excel mode is not printed";
}

// A colour printer chosen by name that the user chose grey for (by its colour model or the standard
// colour mode, for the queue, an instance, or on a "Default" line) prints grey; a resolution of two
// figures prints as both, the PPD's or the user's, the control's quality answering the first; a
// quality the host puts is one figure.
TEST(PrintOnOwnQueue, TheUsersGreyAndBothFiguresOfAResolutionPrint)
{
    if (!HavePdfQueueForReports())
        GTEST_SKIP() << "no cups-pdf queue or ipptool";
    const TempFolder folder;
    OwnQueue grey(ColourModelPpd(folder.path(), "grey.ppd")),
        two(ResolutionsPpd(folder.path(), "two.ppd", {"600dpi", "1200x600dpi", "2400x600dpi"},
                           "1200x600dpi"));
    for (const OwnQueue *queue : {&grey, &two})
        if (!queue->Made() || !queue->Stop("held to be read back"))
            GTEST_SKIP() << "no queue of the test's own can be made here";
    fs::create_directories(folder.path() / ".cups");
    const ScopedEnv home("HOME", folder.path().string());
    struct Case {
        const char *what;
        std::string lpoptions;
        std::string chosen;
        Chosen way;
        LONG put; // a quality the host puts once the printer is chosen; 0: none
        LONG quality, colourMode;
        const char *resolution, *colour;
    };
    const std::string g = grey.Name(), t = two.Name();
    const Case cases[] = {
        {"the colour queue's own colour", "", g, Chosen::bySetPrinter, 0, 300, 2, "300dpi", "color"},
        {"the user's colour model", "Dest " + g + " ColorModel=Gray\n", g, Chosen::bySetPrinter, 0, 300, 1,
         "300dpi", "monochrome"},
        {"the user's colour mode", "Dest " + g + " print-color-mode=monochrome\n", g, Chosen::byOption, 0,
         300, 1, "300dpi", "monochrome"},
        {"an instance's grey", "Dest " + g + "/mono ColorModel=Gray\n", g + "/mono",
         Chosen::byPrinterProperty, 0, 300, 1, "300dpi", "monochrome"},
        {"the grey of the user's default printer, chosen by name", "Default " + g + " ColorModel=Gray\n", g,
         Chosen::bySetPrinter, 0, 300, 1, "300dpi", "monochrome"},
        {"a default of two figures", "", t, Chosen::bySetPrinter, 0, 1200, 2, "1200x600dpi", "color"},
        {"the user's two figures", "Dest " + t + " Resolution=2400x600dpi\n", t, Chosen::byOption, 0, 2400, 2,
         "2400x600dpi", "color"},
        {"a quality the host puts", "", t, Chosen::bySetPrinter, 600, 600, 2, "600dpi", "color"},
    };
    const bool excel = HaveExcel();
    for (const Case &test : cases)
        for (const LONG excelMode : {0, 1}) {
            SCOPED_TRACE(std::string(test.what) + (excelMode ? ", Excel mode" : ", the view's own print"));
            if (excelMode && !excel)
                continue;
            std::ofstream(folder.path() / ".cups" / "lpoptions", std::ios::trunc) << test.lpoptions;
            const ScopedEnv lpdest("LPDEST",
                                   test.chosen.empty() ? std::nullopt : std::optional<std::string>("PDF"));
            Control c;
            MakeReport(c, {{"own", orPortrait, psA4, 1}});
            Choose(c, test.way, test.chosen);
            if (test.put) {
                Ref<IXlsPrinter> printer;
                ASSERT_EQ(c->get_Printer(&printer), S_OK);
                ASSERT_EQ(printer->put_PrintQuality(static_cast<ENUM_PRINTQUALITY>(test.put)), S_OK);
            }
            Printed printed;
            std::string queue;
            PrintAndRead(c, excelMode, printed, queue);
            EXPECT_EQ(queue, test.chosen);
            EXPECT_EQ(printed.quality, test.quality);
            EXPECT_EQ(printed.colourMode, test.colourMode);
            EXPECT_EQ(printed.resolution, test.resolution);
            EXPECT_EQ(printed.colour, test.colour);
        }
    if (!excel)
        GTEST_SKIP() << "no automation objects: the Excel mode is not printed";
}

// A user without a printer of their own (the default one names no queue) has the control print on
// one the host chooses: by SetPrinter, Option.SetPrinter or the Printer property, that queue is the
// view's printer from then on, and the preview (in the control's window) and the print work on
// it, in the view's own print and in the Excel mode.
TEST(PrintOutside, APrinterChosenWhereTheUserHasNoneIsTheViewsPrinter)
{
    if (!HavePdfQueueForReports())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    const std::string none = "PDF-NONE-" + std::to_string(::getpid());
    const ScopedEnv printer("PRINTER", none);
    const ScopedEnv lpdest("LPDEST", none);
    struct Case {
        Chosen chosen;
        LONG excelMode;
        const char *what;
    };
    const Case cases[] = {
        {Chosen::bySetPrinter, 0, "the view's own print on the printer of SetPrinter"},
        {Chosen::byOption, 0, "the view's own print on the printer of Option.SetPrinter"},
        {Chosen::byPrinterProperty, 0, "the view's own print on the printer named by the Printer property"},
        {Chosen::bySetPrinter, 1, "Excel mode on the printer of SetPrinter"},
        {Chosen::byOption, 1, "Excel mode on the printer of Option.SetPrinter"},
        {Chosen::byPrinterProperty, 1, "Excel mode on the printer named by the Printer property"},
    };
    CLSID application;
    const bool excel = SUCCEEDED(CLSIDFromProgID(u"Excel.Application", &application));
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        if (test.excelMode && !excel)
            continue;
        Control c;
        Ref<IControlEmbedding> embedding;
        ASSERT_EQ(c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding)), S_OK);
        QWidget form;
        ASSERT_EQ(embedding->ActivateInPlace(&form), S_OK);
        ASSERT_EQ(c->put_ObjectMode(static_cast<ENUM_OBJECTMODE>(1)), S_OK);
        MakeReport(c, {{"chosen", orPortrait, psA4, 2}});
        ASSERT_EQ(c->SetExcelMode(test.excelMode), S_OK);
        EXPECT_EQ(c->OutPreView(0, 0, 640, 480, 100), Failure(213));
        Choose(c, test.chosen, "PDF");
        EXPECT_EQ(c->OutPreView(0, 0, 640, 480, 100), S_OK) << c.ErrorMessage();
        IXlsView *view = nullptr; // the control's own, no reference added
        ASSERT_EQ(c->GetXlsView(&view), S_OK);
        LONG shown = 0;
        view->GetAllPage(&shown);
        EXPECT_EQ(shown, 2);
        printedjobs::SentJobs sent;
        EXPECT_EQ(DoPrint(c, "chosen", nullptr, 1), S_OK) << c.ErrorMessage();
        EXPECT_EQ(c.ErrorNo(), 0);
        std::vector<int> jobs;
        for (const printedjobs::Job &job : sent.Take()) {
            EXPECT_EQ(job.queue, "PDF");
            jobs.push_back(job.id);
        }
        std::vector<std::string> pages;
        PrintedPages(jobs, test.excelMode ? 1 : 2, pages);
        ASSERT_EQ(pages.size(), 2u);
        for (std::size_t p = 0; p < pages.size(); ++p)
            EXPECT_NE(pages[p].find("chosenp" + std::to_string(p + 1)), std::string::npos) << pages[p];
        embedding->Deactivate();
    }
}

// With the print service at nothing there is no printer: preview and print answer 213.
TEST(PrintOutside, NoPrintServiceNoPrinter)
{
    const ScopedEnv noPrintService("CUPS_SERVER", "/nonexistent/cups.sock");
    Control c;
    MakeReport(c, {{"none", orPortrait, psA4, 1}});
    EXPECT_EQ(c->OutPreView(0, 0, 640, 480, 100), Failure(213));
    EXPECT_EQ(DoPrint(c, "none", nullptr, 1), Failure(213));
    EXPECT_EQ(c.ErrorMessage(), "利用可能なプリンタが存在しません");
}
