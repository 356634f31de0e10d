// The template reader on small templates made by the engine and then edited record by record.
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/TemplateReader.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/VariableTable.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;
using wb::GetU16;
using wb::PutU16;
using wb::PutU32;

namespace
{

// Builds the six-byte head that cell records share: row, column and XF index as little-endian
// 16-bit values. CellHead(3, 0, 15) gives 03 00 00 00 0F 00, and callers append the tail each
// record type needs.
std::vector<uint8_t> CellHead(int row, int column, int xf)
{
    std::vector<uint8_t> b(6);
    PutU16(b.data(), uint16_t(row));
    PutU16(b.data() + 2, uint16_t(column));
    PutU16(b.data() + 4, uint16_t(xf));
    return b;
}

// Linear search of the sheet's cell list by row and first column. It answers null when no entry
// starts there, so callers check the result before dereferencing it.
RecordEntry *CellAt(SheetData &sheet, int row, int column)
{
    for (RecordEntry *e = sheet.CellList.First(); e; e = e->next)
        if (e->Row() == row && e->FirstColumn() == column)
            return e;
    return nullptr;
}

// Converts UTF-8 to the engine's ANSI text, then encodes it with EncodeBiff8Text into a buffer of
// two bytes per ANSI byte, trimmed to the count the encoder returns. Only the characters come
// back, so callers write the count and option byte themselves.
std::vector<uint8_t> Utf16Bytes(const std::string &utf8)
{
    const std::string ansi = Utf8ToAnsi(utf8);
    std::vector<uint8_t> out(ansi.size() * 2);
    Biff8TextInfo info;
    out.resize(size_t(EncodeBiff8Text(&info, out.data(), ansi.c_str(), int(ansi.size()))));
    return out;
}

} // namespace

// Each test builds a template with the engine's own writer, rewrites its workbook stream record by
// record, and then opens it with an output path.
class CoreTemplateReader : public BookTest
{
  protected:
    // An engine-made template with "**mark" at (1, 1) of sheet 0 and numbers on both sheets.
    std::string MakeTemplate(int version = 97)
    {
        const std::string path = Path("t.xls");
        // Two sheets. Version 97 gives a BIFF8 "Workbook" stream; 95 gives the "Book" stream that
        // the BIFF5 test reads back.
        const int b = CreateBookEntry(path.c_str(), 2, version);
        EXPECT_EQ(PutCellString(b, 0, 1, 1, "**mark"), 0);
        EXPECT_EQ(PutCellLong(b, 0, 0, 0, 1), 0);
        EXPECT_EQ(PutCellLong(b, 1, 0, 0, 2), 0);
        EXPECT_EQ(WriteBook(b), 0);
        return path;
    }
    // Opens the edited template with an output; the output book stays open for inspection.
    int OpenEdited(const std::string &path, const std::vector<Record> &records,
                   const char *stream = "Workbook")
    {
        // Serialise points each BOUNDSHEET at its sheet's BOF again, so the offsets stay right
        // after inserted records shift everything behind them.
        EXPECT_TRUE(ReplaceStream(path, stream, Serialise(records)));
        // Answers a negative value on failure, which each test checks with ASSERT_GE before
        // calling BookAt.
        return OpenBookEngine(path.c_str(), Path("out.xls").c_str());
    }
};

TEST_F(CoreTemplateReader, Biff8LabelIsReadWithItsOptionByte)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    auto wide = CellHead(3, 0, 15);
    const auto chars = Utf16Bytes("**名前");
    // A count of 4 characters (not bytes), then option byte 1, which marks the characters that
    // follow as 16-bit.
    wide.insert(wide.end(), {4, 0, 1});
    wide.insert(wide.end(), chars.begin(), chars.end());
    auto narrow = CellHead(4, 0, 15);
    // Count 7 and option byte 0: "**plain" in 8-bit characters, so both text widths are covered.
    narrow.insert(narrow.end(), {7, 0, 0, '*', '*', 'p', 'l', 'a', 'i', 'n'});
    // Both labels go straight behind sheet 0's DIMENSIONS record, the place CellPlace finds for
    // cell records.
    records.insert(records.begin() + long(CellPlace(records, 0)), {Make(0x204, wide), Make(0x204, narrow)});
    const int b = OpenEdited(path, records);
    ASSERT_GE(b, 0);
    CellPosition at{};
    EXPECT_EQ(FindVariableCell(b, 0, Utf8ToAnsi("**名前").c_str(), &at), 0);
    EXPECT_EQ(at.row, 3);
    EXPECT_EQ(FindVariableCell(b, 0, "**plain", &at), 0);
    EXPECT_EQ(at.row, 4);
    // The marker label becomes a 0x201 cell at the same place, and the next check shows that it
    // keeps the XF 15 it was written with.
    EXPECT_EQ(CellAt(BookAt(b)->sheets[0], 3, 0)->opcode, 0x201) << "marker cell blanked";
    EXPECT_EQ(GetU16(CellAt(BookAt(b)->sheets[0], 3, 0)->Data() + 4), 15);
    EXPECT_EQ(CloseBookEngine(b), 0);
}

TEST_F(CoreTemplateReader, FormulaWithMarkerResultBecomesAVariable)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    auto formula = CellHead(6, 2, 15);
    // Eight result bytes follow the head; their 0xFF,0xFF tail marks a text result. Then come
    // options, four zero bytes, a formula length of 3 and the tokens 0x1E 1 0 (tInt 1). In Data()
    // this puts the result at 6 to 13, the options at 14, the length at 20 and the tokens from 22.
    formula.insert(formula.end(), {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 3, 0, 0x1E, 1, 0});
    // The STRING body holds count 4, option byte 0 and "**fx". A cached text that is itself a
    // marker turns the formula into a variable.
    std::vector<uint8_t> text = {4, 0, 0, '*', '*', 'f', 'x'};
    std::vector<uint8_t> other = {3, 0, 0, 'a', 'b', 'c'};
    // The same formula moved to row 7. It is followed by the plain cached text "abc", which is not
    // a marker.
    auto second = formula;
    PutU16(second.data(), 7);
    const size_t at = CellPlace(records, 0);
    records.insert(records.begin() + long(at),
                   {Make(0x06, formula), Make(0x207, text), Make(0x06, second), Make(0x207, other)});
    const int b = OpenEdited(path, records);
    ASSERT_GE(b, 0);
    CellPosition place{};
    ASSERT_EQ(FindVariableCell(b, 0, "**fx", &place), 0);
    EXPECT_EQ(place.column, 2);
    EXPECT_EQ(place.row, 6);
    RecordEntry *marked = CellAt(BookAt(b)->sheets[0], 6, 2);
    ASSERT_NE(marked, nullptr);
    // With its marker STRING dropped, the entry holds only the formula record's own length.
    EXPECT_EQ(marked->length, marked->RecordLength()) << "its STRING is dropped";
    for (int i = 6; i < 14; ++i)
        EXPECT_EQ(marked->Data()[i], 0) << "cached result cleared";
    EXPECT_EQ(marked->Data()[14] & 1, 1) << "calculated on load";
    RecordEntry *plain = CellAt(BookAt(b)->sheets[0], 7, 2);
    ASSERT_NE(plain, nullptr);
    // Ten extra bytes stay attached to the entry: the STRING's 4-byte header plus its 6-byte body
    // (count 3, option byte and "abc").
    EXPECT_EQ(plain->length, plain->RecordLength() + 4 + 6) << "a plain text result keeps its STRING";
    EXPECT_EQ(CloseBookEngine(b), 0);
}

TEST_F(CoreTemplateReader, SharedFormulaIsExpandedForEachCell)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    // Shared over C6:C7; the token is "the cell one row up" (tRefN, both parts relative).
    std::vector<uint8_t> shared = {5, 0, 6, 0, 2, 2, 0, 2, 5, 0, 0x2C, 0xFF, 0xFF, 0x00, 0xC0};
    std::vector<Record> cells;
    for (int row = 5; row <= 6; ++row) {
        auto f = CellHead(row, 2, 15);
        // Each cell carries tokens 0x01 with row 5 and column 2, pointing at the shared range's
        // first cell, with options word 0x0008 and formula length 5.
        f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 5, 0, 0x01, 5, 0, 2, 0});
        cells.push_back(Make(0x06, f));
        // The shared record goes right after the first cell of its range, so the second cell comes
        // after it in the stream.
        if (row == 5)
            cells.push_back(Make(0x4BC, shared));
    }
    records.insert(records.begin() + long(CellPlace(records, 0)), cells.begin(), cells.end());
    const int b = OpenEdited(path, records);
    ASSERT_GE(b, 0);
    for (int row = 5; row <= 6; ++row) {
        RecordEntry *e = CellAt(BookAt(b)->sheets[0], row, 2);
        ASSERT_NE(e, nullptr) << row;
        EXPECT_EQ(GetU16(e->Data() + 20), 5) << row;
        EXPECT_EQ(e->Data()[22], 0x24) << "tRefN became tRef";
        // Worked case: the token's row -1 added to row 6 gives 5, and added to row 5 gives 4. The
        // column stays 2 because its offset is 0.
        EXPECT_EQ(GetU16(e->Data() + 23), row - 1) << row;
        EXPECT_EQ(GetU16(e->Data() + 25) & 0xFF, 2) << row;
        // After expansion the options byte of each cell reads 3, not the 0x08 the cells were
        // written with.
        EXPECT_EQ(e->Data()[14], 3);
    }
    EXPECT_EQ(CloseBookEngine(b), 0);
}

TEST_F(CoreTemplateReader, ExpandSharedFormulaTokens)
{
    // Case one: tAreaN 0x2D with rows 1 and 10 and columns 0xC001 and 0x0003 becomes tArea 0x25.
    // The relative first row becomes 1+10=11, and the relative first column becomes 1+4=5 with its
    // 0xC0 flags kept. The end part carries no flags and stays as it was.
    struct Case {
        const char *what;
        int biff8;
        std::vector<uint8_t> tokens, expected;
    } cases[] = {
        {"BIFF8 area, relative start, absolute end",
         1,
         {0x2D, 0x01, 0x00, 0x0A, 0x00, 0x01, 0xC0, 0x03, 0x00},
         {0x25, 0x0B, 0x00, 0x0A, 0x00, 0x05, 0xC0, 0x03, 0x00}},
        {"BIFF8 reference left of the cell wraps within 256 columns",
         1,
         {0x4C, 0x00, 0x00, 0xFF, 0xC0},
         {0x44, 0x0A, 0x00, 0x03, 0xC0}},
        {"BIFF5 reference one row down", 0, {0x2C, 0x01, 0xC0, 0x00}, {0x24, 0x0B, 0xC0, 0x04}},
        {"functions and numbers are stepped over",
         1,
         {0x1E, 0x2C, 0x00, 0x21, 0x01, 0x00, 0x24, 0x01, 0x00, 0x01, 0x00},
         {0x1E, 0x2C, 0x00, 0x21, 0x01, 0x00, 0x24, 0x01, 0x00, 0x01, 0x00}},
    };
    // Case two: column byte 0xFF plus 4 is 0x103, kept to its low byte 3, and row 0+10 becomes
    // 0x0A. Case three uses the BIFF5 layout, with the flags in the row's high byte (0xC001
    // becomes 0xC00B) and a one-byte column 0+4=4.
    for (auto &c : cases) {
        auto t = c.tokens;
        // The call answers 0 for every case. In case four the expected bytes equal the input: the
        // 0x2C is tInt's operand, not a tRefN, and the 0x24 reference has no relative flags.
        EXPECT_EQ(ExpandSharedFormula(4, 10, t.data(), int(t.size()), c.biff8), 0);
        EXPECT_EQ(t, c.expected) << c.what;
    }
}

TEST_F(CoreTemplateReader, GlobalsDetails)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    // RECALCID of build 92512, the SST split after its 8-byte header, sheet 1 marked a chart.
    records.insert(records.begin() + long(FindIndex(records, 0x85)),
                   Make(0x1C1, {0xC1, 0x01, 0, 0, 0x60, 0x69, 0x01, 0x00}));
    // The SST keeps only its first 8 bytes, the two counts that SstBodies also writes first.
    const size_t sst = FindIndex(records, 0xFC);
    ASSERT_LT(sst, records.size());
    // Everything after those 8 bytes moves into a CONTINUE record (0x3C) placed straight behind
    // the SST, so the strings have to be read across the record boundary.
    std::vector<uint8_t> rest(records[sst].body.begin() + 8, records[sst].body.end());
    records[sst].body.resize(8);
    records.insert(records.begin() + long(sst) + 1, Make(0x3C, rest));
    int bound = 0;
    // bound++ == 1 picks the second BOUNDSHEET. Writing 0x0200 into its 16-bit field at offset 4
    // is what the comment above calls marking sheet 1 a chart.
    for (auto &r : records)
        if (r.opcode == 0x85 && bound++ == 1)
            PutU16(r.body.data() + 4, 0x0200);
    // The inserted RECALCID and CONTINUE shift the sheet BOFs, so Serialise patches the offsets
    // again.
    ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));

    // A plain read, with no output path, already reports version 2000 from the edited globals.
    const int r = ReadBookEntry(path.c_str());
    ASSERT_GE(r, 0);
    EXPECT_EQ(BookAt(r)->file->version, 2000);
    EXPECT_EQ(FreeBook(r), 0);

    const int b = OpenBookEngine(path.c_str(), Path("out.xls").c_str());
    ASSERT_GE(b, 0);
    CellPosition at{};
    EXPECT_EQ(FindVariableCell(b, 0, "**mark", &at), 0) << "strings read across the split";
    EXPECT_EQ(BookAt(b)->sheets[1].name, "Sheet2");
    // The chart-marked sheet keeps its name but contributes no cells.
    EXPECT_TRUE(BookAt(b)->sheets[1].CellList.Empty()) << "nothing taken from a chart sheet";
    EXPECT_EQ(BookAt(b)->version, 2000);
    ASSERT_EQ(CloseBookEngine(b), 0);
    const auto out = Records(ReadStream(Path("out.xls"), "Workbook"));
    // The output must carry exactly one RECALCID record.
    ASSERT_EQ(CountOf(out, 0x1C1), 1);
    for (const auto &rec : out)
        if (rec.opcode == 0x1C1) {
            // The u32 at body offset 4 is the one inserted ahead of the first BOUNDSHEET: bytes 60
            // 69 01 00, that is 0x00016960, which is 92512.
            EXPECT_EQ(wb::GetU32(rec.body.data() + 4), 92512u);
        }
}

TEST_F(CoreTemplateReader, MergedRangesHeldAndFlushed)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    // Each body holds a 16-bit count, then first row, last row, first column and last column per
    // range. The first body covers rows 0–1 by columns 0–1. The second covers rows 3–4 by columns
    // 0–2 and row 5 by columns 0–1.
    std::vector<uint8_t> first = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<uint8_t> second = {2, 0, 3, 0, 4, 0, 0, 0, 2, 0, 5, 0, 5, 0, 0, 0, 1, 0};
    const size_t at = FindIndex(records, 0x23E);
    // Both records go straight behind sheet 0's 0x23E record.
    records.insert(records.begin() + long(at) + 1, {Make(0xE5, first), Make(0xE5, second)});
    const int b = OpenEdited(path, records);
    ASSERT_GE(b, 0);
    SheetData &sheet = BookAt(b)->sheets[0];
    // The merge list reports one entry while mergeCount reads 2. After closing, two 0xE5 records
    // come out, as many as went in.
    EXPECT_EQ(sheet.MergeList.Count(), 1);
    EXPECT_EQ(sheet.mergeCount, 2);
    ASSERT_EQ(CloseBookEngine(b), 0);
    const auto out = Records(ReadStream(Path("out.xls"), "Workbook"));
    EXPECT_EQ(CountOf(out, 0xE5), 2);
}

TEST_F(CoreTemplateReader, Biff5TemplateVariablesAndInPlaceTexts)
{
    // A BIFF5 template, stored as a "Book" stream.
    const std::string path = MakeTemplate(95);
    const int b = OpenBookEngine(path.c_str(), Path("out.xls").c_str());
    ASSERT_GE(b, 0);
    EXPECT_FALSE(BookAt(b)->Biff8());
    // "**mark" is the only variable, and its cell is blanked just as in BIFF8.
    EXPECT_EQ(BookAt(b)->variables->Count(), 1);
    EXPECT_EQ(CellAt(BookAt(b)->sheets[0], 1, 1)->opcode, 0x201);
    // The uppercase name still finds the lowercase marker.
    ASSERT_EQ(PutVariableString(b, 0, "**MARK", 0, 0, "filled"), 0);
    ASSERT_EQ(CloseBookEngine(b), 0);
    const auto out = Records(ReadStream(Path("out.xls"), "Book"));
    // BIFF5 label text starts at body offset 8: the 6-byte cell head, then a 16-bit count, with no
    // option byte.
    bool found = false;
    for (const auto &r : out)
        if (r.opcode == 0x204 && std::string(r.body.begin() + 8, r.body.end()) == "filled")
            found = true;
    EXPECT_TRUE(found);

    // Without an output path the book opens in place, and there the marker label stays a 0x204
    // cell.
    const int inPlace = OpenBookEngine(path.c_str(), nullptr);
    ASSERT_GE(inPlace, 0);
    EXPECT_EQ(CellAt(BookAt(inPlace)->sheets[0], 1, 1)->opcode, 0x204) << "the marker text stays";
    EXPECT_EQ(AbandonBook(inPlace), 0);
    // AbandonBook leaves in-place mode switched off.
    EXPECT_FALSE(InPlaceMode());
}

TEST_F(CoreTemplateReader, OutputCarriesOneExternSheetWhereTheTemplateHadIt)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    // The 0x1AE body holds count 2, then the bytes 1 and 4. Of the two extern-sheet bodies, early
    // has one 6-byte entry and late has two.
    const std::vector<uint8_t> self = {2, 0, 1, 4};
    const std::vector<uint8_t> early = {1, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> late = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0};
    std::vector<uint8_t> name(15, 0);
    name[3] = 1;
    // Inserted two records past the first BOUNDSHEET, so both 0x17 records sit between the 0x1AE
    // and the 0x18 record.
    const size_t at = FindIndex(records, 0x85) + 2;
    records.insert(records.begin() + long(at),
                   {Make(0x1AE, self), Make(0x17, early), Make(0x17, late), Make(0x18, name)});
    const int b = OpenEdited(path, records);
    ASSERT_GE(b, 0);
    // Two is the count in the later extern-sheet record, the one that is kept.
    EXPECT_EQ(BookAt(b)->externSheetCount, 2);
    ASSERT_EQ(CloseBookEngine(b), 0);
    const auto out = Records(ReadStream(Path("out.xls"), "Workbook"));
    ASSERT_EQ(CountOf(out, 0x17), 1);
    const size_t supbook = FindIndex(out, 0x1AE), extern_ = FindIndex(out, 0x17),
                 nameAt = FindIndex(out, 0x18);
    EXPECT_LT(supbook, extern_);
    EXPECT_LT(extern_, nameAt);
    // Only the later record is written, in the template's place between 0x1AE and 0x18.
    EXPECT_EQ(out[extern_].body, late);
}

TEST_F(CoreTemplateReader, SheetNamesTheCodePageCannotHoldSurvive)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    // Sheet 0 "Blätt1" in 8-bit BIFF8 characters (Latin-1), sheet 1 "µ∂" in UTF-16.
    const std::vector<uint8_t> latin = {6, 0, 'B', 'l', 0xE4, 't', 't', '1'};
    // Count 2 and option byte 1, then U+00B5 and U+2202 as little-endian 16-bit values.
    const std::vector<uint8_t> wide = {2, 1, 0xB5, 0x00, 0x02, 0x22};
    int bound = 0;
    for (auto &r : records) {
        if (r.opcode != 0x85)
            continue;
        // Keeps the 32-bit BOF offset that Serialise patches and the two bytes after it, then
        // appends the new name part.
        r.body.resize(6);
        // The first BOUNDSHEET gets the Latin-1 name and the second gets the UTF-16 one.
        const auto &name = bound++ == 0 ? latin : wide;
        r.body.insert(r.body.end(), name.begin(), name.end());
    }
    const int b = OpenEdited(path, records);
    ASSERT_GE(b, 0);
    // The 8-bit name is read as Latin-1 and converted to the ANSI code page; it is not taken as
    // raw code-page bytes.
    EXPECT_EQ(BookAt(b)->sheets[0].name, Utf8ToAnsi("Blätt1")) << "Latin-1, not CP932 bytes";
    ASSERT_EQ(CloseBookEngine(b), 0);
    auto out = Records(ReadStream(Path("out.xls"), "Workbook"));
    std::vector<std::vector<uint8_t>> names;
    for (const auto &r : out)
        if (r.opcode == 0x85)
            names.emplace_back(r.body.begin() + 6, r.body.end());
    ASSERT_EQ(names.size(), 2u);
    // Names that were not touched are written back byte for byte, in their original width.
    EXPECT_EQ(names[0], latin);
    EXPECT_EQ(names[1], wide);

    // A renamed sheet is written with its new name.
    std::filesystem::copy_file(Path("out.xls"), Path("again.xls"));
    // The first output is copied and opened as a template again, with out2.xls as the output.
    const int c = OpenBookEngine(Path("again.xls").c_str(), Path("out2.xls").c_str());
    ASSERT_GE(c, 0);
    ASSERT_EQ(PutSheetNameEngine(c, 1, "Plain"), 0);
    ASSERT_EQ(CloseBookEngine(c), 0);
    out = Records(ReadStream(Path("out2.xls"), "Workbook"));
    names.clear();
    for (const auto &r : out)
        if (r.opcode == 0x85)
            names.emplace_back(r.body.begin() + 6, r.body.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], latin);
    // The renamed sheet is written with count 5, option byte 0 and 8-bit characters, while sheet 0
    // keeps its Latin-1 bytes.
    EXPECT_EQ(names[1], (std::vector<uint8_t>{5, 0, 'P', 'l', 'a', 'i', 'n'}));
}

TEST_F(CoreTemplateReader, OverlappingSharedFormulasUseTheOneStartingAtTheBase)
{
    const std::string path = MakeTemplate();
    auto records = Records(ReadStream(path, "Workbook"));
    // Range A4:A7 holds tInt 1, range A5:A5 (inside it) tInt 2; the cell A5 points at A5.
    std::vector<uint8_t> outer = {3, 0, 6, 0, 0, 0, 0, 4, 3, 0, 0x1E, 1, 0};
    // The inner range covers row 4 only, column 0, with count 1 and the token tInt 2.
    std::vector<uint8_t> inner = {4, 0, 4, 0, 0, 0, 0, 1, 3, 0, 0x1E, 2, 0};
    auto f = CellHead(4, 0, 15);
    f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 5, 0, 0x01, 4, 0, 0, 0});
    // The outer range comes before the cell and the inner range after it, so both are known by the
    // time the cell's 0x01 token names row 4, column 0.
    records.insert(records.begin() + long(CellPlace(records, 0)),
                   {Make(0x4BC, outer), Make(0x06, f), Make(0x4BC, inner)});
    const int b = OpenEdited(path, records);
    ASSERT_GE(b, 0);
    RecordEntry *e = CellAt(BookAt(b)->sheets[0], 4, 0);
    ASSERT_NE(e, nullptr);
    // tInt 2 shows that the range whose first cell equals the token's base was used, not the
    // enclosing range that starts at row 3.
    EXPECT_EQ(e->Data()[22], 0x1E);
    EXPECT_EQ(e->Data()[23], 2);
    EXPECT_EQ(CloseBookEngine(b), 0);
}

TEST_F(CoreTemplateReader, RecordsDecideTheFormatWhateverTheStreamName)
{
    const std::string path = MakeTemplate();
    const auto stream = ReadStream(path, "Workbook");
    {
        // The block ends this CompoundFile before ReplaceStream opens the same path again.
        CompoundFile file;
        ASSERT_EQ(file.Open(path, true), CfbStatus::Ok);
        file.Root()->DestroyElement("Workbook");
        file.Commit();
    }
    ASSERT_TRUE(ReplaceStream(path, "Book", stream));
    const int b = OpenBookEngine(path.c_str(), Path("out.xls").c_str());
    ASSERT_GE(b, 0);
    // The records decide BIFF8 even under the "Book" name.
    EXPECT_TRUE(BookAt(b)->Biff8());
    ASSERT_EQ(PutVariableString(b, 0, "**mark", 0, 0, "v"), 0);
    ASSERT_EQ(CloseBookEngine(b), 0);
    EXPECT_TRUE(ReadStream(Path("out.xls"), "Workbook").empty()) << "the stream keeps its name";
    const auto out = Records(ReadStream(Path("out.xls"), "Book"));
    ASSERT_FALSE(out.empty());
    for (const auto &r : out)
        if (r.opcode == 0x809) {
            // Every BOF in the output carries version 0x0600.
            EXPECT_EQ(GetU16(r.body.data()), 0x0600);
        }
    const int r = ReadBookEntry(Path("out.xls").c_str());
    ASSERT_GE(r, 0);
    // Reading the output again finds both sheets.
    EXPECT_EQ(BookAt(r)->sheetCount, 2);
    EXPECT_EQ(FreeBook(r), 0);
}
} // namespace KESMAR_UNITY_ID
