// Records that other writers leave in their workbooks and a copy must carry through unchanged,
// and bookkeeping faults found by probing the entry points.
#include "tests/engine/workbook/core_test_support.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "engine/workbook/BookData.h"
#include "engine/workbook/FileCopy.h"
#include "engine/workbook/FormulaTokenSize.h"
#include "engine/workbook/TemplateReader.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;
using wb::GetU16;
using wb::PutU16;

namespace
{

std::vector<uint8_t> FormulaBody(int row, int column, const std::vector<uint8_t> &result)
{
    // Cell, 8-byte cached result, options, chn, cce 3, tInt 1.
    std::vector<uint8_t> b = {0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0x1E, 1, 0};
    PutU16(b.data(), uint16_t(row));
    PutU16(b.data() + 2, uint16_t(column));
    // Callers pass 8 bytes, which overwrite the cached result at offsets 6 to 13; row and column
    // are patched into the first four bytes above.
    std::copy(result.begin(), result.end(), b.begin() + 6);
    return b;
}

// Records of the output's first sheet from its BOF to its EOF.
std::vector<Record> FirstSheet(const std::vector<Record> &all)
{
    std::vector<Record> out;
    int bofs = 0;
    for (const auto &r : all) {
        // Collecting starts at the second 0x809 record, since the first opens the globals, and
        // stops after that sheet's first 0x0A record.
        if (r.opcode == 0x809)
            ++bofs;
        if (bofs == 2)
            out.push_back(r);
        if (bofs == 2 && r.opcode == 0x0A)
            break;
    }
    return out;
}

const Record *FormulaAt(const std::vector<Record> &records, int row, int column, size_t *index = nullptr)
{
    // Matches only opcode 0x06; index, when given, receives the position of the first match, and
    // null is answered when none matches.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].opcode == 0x06 && GetU16(records[i].body.data()) == row &&
            GetU16(records[i].body.data() + 2) == column) {
            if (index)
                *index = i;
            return &records[i];
        }
    return nullptr;
}

} // namespace

class CoreCopyFaults : public BookTest
{
  protected:
    std::string MakeTemplate()
    {
        // A two-sheet book with one number at 0:0 gives each test a small, valid stream to edit.
        const std::string path = Path("t.xls");
        const int b = CreateBookEntry(path.c_str(), 2, 97);
        EXPECT_EQ(PutCellLong(b, 0, 0, 0, 1), 0);
        EXPECT_EQ(WriteBook(b), 0);
        return path;
    }
    // Copies the edited template and answers the records of the copy.
    std::vector<Record> Copy(const std::string &path, const std::vector<Record> &records)
    {
        // EXPECT rather than ASSERT, since this helper returns a value; a failed open still leads
        // to reading out.xls, and the caller's own checks then fail.
        EXPECT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));
        const int b = OpenBookEngine(path.c_str(), Path("out.xls").c_str());
        EXPECT_GE(b, 0);
        EXPECT_EQ(CloseBookEngine(b), 0);
        return Records(ReadStream(Path("out.xls"), "Workbook"));
    }
};

TEST_F(CoreCopyFaults, SheetNameLongerThanExcelAllowsIsKept)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    // 40 characters, above the 31 that Excel accepts.
    const std::string name(40, 'n');
    for (auto &r : records)
        if (r.opcode == 0x85) {
            // Six bytes of the sheet record are kept, then come the length, a zero flag byte and
            // the characters; the check reads the name from offset 8 for that reason.
            r.body.resize(6);
            r.body.push_back(uint8_t(name.size()));
            r.body.push_back(0);
            r.body.insert(r.body.end(), name.begin(), name.end());
            break;
        }
    const auto out = Copy(path, records);
    const size_t bound = FindIndex(out, 0x85);
    ASSERT_LT(bound, out.size());
    EXPECT_EQ(std::string(out[bound].body.begin() + 8, out[bound].body.end()), name);
}

TEST_F(CoreCopyFaults, FormulaResultsOfEveryKindTravelWithTheirCells)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    const std::vector<uint8_t> number = {0, 0, 0, 0, 0, 0, 0x45, 0x40}; // 42.0
    const std::vector<uint8_t> emptyText = {3, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const std::vector<uint8_t> text = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // A text result of 5 characters whose last 3 stand in a CONTINUE record.
    const std::vector<uint8_t> head = {5, 0, 0, 'a', 'b'};
    // The tail's leading 0 is a flag byte, so its three characters complete the five of "abcde".
    const std::vector<uint8_t> tail = {0, 'c', 'd', 'e'};
    const size_t at = CellPlace(records, 0);
    // The record at row 3 uses opcode 0x0406; FormulaAt finds only 0x06, so finding it after the
    // copy shows it was written under 0x06.
    records.insert(records.begin() + long(at),
                   {Make(0x0406, FormulaBody(3, 0, number)), Make(0x06, FormulaBody(4, 0, emptyText)),
                    Make(0x06, FormulaBody(5, 0, text)), Make(0x207, head), Make(0x3C, tail)});
    const auto out = FirstSheet(Copy(path, records));

    const Record *old = FormulaAt(out, 3, 0);
    ASSERT_NE(old, nullptr) << "a FORMULA under the older record number is kept";
    EXPECT_EQ(std::vector<uint8_t>(old->body.begin() + 6, old->body.begin() + 14), number);

    const Record *empty = FormulaAt(out, 4, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(empty->body.begin() + 6, empty->body.begin() + 14), emptyText)
        << "an empty text result is not turned into 0";

    size_t i = 0;
    ASSERT_NE(FormulaAt(out, 5, 0, &i), nullptr);
    // The text and its continuation must sit directly after their formula, in the same order, or
    // the result no longer belongs to that cell.
    ASSERT_LT(i + 2, out.size());
    EXPECT_EQ(out[i + 1].opcode, 0x207);
    EXPECT_EQ(out[i + 1].body, head);
    EXPECT_EQ(out[i + 2].opcode, 0x3C) << "the STRING's CONTINUE follows it";
    EXPECT_EQ(out[i + 2].body, tail);
    // xlrd is optional; when present it reads the copy independently, and the three results must
    // come out as 42.0, an empty string and "abcde".
    if (HaveXlrd()) {
        bool ok = false;
        const std::string got =
            coretest::Run("/usr/bin/python3 -c \"import xlrd,sys; s=xlrd.open_workbook(sys.argv[1])"
                          ".sheet_by_index(0); print(repr(s.cell_value(3,0)), repr(s.cell_value(4,0)), "
                          "s.cell_value(5,0))\" " +
                              Path("out.xls"),
                          ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, "42.0 '' abcde\n");
    }
}

TEST_F(CoreCopyFaults, TokenSizesCoverEveryTokenASharedFormulaMayHold)
{
    struct Case {
        const char *what;
        bool biff8;
        std::vector<uint8_t> tokens;
        int size;
    } cases[] = {
        {"tErr", true, {0x1C, 0x17}, 2},
        {"tBool", true, {0x1D, 1}, 2},
        {"tName BIFF8", true, {0x23, 1, 0, 0, 0}, 5},
        {"tName BIFF5", false, std::vector<uint8_t>(15, 0x23), 15},
        {"tRef3d BIFF8", true, {0x3A, 0, 0, 1, 0, 2, 0xC0}, 7},
        {"tArea3d BIFF8", true, std::vector<uint8_t>(11, 0x3B), 11},
        {"tRef3d BIFF5", false, std::vector<uint8_t>(18, 0x3A), 18},
        {"tArray", true, {0x40, 0, 0, 0, 0, 0, 0, 0}, 8},
        {"tAttr choose of two", true, {0x19, 0x04, 2, 0, 1, 0, 2, 0, 3, 0}, 10},
        {"tAttr space", true, {0x19, 0x40, 0, 1}, 4},
        {"tStr wide", true, {0x17, 2, 1, 'a', 0, 'b', 0}, 7},
        {"token past the formula's end", true, {0x24, 0, 0}, 0},
        {"unknown token", true, {0xFF}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormulaTokenSize(c.tokens.data(), int(c.tokens.size()), c.biff8), c.size) << c.what;

    // {tErr, tRefN}: the reference after the error is converted.
    std::vector<uint8_t> t = {0x1C, 0x2A, 0x2C, 0x01, 0x00, 0x00, 0xC0};
    // The tErr's value byte 0x2A is stepped over with its token, not read as one; the tRefN's row
    // 1 plus 10 gives 11, its column 0 plus 4 gives 4, and it becomes 0x24.
    EXPECT_EQ(ExpandSharedFormula(4, 10, t.data(), int(t.size()), 1), 0);
    EXPECT_EQ(t, (std::vector<uint8_t>{0x1C, 0x2A, 0x24, 0x0B, 0x00, 0x04, 0xC0}));
    // A tAttr choose table is stepped over whole, not read as tokens.
    std::vector<uint8_t> c = {0x19, 0x04, 1, 0, 0x2C, 0x2C, 0x2C, 0x2C, 0x2C, 0x00, 0x00, 0x00, 0xC0};
    // The choose of one has a 4-byte header and two 2-byte entries, 8 bytes in all, so the 0x2C
    // bytes at 4 to 7 are jump entries; the token at 8 becomes 0x24 with row 0 + 1 = 1.
    EXPECT_EQ(ExpandSharedFormula(0, 1, c.data(), int(c.size()), 1), 0);
    EXPECT_EQ(c[4], 0x2C) << "jump table untouched";
    EXPECT_EQ(c[8], 0x24);
    EXPECT_EQ(GetU16(c.data() + 9), 1);
}

TEST_F(CoreCopyFaults, TextBoxesAreNumberedWithoutTheChartsOwn)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    const std::vector<uint8_t> txo = {0x12, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 16, 0, 0, 0, 0, 0};
    std::vector<uint8_t> runs(16, 0);
    // The first text box sits between a 0x809 and a 0x0A, inside a chart's own records, and
    // carries "**cht"; the second comes after that chart and carries "**var".
    std::vector<Record> drawing = {
        Make(0xEC, std::vector<uint8_t>(8, 0)),
        Make(0x5D, {0x15, 0, 0x12, 0, 0x05, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        Make(0x809, {0, 6, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        Make(0x1B6, txo),
        Make(0x3C, {0, '*', '*', 'c', 'h', 't'}),
        Make(0x3C, runs),
        Make(0x0A, {}),
        Make(0xEC, std::vector<uint8_t>(8, 0)),
        Make(0x5D, {0x15, 0, 0x12, 0, 0x06, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        Make(0x1B6, txo),
        Make(0x3C, {0, '*', '*', 'v', 'a', 'r'}),
        Make(0x3C, runs),
    };
    records.insert(records.begin() + long(FindIndex(records, 0x23E)), drawing.begin(), drawing.end());
    ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));

    const int b = OpenBookEngine(path.c_str(), Path("out.xls").c_str());
    ASSERT_GE(b, 0);
    // Only one text box is listed, so the chart's box does not take part in the sheet's numbering.
    EXPECT_EQ(BookAt(b)->sheets[0].textBoxVariable, std::vector<int32_t>{1});
    EXPECT_EQ(PutVariableTextBox(b, 0, "**cht", "x"), EngineCode::errParam)
        << "a chart's text is no variable";
    ASSERT_EQ(CloseBookEngine(b), 0);
    bool chartText = false, variableText = false;
    for (const auto &r : Records(ReadStream(Path("out.xls"), "Workbook"))) {
        const std::string body(r.body.begin(), r.body.end());
        chartText |= r.opcode == 0x3C && body.find("**cht") != std::string::npos;
        variableText |= r.opcode == 0x3C && body.find("**var") != std::string::npos;
    }
    EXPECT_TRUE(chartText) << "the chart keeps its text";
    EXPECT_FALSE(variableText) << "the variable box is emptied";

    // A second copy from the same template, to another output, checks that the numbered box can
    // also be filled.
    const int again = OpenBookEngine(path.c_str(), Path("out2.xls").c_str());
    ASSERT_GE(again, 0);
    EXPECT_EQ(PutVariableTextBox(again, 0, "**var", "filled"), 0);
    ASSERT_EQ(CloseBookEngine(again), 0);
    bool filled = false;
    for (const auto &r : Records(ReadStream(Path("out2.xls"), "Workbook")))
        filled |=
            r.opcode == 0x3C && std::string(r.body.begin(), r.body.end()).find("filled") != std::string::npos;
    EXPECT_TRUE(filled);
}

TEST_F(CoreCopyFaults, DeletedSheetTakesItsBuiltInNames)
{
    const int b = CreateBookEntry(Path("n.xls").c_str(), 3, 97);
    ASSERT_GE(b, 0);
    BookData &book = *BookAt(b);
    book.externSheetCount = 1;
    // One extern sheet entry: its count 1, then six bytes.
    book.externSheet = {1, 0, 0, 0, 2, 0, 2, 0};
    for (int sheet = 1; sheet <= 3; ++sheet) {
        // Byte 8 holds the owning sheet, 1 to 3, the same place the check reads it back from
        // below.
        std::vector<uint8_t> name = {0x20, 0, 0, 1, 11, 0, 0, 0, uint8_t(sheet), 0, 0, 0, 0, 0, 0, 0x06};
        name.insert(name.end(), {0x3B, 0, 0, 0, 0, 9, 0, 0, 0, 3, 0});
        EXPECT_EQ(book.NameList.Append(wb::op::kName, int(name.size()), name.data()), wb::Result::Ok);
    }
    ASSERT_EQ(DelSheetEngine(b, 1, 1), 0);
    std::vector<int> owners;
    for (RecordEntry *e = book.NameList.First(); e; e = e->next)
        if (e->opcode == wb::op::kName)
            owners.push_back(GetU16(e->Data() + 8));
    // Three names become two and the owners stay 1 and 2, so the deleted sheet's name leaves with
    // it.
    EXPECT_EQ(owners, (std::vector<int>{1, 2})) << "one print area per sheet";
    // The book was never written, so it is abandoned to free its slot.
    EXPECT_EQ(AbandonBook(b), 0);
}

TEST_F(CoreCopyFaults, BookWithoutGlobalsIsRefusedAndRowHeightsAreClamped)
{
    const std::string path = Path("big.xls");
    // 30001 sheets are refused, and no file is left at the path.
    EXPECT_LT(CreateBookEntry(path.c_str(), 30001, 97), 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    for (double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        const double r = RoundRowHeight(x);
        EXPECT_TRUE(std::isfinite(r)) << x;
    }
    const int b = CreateBookEntry(Path("rows.xls").c_str(), 1, 97);
    ASSERT_GE(b, 0);
    EXPECT_EQ(PutRowHeightEngine(b, 0, 1, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(PutRowHeightEngine(b, 0, 2, 1e300), 0);
    std::vector<int> twips;
    for (RecordEntry *e = BookAt(b)->sheets[0].RowList.First(); e; e = e->next)
        twips.push_back(GetU16(e->Data() + 6));
    // Heights are read at offset 6 of each row record: NaN becomes 0 twips and 1e300 is clamped to
    // 8180.
    EXPECT_EQ(twips, (std::vector<int>{0, 8180}));
    EXPECT_EQ(AbandonBook(b), 0);
}

TEST_F(CoreCopyFaults, ChunkedCopyOverAFileKeepsItsMode)
{
    const std::string source = Path("s.bin"), target = Path("t.bin");
    std::ofstream(source) << "new contents";
    std::ofstream(target) << "old";
    // The target gets a mode other than the usual default, so a copy that replaced the file with a
    // fresh one would show it.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(CopyFileChunked(source, target), 1);
    struct stat info {
    };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // 07777 keeps the permission bits together with the setuid, setgid and sticky bits, so all of
    // them must match.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "new contents");
}

TEST_F(CoreCopyFaults, AMarkerTooLongToBeAVariableStaysTheFormulasText)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    // "**" and 298 more characters: no variable name is that long.
    std::vector<uint8_t> string = {0x2C, 0x01, 0, '*', '*'};
    // 0x012C gives a count of 300 characters; 3 header bytes plus 300 make the body, "**" followed
    // by 298 of 'x'.
    string.resize(3 + 300, 'x');
    records.insert(records.begin() + long(CellPlace(records, 0)),
                   {Make(0x06, FormulaBody(6, 0, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF})), Make(0x207, string)});
    const auto out = FirstSheet(Copy(path, records));
    size_t i = 0;
    ASSERT_NE(FormulaAt(out, 6, 0, &i), nullptr);
    ASSERT_LT(i + 1, out.size());
    EXPECT_EQ(out[i + 1].opcode, 0x207);
    EXPECT_EQ(out[i + 1].body, string) << "the text result is kept";
}
} // namespace KESMAR_UNITY_ID
