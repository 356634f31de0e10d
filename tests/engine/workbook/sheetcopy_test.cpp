// Sheets of stored workbooks copied into a book being built: what a page holds arrives whole,
// formats are shared rather than multiplied, names stay unique, the dual-format file reads both
// ways, and real files from outside copy into books that an outside reader opens.
#include "tests/engine/workbook/core_test_support.h"

#include <fstream>
#include <set>
#include <sstream>

#include "engine/workbook/api/SheetCopy.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"

namespace KESMAR_UNITY_ID
{
using namespace coretest;

namespace
{

// Converts a UTF-8 literal to CP932 bytes, the encoding the engine takes for sheet names and cell
// texts; the tests turn returned names back with text::fromCp932 before comparing them.
std::string Ansi(const char *utf8)
{
    return text::toCp932(utf8);
}

// A page as the engine makes them: texts, numbers and a formula in formats of their own, a
// merged title, widths, heights, page setup with breaks, and on a BIFF8 page a photograph.
void MakePage(const std::string &path, int version, const std::vector<uint8_t> &jpeg)
{
    const int b = CreateBookEngine(path.c_str(), 1, version);
    ASSERT_GE(b, 0);
    // Version 95 makes the older BIFF5 page, and any other version makes BIFF8, so only a BIFF8
    // page gets the photograph.
    const bool biff8 = version != 95;
    const int font = FindOrAddFont(b, Ansi("ＭＳ 明朝").c_str(), 14, 10, kFontBold, 1);
    const int format = FindOrAddFormat(b, "#,##0.000");
    ASSERT_GT(font, 0);
    // Number formats added by a book start at index 164, below which the built-in formats lie, so
    // a lower index would mean the custom code was not stored as a format of its own.
    ASSERT_GE(format, 164);
    XfRequest title;
    ResetXfRequest(&title);
    title.font = int16_t(font);
    title.pattern = 1;
    title.patternColor = 13;
    // The title asks for a merge only on a BIFF8 page, and the merged-cell check in
    // CopiesKeepWhatThePageHolds runs only for version 97.
    title.merge = biff8 ? 1 : -1;
    XfRequest number;
    ResetXfRequest(&number);
    number.format = int16_t(format);
    number.bottomStyle = 2;
    ASSERT_EQ(PutStringCell(b, 0, 0, 0, Ansi("工事写真台帳").c_str(), 15), 0);
    // The cell calls take the column before the row, so this styles columns 0 to 3 of row 0. The
    // reader later sees that as the merged range "merged|1|0|1|0|4", which covers rows 0 up to 1
    // and columns 0 up to 4.
    ASSERT_GE(ApplyXfToRange(b, 0, 0, 0, 3, 0, &title), 0);
    ASSERT_EQ(PutStringCell(b, 0, 0, 2, Ansi("**施工者").c_str(), 15), 0);
    ASSERT_EQ(PutDoubleCell(b, 0, 1, 2, 1234.5678, 15), 0);
    ASSERT_GE(ApplyXfToCell(b, 0, 1, 2, &number), 0);
    ASSERT_EQ(PutLongCell(b, 0, 2, 3, 42, 15), 0);
    ASSERT_EQ(PutFormulaCell(b, 0, 3, 3, "C4*2+1", 15), 0);
    ASSERT_EQ(PutColWidthEngine(b, 0, 1, 2, 2150), 0);
    ASSERT_EQ(PutRowHeightEngine(b, 0, 2, 33.75), 0);
    ASSERT_EQ(PutBreakEngine(b, 0, 1, 0, 20, 1), 0);
    ASSERT_EQ(SetPageMode2Engine(b, 0, 0, 85, -2, -2, 9, -2, 3), 0);
    ASSERT_EQ(SetHeaderFooterEngine(b, 0, Ansi("左").c_str(), "&P / &N", Ansi("右").c_str(), 0), 0);
    ASSERT_EQ(SetMargin2Engine(b, 0, 15, 15, 30, 20, 10, 10), 0);
    if (biff8) {
        ASSERT_EQ(PutPictureEngine(b, 0, 1, 5, 2, 3, 120, 90, jpeg.data(), jpeg.size()), 0);
    }
    // The page is written to disk because CopySheetEngine and ViewOfFile take it by path rather
    // than by handle.
    ASSERT_EQ(WriteBook(b), 0);
}

// What a reader sees of one sheet, for comparing a copy with its page.
struct SheetView {
    std::vector<std::string> cells;
    std::vector<std::string> layout;
    // A defaulted equality lets EXPECT_EQ compare whole views, and the stream operator below
    // prints both views when the comparison fails.
    bool operator==(const SheetView &) const = default;
};

std::ostream &operator<<(std::ostream &out, const SheetView &v)
{
    for (const auto &c : v.cells)
        out << c << "\n";
    for (const auto &l : v.layout)
        out << l << "\n";
    return out;
}

// Builds one text line per cell, holding its position, type, text, number, resolved font, format
// code, fill and bottom border. The font and format are looked up through the cell's XF, so a copy
// that renumbers its XFs, fonts or formats still reads the same as the page.
SheetView ViewOf(int b, int sheet)
{
    SheetView v;
    for (const Cell &c : AllCells(b, sheet)) {
        XfAttr attr{};
        GetAttrEngine(b, c.xf, &attr);
        char name[64] = {};
        double height = 0;
        int colour = 0, style = 0, underline = 0;
        GetFontEngine(b, attr.font, name, sizeof name, &height, &colour, &style, &underline);
        char code[256] = {};
        GetFormatEngine(b, attr.format, code, sizeof code);
        std::ostringstream s;
        s << c.row << "," << c.column << " " << c.type << " [" << c.text << "] " << c.number << " font "
          << name << " " << height << " " << colour << " " << style << " " << underline << " format " << code
          << " fill " << attr.pattern << "/" << attr.patternColor << " bottom " << attr.bottomStyle;
        v.cells.push_back(s.str());
    }
    // Only the first four columns and rows are compared, since MakePage sets widths, heights and
    // cells only within columns 0 to 3 and rows 0 to 3.
    for (int column = 0; column < 4; ++column)
        v.layout.push_back("width " + std::to_string(GetColWidthEngine(b, sheet, column)));
    for (int row = 0; row < 4; ++row)
        v.layout.push_back("height " + std::to_string(GetRowHeightEngine(b, sheet, row)));
    // All eight page-mode values are fetched, but only orientation, scale, paper and first page go
    // into the view.
    int32_t orientation = 0, scale = 0, fitWidth = 0, fitHeight = 0, paper = 0, quality = 0, first = 0,
            fit = 0;
    GetPageMode2Engine(b, sheet, &orientation, &scale, &fitWidth, &fitHeight, &paper, &quality, &first, &fit);
    v.layout.push_back("page " + std::to_string(orientation) + " " + std::to_string(scale) + " " +
                       std::to_string(paper) + " " + std::to_string(first));
    EngineRect margins{};
    int16_t header = 0, footer = 0;
    GetMarginEngine(b, sheet, &margins, &header, &footer);
    v.layout.push_back("margins " + std::to_string(margins.left) + " " + std::to_string(margins.top) + " " +
                       std::to_string(margins.right) + " " + std::to_string(margins.bottom) + " " +
                       std::to_string(header) + " " + std::to_string(footer));
    char head[513] = {}, foot[513] = {};
    GetHeadFootEngine(b, sheet, head, foot);
    v.layout.push_back(std::string("header ") + head + " footer " + foot);
    int32_t vertical = 0, horizontal = 0;
    // Only the count of breaks in each direction is compared, not where the breaks fall.
    GetBreakCntEngine(b, sheet, &vertical, &horizontal);
    v.layout.push_back("breaks " + std::to_string(vertical) + " " + std::to_string(horizontal));
    return v;
}

// Uses EXPECT instead of ASSERT because gtest's ASSERT needs a void function. On a failed read it
// returns an empty view, so the caller's comparison fails without ViewOf touching a bad handle.
SheetView ViewOfFile(const std::string &path, int sheet)
{
    const int b = ReadBookEngine(path.c_str());
    EXPECT_GE(b, 0) << path;
    if (b < 0)
        return {};
    SheetView v = ViewOf(b, sheet);
    FreeBook(b);
    return v;
}

// Counts overlapping matches, because each search resumes one byte past the last hit. With an
// empty needle, every position matches, which gives haystack.size() + 1.
size_t Occurrences(const std::string &haystack, const std::vector<uint8_t> &needle)
{
    size_t n = 0;
    const std::string what(needle.begin(), needle.end());
    for (size_t at = haystack.find(what); at != std::string::npos; at = haystack.find(what, at + 1))
        ++n;
    return n;
}

class SheetCopyTest : public BookTest
{
  protected:
    // The engine stores a photograph's bytes as they are; a JPEG start and end with bytes no
    // other record holds tell each stored copy.
    std::vector<uint8_t> jpeg_ = [] {
        // Starts with the JPEG start-of-image and APP0 markers and ends with the end-of-image
        // marker FF D9. In between are 300 filler bytes i*7+3, wrapped to 8 bits, for a total of
        // 306 bytes.
        std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0};
        for (int i = 0; i < 300; ++i)
            b.push_back(uint8_t(i * 7 + 3));
        b.insert(b.end(), {0xFF, 0xD9});
        return b;
    }();
};

TEST_F(SheetCopyTest, CopiesKeepWhatThePageHolds)
{
    // The same BIFF8 book takes a BIFF8 page in one pass and a BIFF5 page in the next, so copying
    // has to work across both formats.
    for (const int version : {97, 95}) {
        SCOPED_TRACE(version);
        const std::string page = Path("page" + std::to_string(version) + ".xls");
        const std::string out = Path("book" + std::to_string(version) + ".xls");
        MakePage(page, version, jpeg_);
        const int t = CreateBookEngine(out.c_str(), 1, 97);
        ASSERT_GE(t, 0);
        ASSERT_EQ(PutSheetNameEngine(t, 0, Ansi("台帳").c_str()), 0);
        ASSERT_EQ(CopySheetEngine(t, 0, page.c_str(), 0), 0);
        char name[64] = {};
        // Sheet 0 was just named 台帳, so the unique name comes back with the next free number, "
        // (2)".
        ASSERT_EQ(UniqueSheetNameEngine(t, Ansi("台帳").c_str(), name, sizeof name), 0);
        EXPECT_EQ(text::fromCp932(name), "台帳 (2)");
        const int second = AddSheetEngine(t, name);
        ASSERT_EQ(second, 1);
        ASSERT_EQ(CopySheetEngine(t, second, page.c_str(), 0), 0);
        ASSERT_EQ(WriteBook(t), 0);

        // The expected view is the page itself read back from disk, so each copy must match the
        // source exactly, down to fonts, formats and layout.
        const SheetView expected = ViewOfFile(page, 0);
        const SheetView first = ViewOfFile(out, 0);
        EXPECT_EQ(first, expected);
        EXPECT_EQ(ViewOfFile(out, 1), expected);
        if (version == 97) {
            // Each copy shows the photograph through an image of the book's own.
            EXPECT_EQ(Occurrences(TempFolder::contents(out), jpeg_), 2u);
            // Every shape of the book has an identifier no other shape has.
            std::set<uint32_t> ids;
            int fsp = 0;
            // Scans every MSODRAWING record (0xEC) byte by byte for an FSP header, which is record
            // type 0xF00A with a body length of 8. The shape identifier is the first four bytes of
            // that body, at offset 8 from the header.
            for (const Record &r : Records(ReadStream(out, "Workbook")))
                if (r.opcode == 0xEC)
                    for (size_t at = 0; at + 16 <= r.body.size(); ++at)
                        if (GetU16(r.body.data() + at + 2) == 0xF00A && GetU32(r.body.data() + at + 4) == 8) {
                            ids.insert(GetU32(r.body.data() + at + 8));
                            ++fsp;
                        }
            EXPECT_EQ(fsp, 4); // two patriarchs, two pictures
            EXPECT_EQ(ids.size(), 4u);
        }
        if (HaveXlrd()) {
            bool ok = false;
            const std::string dump = XlrdDump(out, ok);
            ASSERT_TRUE(ok) << dump;
            // The dump lines are matched as substrings. For example, "1|2|1|2|1234.5678" is the
            // number the page put at column 1, row 2, as read from the second sheet.
            for (const char *line :
                 {"name|0|台帳", "name|1|台帳 (2)", "0|0|0|1|工事写真台帳", "1|0|0|1|工事写真台帳",
                  "0|2|0|1|**施工者", "1|2|1|2|1234.5678", "1|3|2|2|42.0"})
                EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
            if (version == 97) {
                EXPECT_NE(dump.find("merged|1|0|1|0|4"), std::string::npos) << dump;
            }
        }
    }
}

TEST_F(SheetCopyTest, AThousandCopiesShareTheFormatsOfOne)
{
    const std::string page = Path("page.xls");
    const std::string out = Path("book.xls");
    MakePage(page, 97, jpeg_);
    const int t = CreateBookEngine(out.c_str(), 1, 97);
    ASSERT_GE(t, 0);
    ASSERT_EQ(CopySheetEngine(t, 0, page.c_str(), 0), 0);
    BookData *book = BookAt(t);
    // The counts are taken after the first copy, when the page's XFs, fonts and formats have been
    // added once. Each later copy must reuse those entries rather than append new ones.
    const int xfs = book->XfList.Count(), fonts = book->FontList.Count(), formats = book->FormatList.Count();
    for (int i = 1; i < 1000; ++i) {
        char name[64] = {};
        // No sheet is named Page yet, so sheet 1 gets "Page", sheet 2 gets "Page (2)", and sheet
        // 999 gets "Page (999)", which is checked after reading the book back.
        ASSERT_EQ(UniqueSheetNameEngine(t, "Page", name, sizeof name), 0);
        const int sheet = AddSheetEngine(t, name);
        ASSERT_EQ(sheet, i);
        ASSERT_EQ(CopySheetEngine(t, sheet, page.c_str(), 0), 0);
    }
    EXPECT_EQ(book->XfList.Count(), xfs);
    EXPECT_EQ(book->FontList.Count(), fonts);
    EXPECT_EQ(book->FormatList.Count(), formats);
    ASSERT_EQ(WriteBook(t), 0);
    const int r = ReadBookEngine(out.c_str());
    ASSERT_GE(r, 0);
    int32_t xfCount = 0, formatCount = 0, fontCount = 0;
    ASSERT_EQ(GetAttrCntEngine(r, &xfCount, &formatCount, &fontCount), 0);
    EXPECT_LT(xfCount, 4050);
    EXPECT_LT(fontCount, 512);
    char last[64] = {};
    ASSERT_GE(GetSheetNameEngine(r, 999, last, sizeof last), 0);
    EXPECT_STREQ(last, "Page (999)");
    // The last copy must read exactly like the first, so sharing entries has not mixed up any
    // cell's formatting.
    EXPECT_EQ(ViewOf(r, 999), ViewOf(r, 0));
    FreeBook(r);
}

// Column widths count characters of the standard font: a book the page's styles are merged into
// takes the page's standard font, so the copied columns measure what they measured on the page.
TEST_F(SheetCopyTest, MergedStylesBringThePagesStandardFont)
{
    // A real template from the source tree serves as the page, rather than a book that MakePage
    // writes.
    const std::string page = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    // Font index 0 is treated as the book's standard font, reduced to its name and height.
    const auto standard = [](int b) {
        char name[64] = {};
        double height = 0;
        int colour = 0, style = 0, underline = 0;
        EXPECT_EQ(GetFontEngine(b, 0, name, sizeof name, &height, &colour, &style, &underline), 0);
        return text::fromCp932(name) + " " + std::to_string(height);
    };
    const int p = ReadBookEngine(page.c_str());
    ASSERT_GE(p, 0);
    const std::string pageFont = standard(p);
    FreeBook(p);
    for (const int version : {97, 95})
        for (const bool merge : {false, true}) {
            const std::string out = Path("book" + std::to_string(version) + (merge ? "m" : "") + ".xls");
            const int t = CreateBookEngine(out.c_str(), 1, version);
            ASSERT_GE(t, 0);
            if (merge) {
                ASSERT_EQ(MergeStylesEngine(t, page.c_str()), 0);
            }
            ASSERT_EQ(CopySheetEngine(t, 0, page.c_str(), 0), 0);
            ASSERT_EQ(WriteBook(t), 0);
            const int r = ReadBookEngine(out.c_str());
            ASSERT_GE(r, 0);
            // A copy alone keeps the book's own standard font.
            EXPECT_EQ(standard(r) == pageFont, merge) << version << " " << standard(r);
            FreeBook(r);
        }
}

TEST_F(SheetCopyTest, TakenNamesGetTheNextNumberWithinThirtyOneCharacters)
{
    const std::string thirtyOne(31, 'a');
    // The string is 31 characters long, and each character takes three bytes in UTF-8, as the
    // assertion below checks. The name limit therefore counts characters, not bytes.
    const std::string wide = Ansi("写真台帳写真台帳写真台帳写真台帳写真台帳写真台帳写真台帳写真台");
    ASSERT_EQ(text::fromCp932(wide).size(), 31u * 3);
    struct Case {
        std::vector<std::string> taken;
        std::string wanted, expected;
    } cases[] = {
        {{"Sheet1"}, Ansi("台帳"), Ansi("台帳")},
        {{Ansi("台帳")}, Ansi("台帳"), Ansi("台帳 (2)")},
        {{Ansi("台帳"), Ansi("台帳 (2)")}, Ansi("台帳"), Ansi("台帳 (3)")},
        {{"LEDGER"}, "ledger", "ledger (2)"},
        {{thirtyOne}, thirtyOne, std::string(27, 'a') + " (2)"},
        {{}, thirtyOne + "bc", thirtyOne},
        {{wide}, wide, Ansi("写真台帳写真台帳写真台帳写真台帳写真台帳写真台帳写真台") + " (2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        const int t = CreateBookEngine(Path("names.xls").c_str(), 1, 97);
        ASSERT_GE(t, 0);
        ASSERT_EQ(PutSheetNameEngine(t, 0, "Sheet1"), 0);
        // Sheet 0 was already renamed to Sheet1 above, so only the other taken names are added as
        // new sheets.
        for (const std::string &name : c.taken)
            if (name != "Sheet1") {
                ASSERT_GT(AddSheetEngine(t, name.c_str()), 0);
            }
        char found[128] = {};
        ASSERT_EQ(UniqueSheetNameEngine(t, c.wanted.c_str(), found, sizeof found), 0);
        EXPECT_EQ(std::string(found), c.expected);
        EXPECT_GT(AddSheetEngine(t, found), 0);
        // Adding the same name a second time is refused with errParam, which shows that
        // AddSheetEngine itself enforces unique names.
        EXPECT_EQ(AddSheetEngine(t, found), EngineCode::errParam);
        AbandonBook(t);
    }
}

TEST_F(SheetCopyTest, DualFormatFileReadsTheSameBothWays)
{
    const std::string page = Path("page.xls");
    MakePage(page, 95, jpeg_);
    const std::string eight = Path("eight.xls"), five = Path("five.xls");
    // The BIFF5 page is written once as a BIFF8 book and once as a BIFF5 book, and the BIFF5
    // stream of the second is then added to the first.
    for (const auto &[path, version] : {std::pair{eight, 97}, std::pair{five, 95}}) {
        const int t = CreateBookEngine(path.c_str(), 1, version);
        ASSERT_GE(t, 0);
        ASSERT_EQ(CopySheetEngine(t, 0, page.c_str(), 0), 0);
        ASSERT_EQ(WriteBook(t), 0);
    }
    EXPECT_EQ(AddBiff5StreamEngine(eight.c_str(), five.c_str()), 0);
    // The arguments are ordered BIFF8 target, then BIFF5 source. The reversed pair and a missing
    // source both fail with errDontOpen.
    EXPECT_EQ(AddBiff5StreamEngine(five.c_str(), eight.c_str()), EngineCode::errDontOpen);
    EXPECT_EQ(AddBiff5StreamEngine(eight.c_str(), Path("missing.xls").c_str()), EngineCode::errDontOpen);
    // After the merge, the BIFF8 file holds both a "Book" stream and a "Workbook" stream. Its
    // "Book" stream must match the BIFF5 file's byte for byte.
    const std::vector<uint8_t> book = ReadStream(eight, "Book");
    ASSERT_FALSE(book.empty());
    EXPECT_FALSE(ReadStream(eight, "Workbook").empty());
    EXPECT_EQ(book, ReadStream(five, "Book"));

    // The "Book" stream alone in a file of its own is the same book again.
    const std::string alone = Path("alone.xls");
    {
        CompoundFile f;
        ASSERT_EQ(f.Create(alone), CfbStatus::Ok);
        std::unique_ptr<CompoundStream> s;
        ASSERT_EQ(f.Root()->CreateStream("Book", s), CfbStatus::Ok);
        ASSERT_EQ(s->Write(book.data(), uint32_t(book.size())), book.size());
        // The stream handle is released before Commit, so its data is in the file when the
        // compound file is finished.
        s.reset();
        ASSERT_EQ(f.Commit(), CfbStatus::Ok);
    }
    // Only the cells are compared here, not the layout lines.
    EXPECT_EQ(ViewOfFile(alone, 0).cells, ViewOfFile(eight, 0).cells);
    if (HaveXlrd()) {
        bool ok1 = false, ok2 = false;
        const std::string both = XlrdDump(eight, ok1), single = XlrdDump(alone, ok2);
        ASSERT_TRUE(ok1 && ok2) << both << single;
        for (const char *line : {"0|0|0|1|工事写真台帳", "0|2|1|2|1234.5678", "0|3|2|2|42.0"}) {
            EXPECT_NE(both.find(line), std::string::npos) << line << "\n" << both;
            EXPECT_NE(single.find(line), std::string::npos) << line << "\n" << single;
        }
    }
}

TEST_F(SheetCopyTest, CorpusFirstSheetsCopyIntoBooksAnOutsideReaderOpens)
{
    const std::filesystem::path corpus = std::filesystem::path(KESMAR_CORPUS_DIR) / "xls";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // Pairs of a corpus file and its copy.
    std::vector<std::pair<std::string, std::string>> written;
    int refused = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".xls")
            continue;
        // Output names are numbered by how many files have been seen so far, written plus refused,
        // so each attempt gets a fresh file.
        const std::string out = Path("copy" + std::to_string(written.size() + refused) + ".xls");
        const int t = CreateBookEngine(out.c_str(), 1, 97);
        ASSERT_GE(t, 0);
        const int rc = CopySheetEngine(t, 0, entry.path().c_str(), 0);
        // Only three outcomes count as acceptable: a copy, a file the engine cannot open, or a
        // book without a usable first sheet. Any other return code is reported along with its
        // path.
        EXPECT_TRUE(rc == 0 || rc == EngineCode::errDontOpen || rc == EngineCode::errSheetNo)
            << entry.path() << " " << rc;
        if (rc != 0) {
            AbandonBook(t);
            ++refused;
            continue;
        }
        ASSERT_EQ(WriteBook(t), 0) << entry.path();
        written.emplace_back(entry.path().string(), out);
    }
    // More than 150 corpus books must copy for the outside-reader check to mean anything.
    EXPECT_GT(written.size(), 150u);
    if (!HaveXlrd())
        return;
    std::ofstream list(Path("list.txt"));
    for (const auto &[source, copy] : written)
        list << source << "\t" << copy << "\n";
    list.close();
    // Each copy opens; a print area or print titles that the source's first sheet has as one
    // rectangle the copy has too.
    std::ofstream script(Path("open.py"));
    // The script opens each copy and reads its first sheet's row count. It then compares the
    // book-level Print_Area and Print_Titles rectangles with the source's, clamping the end column
    // to 256. Names that xlrd cannot give as one rectangle, and sources it cannot open, are
    // skipped.
    script << "import sys, os, xlrd\n"
              "quiet = open(os.devnull, 'w')\n"
              "def areas(book):\n"
              "    found = {}\n"
              "    for n in book.name_obj_list:\n"
              "        if n.scope == 0 and n.name in ('Print_Area', 'Print_Titles'):\n"
              "            try:\n"
              "                a = n.area2d(clipped=False)\n"
              "                found[n.name] = (a[1], a[2], a[3], min(a[4], 256))\n"
              "            except Exception:\n"
              "                pass\n"
              "    return found\n"
              "bad = names = 0\n"
              "for line in open(sys.argv[1]).read().splitlines():\n"
              "    source, copy = line.split('\\t')\n"
              "    try:\n"
              "        b = xlrd.open_workbook(copy, formatting_info=True, logfile=quiet)\n"
              "        b.sheet_by_index(0).nrows\n"
              "    except Exception as e:\n"
              "        bad += 1\n"
              "        print('%s: %r' % (source, e))\n"
              "        continue\n"
              "    try:\n"
              "        wanted = areas(xlrd.open_workbook(source, formatting_info=True, logfile=quiet))\n"
              "    except Exception:\n"
              "        continue\n"
              "    got = areas(b)\n"
              "    for k, v in wanted.items():\n"
              "        names += 1\n"
              "        if got.get(k) != v:\n"
              "            bad += 1\n"
              "            print('%s: %s %r, copy %r' % (source, k, v, got.get(k)))\n"
              "print('unreadable or different %d of %d names' % (bad, names))\n";
    script.close();
    bool ok = false;
    const std::string result =
        coretest::Run("/usr/bin/python3 " + Path("open.py") + " " + Path("list.txt") + " 2>&1", ok);
    EXPECT_TRUE(ok) << result;
    // Any unreadable copy or differing rectangle raises the first number above zero.
    EXPECT_NE(result.find("unreadable or different 0 of"), std::string::npos) << result;
    int names = 0;
    const size_t at = result.find("unreadable or different");
    ASSERT_NE(at, std::string::npos) << result;
    // The total after "of" is parsed so the test fails if too few print areas or titles were
    // actually compared.
    std::sscanf(result.c_str() + at, "unreadable or different %*d of %d names", &names);
    EXPECT_GT(names, 15) << "the corpus's print areas and titles were compared";
}

} // namespace
} // namespace KESMAR_UNITY_ID
