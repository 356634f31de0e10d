#include "platform/text/text.h"

#include "platform/RunTimeError.h"

#include <gtest/gtest.h>

namespace
{

using namespace text;

TEST(text_Kana, StrConvTable)
{
    const struct {
        const char *in;
        int flags;
        const char *out;
    } cases[] = {
        // Readings typed in half-width katakana become full-width hiragana.
        {"ｶﾞﾝｺﾞｳ ｹﾝｾﾂ", vbWide | vbHiragana, "がんごう　けんせつ"},
        {"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", vbWide | vbHiragana, "ぱぴぷぺぽ"},
        {"ｳﾞｨｰﾅｽ", vbWide, "ヴィーナス"},
        {"ｱﾞ", vbWide, "ア゛"},
        {"ﾞ", vbWide, "゛"},
        {"｢ｶﾞｯｺｳ｣｡", vbWide, "「ガッコウ」。"},
        {"ABC-123 xyz", vbWide, "ＡＢＣ－１２３　ｘｙｚ"},
        {"ＡＢＣ－１２３　ガッコウ", vbNarrow, "ABC-123 ｶﾞｯｺｳ"},
        {"パヴ・ー", vbNarrow, "ﾊﾟｳﾞ･ｰ"},
        {"ひらがな", vbNarrow, "ひらがな"},
        {"ヰヱヵヶ", vbNarrow, "ヰヱヵヶ"},
        {"ひらがなゝゞ", vbKatakana, "ヒラガナヽヾ"},
        {"カタカナヴヽ", vbHiragana, "かたかなゔゝ"},
        {"ｶﾀｶﾅ", vbHiragana, "ｶﾀｶﾅ"},
        {"漢字abc", vbWide | vbKatakana, "漢字ａｂｃ"},
        {"hello WORLD", vbProperCase, "Hello World"},
        {"abc", vbUpperCase, "ABC"},
        {"", vbWide, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(strConv(c.in, c.flags), c.out) << c.in << " flags " << c.flags;
}

TEST(text_Kana, WideAndNarrowAreInverseOnAsciiAndKana)
{
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += c;
    EXPECT_EQ(toNarrow(toWide(ascii)), ascii);
    const std::string halfKana = "ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝ"
                                 "ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞ";
    EXPECT_EQ(toNarrow(toWide(halfKana)), halfKana);
    EXPECT_EQ(len(toWide(halfKana)), 56u + 26u); // each voiced pair becomes one character
    EXPECT_EQ(toHiragana(toKatakana("あいうえおがぱっゃ")), "あいうえおがぱっゃ");
}

TEST(text_Kana, ReadingsCompareHoweverTheyWereTyped)
{
    const struct {
        const char *in;
        bool plainKana;
        const char *key;
    } cases[] = {
        // Hiragana, katakana and half-width katakana of one reading meet in hiragana.
        {"やまだけんせつ", false, "やまだけんせつ"},
        {"ヤマダケンセツ", false, "やまだけんせつ"},
        {"ﾔﾏﾀﾞｹﾝｾﾂ", false, "やまだけんせつ"},
        {"ﾊﾟｰｸｳﾞｨﾚｯｼﾞ", false, "ぱーくゔぃれっじ"},
        {"ヵヶ", false, "ゕゖ"},
        // Letters, digits and the blank meet in ASCII; other full-width signs stay, so a typed
        // term never gains a wildcard.
        {"ＮＴＴ　でんき１", false, "NTT でんき1"},
        {"ＮＴＴ　でんき１", true, "NTT てんき1"},
        {"＊？＃［", false, "＊？＃［"},
        {"*やま?", false, "*やま?"},
        // The syllabary rows take the voiced and semi-voiced kana with their plain ones.
        {"がぎぐげござじずぜぞだぢづでど", true, "かきくけこさしすせそたちつてと"},
        {"ばびぶべぼぱぴぷぺぽ", true, "はひふへほはひふへほ"},
        {"ｶﾞｽ", true, "かす"},
        {"ヴィラ", true, "うぃら"},
        {"がす", false, "がす"},
        // Small kana and what is not kana stay as they are.
        {"ぁっゃ", true, "ぁっゃ"},
        {"山田ー", true, "山田ー"},
        {"", true, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readingKey(c.in, c.plainKana), c.key) << c.in << (c.plainKana ? " plain" : "");
}

TEST(text_Kana, ContradictoryFlagsRaiseError5)
{
    EXPECT_THROW(strConv("a", vbWide | vbNarrow), RunTimeError);
    EXPECT_THROW(strConv("a", vbKatakana | vbHiragana), RunTimeError);
}

} // namespace
