// Books made by the engine, written and read back by the engine and by xlrd.
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace coretest;

// Each test runs once per parameter, and the parameter is the version that CreateBookEntry
// receives: 95 or 97, as instantiated at the end.
class CoreRoundTrip : public BookTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(CoreRoundTrip, CreatedBookWithValuesReadsBackInXlrd)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const int version = GetParam();
    const std::string path = Path("made.xls");
    // The book gets two sheets, and the assertion expects this first book in slot 0.
    const int b = CreateBookEntry(path.c_str(), 2, version);
    ASSERT_EQ(b, 0);
    ASSERT_EQ(PutCellString(b, 0, 0, 0, "Name"), 0);
    ASSERT_EQ(PutCellLong(b, 0, 1, 0, 42), 0);
    ASSERT_EQ(PutCellDouble(b, 0, 2, 5, 2.5), 0);
    ASSERT_EQ(PutCellString(b, 1, 3, 40, "second"), 0);
    ASSERT_EQ(PutSheetNameEngine(b, 1, "Data"), 0);
    ASSERT_EQ(WriteBook(b), 0);
    // Writing also releases the slot, so the handle holds no book afterwards.
    EXPECT_EQ(BookAt(b), nullptr);

    bool ok = false;
    const std::string dump = XlrdDump(path, ok);
    ASSERT_TRUE(ok) << dump;
    EXPECT_NE(dump.find("name|0|Sheet1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("name|1|Data"), std::string::npos) << dump;
    // Dump lines read sheet|row|column|type|value, while the put calls take sheet, column, row:
    // PutCellDouble(b, 0, 2, 5, 2.5) shows as 0|5|2|2|2.5, and the long 42 comes back as the
    // number 42.0.
    EXPECT_NE(dump.find("0|0|0|1|Name"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0|0|1|2|42.0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0|5|2|2|2.5"), std::string::npos) << dump;
    EXPECT_NE(dump.find("1|40|3|1|second"), std::string::npos) << dump;
}

INSTANTIATE_TEST_SUITE_P(Versions, CoreRoundTrip, ::testing::Values(95, 97));
} // namespace KESMAR_UNITY_ID
