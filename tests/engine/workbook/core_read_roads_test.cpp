// Both roads a book is read by, the read-back of a file and the copy of a template, meet the
// books other programs write alike: shared strings of 32,768 characters and more, encrypted
// books, and dual-format saves holding the book twice.
#include "tests/engine/workbook/core_test_support.h"

#include <map>
#include <utility>

#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace coretest;

namespace
{

using Texts = std::map<std::pair<int, int>, std::string>; // (row, column) -> text

Texts TextsOf(int book, int sheet)
{
    Texts out;
    for (const Cell &c : AllCells(book, sheet, 70000))
        if (c.type == kCellText)
            out[{c.row, c.column}] = c.text;
    return out;
}

bool NoBookOpen()
{
    for (int i = 0; i < wb::kBookSlots; ++i)
        if (BookAt(i) != nullptr)
            return false;
    return true;
}

} // namespace

class ReadRoads : public BookTest
{
  protected:
    // A one-sheet book written by the engine, texts[i] in row i of column 0.
    std::string WriteBookOf(const std::string &name, int version, const std::vector<std::string> &texts)
    {
        const std::string path = Path(name);
        const int b = CreateBookEntry(path.c_str(), 1, version);
        EXPECT_GE(b, 0);
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(PutCellString(b, 0, 0, int(i), texts[i].c_str()), 0);
        EXPECT_EQ(WriteBook(b), 0);
        return path;
    }

    // The same book, its shared strings then replaced by records holding `texts` as another
    // writer may hold them (the engine itself keeps a cell's text below 32,768 bytes).
    std::string BookWithSharedStrings(const std::string &name, const std::vector<std::string> &texts)
    {
        std::vector<std::string> placeholders;
        for (size_t i = 0; i < texts.size(); ++i)
            placeholders.push_back("text " + std::to_string(i));
        const std::string path = WriteBookOf(name, 97, placeholders);
        auto records = Records(ReadStream(path, "Workbook"));
        const size_t sst = FindIndex(records, 0xFC);
        size_t end = sst + 1;
        while (end < records.size() && records[end].opcode == 0x3C)
            ++end;
        EXPECT_LT(sst, records.size());
        records.erase(records.begin() + long(sst), records.begin() + long(end));
        const auto bodies = SstBodies(texts);
        for (size_t i = 0; i < bodies.size(); ++i)
            records.insert(records.begin() + long(sst + i), Make(i == 0 ? 0xFC : 0x3C, bodies[i]));
        // The string index would point into the old strings; readers do without it.
        records.erase(records.begin() + long(FindIndex(records, 0xFF)));
        EXPECT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));
        return path;
    }
};

TEST_F(ReadRoads, SharedStringsOf32768CharactersAndMoreAndThoseBehindThemAreRead)
{
    std::string big(40000, 'L');
    big.back() = 'z';
    const std::string tpl = BookWithSharedStrings("long.xls", {"before", big, "after", "**name"});

    const int read = ReadBookEntry(tpl.c_str());
    ASSERT_GE(read, 0);
    EXPECT_EQ(TextsOf(read, 0),
              (Texts{{{0, 0}, "before"}, {{1, 0}, big}, {{2, 0}, "after"}, {{3, 0}, "**name"}}));
    EXPECT_EQ(FreeBook(read), 0);

    // The template road finds the variable behind the long string, and the texts it adds get
    // indexes behind every string of the template, one of them equal to a template's string.
    const std::string out = Path("out.xls");
    const int b = OpenBookEngine(tpl.c_str(), out.c_str());
    ASSERT_GE(b, 0);
    EXPECT_EQ(PutVariableString(b, 0, "**name", 0, 0, "filled"), 0);
    EXPECT_EQ(PutCellString(b, 0, 1, 0, "new"), 0);
    EXPECT_EQ(PutCellString(b, 0, 1, 1, "after"), 0);
    ASSERT_EQ(CloseBookEngine(b), 0);

    const int written = ReadBookEntry(out.c_str());
    ASSERT_GE(written, 0);
    EXPECT_EQ(TextsOf(written, 0), (Texts{{{0, 0}, "before"},
                                          {{1, 0}, big},
                                          {{2, 0}, "after"},
                                          {{3, 0}, "filled"},
                                          {{0, 1}, "new"},
                                          {{1, 1}, "after"}}));
}

TEST_F(ReadRoads, EncryptedBooksAreRefusedOnBothRoads)
{
    auto rc4 = [] {
        std::vector<uint8_t> body = {1, 0, 1, 0, 1, 0};
        body.resize(6 + 48, 0x5A); // salt, verifier and its hash
        return body;
    };
    const struct Case {
        const char *what;
        int version;
        std::vector<uint8_t> filePass;
    } cases[] = {
        {"BIFF8, RC4", 97, rc4()},
        {"BIFF8, XOR", 97, {0, 0, 0x34, 0x12, 0x78, 0x56}},
        {"BIFF5, XOR", 95, {0x34, 0x12, 0x78, 0x56}},
    };
    for (const Case &c : cases) {
        const std::string stream = c.version == 95 ? "Book" : "Workbook";
        const std::string path = WriteBookOf("locked.xls", c.version, {"secret"});
        auto records = Records(ReadStream(path, stream));
        ASSERT_FALSE(records.empty());
        records.insert(records.begin() + 1, Make(0x2F, c.filePass));
        ASSERT_TRUE(ReplaceStream(path, stream, Serialise(records)));

        EXPECT_EQ(ReadBookEntry(path.c_str()), -1) << c.what;
        EXPECT_TRUE(NoBookOpen()) << c.what;
        const std::string out = Path("out.xls");
        EXPECT_EQ(OpenBookEngine(path.c_str(), out.c_str()), -1) << c.what;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
        EXPECT_TRUE(NoBookOpen()) << c.what;
    }
}

TEST_F(ReadRoads, DualFormatSavesAreReadThroughWorkbookAndCopiedWithoutTheStaleBook)
{
    const std::string tpl = WriteBookOf("dual.xls", 97, {"from Workbook", "**name"});
    const std::string biff5 = WriteBookOf("biff5.xls", 95, {"stale Book", "**name"});
    ASSERT_TRUE(ReplaceStream(tpl, "Book", ReadStream(biff5, "Book")));
    ASSERT_FALSE(ReadStream(tpl, "Book").empty());

    const int read = ReadBookEntry(tpl.c_str());
    ASSERT_GE(read, 0);
    EXPECT_EQ(TextsOf(read, 0), (Texts{{{0, 0}, "from Workbook"}, {{1, 0}, "**name"}}));
    EXPECT_EQ(FreeBook(read), 0);

    const std::string out = Path("out.xls");
    const int b = OpenBookEngine(tpl.c_str(), out.c_str());
    ASSERT_GE(b, 0);
    EXPECT_EQ(PutVariableString(b, 0, "**name", 0, 0, "filled"), 0);
    ASSERT_EQ(CloseBookEngine(b), 0);
    EXPECT_TRUE(ReadStream(out, "Book").empty()) << "no reader may take the template's old copy";
    const int written = ReadBookEntry(out.c_str());
    ASSERT_GE(written, 0);
    EXPECT_EQ(TextsOf(written, 0), (Texts{{{0, 0}, "from Workbook"}, {{1, 0}, "filled"}}));
}

// Real files: password-protected books (RC4, CryptoAPI RC4, BIFF5 XOR) are refused; dual-format
// saves are read with the sheets xlrd reads.
TEST_F(ReadRoads, CorpusBooksOfTheseKindsMeetBothRoads)
{
    const std::filesystem::path corpus = std::filesystem::path(KESMAR_CORPUS_DIR) / "xls";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    for (const char *file : {"poi/password.xls", "poi/35897-type4.xls", "poi/60284.xls"}) {
        const std::string path = (corpus / file).string();
        EXPECT_EQ(ReadBookEntry(path.c_str()), -1) << file;
        EXPECT_EQ(OpenBookEngine(path.c_str(), Path("out.xls").c_str()), -1) << file;
        EXPECT_TRUE(NoBookOpen()) << file;
    }
    const struct Case {
        const char *file;
        std::vector<std::string> sheets;
    } dual[] = {
        {"poi/43251.xls", {"Report 1"}},
        {"poi/SimpleWithPageBreaks.xls", {"Sheet1", "Sheet2", "Sheet3"}},
        {"poi/ex42564-21503.xls", {"Sheet2"}},
    };
    for (const Case &c : dual) {
        const std::string path = (corpus / c.file).string();
        const int b = ReadBookEntry(path.c_str());
        ASSERT_GE(b, 0) << c.file;
        std::vector<std::string> names;
        char name[256];
        for (int i = 0; GetSheetNameEngine(b, i, name, sizeof name) >= 0; ++i)
            names.push_back(name);
        EXPECT_EQ(names, c.sheets) << c.file;
        EXPECT_EQ(FreeBook(b), 0);
        const std::string out = Path("copy.xls");
        const int copy = OpenBookEngine(path.c_str(), out.c_str());
        ASSERT_GE(copy, 0) << c.file;
        ASSERT_EQ(CloseBookEngine(copy), 0) << c.file;
        EXPECT_TRUE(ReadStream(out, "Book").empty()) << c.file;
        EXPECT_FALSE(ReadStream(out, "Workbook").empty()) << c.file;
        std::filesystem::remove(out);
    }
}
} // namespace KESMAR_UNITY_ID
