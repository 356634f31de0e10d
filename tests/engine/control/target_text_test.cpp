// The facade's reading of target texts and the request an attribute block makes, linked
// directly (the control's own tests reach them through COM).
#include "engine/control/facade/TargetText.h"
#include "engine/control/facade/XlsObject.h"

#include <gtest/gtest.h>
#include <random>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

// One expected reading: zero-based corner columns and rows, -1 where a corner or coordinate is
// absent, whether the text is a "**" variable or a name, and the text those two kinds keep.
struct Case {
    const char *text;
    int x1, y1, x2, y2;
    bool variable, name;
    const char *refText;
};

// Traced from the rows: "AB1" gives column 27 (A..Z are 0..25, so AA is 26 and AB is 27),
// "IV65536" is the last cell accepted, and one column or row past it ("IW1", "A65537") becomes an
// upper-cased name. The "_[2:3]" suffix moves A1's 0,0 to 2,3.
TEST(TargetText, References)
{
    const Case cases[] = {
        {"A1", 0, 0, -1, -1, false, false, ""},
        {"b2", 1, 1, -1, -1, false, false, ""},
        {"$B$2", 1, 1, -1, -1, false, false, ""},
        {"B2:C3", 1, 1, 2, 2, false, false, ""},
        {"A1_[2:3]", 2, 3, -1, -1, false, false, ""},
        {"IV65536", 255, 65535, -1, -1, false, false, ""},
        {"IW1", -1, -1, -1, -1, false, true, "IW1"},
        {"A65537", -1, -1, -1, -1, false, true, "A65537"},
        {"AB", -1, -1, -1, -1, false, true, "AB"},
        {"AB1", 27, 0, -1, -1, false, false, ""},
        {"C", 2, -1, -1, -1, false, false, ""},
        {"12", -1, 11, -1, -1, false, false, ""},
        {"total", -1, -1, -1, -1, false, true, "TOTAL"},
        {"**sekou", 0, 0, -1, -1, true, false, "**sekou"},
        {"**sekou_[0:1]", 0, 1, -1, -1, true, false, "**sekou"},
        {"\x95\x5c"
         "1",
         -1, -1, -1, -1, false, true,
         "\x95\x5c"
         "1"}, // trail byte "\\" kept as it is
        {"a\x82\xa0", -1, -1, -1, -1, false, true, "A\x82\xa0"},
        {"", -1, -1, -1, -1, false, true, ""},
    };
    // The position of the following reference goes to next, which only the other two tests check.
    for (const Case &c : cases) {
        std::size_t next = 0;
        const CellRef ref = ParseCellRef(c.text, next);
        EXPECT_EQ(std::tuple(ref.x1, ref.y1, ref.x2, ref.y2, ref.variable, ref.name),
                  std::tuple(c.x1, c.y1, c.x2, c.y2, c.variable, c.name))
            << c.text;
        // Plain references keep no text; the random test below checks that it is empty.
        if (ref.variable || ref.name) {
            EXPECT_EQ(ref.text, c.refText) << c.text;
        }
    }
}

// The "_[1:2]" at the list's end moves the first item too, so A1 comes back as 1,2. next is 3, one
// past the first comma.
TEST(TargetText, ListsShareTheFirstOffsetSuffix)
{
    const std::string text = "A1,**v,C3_[1:2]";
    std::size_t next = 0;
    CellRef ref = ParseCellRef(text, next);
    EXPECT_EQ(std::tuple(ref.x1, ref.y1), std::tuple(1, 2));
    ASSERT_EQ(next, 3u);
    // Read from that position, the variable's text stops before the following comma.
    ref = ParseCellRef(std::string_view(text).substr(3), next);
    EXPECT_TRUE(ref.variable);
    EXPECT_EQ(ref.text, "**v");
    EXPECT_EQ(A1Text(0, 0), "A1");
    // A1Text turns zero-based numbers back into A1 text: column 27 is "AB" and row 9 is "10".
    EXPECT_EQ(A1Text(27, 9) + ":" + A1Text(255, 99), "AB10:IV100");
}

// The sanitizers watch the reading; whatever the bytes, a reference ends at its "," and comes
// back as one of the three kinds, made of its own bytes or holding a place a sheet has.
TEST(TargetText, ArbitraryBytesNeverFault)
{
    // A fixed seed makes the 20000 strings the same on every run, so a failure repeats.
    std::mt19937 random(14);
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 40, '\0');
        for (char &c : text)
            c = "AZaz09:,_[]*$\\\x81\x95\xe0\xfc -"[random() % 20];
        std::size_t at = 0;
        // guard stops after 100 references, so a reading that never moves ahead cannot loop
        // forever.
        for (int guard = 0; guard < 100 && at < text.size(); ++guard) {
            const std::string_view rest = std::string_view(text).substr(at);
            std::size_t next = 0;
            const CellRef ref = ParseCellRef(rest, next);
            const std::size_t comma = rest.find(',');
            // next is one past the first comma, or npos when no comma is left.
            ASSERT_EQ(next, comma == std::string_view::npos ? comma : comma + 1) << text;
            const std::string_view own = rest.substr(0, comma);
            // Without an "_[" anywhere in the rest, no reading may carry an offset.
            if (rest.find("_[") == std::string_view::npos) {
                EXPECT_EQ(std::pair(ref.dx, ref.dy), std::pair(0, 0)) << text;
            }
            if (ref.variable) {
                EXPECT_EQ(own.substr(0, 2), "**") << text;
                EXPECT_EQ(own.substr(0, ref.text.size()), ref.text) << text;
                // A variable's base place is 0,0, so its corner is its offset alone.
                EXPECT_EQ(std::pair(ref.x1, ref.y1), std::pair(ref.dx, ref.dy)) << text;
            } else if (ref.name) {
                // A name's text is a prefix of its own bytes with only ASCII a..z raised to upper
                // case.
                EXPECT_TRUE(ref.Unresolved()) << text;
                ASSERT_LE(ref.text.size(), own.size()) << text;
                for (std::size_t k = 0; k < ref.text.size(); ++k) {
                    const char c = own[k];
                    EXPECT_EQ(ref.text[k], c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) << text;
                }
            } else {
                EXPECT_TRUE(ref.text.empty()) << text;
                // With the offset taken off, a plain reference lies within -1..255 columns and
                // -1..65535 rows.
                EXPECT_TRUE(ref.x1 - ref.dx >= -1 && ref.x1 - ref.dx <= 255) << text;
                EXPECT_TRUE(ref.y1 - ref.dy >= -1 && ref.y1 - ref.dy <= 65535) << text;
            }
            if (next == std::string::npos)
                break;
            at += next;
        }
    }
}

// An empty block gives -1 in the fields checked, except rotation, which is expected as 999.
TEST(AttrRequest, BlockFieldsBecomeRequestFields)
{
    AttrBlock block;
    XfRequest r = BuildXfRequest(-1, block);
    EXPECT_EQ(std::tuple(r.hAlign, r.merge, r.rotation, r.topStyle), std::tuple(-1, -1, 999, -1));

    block.posHorz = 3; // an indent with left alignment
    block.posTurn = 45;
    block.lineTop = 0x01000000 + 10; // lsNormal + lcRed
    block.lineBottom = 10;           // a colour alone removes the border
    block.pattern = 0x13000000 + 13; // pattern 19 is none
    r = BuildXfRequest(-1, block);
    // posHorz 3 is expected as hAlign 1 with indent 3, while 22 (below) is expected as hAlign 2
    // with no indent checked.
    EXPECT_EQ(std::tuple(r.hAlign, r.indent, r.rotation, r.orientation), std::tuple(1, 3, 45, -1));
    // The bottom line, a colour without a style byte, is expected as style 255 with colour 10
    // kept.
    EXPECT_EQ(std::tuple(r.topStyle, r.topColor, r.bottomStyle, r.bottomColor), std::tuple(1, 10, 255, 10));
    EXPECT_EQ(std::tuple(r.pattern, r.patternColor), std::tuple(0, 13));

    block = AttrBlock{};
    block.posHorz = 22;
    // A turn of 45 passes as rotation 45 with orientation -1; 101 is expected as orientation 1 and
    // rotation 255.
    block.posTurn = 101;
    r = BuildXfRequest(-1, block);
    EXPECT_EQ(std::tuple(r.hAlign, r.orientation, r.rotation), std::tuple(2, 1, 255));

    // Diagonals: one style and one colour for both; LineRightUp gives them when both are set.
    struct Diagonal {
        LONG leftUp, rightUp;
        int kind, style, colour;
    };
    // From the rows: the top byte is the style and the low part the colour; kind is 1 for left-up
    // alone, 2 for right-up alone and 3 for both. Row 6 has both styled and takes right-up's 6 and
    // 11. Colours without styles give kind 0 and style 255, with right-up's colour when both are
    // set.
    const Diagonal diagonals[] = {
        {0x02000000 + 8, -1, 1, 2, 8},
        {-1, 0x03000000 + 12, 2, 3, 12},
        {12, 10, 0, 255, 10},
        {12, 0x04000000 + 10, 2, 4, 10},
        {0x05000000 + 9, 8, 1, 5, 9},
        {0x05000000 + 9, 0x06000000 + 11, 3, 6, 11},
        {0, -1, 0, 255, 0},
    };
    for (const Diagonal &d : diagonals) {
        block = AttrBlock{};
        block.lineLeftUp = d.leftUp;
        block.lineRightUp = d.rightUp;
        r = BuildXfRequest(-1, block);
        EXPECT_EQ(std::tuple(r.diagonal, r.diagonalStyle, r.diagonalColor),
                  std::tuple(d.kind, d.style, d.colour))
            << d.leftUp << " " << d.rightUp;
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
