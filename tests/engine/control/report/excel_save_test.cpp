// A ledger of five pages from the template saved as one workbook through the control's file
// output, with the engine's automation objects doing the spreadsheet application's part; the
// saved book read back by xlrd.
#include "tests/engine/control/report/ReportTesting.h"

#include "tests/support/AutomationRegistered.h"
#include "tests/support/GreyPages.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/MakeJpeg.h"

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace
{

using namespace reporttest;

TEST(ExcelSave, FivePagesOfTheLedgerBecomeOneWorkbook)
{
    if (!AutomationRegistered())
        GTEST_SKIP() << "the automation objects are not registered in this build";
    if (!HaveXlrd())
        GTEST_SKIP() << "xlrd is not installed";
    const TempFolder work;
    Control c;
    ASSERT_EQ(StartFromTemplate(c, work), S_OK);
    for (int n = 1; n <= 5; ++n) {
        std::string sheet = "\x91\xe4\x92\xa0", range = "1-100"; // 台帳
        ASSERT_EQ(c->PageBegin(sheet.data(), range.data()), S_OK);
        IXlsCell *cell = nullptr;
        BSTR target = B("**sekou");
        ASSERT_EQ(c->get_Cell(target, MakeMissingArg(), MakeMissingArg(), &cell), S_OK);
        SysFreeString(target);
        VariantHolder value(MakeVariant("工事 " + std::to_string(n)));
        EXPECT_EQ(cell->put_Value(value.get()), S_OK);
        cell->Release();
        ASSERT_EQ(c->PageEnd(), S_OK);
    }
    const std::string saved = (work / "ledger.xls").string();
    ASSERT_EQ(c->OutFile(const_cast<char *>(saved.c_str()), 97), S_OK) << c.ErrorMessage();
    const std::string script = "import sys, xlrd\n"
                               "b = xlrd.open_workbook(sys.argv[1])\n"
                               "print(b.nsheets)\n"
                               "for s in b.sheets(): print(s.name, s.cell_value(1, 0))\n";
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"" + script + "\" '" + saved + "' 2>&1"),
              "5\n台帳 工事 1\n台帳 (2) 工事 2\n台帳 (3) 工事 3\n台帳 (4) 工事 4\n台帳 (5) 工事 5\n");
}

// A save copy the engine's own folder cannot take (a full folder; here the process may write no
// file past 4 KB) fails the save with the folder and the system's reason, and the target is not
// touched.
TEST(ExcelSave, ASaveCopyTheEnginesFolderCannotTakeNamesItAndWhy)
{
    if (!AutomationRegistered())
        GTEST_SKIP() << "the automation objects are not registered in this build";
    const TempFolder work;
    Control c;
    ASSERT_EQ(StartFromTemplate(c, work), S_OK);
    std::string sheet = "\x91\xe4\x92\xa0", range = "1"; // 台帳
    ASSERT_EQ(c->PageBegin(sheet.data(), range.data()), S_OK);
    ASSERT_EQ(c->PageEnd(), S_OK);
    std::string saved = (work / "ledger.xls").string();
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept), 0);
    rlimit small = kept;
    small.rlim_cur = 4096;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const HRESULT result = c->OutFile(saved.data(), 97);
    const std::string why = TakeErrorDescription();
    ::setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, Failure(216));
    EXPECT_EQ(why, "何らかの原因で保存に失敗しました\r\nフォルダ「" +
                       std::string(std::getenv("SHELTRA_TEMP_DIR")) +
                       "」にブックを書き出せませんでした: File too large");
    EXPECT_FALSE(fs::exists(saved));
}

// Photographs on every page, each a JPEG of its own: the saved book holds each file's bytes as
// its picture, and each sheet the pictures its page had.
TEST(ExcelSave, EachPagesPhotographsAreSavedWithTheirOwnBytes)
{
    if (!AutomationRegistered())
        GTEST_SKIP() << "the automation objects are not registered in this build";
    constexpr int kPages = 5, kPhotos = 3;
    const TempFolder work;
    Control c;
    ASSERT_EQ(StartFromTemplate(c, work), S_OK);
    std::vector<std::string> photos;
    for (int n = 0; n < kPages; ++n) {
        std::string sheet = "\x91\xe4\x92\xa0", range = "1-100"; // 台帳
        ASSERT_EQ(c->PageBegin(sheet.data(), range.data()), S_OK);
        for (int slot = 1; slot <= kPhotos; ++slot) {
            // A shade of its own, so that no two photographs share their bytes.
            const int shade = n * kPhotos + slot;
            const std::vector<std::uint8_t> jpeg = MakeJpegOf(64, 48, 80, [&](int y, unsigned char *row) {
                for (int x = 0; x < 64; ++x) {
                    row[x * 3] = static_cast<unsigned char>(shade * 15);
                    row[x * 3 + 1] = static_cast<unsigned char>(x * 4);
                    row[x * 3 + 2] = static_cast<unsigned char>(y * 5);
                }
            });
            const std::string path = (work / ("photo" + std::to_string(shade) + ".jpg")).string();
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
            photos.push_back(path);
            ASSERT_EQ(DrawPhotograph(c.p, "**gazou" + std::to_string(slot), path, 107.95, 83.3), S_OK)
                << c.ErrorMessage();
        }
        ASSERT_EQ(c->PageEnd(), S_OK);
    }
    const std::string saved = (work / "ledger.xls").string();
    ASSERT_EQ(c->OutFile(const_cast<char *>(saved.c_str()), 97), S_OK) << c.ErrorMessage();

    // The engine's own reading: the picture shapes of each sheet.
    std::istringstream dump(RunCommand("'" KESMAR_BINARY_DIR "/tools/xlsdump/xlsdump' '" + saved + "'"));
    std::vector<int> shapes;
    for (std::string line; std::getline(dump, line);) {
        if (line.rfind("sheet ", 0) == 0)
            shapes.push_back(0);
        else if (line.rfind("shape ", 0) == 0 && !shapes.empty())
            ++shapes.back();
    }
    EXPECT_EQ(shapes, std::vector<int>(kPages, kPhotos));
    // An outside reading of the picture store: one entry per photograph, each holding that
    // file's bytes, and the picture objects of each sheet.
    if (std::system("/usr/bin/python3 -c 1 2>/dev/null") != 0)
        return;
    std::string expected = std::to_string(kPages * kPhotos) + " [3, 3, 3, 3, 3]\n";
    for (int k = 0; k < kPages * kPhotos; ++k)
        expected += "1 ";
    EXPECT_EQ(PictureStoreOf(saved, photos), expected);
}

// Lines drawn on the canvas reach the saved book as thick as they were drawn: another spreadsheet
// program (LibreOffice) prints a 2 mm line 2 mm thick and a half-millimetre one half a millimetre.
// The save asks for the drawing before any page was drawn, as a save straight after the build does.
TEST(ExcelSave, LinesKeepTheirWidthsWhereLibreOfficePrintsTheBook)
{
    if (!AutomationRegistered())
        GTEST_SKIP() << "the automation objects are not registered in this build";
    if (!LibreOfficeInstalled() || std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice or poppler's tools are not installed";
    const TempFolder work;
    Control c;
    ASSERT_EQ(c->StartCreate(97), S_OK);
    std::string sheet = "S", range = "1";
    ASSERT_EQ(c->PageBegin(sheet.data(), range.data()), S_OK);
    Ref<IXlsCell> cell;
    BSTR a1 = B("A1");
    ASSERT_EQ(c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell), S_OK);
    SysFreeString(a1);
    Ref<IXlsCanvas> canvas;
    ASSERT_EQ(cell->get_Canvas(&canvas), S_OK);
    const double widths[] = {2.0, 0.5}; // millimetres, 20 mm apart
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(canvas->MoveTo(10, 10 + 20 * i, MakeMissingArg()), S_OK);
        ASSERT_EQ(canvas->LineTo(60, 10 + 20 * i, MakeVariant(LONG(1)), MakeVariant(widths[i]),
                                 MakeVariant(LONG(0)), MakeMissingArg(), MakeMissingArg()),
                  S_OK);
    }
    ASSERT_EQ(c->PageEnd(), S_OK);
    const std::string saved = (work / "lines.xls").string();
    ASSERT_EQ(c->OutFile(const_cast<char *>(saved.c_str()), 97), S_OK) << c.ErrorMessage();

    ASSERT_TRUE(ConvertWithLibreOffice(work.path(), {"lines.xls"}, "pdf"));
    constexpr double kDpi = 600;
    const std::vector<fs::path> pages = Rasterise(work / "lines.pdf", "page", kDpi, 1, 1);
    ASSERT_EQ(pages.size(), 1u);
    Grey page;
    ASSERT_TRUE(ReadPgm(pages[0], page));
    // The runs of ink down the middle column of the lines, top to bottom.
    int left = page.width, right = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.At(x, y) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "nothing printed";
    std::vector<double> runs; // millimetres
    int run = 0;
    for (int y = 0; y <= page.height; ++y) {
        if (y < page.height && page.At((left + right) / 2, y) < 128) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run * 25.4 / kDpi);
            run = 0;
        }
    }
    std::printf("LibreOffice prints the lines %s mm thick\n",
                [&] {
                    std::string text;
                    for (double r : runs)
                        text += (text.empty() ? "" : ", ") + std::to_string(r);
                    return text;
                }()
                    .c_str());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NEAR(runs[0], widths[0], 0.15);
    EXPECT_NEAR(runs[1], widths[1], 0.1);
}

} // namespace
