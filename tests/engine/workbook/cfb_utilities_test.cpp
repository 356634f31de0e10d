/*
 * Tests four small engine utilities: CopyFileChunked onto new and existing targets and its
 * failures, printer form lookup through the global lister hook, TypedBuffer counts and byte sizes,
 * and the mapping of engine codes to control error numbers and messages. The CopyFileTest fixture
 * gives each test its own temporary folder and a sorted listing of it, so a test can see that a
 * copy left no extra file behind. The printer test removes its lister before it ends, because the
 * hook is process-wide state.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/workbook/FileCopy.h"
#include "engine/workbook/TypedBuffer.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/PrinterHooks.h"
#include "tests/support/TempFolder.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace fs = std::filesystem;

namespace
{

std::string FileText(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CopyFileTest : public ::testing::Test
{
  protected:
    static void Write(const fs::path &p, const std::string &s) { std::ofstream(p, std::ios::binary) << s; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    TempFolder tmp_;
    // dir is initialised from tmp_, which works only because tmp_ is declared first and members
    // initialise in declaration order.
    fs::path dir = tmp_.path();
};

TEST_F(CopyFileTest, CopiesWholeFilesToANewOrAnExistingTarget)
{
    std::string big;
    // Each byte is i * 31 cut to a char (1 gives 31, 2 gives 62), so a chunk written twice or out
    // of place changes the result.
    for (int i = 0; i < 200000; ++i)
        big.push_back(char(i * 31 + (i >> 16)));
    // The empty and short sources are shorter than the old target, so a copy that overwrote
    // without truncating would leave old bytes behind.
    for (const std::string &content : {std::string(), std::string("short"), big}) {
        Write(dir / "src.xls", content);
        Write(dir / "dst.xls", "old content that is longer than short");
        EXPECT_EQ(CopyFileChunked((dir / "src.xls").string(), (dir / "dst.xls").string()), 1);
        EXPECT_EQ(FileText(dir / "dst.xls"), content);
        EXPECT_EQ(Names(), (std::vector<std::string>{"dst.xls", "src.xls"})) << "no temporary left";
        EXPECT_EQ(CopyFileChunked((dir / "src.xls").string(), (dir / "new.xls").string()), 1);
        EXPECT_EQ(FileText(dir / "new.xls"), content);
        fs::remove(dir / "new.xls");
    }
}

// A copy whose source is missing fails and leaves the target as it was.
TEST_F(CopyFileTest, MissingSourceFailsAndLeavesTheTarget)
{
    Write(dir / "dst.xls", "keep me");
    EXPECT_EQ(CopyFileChunked((dir / "none.xls").string(), (dir / "dst.xls").string()), 0);
    EXPECT_EQ(FileText(dir / "dst.xls"), "keep me");
    EXPECT_EQ(CopyFileChunked((dir / "none.xls").string(), (dir / "new.xls").string()), 0);
    EXPECT_FALSE(fs::exists(dir / "new.xls"));
    Write(dir / "src.xls", "x");
    // A target in a folder that does not exist fails too, and the listing shows nothing was
    // written beside it.
    EXPECT_EQ(CopyFileChunked((dir / "src.xls").string(), (dir / "no" / "dst.xls").string()), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"dst.xls", "src.xls"}));
}

TEST(PrinterFormTest, SearchesFromTheLastFormAndAnswers256WhenNotFound)
{
    EXPECT_EQ(FindPrinterForm("Any", "A4"), 256) << "no print layer installed";
    SetPrinterFormLister([](const std::string &printer, std::vector<std::string> &forms) {
        if (printer != "PDF")
            return false;
        // "A4" stands second and fifth and the case expects 5, so the search runs from the last
        // form and answers a 1-based position ("Letter" is 1, "B5" is 3).
        forms = {"Letter", "A4", "B5", "Legal", "A4"};
        return true;
    });
    struct Case {
        const char *printer;
        const char *form;
        int result;
    } cases[] = {{"PDF", "B5", 3},   {"PDF", "A4", 5},   {"PDF", "Letter", 1},
                 {"PDF", "a4", 256}, {"PDF", "A3", 256}, {"Missing", "A4", 256}};
    // "a4" answers 256, so names match case-sensitively; a printer the lister refuses also answers
    // 256.
    for (const auto &c : cases)
        EXPECT_EQ(FindPrinterForm(c.printer, c.form), c.result) << c.printer << "/" << c.form;
    // A null lister removes the hook, and the lookup answers 256 again as before any was
    // installed.
    SetPrinterFormLister(nullptr);
    EXPECT_EQ(FindPrinterForm("PDF", "B5"), 256);
}

TEST(TypedBufferTest, DefaultCountsSizesAndClear)
{
    TextBuffer text;
    EXPECT_EQ(text.Count(), 256);
    EXPECT_EQ(text.ByteSize(), 256);
    TypedBuffer<void *, 256> pointers;
    EXPECT_EQ(pointers.ByteSize(), int(256 * sizeof(void *)));
    // A count of 0 falls back to the template's 9, while 3 gives 3 elements of 4 bytes, 12 in all.
    TypedBuffer<int32_t, 9> ints(0);
    EXPECT_EQ(ints.Count(), 9);
    TypedBuffer<int32_t, 9> sized(3);
    EXPECT_EQ(sized.ByteSize(), 12);
    sized.Clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sized.Data()[i], 0);
    sized.Reset(100);
    EXPECT_EQ(sized.Count(), 100);
    EXPECT_EQ(sized.ByteSize(), 400);
    TypedBuffer<char, 1> none(-5);
    EXPECT_EQ(none.ByteSize(), 0);
    none.Clear();
}

TEST(EngineErrorsTest, CodesMapToTheControlsNumbersAndMessages)
{
    struct Case {
        int code, number;
        const char *message;
    } cases[] = {
        {EngineCode::errDontOpen, 1, "ファイルがオープンできない"},
        {EngineCode::errNotOpen, 3, "未オープンエラー"},
        {EngineCode::errLocate, 32, "座標エラー"},
        {EngineCode::errFunction, 100, "計算式形式エラー"},
        {-105, 100, "計算式形式エラー"},
        {-199, 100, "計算式形式エラー"},
        {-200, 200, "既にオープンしています"},
        {0, 0, nullptr},
        {-99, 99, nullptr},
    };
    // Codes -105 and -199 map to 100 like errFunction, so a range of codes shares one number; 0
    // and -99 map to numbers that have no message.
    for (const auto &c : cases) {
        EXPECT_EQ(ErrorNumberOfEngineCode(c.code), c.number) << c.code;
        const char *m = EngineErrorMessage(c.number);
        if (c.message) {
            ASSERT_NE(m, nullptr) << c.code;
            EXPECT_STREQ(m, c.message);
        } else {
            EXPECT_EQ(m, nullptr) << c.code;
        }
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
