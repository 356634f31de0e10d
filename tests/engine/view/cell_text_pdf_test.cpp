// Cell text on paper beside poppler: texts drawn by the cell text layout into a PDF come back
// out of it as the same characters (pdftotext), in the IPA faces embedded as subsets (pdffonts).
#include "engine/view/DisplayText.h"
#include "engine/view/PageRenderer.h"

#include "platform/text/text.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace KESMAR_UNITY_ID
{
namespace
{

TEST(CellTextPaper, TextsComeBackOutOfThePdfInTheIpaFacesAsSubsets)
{
    if (std::system("command -v pdftotext >/dev/null && command -v pdffonts >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    const TempFolder folder;
    const std::string pdf = (folder.path() / "texts.pdf").string();

    // What each text is written as (code page 932, markers and all) and what comes back.
    const std::string mincho = std::string(1, char(view::kFontName)) + text::toCp932("ＭＳ Ｐ明朝") + '\0';
    const struct {
        std::string cp932;
        std::string shown;
        // The IPA faces draw ～ (FULLWIDTH TILDE) and 〜 (WAVE DASH) with one glyph, and a PDF
        // reader maps a glyph back to the first character that has it: either is the code page's
        // 81 60.
        std::string alsoShown = {};
    } texts[] = {
        {text::toCp932("写真台帳の表紙"), "写真台帳の表紙"},
        {text::toCp932("ｶﾀｶﾅ ﾃﾞｽ"), "ｶﾀｶﾅ ﾃﾞｽ"},
        {text::toCp932("①②③"), "①②③"},
        {text::toCp932("髙橋"), "髙橋"},
        {text::toCp932("10～20"), "10～20", "10〜20"},
        {"\x01\\1,234", "¥1,234"},
        {mincho + "Kesmar", "Kesmar"},
        {mincho + text::toCp932("明朝の行"), "明朝の行"},
    };
    {
        gdi::PdfDocument document(pdf, 600, 600);
        gdi::Painter dc(document.StartPage(4961, 7016));
        view::PageRenderer r;
        r.SetDC(dc);
        r.SetResolution(600, 600);
        r.SetLogicalDpi(96);
        r.defaultFont.faceName = text::toCp932("ＭＳ ゴシック");
        r.defaultFont.size = 11;
        int y = 300;
        for (const auto &t : texts) {
            view::CellTextRequest q;
            q.text = t.cp932;
            q.layout = q.drawing = {300, y, 3000, y + 150};
            q.clip = {0, 0, 4961, 7016};
            q.horizontal = 1;
            r.DrawCellText(q);
            y += 200;
        }
        ASSERT_TRUE(document.Finish());
    }

    const std::string shown = CommandOutput("pdftotext -enc UTF-8 '" + pdf + "' -");
    for (const auto &t : texts)
        EXPECT_TRUE(shown.find(t.shown) != std::string::npos ||
                    (!t.alsoShown.empty() && shown.find(t.alsoShown) != std::string::npos))
            << t.shown << " in:\n"
            << shown;
    EXPECT_EQ(shown.find("\\"), std::string::npos) << shown;

    const std::string fonts = CommandOutput("pdffonts '" + pdf + "'");
    for (const char *face : {"IPAGothic", "IPAPMincho"}) {
        const auto at = fonts.find(std::string("+") + face);
        ASSERT_NE(at, std::string::npos) << face << " is not a subset in:\n" << fonts;
        const std::string line = fonts.substr(at, fonts.find('\n', at) - at);
        EXPECT_NE(line.find("yes yes"), std::string::npos) << line; // embedded, a subset
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
