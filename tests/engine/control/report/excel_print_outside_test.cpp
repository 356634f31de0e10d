// The control's Excel mode printed on the cups-pdf queue: the output pages go through the
// engine's own spreadsheet application, whose print-outs the view prints, one job each; read
// back with poppler's tools.
#include "platform/registry/registry.h"
#include "tests/engine/control/report/ReportTesting.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/PrintedJobs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestQueues.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace
{

using namespace reporttest;

bool HavePdfQueueAndImages()
{
    CLSID clsid;
    return RunCommand("lpstat -d 2>/dev/null").find(": PDF") != std::string::npos &&
           std::system("(command -v pdftotext && command -v pdfimages) >/dev/null 2>&1") == 0 &&
           SUCCEEDED(CLSIDFromProgID(u"Excel.Application", &clsid));
}

int ImagesOn(const std::filesystem::path &pdf)
{
    std::istringstream lines(RunCommand("pdfimages -list '" + pdf.string() + "' 2>/dev/null"));
    int images = 0;
    for (std::string line; std::getline(lines, line);)
        images += line.find(" image ") != std::string::npos ? 1 : 0;
    return images;
}

} // namespace

// Two output pages of three sheet pages and one, each with a photograph drawn on every page,
// printed in the Excel mode, one job for each print-out: with the page texts "1-3" and "1" and the
// range "2-4", pages 2 and 3 of the first book and page 1 of the second, numbered 2, 3 and 4 by the
// header "&P/&N"; with the texts "2-3" and "1", the pages they name, numbered 1 to 3 as the view's
// own print numbers them; with the page texts left out (every page) and no range, every page the
// sheets lay out, each once, and nothing past them.
TEST(PrintOutside, ExcelModePrintsTheRangeNumberedThroughTheWholeOutput)
{
    if (!HavePdfQueueAndImages())
        GTEST_SKIP() << "no cups-pdf queue, poppler tools or automation objects";
    const TempFolder work;
    const std::string photo = (work / "photo.jpg").string();
    const std::vector<std::uint8_t> jpeg = MakeJpeg(160, 120);
    std::ofstream(photo, std::ios::binary)
        .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));

    struct Book {
        const char *name;
        int pages;
        const char *pageText; // null: left out
    };
    struct Printed {
        const char *text;
        const char *header;
    };
    struct Case {
        std::vector<Book> books;
        const char *range; // null: left out
        std::vector<Printed> printed;
    };
    const Case cases[] = {
        {{{"xa", 3, "1-3"}, {"xb", 1, "1"}}, "2-4", {{"xap2", "2/4"}, {"xap3", "3/4"}, {"xbp1", "4/4"}}},
        // A book whose text leaves its sheet's first page out numbers its pages from 1 all the same.
        {{{"xa", 3, "2-3"}, {"xb", 1, "1"}}, nullptr, {{"xap2", "1/3"}, {"xap3", "2/3"}, {"xbp1", "3/3"}}},
        // Each text of every page counts 9999 pages in the output's numbering.
        {{{"xa", 3, nullptr}, {"xb", 1, nullptr}},
         nullptr,
         {{"xap1", "1/19998"}, {"xap2", "2/19998"}, {"xap3", "3/19998"}, {"xbp1", "10000/19998"}}},
    };
    for (const Case &test : cases) {
        std::string what = "texts";
        for (const Book &book : test.books)
            what += std::string(" ") + (book.pageText ? book.pageText : "(every page)");
        SCOPED_TRACE(what + ", range " + (test.range ? test.range : "(every page)"));
        Control c;
        ASSERT_EQ(c->StartCreate(97), S_OK);
        Ref<IXlsPage> page;
        ASSERT_EQ(c->get_Page(&page), S_OK);
        for (const Book &book : test.books) {
            BSTR name = B(book.name), range = book.pageText ? B(book.pageText) : nullptr;
            ASSERT_EQ(page->Begin(name, range), S_OK);
            SysFreeString(name);
            SysFreeString(range);
            // Each sheet page: its text in column A, a break before it, a small photograph below.
            for (int p = 0; p < book.pages; ++p) {
                const std::string target = "A" + std::to_string(1 + p * 5);
                BSTR cellName = B(target.c_str());
                Ref<IXlsCell> cell;
                ASSERT_EQ(c->get_Cell(cellName, MakeMissingArg(), MakeMissingArg(), &cell.p), S_OK);
                SysFreeString(cellName);
                VariantHolder text(
                    MakeVariant((std::string(book.name) + "p" + std::to_string(p + 1)).c_str()));
                ASSERT_EQ(cell->put_Value(text.get()), S_OK);
                if (p > 0) {
                    ASSERT_EQ(cell->put_Break(VARIANT_TRUE), S_OK);
                }
                ASSERT_EQ(DrawPhotograph(c.p, "B" + std::to_string(2 + p * 5), photo, 16, 12), S_OK)
                    << c.ErrorMessage();
            }
            Ref<IXlsPageAttr> setup;
            ASSERT_EQ(page->get_Attr(&setup), S_OK);
            VariantHolder centre(MakeVariant("&P/&N"));
            ASSERT_EQ(setup->Header(MakeMissingArg(), centre.get(), MakeMissingArg()), S_OK);
            ASSERT_EQ(page->End(), S_OK);
        }
        ASSERT_EQ(c->SetExcelMode(1), S_OK);

        printedjobs::SentJobs sent;
        const std::string title = "excel-mode";
        Ref<IXlsOut> out;
        ASSERT_EQ(c->get_Out(&out), S_OK);
        VariantHolder name(MakeVariant(title.c_str()));
        VariantHolder range(test.range ? MakeVariant(test.range) : MakeMissingArg());
        ASSERT_EQ(out->DoPrint(name.get(), range.get(), MakeVariant(LONG(1))), S_OK) << c.ErrorMessage();
        EXPECT_EQ(c.ErrorNo(), 0) << c.ErrorMessage();

        // One job for each print-out, in order.
        const std::vector<printedjobs::Job> jobs = sent.Take();
        ASSERT_EQ(jobs.size(), test.printed.size());
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            SCOPED_TRACE("job " + std::to_string(jobs[j].id));
            EXPECT_EQ(printedjobs::JobAttribute(jobs[j].id, "job-name"), title);
            const auto pdf = printedjobs::JobPdf(jobs[j].id);
            ASSERT_FALSE(pdf.empty());
            ASSERT_EQ(printedjobs::PdfPages(pdf), 1);
            const std::string text = printedjobs::PdfText(pdf, 1);
            EXPECT_NE(text.find(test.printed[j].text), std::string::npos) << text;
            EXPECT_NE(text.find(test.printed[j].header), std::string::npos) << text;
            EXPECT_EQ(ImagesOn(pdf), 1);
        }
    }
}

// A host that loaded the engine from one folder, on a computer whose registry names a copy of the
// engine installed in another (regsvr on the copy, as installing enters it): the Excel mode's print
// is the engine's that runs, through its own spreadsheet application. It prints, and a queue that
// turns its jobs away is named in the queue's own words.
TEST(PrintOutside, ExcelModePrintsWhereTheRegistryNamesAnotherCopyOfTheEngine)
{
    const std::string refusing = "PDF-REFUSING";
    if (!QueueThere("PDF") || !QueueThere(refusing))
        GTEST_SKIP() << "no queue PDF or " << refusing << " (scripts/cups-queue)";
    const TempFolder work;
    const std::optional<std::string> loaded = registry::QueryString(
        registry::Hive::ClassesRoot, "CLSID\\" + GuidText(CLSID_Sheltra) + "\\InprocServer32", "");
    ASSERT_TRUE(loaded);
    const fs::path installed = work / "installed";
    fs::create_directory(installed);
    fs::copy_file(*loaded, installed / "libSheltra.so");
    const fs::path installedRegistry = work / "registry";
    ASSERT_EQ(std::system(("KESMAR_REGISTRY='" + installedRegistry.string() + "' '" REGSVR_TOOL "' '" +
                           (installed / "libSheltra.so").string() + "' >/dev/null")
                              .c_str()),
              0);
    const struct {
        std::string queue;
        HRESULT result;
        std::string why;
        std::size_t jobs;
    } cases[] = {
        {"PDF", S_OK, "", 1},
        {refusing, Failure(219),
         "何らかの原因で印刷に失敗しました\r\nプリンタ「" + refusing +
             "」が印刷を受け付けません: closed for tests",
         0},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.queue);
        Control c;
        ASSERT_EQ(c->StartCreate(97), S_OK);
        char sheet[] = "S1", pages[] = "1";
        ASSERT_EQ(c->PageBegin(sheet, pages), S_OK);
        {
            Ref<IXlsCell> cell;
            BSTR a1 = B("A1");
            ASSERT_EQ(c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell.p), S_OK);
            SysFreeString(a1);
            VariantHolder text(MakeVariant("another copy"));
            ASSERT_EQ(cell->put_Value(text.get()), S_OK);
        }
        ASSERT_EQ(c->PageEnd(), S_OK);
        std::string queue = test.queue;
        ASSERT_EQ(c->SetPrinter(0, queue.data()), S_OK) << c.ErrorMessage();
        ASSERT_EQ(c->SetExcelMode(1), S_OK);

        const ScopedEnv installedOnly("KESMAR_REGISTRY", installedRegistry.string());
        printedjobs::SentJobs sent;
        Ref<IXlsOut> out;
        ASSERT_EQ(c->get_Out(&out), S_OK);
        VariantHolder title(MakeVariant("another copy"));
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(out->DoPrint(title.get(), MakeMissingArg(), MakeVariant(LONG(1))), test.result);
        EXPECT_EQ(TakeErrorDescription(), test.why);
        EXPECT_EQ(sent.Take().size(), test.jobs);
    }
}
