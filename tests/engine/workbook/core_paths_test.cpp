// The engine's path contract: a path is the file system's own name (UTF-8), taken byte for byte
// and never guessed to be CP932, so a name whose bytes could be read either way ("ﾃｩ" in CP932 is
// C3 A9, the UTF-8 bytes of "é") names one file only.
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/api/Workbook.h"

#include <set>

namespace KESMAR_UNITY_ID
{
using namespace coretest;

namespace
{

const std::string kKanaUtf8 = "\xEF\xBE\x83\xEF\xBD\xA9"; // ﾃｩ
const std::string kLatinUtf8 = "\xC3\xA9";                // é

class EnginePaths : public BookTest
{
  protected:
    static void Make(const std::string &path, const char *sheet)
    {
        const int b = CreateBookEntry(path.c_str(), 1, 97);
        ASSERT_GE(b, 0) << path;
        ASSERT_EQ(PutSheetNameEngine(b, 0, sheet), 0);
        ASSERT_EQ(WriteBook(b), 0);
    }
    static std::string SheetOf(const std::string &path)
    {
        const int b = ReadBookEntry(path.c_str());
        if (b < 0)
            return "(not read)";
        char name[64] = {};
        GetSheetNameEngine(b, 0, name, sizeof name);
        FreeBook(b);
        return name;
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(EnginePaths, AUtf8PathNamesTheFileItSpells)
{
    Make(Path(kKanaUtf8 + ".xls"), "Kana");
    Make(Path(kLatinUtf8 + ".xls"), "Latin");
    EXPECT_EQ(SheetOf(Path(kKanaUtf8 + ".xls")), "Kana");
    EXPECT_EQ(SheetOf(Path(kLatinUtf8 + ".xls")), "Latin");
    EXPECT_EQ(Names(), (std::set<std::string>{kKanaUtf8 + ".xls", kLatinUtf8 + ".xls"}));
}

TEST_F(EnginePaths, BytesThatAreNoUtf8AreNotTakenForCp932)
{
    // B1 and B2 are "ｱ" and "ｲ" in CP932; the file system takes them as they are.
    const std::string raw = Path("\xB1.xls");
    Make(raw, "Raw");
    EXPECT_EQ(SheetOf(raw), "Raw");
    // A template copy and its closing take both paths as they stand too.
    const std::string copy = Path("\xB1\xB2.xls");
    const int b = OpenBookEngine(raw.c_str(), copy.c_str());
    ASSERT_GE(b, 0);
    ASSERT_EQ(CloseBookEngine(b), 0);
    EXPECT_EQ(SheetOf(copy), "Raw");
    EXPECT_EQ(Names(), (std::set<std::string>{"\xB1.xls", "\xB1\xB2.xls"}))
        << "nothing named \xEF\xBD\xB1 (the CP932 reading)";
}

} // namespace
} // namespace KESMAR_UNITY_ID
