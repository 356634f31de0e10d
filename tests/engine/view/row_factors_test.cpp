// Row-height factors and the default font's digit width.
#include "engine/view/DefaultFont.h"
#include "engine/view/RowFactors.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KESMAR_UNITY_ID
{
namespace
{

// Converted to CP932 because the lookups take face names in that encoding; the font request
// checked below carries the UTF-8 form instead.
const std::string kMsPGothic = text::toCp932("ＭＳ Ｐゴシック");

TEST(RowFactors, LookupByFaceAndSize)
{
    // The second argument is in tenths of a point; an unknown face gives the same 1575 at 11
    // point.
    EXPECT_EQ(view::LookupRowFactor(kMsPGothic, 110), 1575);
    EXPECT_EQ(view::LookupRowFactor("Unknown face", 110), 1575);
    // 399 and 400 fall on either side of a step in the values, and 10 against 12 shows that the
    // values need not rise with size.
    EXPECT_EQ(view::LookupRowFactor(kMsPGothic, 400), 1499);
    EXPECT_EQ(view::LookupRowFactor(kMsPGothic, 399), 1537);
    EXPECT_EQ(view::LookupRowFactor(kMsPGothic, 10), 1499);
    EXPECT_EQ(view::LookupRowFactor(kMsPGothic, 12), 934);
    EXPECT_EQ(view::LookupRowFactor(kMsPGothic, 105), 1603);
    // Below 1.0 point: the first entry, never a read before the table.
    EXPECT_EQ(view::LookupRowFactor(kMsPGothic, 9), 1499);
    EXPECT_EQ(view::LookupRowFactor(kMsPGothic, -50), 1499);
}

TEST(RowFactors, FilledValuesKeepTheShape)
{
    // From 8 to 39.9 point every value lies between 1500 and 1663, and below 8 point a value never
    // falls as the size grows.
    for (int tenths = 80; tenths <= 399; ++tenths) {
        const int v = view::LookupRowFactor(kMsPGothic, tenths);
        EXPECT_GE(v, 1500) << tenths;
        EXPECT_LE(v, 1663) << tenths;
    }
    for (int tenths = 13; tenths < 80; ++tenths)
        EXPECT_GE(view::LookupRowFactor(kMsPGothic, tenths), view::LookupRowFactor(kMsPGothic, tenths - 1))
            << tenths;
}

TEST(RowFactors, RegisteredTablesAreFoundByExactName)
{
    // Static, so the table the registry is given a pointer to stays valid for any later lookup.
    static const std::int16_t values[] = {1000, 1001, 1002};
    static const view::RowFactorTable table{"Tiny", 0, 1.2, values};
    EXPECT_GE(view::RegisterRowFactorTable(&table), 1);
    EXPECT_EQ(view::LookupRowFactor("Tiny", 11), 1001);
    // 1.1 point gives the table's second value and 1.3 its first; the name must match exactly, so
    // "tiny" falls back to the built-in 1635.
    EXPECT_EQ(view::LookupRowFactor("Tiny", 13), 1000);
    EXPECT_EQ(view::LookupRowFactor("tiny", 11), 1635);
}

// Answers every digit with its own width, to see which one wins and how it is rounded.
class DigitMetrics : public gdi::FontMetrics
{
  public:
    // Only "7" is wider than the others, so the digit width must come from it; the request is kept
    // so the face and size asked for can be checked.
    double TextAdvance(const gdi::FontRequest &font, std::string_view text) override
    {
        lastRequest = font;
        return text == "7" ? 5044.6 : 4000;
    }
    gdi::FontRequest lastRequest;
};

TEST(DefaultFont, DigitWidthIsTheWidestDigitInTenthsOfADot)
{
    DigitMetrics metrics;
    view::DefaultFont font;
    view::SetDefaultFont(font, metrics, 600, kMsPGothic, 11, 1, 2);
    EXPECT_EQ(font.faceName, kMsPGothic);
    EXPECT_EQ(font.size, 11);
    EXPECT_EQ(font.style, 1);
    EXPECT_EQ(font.underline, 2);
    EXPECT_EQ(font.digitWidth, 505); // 5045 / 10, half away from zero
    // The request carries the face in UTF-8, though the font keeps the CP932 name.
    EXPECT_EQ(metrics.lastRequest.faceName, "ＭＳ Ｐゴシック");
    EXPECT_EQ(metrics.lastRequest.emPixels, 9166); // 11000 x 600 / 720, whole dots
    EXPECT_FALSE(metrics.lastRequest.bold);
}

TEST(DefaultFont, MeasuredByTheFontsThatDraw)
{
    auto metrics = gdi::NewFontMetrics();
    view::DefaultFont font;
    view::SetDefaultFont(font, *metrics, 600, kMsPGothic, 11, 0, 0);
    // Measures the ten digits itself, with the same face at 11 × 600 / 72 pixels, and compares the
    // widest, in tenths, within one.
    double widest = 0;
    for (char d = '0'; d <= '9'; ++d)
        widest = std::max(
            widest, metrics->TextAdvance({"ＭＳ Ｐゴシック", 11 * 600 / 72.0}, std::string_view(&d, 1)));
    EXPECT_NEAR(font.digitWidth, std::round(widest * 10), 1);
    EXPECT_GT(font.digitWidth, 300);
}

} // namespace
} // namespace KESMAR_UNITY_ID
