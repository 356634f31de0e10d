/*
 * Tests the page-setup entry points: margins, page mode, sheet print modes, centring, and header
 * and footer text. Each test calls the engine on a ScratchBook, then reads the sheet's fields
 * back, using setupDouble and setupWord for values at fixed offsets of the sheet's setup bytes.
 * The header tests seed a stored HEADER body with rawHeader, so they start from text a template
 * would hold, and then check the text SetHeaderFooterEngine writes. The error cases check that a
 * refused call leaves the stored values as they were.
 */
#include "engine/workbook/api/PageSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workbook/HeaderSections.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/EngineErrors.h"
#include "tests/engine/workbook/attrs_scratch_book.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

using wb::GetDouble;
using wb::GetU16;

// Reads an 8-byte double from the sheet's setup bytes at a byte offset such as kSetupHeaderMargin.
double setupDouble(const SheetData &s, int offset)
{
    return GetDouble(s.setup.data() + offset);
}

// Reads a 16-bit setup field as signed, so stored values such as -3 and -1 compare directly.
int16_t setupWord(const SheetData &s, int offset)
{
    return static_cast<int16_t>(GetU16(s.setup.data() + offset));
}

// The stored header or footer text as bytes (BIFF8 8-bit or BIFF5) or UTF-16 code units.
std::string storedText(const std::vector<uint8_t> &data, bool biff8)
{
    // An empty body means no text is stored. A BIFF8 body skips the 2-byte count and the flag
    // byte, a BIFF5 body its single length byte.
    if (data.empty())
        return "";
    return biff8 ? std::string(data.begin() + 3, data.end()) : std::string(data.begin() + 1, data.end());
}

// Margins are given in millimetres and stored in inches, so 10 becomes 10 / 25.4. A value of 1001
// refuses the whole call with errParam. -1 selects the defaults (20 and 25 mm for the sheet
// margins shown, 13 mm for header and footer), other negatives keep the current value, and a value
// is cut to 16 bits, so 65536 + 9 is 9.
TEST(PageSetup, MarginsTakeDefaultsAndRefuseOutOfRangeValues)
{
    ScratchBook b(true);
    SheetData &s = b.Sheet();
    ASSERT_EQ(SetMargin2Engine(b.Index(), 0, 10, 11, 12, 14, 7, 8), 0);
    EXPECT_DOUBLE_EQ(s.margins[0], 10 / 25.4);
    EXPECT_DOUBLE_EQ(s.margins[3], 14 / 25.4);
    EXPECT_DOUBLE_EQ(setupDouble(s, kSetupHeaderMargin), 7 / 25.4);

    EXPECT_EQ(SetMargin2Engine(b.Index(), 0, 1001, 1, 1, 1, 1, 1), EngineCode::errParam);
    EXPECT_DOUBLE_EQ(s.margins[1], 11 / 25.4) << "a refused call changes nothing";

    ASSERT_EQ(SetMargin2Engine(b.Index(), 0, -1, -1, -1, -1, -1, -1), 0);
    EXPECT_DOUBLE_EQ(s.margins[0], 20 / 25.4);
    EXPECT_DOUBLE_EQ(s.margins[2], 25 / 25.4);
    EXPECT_DOUBLE_EQ(setupDouble(s, kSetupHeaderMargin), 13 / 25.4);
    EXPECT_DOUBLE_EQ(setupDouble(s, kSetupFooterMargin), 13 / 25.4);

    ASSERT_EQ(SetMargin2Engine(b.Index(), 0, -5, 30, -2, -2, -2, 65536 + 9), 0);
    EXPECT_DOUBLE_EQ(s.margins[0], 20 / 25.4) << "other negatives keep the value";
    EXPECT_DOUBLE_EQ(s.margins[1], 30 / 25.4);
    EXPECT_DOUBLE_EQ(setupDouble(s, kSetupFooterMargin), 9 / 25.4) << "taken as a 16-bit value";
}

// Traced from the expectations: orientation 1 is stored as 2 and 0 as 0, the 5 in the second place
// is stored at offset 2 as 100 while 150 is kept, and -2 leaves a field unchanged. The
// first-page-number flag is set by a start of 5 and cleared by a start of 1.
TEST(PageSetup, PageModeValues)
{
    ScratchBook b(true);
    SheetData &s = b.Sheet();
    const int i = b.Index();
    ASSERT_EQ(SetPageMode2Engine(i, 0, 1, 5, 0, 40000, 9, 1, 5), 0);
    EXPECT_EQ(s.printOptions.orientation, 2);
    EXPECT_EQ(setupWord(s, 2), 100);
    EXPECT_EQ(setupWord(s, 6), 1);
    EXPECT_EQ(setupWord(s, 8), 1);
    EXPECT_EQ(setupWord(s, 0), 9);
    EXPECT_EQ(setupWord(s, 12), -3);
    EXPECT_EQ(setupWord(s, 4), 5);
    EXPECT_EQ(s.printOptions.useFirstPageNumber, 1);

    ASSERT_EQ(SetPageMode2Engine(i, 0, 0, 150, -2, -2, -2, 3, -2), 0);
    EXPECT_EQ(s.printOptions.orientation, 0);
    EXPECT_EQ(setupWord(s, 2), 150);
    EXPECT_EQ(setupWord(s, 12), -1);
    EXPECT_EQ(s.printOptions.useFirstPageNumber, 1) << "PageStart -2 keeps the flag";
    ASSERT_EQ(SetPageMode2Engine(i, 0, -2, -2, -2, -2, -2, -2, 1), 0);
    EXPECT_EQ(s.printOptions.useFirstPageNumber, 0);
    EXPECT_EQ(s.printOptions.orientation, 0);
}

// A 1 in the first place sets the gridline flag, but a later 0 does not clear it. The 5 in the
// second place is stored as the single bit 1, and the third call clears the other flags with 0 or
// -1.
TEST(PageSetup, SheetModesAndCentring)
{
    ScratchBook b(true);
    SheetData &s = b.Sheet();
    const int i = b.Index();
    ASSERT_EQ(SetSheetModeEngine(i, 0, 1, -2, -2, -2, -2, -2), 0);
    EXPECT_EQ(s.printGridlines, 1);
    EXPECT_EQ(s.printHeaders, 0);
    ASSERT_EQ(SetSheetModeEngine(i, 0, -2, 5, 1, 1, 2, 7), 0);
    EXPECT_EQ(s.printOptions.blackAndWhite, 1) << "kept as one bit";
    EXPECT_EQ(s.printOptions.draft, 1);
    EXPECT_EQ(s.printHeaders, 1);
    EXPECT_EQ(s.printOptions.notesOn, 1);
    EXPECT_EQ(s.printOptions.notesMode, 2);
    EXPECT_EQ(s.printOptions.pageOrder, 0);
    ASSERT_EQ(SetSheetModeEngine(i, 0, 0, 0, -1, -2, 9, 1), 0);
    EXPECT_EQ(s.printGridlines, 1) << "0 does not clear";
    EXPECT_EQ(s.printOptions.blackAndWhite, 0);
    EXPECT_EQ(s.printOptions.draft, 0);
    EXPECT_EQ(s.printOptions.notesOn, 0);
    EXPECT_EQ(s.printOptions.pageOrder, 1);

    struct Case {
        int center, h, v;
    };
    // Centring codes 1, 2 and 3 set horizontal, vertical and both; 4 and 0 set neither. Each code
    // gets a fresh BIFF5 book, so both flags start at 0.
    for (const Case &c : {Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 1, 1}, Case{4, 0, 0}, Case{0, 0, 0}}) {
        ScratchBook fresh(false);
        ASSERT_EQ(SetPrintCenterEngine(fresh.Index(), 0, c.center), 0);
        EXPECT_EQ(fresh.Sheet().hCenter, c.h) << c.center;
        EXPECT_EQ(fresh.Sheet().vCenter, c.v) << c.center;
    }
}

// A HEADER body as a template holds it.
std::vector<uint8_t> rawHeader(const std::string &text, bool biff8)
{
    // A BIFF5 body is a length byte and the raw bytes. A BIFF8 body is a 16-bit character count, a
    // high-byte flag and the text from EncodeBiff8Text, which returns the number of bytes it
    // wrote. chars holds two bytes per input byte.
    std::vector<uint8_t> body;
    if (!biff8) {
        body.push_back(static_cast<uint8_t>(text.size()));
        body.insert(body.end(), text.begin(), text.end());
        return body;
    }
    std::vector<uint8_t> chars(text.size() * 2);
    Biff8TextInfo info;
    const int n = EncodeBiff8Text(&info, chars.data(), text.data(), static_cast<int>(text.size()));
    body.resize(3);
    wb::PutU16(body.data(), info.count);
    body[2] = info.highByte;
    body.insert(body.end(), chars.begin(), chars.begin() + n);
    return body;
}

// SetHeaderFooterEngine replaces only the sections passed non-null and rewrites the text in &L,
// &C, &R order. Text before any marker counts as the centre section, as in Page &P; "&&" is a
// literal ampersand, not a marker; an empty string empties a section but keeps its &C marker.
TEST(PageSetup, HeaderSectionsAreReplacedOneByOne)
{
    struct Case {
        const char *before;
        const char *left;
        const char *center;
        const char *right;
        const char *after;
    };
    const Case cases[] = {
        {nullptr, "A", nullptr, nullptr, "&LA"},
        {"&Lx&Cy&Rz", "A", nullptr, nullptr, "&LA&Cy&Rz"},
        {"&Rz&Lx", nullptr, "B", nullptr, "&Lx&CB&Rz"},
        {"Page &P", nullptr, nullptr, "R", "&CPage &P&RR"},
        {"&La&&Lb&Cc", nullptr, nullptr, "r", "&La&&Lb&Cc&Rr"},
        {"&L\x83\x41&C1", nullptr, "", nullptr, "&L\x83\x41&C"},
    };
    for (bool biff8 : {true, false}) {
        for (const Case &c : cases) {
            ScratchBook b(biff8);
            if (c.before != nullptr)
                b.Sheet().header = rawHeader(c.before, biff8);
            ASSERT_EQ(SetHeaderFooterEngine(b.Index(), 0, c.left, c.center, c.right, 0), 0);
            // A change that replaces nothing reads the stored text back and keeps it.
            ASSERT_EQ(SetHeaderFooterEngine(b.Index(), 0, nullptr, nullptr, nullptr, 0), 0);
            const std::vector<uint8_t> &h = b.Sheet().header;
            const std::string expected = c.after;
            // In BIFF8 a double-byte character turns the whole text into UTF-16, with flag 1 at
            // byte 2, so the count is one less than the byte length of the expected text.
            const bool wide = biff8 && expected.find('\x83') != std::string::npos;
            if (wide) {
                ASSERT_EQ(h[2], 1);
                EXPECT_EQ(GetU16(h.data()), expected.size() - 1) << "one double-byte character";
            } else {
                EXPECT_EQ(storedText(h, biff8), expected) << c.after << " biff8=" << biff8;
            }
        }
    }
}

// Texts of 300 and 600 bytes give errParam and leave the stored header unchanged. The footer,
// chosen by the last argument 1, takes 253 characters, and its count of 255 includes the &L
// marker. Bad sheet numbers and an unknown handle give errSheetNo and errFileHandle.
TEST(PageSetup, HeaderLimits)
{
    ScratchBook b(true);
    const std::string long300(300, 'a');
    ASSERT_EQ(SetHeaderFooterEngine(b.Index(), 0, "keep", nullptr, nullptr, 0), 0);
    const std::vector<uint8_t> before = b.Sheet().header;
    EXPECT_EQ(SetHeaderFooterEngine(b.Index(), 0, long300.c_str(), nullptr, nullptr, 0),
              EngineCode::errParam);
    EXPECT_EQ(SetHeaderFooterEngine(b.Index(), 0, std::string(600, 'b').c_str(), nullptr, nullptr, 0),
              EngineCode::errParam);
    EXPECT_EQ(b.Sheet().header, before);
    EXPECT_TRUE(b.Sheet().footer.empty());
    EXPECT_EQ(SetHeaderFooterEngine(b.Index(), 0, std::string(253, 'c').c_str(), nullptr, nullptr, 1), 0);
    EXPECT_EQ(GetU16(b.Sheet().footer.data()), 255u);

    EXPECT_EQ(SetHeaderFooterEngine(b.Index(), 2, "x", nullptr, nullptr, 0), EngineCode::errSheetNo);
    EXPECT_EQ(SetMargin2Engine(b.Index(), -1, 1, 1, 1, 1, 1, 1), EngineCode::errSheetNo);
    EXPECT_EQ(SetPageMode2Engine(99, 0, 2, 100, 1, 1, 9, 0, 1), EngineCode::errFileHandle);
}

} // namespace
} // namespace KESMAR_UNITY_ID
