// Fonts: the workbook's faces drawn by the installed IPA families, measured unhinted.
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

namespace KESMAR_UNITY_ID
{
namespace
{

TEST(Fonts, WorkbookFacesMapToTheIpaFamilies)
{
    EXPECT_EQ(gdi::FontFamilyFor("ＭＳ ゴシック"), "IPAGothic");
    EXPECT_EQ(gdi::FontFamilyFor("ＭＳ Ｐゴシック"), "IPAPGothic");
    EXPECT_EQ(gdi::FontFamilyFor("ＭＳ 明朝"), "IPAMincho");
    EXPECT_EQ(gdi::FontFamilyFor("ＭＳ Ｐ明朝"), "IPAPMincho");
    // Their Latin names, as a workbook of another program names them.
    EXPECT_EQ(gdi::FontFamilyFor("MS Gothic"), "IPAGothic");
    EXPECT_EQ(gdi::FontFamilyFor("MS PGothic"), "IPAPGothic");
    EXPECT_EQ(gdi::FontFamilyFor("MS Mincho"), "IPAMincho");
    EXPECT_EQ(gdi::FontFamilyFor("MS PMincho"), "IPAPMincho");
    EXPECT_EQ(gdi::FontFamilyFor("IPAMincho"), "IPAMincho");
    // Not installed: the fall-back face, not whatever fontconfig would substitute.
    EXPECT_FALSE(gdi::IsFontInstalled("No Such Face Anywhere"));
    EXPECT_EQ(gdi::FontFamilyFor("No Such Face Anywhere"), "IPAGothic");
}

TEST(Fonts, AdvancesScaleWithTheResolution)
{
    auto metrics = gdi::NewFontMetrics();
    gdi::FontRequest small{"ＭＳ Ｐゴシック", 100};
    gdi::FontRequest large{"ＭＳ Ｐゴシック", 1000};
    // Unhinted: ten times the pixels is ten times the advance, so screen and paper agree.
    const double w = metrics->TextAdvance(small, "Kesmar 0123");
    EXPECT_GT(w, 100);
    EXPECT_NEAR(metrics->TextAdvance(large, "Kesmar 0123"), 10 * w, 0.01 * w);
    // Proportional and fixed-pitch faces.
    EXPECT_LT(metrics->TextAdvance(small, "i"), metrics->TextAdvance(small, "W"));
    gdi::FontRequest fixed{"ＭＳ ゴシック", 100};
    EXPECT_NEAR(metrics->TextAdvance(fixed, "i"), metrics->TextAdvance(fixed, "W"), 0.01);
    EXPECT_NEAR(metrics->TextAdvance(fixed, "あ"), 100, 0.5);
    EXPECT_EQ(metrics->TextAdvance(small, ""), 0);
}

} // namespace
} // namespace KESMAR_UNITY_ID
