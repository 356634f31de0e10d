/*
 * Checks the string helpers that follow Basic's rules. Lengths and positions count UTF-8
 * characters, not bytes, and start at 1. Trimming removes only the ASCII space. Invalid starts or
 * counts raise run-time error 5. Case folding and case-blind comparison reach full-width Latin,
 * Greek and Cyrillic letters, but kana and width variants stay distinct.
 */
#include "platform/text/text.h"

#include "platform/RunTimeError.h"

#include <gtest/gtest.h>

namespace
{

TEST(text_VbString, TrimRemovesOnlyAsciiBlanks)
{
    // trim, lTrim and rTrim remove only ' '. The ideographic space U+3000 and tabs stay, while
    // trimWide at the end removes both kinds of space.
    const struct {
        const char *in;
        const char *trim;
        const char *lTrim;
        const char *rTrim;
    } cases[] = {
        {"  写真  ", "写真", "写真  ", "  写真"},
        {"\u3000写真\u3000", "\u3000写真\u3000", "\u3000写真\u3000", "\u3000写真\u3000"},
        {"\tA \t", "\tA \t", "\tA \t", "\tA \t"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {" a b ", "a b", "a b ", " a b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text::trim(c.in), c.trim);
        EXPECT_EQ(text::lTrim(c.in), c.lTrim);
        EXPECT_EQ(text::rTrim(c.in), c.rTrim);
    }
    EXPECT_EQ(text::trimWide(" \u3000写 真\u3000 "), "写 真");
}

TEST(text_VbString, CountsCharactersNotBytes)
{
    // Seven characters but fifteen bytes: each of the three kanji and the circled digit takes
    // three bytes in UTF-8.
    const std::string s = "施工者ABC①";
    EXPECT_EQ(text::len(s), 7u);
    EXPECT_EQ(text::len(""), 0u);
    EXPECT_EQ(text::left(s, 2), "施工");
    EXPECT_EQ(text::left(s, 99), s);
    EXPECT_EQ(text::left(s, 0), "");
    EXPECT_EQ(text::right(s, 2), "C①");
    EXPECT_EQ(text::right(s, 99), s);
    // mid starts at the 1-based character 3, so it takes 者 and A. A start one past the end gives
    // "", and a length running past the end is cut at the end.
    EXPECT_EQ(text::mid(s, 3, 2), "者A");
    EXPECT_EQ(text::mid(s, 4), "ABC①");
    EXPECT_EQ(text::mid(s, 8), "");
    EXPECT_EQ(text::mid(s, 7, 5), "①");
    EXPECT_EQ(text::mid("2003/05/12", 6, 2), "05");
}

TEST(text_VbString, InvalidArgumentsRaiseError5)
{
    // Each lambda captures nothing, so it converts to a plain function pointer, and all of them
    // fit in one initializer list.
    for (auto call : std::initializer_list<void (*)()>{
             [] { text::left("a", -1); },
             [] { text::right("a", -1); },
             [] { text::mid("a", 0); },
             [] { text::inStr(0, "a", "a"); },
         }) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const RunTimeError &e) {
            EXPECT_EQ(e.number, 5);
        }
    }
}

TEST(text_VbString, InStrFindsCharacterPositions)
{
    const struct {
        long start;
        const char *s;
        const char *what;
        bool ignoreCase;
        long expected;
    } cases[] = {
        {1, "施工者\\現場", "\\", false, 4},
        {5, "施工者\\現場\\写真", "\\", false, 7},
        {1, "abc", "d", false, 0},
        {1, "abc", "", false, 1},
        {3, "abc", "", false, 3},
        {4, "abc", "", false, 4},
        {5, "abc", "", false, 0},
        {9, "abc", "a", false, 0},
        {1, "Photo.JPG", ".jpg", false, 0},
        {1, "Photo.JPG", ".jpg", true, 6},
        {1, "ＡＢＣ", "ｂ", true, 2},
        {1, "", "a", false, 0},
        {1, "", "", false, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::inStr(c.start, c.s, c.what, c.ignoreCase), c.expected) << c.s << " / " << c.what;
    EXPECT_EQ(text::inStrRev("施工者\\現場\\写真", "\\"), 7);
    EXPECT_EQ(text::inStrRev("abc", "x"), 0);
    EXPECT_EQ(text::inStrRev("aXa", "x", true), 2);
}

TEST(text_VbString, ReplaceAndCase)
{
    // replace works left to right without rescanning what it wrote. So "aaa" with "aa" gives "ba",
    // and an empty search text leaves the string as it is.
    EXPECT_EQ(text::replace("a'b''c", "'", "''"), "a''b''''c");
    EXPECT_EQ(text::replace("aaa", "aa", "b"), "ba");
    EXPECT_EQ(text::replace("abc", "", "x"), "abc");
    EXPECT_EQ(text::uCase("abc写真ａｂｃ"), "ABC写真ＡＢＣ");
    EXPECT_EQ(text::lCase("ABC写真ＡＢＣ"), "abc写真ａｂｃ");
    EXPECT_TRUE(text::equalsIgnoreCase("Photo.mdb", "photo.MDB"));
    EXPECT_TRUE(text::equalsIgnoreCase("写真Ａ.jpg", "写真ａ.JPG"));
    EXPECT_FALSE(text::equalsIgnoreCase("Photo.mdb", "Photo.md"));
    // Case-blind comparison does not equate katakana with hiragana or half-width with full-width
    // letters.
    EXPECT_FALSE(text::equalsIgnoreCase("ア", "あ"));
    EXPECT_FALSE(text::equalsIgnoreCase("A", "Ａ"));
    EXPECT_EQ(text::uCase("αβω абя ёé ×÷"), "ΑΒΩ АБЯ ЁÉ ×÷");
    EXPECT_EQ(text::lCase("ΑΒΩ АБЯ ЁÉ ×÷"), "αβω абя ёé ×÷");
}

} // namespace
