// Header and footer codes expanded for one page.
#include "engine/view/HeadFoot.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace KESMAR_UNITY_ID
{
namespace
{

using view::ExpandHeadFoot;

// Expands one section of a header or footer for page 3 of 12 on Sheet1 unless told otherwise. Both
// texts go in as CP932, so the results compare with CP932 bytes.
std::string Expand(std::string_view headFoot, int section = view::kSectionCentre, int page = 3,
                   int count = 12, std::string_view sheet = "Sheet1")
{
    return ExpandHeadFoot(section, page, count, text::toCp932(sheet), text::toCp932(headFoot));
}

// Builds the font-size code the expansion emits: one 0x09 byte followed by the eight bytes of the
// double in host order, nine bytes in all.
std::string Size(double points)
{
    std::string out(1, '\x09');
    char bytes[8];
    std::memcpy(bytes, &points, 8); // the build machines are little-endian, as the markup is
    out.append(bytes, 8);
    return out;
}

class HeadFoot : public ::testing::Test
{
  protected:
    // Fixes the clock so &D and &T expand to 2003/ 7/17 and 09:05 in the cases below.
    void SetUp() override { text::setFixedNow(text::DateTime{{2003, 7, 17}, 9, 5, 0}); }
    // Releases the fixed clock so later tests see the real time.
    void TearDown() override { text::setFixedNow(std::nullopt); }
};

TEST_F(HeadFoot, WorkedExamples)
{
    struct Case {
        const char *text;
        int section;
        const char *expanded;
    } cases[] = {
        {"&L&P / &N&R&D", view::kSectionLeft, "3 / 12"},
        {"&L&P / &N&R&D", view::kSectionRight, "2003/ 7/17"},
        {"&L&P / &N&R&D", view::kSectionCentre, ""},
        {"Page &P", view::kSectionCentre, "Page 3"},
        {"Page &P", view::kSectionLeft, ""},
        {"Page &P", view::kSectionRight, ""},
        {"abc&Rxyz", view::kSectionCentre, "abc"},
        {"abc&Rxyz", view::kSectionRight, "xyz"},
        {"&Labc", view::kSectionCentre, ""},
        {"&P+1", view::kSectionCentre, "4"},
        {"&P-10", view::kSectionCentre, "-7"},
        {"&P+x", view::kSectionCentre, "3+x"},
        {"&&", view::kSectionCentre, "&"},
        {"&&L", view::kSectionCentre, "&L"},
        {"&q", view::kSectionCentre, "q"},
        {"&b", view::kSectionCentre, "b"},
        {"&p/&n", view::kSectionCentre, "3/12"},
        {"&T", view::kSectionCentre, "09:05"},
        {"&A の &F", view::kSectionCentre, "Sheet1 の (FileName)"},
        {"abc&", view::kSectionCentre, "abc"},
        {"&C中央&L左", view::kSectionLeft, "左"},
    };
    // Each expected text is converted to CP932 before the compare. &P+1 shows 3 plus 1 as 4, while
    // &P+x keeps the + as text because no digits follow it.
    for (const Case &c : cases)
        EXPECT_EQ(Expand(c.text, c.section), text::toCp932(c.expanded)) << c.text;
}

TEST_F(HeadFoot, StyleChangesWaitForTheNextText)
{
    // The closing &B has no text after it, so only the opening style pair before abc appears.
    EXPECT_EQ(Expand("&Babc&B"), std::string("\x06\x01\x07\x00"
                                             "abc",
                                             7));
    // Three style codes in a row fold into one pair before x.
    EXPECT_EQ(Expand("&B&I&Ux"), std::string("\x06\x03\x07\x01x", 5));
    EXPECT_EQ(Expand("&X&Yx&E&Ey"), std::string("\x06\x10\x07\x00x\x06\x10\x07\x00y", 10));
    // The size code takes the 12 and leaves the third digit, 3, as text.
    EXPECT_EQ(Expand("&123"), Size(12) + "3");
    EXPECT_EQ(Expand("&B&P"), std::string("\x06\x01\x07\x00"
                                          "3",
                                          5));
}

TEST_F(HeadFoot, FontCodes)
{
    const std::string name = text::toCp932("ＭＳ ゴシック");
    // The style word after the comma is held back until after the size code, just before the text.
    EXPECT_EQ(Expand("&\"ＭＳ ゴシック,太字\"&12x"),
              '\x08' + name + std::string(1, '\0') + Size(12) + std::string("\x06\x01\x07\x00x", 5));
    EXPECT_EQ(Expand("&\"Arial\"x"), std::string("\x08"
                                                 "Arial\0x",
                                                 8));
    // Two style words after the comma give their own style pair, which differs from the one 太字
    // alone gives.
    EXPECT_EQ(Expand("&\"Arial,Bold 斜体\"x"), std::string("\x08"
                                                           "Arial\0\x06\x02\x07\x00x",
                                                           12));
    // A name whose quote never closes takes the rest of the text.
    EXPECT_EQ(Expand("&\"Arial"), std::string("\x08"
                                              "Arial\0",
                                              7));
}

} // namespace
} // namespace KESMAR_UNITY_ID
