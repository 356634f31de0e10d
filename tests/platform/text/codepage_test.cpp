/*
 * Tests the conversions between UTF-8, CP932 and UTF-16, each strict form throwing RunTimeError on
 * input it cannot convert and each lenient form substituting a replacement instead. Further tests
 * cover UTF-8 validity, CP932 lead-byte classification and byte prefixes that keep double-byte
 * characters whole, and a seeded random run feeds arbitrary bytes through the lenient conversions
 * and several parsers.
 */
#include "platform/text/text.h"

#include "platform/RunTimeError.h"

#include <gtest/gtest.h>

namespace
{

struct Cp932Case {
    const char *utf8;
    std::string cp932;
};

// Characters that plain Shift_JIS lacks or maps differently, and the single-byte ranges.
const Cp932Case kCp932Cases[] = {
    {"①", "\x87\x40"},
    {"髙", "\xFB\xFC"},
    {"～", "\x81\x60"},
    {"－", "\x81\x7C"},
    {"∥", "\x81\x61"},
    {"￢", "\x81\xCA"},
    {"ｱｲｳｶﾞﾊﾟ", "\xB1\xB2\xB3\xB6\xDE\xCA\xDF"},
    {"C:\\写真\\未整理BOX", "C:\\\x8E\xCA\x90\x5E\\\x96\xA2\x90\xAE\x97\x9D"
                            "BOX"},
    {"AppDir=~", "AppDir=~"},
    {"", ""},
};

TEST(text_CodePage, Cp932BytesAndRoundTrip)
{
    // Each case is checked both ways, and the CP932 byte count must match the length that
    // cp932Length predicts.
    for (const auto &c : kCp932Cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(text::toCp932(c.utf8), c.cp932);
        EXPECT_EQ(text::fromCp932(c.cp932), c.utf8);
        EXPECT_EQ(text::cp932Length(c.utf8), c.cp932.size());
        EXPECT_TRUE(text::fitsCp932(c.utf8));
    }
}

TEST(text_CodePage, UnconvertibleTextFailsOrIsReplaced)
{
    // An emoji has no CP932 form; a lone lead byte and an undefined pair are not CP932 text.
    EXPECT_THROW(text::toCp932("a😀b"), RunTimeError);
    // In lenient mode an unmappable character becomes a single '?'.
    EXPECT_EQ(text::toCp932("a😀b", true), "a?b");
    EXPECT_FALSE(text::fitsCp932("😀"));
    // The emoji counts as its one-byte '?' and the kanji as two bytes: 1 + 2 = 3.
    EXPECT_EQ(text::cp932Length("😀髙"), 3u);

    for (std::string bad : {std::string("\x82"), std::string("a\x85\x40z"), std::string("\xFF")}) {
        EXPECT_THROW(text::fromCp932(bad), RunTimeError);
        std::string lenient = text::fromCp932(bad, true);
        // EF BF BD is the UTF-8 form of U+FFFD, so each lenient result must hold at least one
        // replacement character.
        EXPECT_NE(lenient.find("\xEF\xBF\xBD"), std::string::npos);
    }
    // The undefined two-byte pair turns into one replacement character, and the letters on each
    // side are kept.
    EXPECT_EQ(text::fromCp932("a\x85\x40z", true), "a\xEF\xBF\xBDz");
    try {
        text::toCp932("😀");
        FAIL();
    } catch (const RunTimeError &e) {
        // Unconvertible text is reported with error number 5.
        EXPECT_EQ(e.number, 5);
    }
}

TEST(text_CodePage, Utf16RoundTripWithSurrogates)
{
    const struct {
        const char *utf8;
        std::u16string utf16;
    } cases[] = {
        {"abc", u"abc"},
        {"写真①", u"写真①"},
        {"𠮷野家", u"\xD842\xDFB7野家"},
        {"", u""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text::toUtf16(c.utf8), c.utf16);
        EXPECT_EQ(text::fromUtf16(c.utf16), c.utf8);
    }
    // A high surrogate with nothing after it is rejected in strict mode.
    EXPECT_THROW(text::fromUtf16(u"a\xD800"), RunTimeError);
    // In lenient mode a lone low surrogate becomes one U+FFFD and the following text is kept.
    EXPECT_EQ(text::fromUtf16(u"a\xDC00"
                              "b",
                              true),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_THROW(text::toUtf16("\xC0\xAF"), RunTimeError); // overlong "/"
    // A truncated three-byte sequence gives one U+FFFD per leftover byte, two here.
    EXPECT_EQ(text::toUtf16("a\xE3\x81", true), u"a\xFFFD\xFFFD");
}

TEST(text_CodePage, Utf8Validity)
{
    EXPECT_TRUE(text::isValidUtf8("写真 abc"));
    // Rejected: a lone continuation byte, a truncated sequence, an encoded surrogate, a code point
    // above U+10FFFF and an overlong form.
    for (const char *bad : {"\x80", "\xE3\x81", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC1\xBF"})
        EXPECT_FALSE(text::isValidUtf8(bad)) << bad;
}

TEST(text_CodePage, LeadBytes)
{
    int leads = 0;
    for (int b = 0; b < 256; ++b)
        leads += text::isCp932LeadByte(static_cast<unsigned char>(b));
    // Lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC: 31 + 29 = 60 of the 256 values.
    EXPECT_EQ(leads, (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
    EXPECT_TRUE(text::isCp932LeadByte(0x81));
    EXPECT_TRUE(text::isCp932LeadByte(0xFC));
    EXPECT_FALSE(text::isCp932LeadByte(0xA0));
    EXPECT_FALSE(text::isCp932LeadByte(0xB1)); // half-width katakana is one byte
    EXPECT_FALSE(text::isCp932LeadByte('\\'));
}

// cp932Prefix gives the longest byte count not over the limit that ends on a character boundary;
// with "a\x83\x5c" and limit 2 the pair would need bytes 1 and 2, so only the 'a' fits and the
// answer is 1.
TEST(text_CodePage, PrefixNeverSplitsADoubleByteCharacter)
{
    // "ソ" is 83 5C: its trail byte is a backslash, which a byte-wise cut would keep alone.
    const struct {
        std::string_view text;
        std::size_t limit, prefix;
    } cases[] = {
        {"abc", 5, 3},       {"abc", 2, 2},       {"", 0, 0},
        {"a\x83\x5c", 2, 1}, {"a\x83\x5c", 3, 3}, {"\x83\x5c\x83\x5c", 3, 2},
        {"\x83\x5c", 1, 0},  {"\xB1\xB2", 1, 1}, // half-width katakana: one byte each
        {"ab\x81", 3, 3},                        // a lead byte that ends the text stands alone
        {"ab\x81", 2, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text::cp932Prefix(c.text, c.limit), c.prefix) << c.text << " in " << c.limit;
    // cp932CharLength gives the length of the character starting at the given offset; a lead byte
    // that ends the text counts as one byte.
    EXPECT_EQ(text::cp932CharLength("\x83\x5c", 0), 2u);
    EXPECT_EQ(text::cp932CharLength("a\x83\x5c", 0), 1u);
    EXPECT_EQ(text::cp932CharLength("a\x83", 1), 1u);
}

} // namespace

namespace
{

// Any bytes at all: the lenient conversions and the parsers answer without failing, and what
// they give back is well-formed.
TEST(text_CodePage, ArbitraryBytesNeverBreakTheConversions)
{
    // A fixed seed with a linear congruential step makes every run feed the same 3000 inputs, so a
    // failure can be replayed.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<unsigned char>(seed >> 16);
    };
    for (int round = 0; round < 3000; ++round) {
        // Each input is 0 to 23 bytes long, the empty string included.
        std::string bytes(next() % 24, '\0');
        for (char &c : bytes)
            c = static_cast<char>(next());
        const std::string utf8 = text::fromCp932(bytes, true);
        ASSERT_TRUE(text::isValidUtf8(utf8));
        const std::string back = text::toCp932(utf8, true);
        // Feeding the lenient output back through the strict decoder shows toCp932 writes only
        // valid CP932.
        EXPECT_NO_THROW(text::fromCp932(back)); // whatever toCp932 writes is CP932
        EXPECT_TRUE(text::isValidUtf8(text::fromUtf16(text::toUtf16(bytes, true), true)));
        // Raw bytes go straight into the UTF-16 and kana functions as well, which must still give
        // valid UTF-8.
        EXPECT_TRUE(text::isValidUtf8(text::strConv(bytes, text::vbWide | text::vbHiragana)));
        EXPECT_NO_THROW(text::parseDate(bytes));
        EXPECT_NO_THROW(text::isNumeric(bytes));
        EXPECT_NO_THROW(text::val(bytes));
        EXPECT_NO_THROW(text::formatDigits(bytes, "####/##/##"));
        EXPECT_NO_THROW(text::inStr(1, bytes, "\x82\xA0", true));
    }
}

} // namespace
