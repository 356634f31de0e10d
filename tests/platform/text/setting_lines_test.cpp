// The one reader of the key=value lines of this system's setting files.
#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace
{

using Kind = text::SettingLine::Kind;

TEST(text_SettingLines, KindsKeysAndValues)
{
    // The text mixes CRLF and LF endings, has an empty line, and ends without a line end. Each of
    // these still yields exactly one entry.
    const std::string file = "; drives\r\n"
                             "  C = /home/user \t\r\n"
                             "\n"
                             "[ PreView ]\n"
                             "# note\n"
                             "a=b=c\n"
                             "[open\n"
                             "no equals sign\n"
                             "E.type=removable"; // a last line without its end
    // In the default trimmed mode, keys and values lose surrounding blanks and tabs. The value
    // starts after the first '=', so "a=b=c" gives key "a" and value "b=c". Lines starting with
    // ';' or '#' are comments. Both "[open", which lacks its closing bracket, and a line with no
    // '=' come out as Other.
    const struct {
        Kind kind;
        std::string_view key, value;
    } expected[] = {
        {Kind::Comment, "", ""},        {Kind::Pair, "C", "/home/user"}, {Kind::Blank, "", ""},
        {Kind::Section, "PreView", ""}, {Kind::Comment, "", ""},         {Kind::Pair, "a", "b=c"},
        {Kind::Other, "", ""},          {Kind::Other, "", ""},           {Kind::Pair, "E.type", "removable"},
    };
    const auto lines = text::settingLines(file);
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].kind, expected[i].kind) << "line " << i + 1;
        EXPECT_EQ(lines[i].key, expected[i].key) << "line " << i + 1;
        EXPECT_EQ(lines[i].value, expected[i].value) << "line " << i + 1;
        // Line numbers count from 1 and include blank and comment lines.
        EXPECT_EQ(lines[i].number, i + 1);
    }
    // text keeps the leading blanks and the trailing tab but not the '\r' of the line end.
    EXPECT_EQ(lines[1].text, "  C = /home/user \t") << "the line as it stands, for rewriting it";
    EXPECT_TRUE(text::settingLines("").empty());
}

TEST(text_SettingLines, UntrimmedLinesKeepBlanksAsData)
{
    // With trimming turned off, blanks inside a section's brackets and around the key and value
    // are kept. Only the '=' separates the key from the value.
    const auto lines = text::settingLines("[HKEY_CLASSES_ROOT\\ a ]\r\n name =s: text \n\tx=y\n", false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, Kind::Section);
    EXPECT_EQ(lines[0].key, "HKEY_CLASSES_ROOT\\ a ");
    EXPECT_EQ(lines[1].kind, Kind::Pair);
    EXPECT_EQ(lines[1].key, " name ");
    EXPECT_EQ(lines[1].value, "s: text ");
    // The tab before the key stays part of it.
    EXPECT_EQ(lines[2].key, "\tx");
}

} // namespace
