// The printer hooks the engine's side installs: page setups of the workbook engine name the forms
// and settings of the print layer's queues, on the cups-pdf queue "PDF" (the default printer
// scripts/cups-queue makes), and with the print service pointed at nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/view/LayoutDevice.h"
#include "engine/workbook/api/PrinterHooks.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/print/print.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

namespace KESMAR_UNITY_ID
{
namespace
{

// True only when the environment variable is unset and the "PDF" queue exists, so the queue tests
// and the no-service test never both run in one setup.
bool HaveQueue()
{
    return !std::getenv("KESMAR_NO_PRINT_SERVICE") && QueueThere("PDF");
}

// Runs a command and answers its standard output.
std::string Output(const std::string &command)
{
    // Reads the pipe in 4096-byte blocks until fread gives 0; if popen fails the answer stays
    // empty, which the callers read as a missing command.
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST(PrinterHooks, TheEngineNumbersFormsAsTheQueueDoes)
{
    if (!HaveQueue())
        GTEST_SKIP() << "no cups-pdf queue";
    // The hooks are installed before FindPrinterForm, whose answers for "PDF" come from the queue
    // through them.
    view::InstallPrinterHooks();
    EXPECT_EQ(wb::FindPrinterForm("PDF", "A4"), 9);
    EXPECT_EQ(wb::FindPrinterForm("PDF", "B5 (JIS)"), 13);
    // An unknown form name gives 256, the same answer the print layer's own FormNumber gives.
    EXPECT_EQ(wb::FindPrinterForm("PDF", "No such form"), 256);

    const TempFolder tmp;
    const std::string path = (tmp / "b5.xls").string();
    const int b = CreateBookEntry(path.c_str(), 1, 97);
    ASSERT_GE(b, 0);
    // Names the form along with 2570 and 1820; the read-back below shows that the workbook stores
    // the queue's number for that form.
    EXPECT_EQ(SetPaperSizeEngine(b, 0, 2570, 1820, "B5 (JIS)", nullptr), 0);
    ASSERT_EQ(WriteBook(b), 0);
    const int r = ReadBookEntry(path.c_str());
    ASSERT_GE(r, 0);
    int32_t paper = 0, scale = 0, options = 0;
    EngineRect margins{};
    EXPECT_EQ(GetPageModeEngine(r, 0, &paper, &scale, &options, &margins), 0);
    // The paper number comes back as 13, the number FindPrinterForm gave "B5 (JIS)".
    EXPECT_EQ(paper, 13);
    // Zeroed, so the name read back is terminated.
    char form[65] = {};
    int16_t length = 0, width = 0;
    EXPECT_EQ(GetPaperSizeEngine(r, 0, &length, &width, form), 0);
    EXPECT_STREQ(form, "B5 (JIS)");
    EXPECT_EQ(FreeBook(r), 0);
}

TEST(PrinterHooks, LibreOfficePrintsThePaperThePrinterSettingsName)
{
    // Needs the queue and both soffice and pdfinfo on the PATH; "command -v" prints nothing for a
    // command that is not found.
    if (!HaveQueue() || Output("command -v soffice").empty() || Output("command -v pdfinfo").empty())
        GTEST_SKIP() << "no cups-pdf queue, LibreOffice or pdfinfo";
    view::InstallPrinterHooks();
    const TempFolder tmp;
    const auto &dir = tmp.path();
    struct Case {
        const char *file, *form;
        int orientation;
        const char *pageSize;
    } cases[] = {{"b5.xls", "B5 (JIS)", 2, "515.9 x 728.5"}, {"a4.xls", "A4", 0, "841.9 x 595.3"}};
    std::vector<std::string> files;
    for (const auto &c : cases) {
        const std::string path = (dir / c.file).string();
        const int b = CreateBookEntry(path.c_str(), 1, 97);
        ASSERT_GE(b, 0);
        ASSERT_EQ(PutCellString(b, 0, 0, 0, "paper"), 0);
        ASSERT_EQ(SetPageMode2Engine(b, 0, c.orientation, -2, -2, -2, -2, -2, -2), 0);
        // Only the form name is given, with 0 for both sizes, so the page size LibreOffice prints
        // must come from the form the hooks resolve.
        ASSERT_EQ(SetPaperSizeEngine(b, 0, 0, 0, c.form, nullptr), 0);
        ASSERT_EQ(WriteBook(b), 0);
        files.push_back(c.file);
    }
    ASSERT_TRUE(ConvertWithLibreOffice(dir, files, "pdf", {.ipaFaces = false}));
    for (const auto &c : cases) {
        const std::string pdf = (dir / c.file).replace_extension(".pdf").string();
        // The path is single-quoted for the shell and stderr is merged, so any error text shows up
        // in the assertion message.
        const std::string info = Output("pdfinfo '" + pdf + "' 2>&1 | grep 'Page size'");
        float width = 0, height = 0;
        ASSERT_EQ(std::sscanf(info.c_str(), "Page size: %f x %f", &width, &height), 2) << info;
        char got[32];
        // Formatting to one decimal compares the sizes without float noise, e.g. "515.9 x 728.5".
        std::snprintf(got, sizeof got, "%.1f x %.1f", width, height);
        EXPECT_EQ(std::string(got), c.pageSize) << c.form;
    }
}

TEST(PrinterHooksNoService, NoPrinterIsAStateWithItsOwnAnswers)
{
    // Runs only when the environment variable is set, the reverse of HaveQueue.
    if (!std::getenv("KESMAR_NO_PRINT_SERVICE"))
        GTEST_SKIP() << "runs with the print service pointed at nothing";
    view::InstallPrinterHooks();
    EXPECT_EQ(wb::FindPrinterForm("PDF", "A4"), 256);
    const TempFolder tmp;
    const std::string path = (tmp / "none.xls").string();
    const int b = CreateBookEntry(path.c_str(), 1, 97);
    ASSERT_GE(b, 0);
    // With no print service, naming a form fails with -34, and the book is abandoned rather than
    // written.
    EXPECT_EQ(SetPaperSizeEngine(b, 0, 0, 0, "A4", nullptr), -34);
    EXPECT_EQ(AbandonBook(b), 0);
}

} // namespace
} // namespace KESMAR_UNITY_ID
