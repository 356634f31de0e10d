// End to end with LibreOffice: a template LibreOffice made from a CSV, filled by the engine,
// read back by LibreOffice (and by xlrd when it is there).
#include "tests/engine/workbook/core_test_support.h"
#include "tests/support/LibreOffice.h"

#include <fstream>
#include <sstream>

#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;

// Fixture that adds a CSV conversion through LibreOffice and a whole-file reader to BookTest;
// every file the tests make or read lies in dir_.
class CoreLibreOffice : public BookTest
{
  protected:
    ::testing::AssertionResult ToCsv(const std::string &file)
    {
        // The CSV takes the input's base name, so converting page.xls is read back as page.csv
        // below.
        return ConvertWithLibreOffice(dir_, {file}, "csv:Text - txt - csv (StarCalc):44,34,76",
                                      {.ipaFaces = false});
    }
    std::string ReadAll(const std::string &path)
    {
        // A missing file gives an empty string, so a failed conversion shows up as a content
        // mismatch in the EXPECT rather than as an exception.
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(CoreLibreOffice, TemplateFromLibreOfficeFilledAndReadBack)
{
    if (!HaveLibreOffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    {
        std::ofstream csv(Path("tpl.csv"));
        // Each variable sits in column B. The 単価 row holds **price twice, so one PutVariableDouble
        // must fill both cells. The 固定 row has no variable and must come back unchanged.
        csv << "工事名,**genba\n数量,**count\n単価,**price,**price\n固定,そのまま\n合計,**total\n";
    }
    ASSERT_TRUE(ConvertWithLibreOffice(dir_, {"tpl.csv"}, "xls:MS Excel 97",
                                       {.infilter = "CSV:44,34,76", .ipaFaces = false}));

    const std::string out = Path("page.xls");
    const int b = OpenBookEngine(Path("tpl.xls").c_str(), out.c_str());
    ASSERT_GE(b, 0);
    // Text goes through Utf8ToAnsi on its way into the engine, while LibreOffice's CSV comes back
    // as UTF-8, so the comparison below also checks that conversion round trip.
    ASSERT_EQ(PutVariableString(b, 0, "**genba", 0, 0, Utf8ToAnsi("第一工区").c_str()), 0);
    ASSERT_EQ(PutVariableLong(b, 0, "**count", 0, 0, 12), 0);
    ASSERT_EQ(PutVariableDouble(b, 0, "**price", 0, 0, 1.25), 0);
    // LibreOffice computes the formula on reading: B2 holds 12 and C3 holds 1.25, giving the 15 in
    // the 合計 row.
    ASSERT_EQ(PutVariableFormula(b, 0, "**total", 0, 0, "=B2*C3"), 0);
    ASSERT_EQ(CloseBookEngine(b), 0);

    ASSERT_TRUE(ToCsv("page.xls"));
    const std::string csv = ReadAll(Path("page.csv"));
    // Each row has as many fields as the widest row, which has three, so shorter rows end in an
    // empty field.
    EXPECT_EQ(csv, "工事名,第一工区,\n数量,12,\n単価,1.25,1.25\n固定,そのまま,\n合計,15,\n");

    // xlrd reads the engine's file directly, without LibreOffice in between.
    if (HaveXlrd()) {
        bool ok = false;
        const std::string dump = XlrdDump(out, ok);
        ASSERT_TRUE(ok) << dump;
        EXPECT_NE(dump.find("0|0|1|1|第一工区"), std::string::npos) << dump;
        EXPECT_NE(dump.find("0|2|2|2|1.25"), std::string::npos) << dump;
    }
}

TEST_F(CoreLibreOffice, Biff5BookMadeByTheEngineOpens)
{
    if (!HaveLibreOffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    // Version 95 makes a BIFF5 book, so LibreOffice must open the engine's older format too.
    const int b = CreateBookEntry(Path("b5.xls").c_str(), 1, 95);
    ASSERT_GE(b, 0);
    ASSERT_EQ(PutCellString(b, 0, 0, 0, Utf8ToAnsi("日本語").c_str()), 0);
    ASSERT_EQ(PutCellLong(b, 0, 1, 0, 3), 0);
    ASSERT_EQ(PutCellString(b, 0, 0, 1, "end"), 0);
    ASSERT_EQ(WriteBook(b), 0);
    ASSERT_TRUE(ToCsv("b5.xls"));
    // The third argument is the column and the fourth the row: 3 went to column 1 of row 0, and
    // "end" went to row 1, which has an empty second field.
    EXPECT_EQ(ReadAll(Path("b5.csv")), "日本語,3\nend,\n");
}
} // namespace KESMAR_UNITY_ID
