/*
 * Checks TextConversion's conversions between the engine's narrow CP932 text, UTF-16, UTF-8 and
 * the BIFF8 string form. In BIFF8 form, characters are stored either one byte each or as UTF-16LE,
 * with a flag telling which. EncodeBiff8Text fills a Biff8TextInfo with the character count and
 * that flag and returns the bytes written. MakeShortBiff8Text writes a count byte and a flag byte
 * first. NarrowFromBiff8 and NarrowFromWide go back to CP932, and TextConverter returns pointers
 * into its own buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workbook/TextConversion.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

using Bytes = std::vector<uint8_t>;

// "①髙～" in CP932 and as UTF-16LE: the characters that a plain Shift_JIS table lacks.
const std::string kCp932 = "\x87\x40\xFB\xFC\x81\x60";
// Two bytes per character, low byte first: six bytes for three characters.
const Bytes kUtf16 = {0x60, 0x24, 0xD9, 0x9A, 0x5E, 0xFF};

TEST(TextConversionTest, Biff8TextIsEightBitOnlyWhenEveryByteIsBelow0x80)
{
    struct Case {
        const char *what;
        std::string text;
        uint16_t count;
        uint8_t flag;
        Bytes bytes;
    } cases[] = {
        {"ASCII", "Sheet1", 6, 0, Bytes{'S', 'h', 'e', 'e', 't', '1'}},
        {"empty", "", 0, 0, {}},
        {"CP932 extensions", kCp932, 3, 1, kUtf16},
        {"ASCII with one high byte", "A\x87\x40", 2, 1, Bytes{'A', 0, 0x60, 0x24}},
        {"half-width katakana", "\xB1", 1, 1, Bytes{0x71, 0xFF}},
        {"four double-byte characters", "\x93\xfa\x96\x7b\x8c\xea\x82\xa0", 4, 1,
         Bytes{0xE5, 0x65, 0x2C, 0x67, 0x9E, 0x8A, 0x42, 0x30}},
    };
    for (const auto &c : cases) {
        Biff8TextInfo info;
        // The buffer is prefilled with 0xEE and sized for the worst case of two bytes per input
        // byte plus slack. Only the first n bytes are compared.
        Bytes out(2 * c.text.size() + 2, 0xEE);
        int n = EncodeBiff8Text(&info, out.data(), c.text.data(), int(c.text.size()));
        EXPECT_EQ(info.count, c.count) << c.what;
        EXPECT_EQ(info.highByte, c.flag) << c.what;
        // Once any byte is 0x80 or higher, every character takes two bytes, ASCII included. "A"
        // plus one double-byte character is 3 input bytes, 2 characters and 4 output bytes.
        ASSERT_EQ(n, int(c.bytes.size())) << c.what;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.bytes) << c.what;
        // A negative length takes the zero-terminated text.
        Biff8TextInfo again;
        EXPECT_EQ(EncodeBiff8Text(&again, out.data(), c.text.c_str(), -1), n) << c.what;
        EXPECT_EQ(again.count, c.count) << c.what;
    }
}

std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(TextConversionTest, Biff8TextCountAlwaysMatchesTheCharacters)
{
    // 70000 characters overflow the 16-bit count, so both texts are cut to 0xFFFF characters:
    // 65535 bytes in 8-bit form, 131070 in UTF-16. The double-byte text is 140000 input bytes,
    // never cut inside a character.
    for (const std::string &text : {Repeat("a", 70000), Repeat("\x82\xA0", 70000)}) {
        Biff8TextInfo info;
        Bytes out(2 * text.size());
        int n = EncodeBiff8Text(&info, out.data(), text.data(), int(text.size()));
        EXPECT_EQ(info.count, 0xFFFF);
        EXPECT_EQ(n, info.highByte ? 2 * 0xFFFF : 0xFFFF);
    }
}

TEST(TextConversionTest, ShortBiff8TextHasCountAndFlagFirst)
{
    struct Case {
        std::string text;
        Bytes head;
        int result;
    } cases[] = {
        {"Sheet1", {6, 0, 'S', 'h', 'e'}, 6},
        {"\xFB\xFC", {1, 1, 0xD9, 0x9A}, 2},
        {"x" + Repeat("\x82\xA0", 200), {201, 1, 'x', 0, 0x42, 0x30}, 402},
        // Cut to 255 characters, never inside a double-byte character, so the count is true.
        {Repeat("x", 300), {255, 0, 'x'}, 255},
        {Repeat("\x82\xA0", 300), {255, 1, 0x42, 0x30}, 510},
    };
    for (const auto &c : cases) {
        Bytes out(2 + 2 * c.text.size(), 0);
        int n = MakeShortBiff8Text(out.data(), c.text.data(), int(c.text.size()));
        EXPECT_EQ(n, c.result) << c.text.size();
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.head.size()), c.head) << c.text.size();
    }
}

TEST(TextConversionTest, WideAndNarrowRoundTrip)
{
    TextConverter conv;
    // The returned pointer belongs to conv, so w is checked before the next call may reuse the
    // buffer.
    const char16_t *w = conv.ToWide(kCp932.c_str());
    EXPECT_EQ(std::u16string(w), u"\u2460\u9AD9\uFF5E");
    const char16_t *second = conv.ToWide("Book");
    EXPECT_EQ(std::u16string(second), u"Book") << "the latest result is the valid one";
    EXPECT_EQ(std::string(conv.ToNarrow(u"\u2460\u9AD9\uFF5E")), kCp932);
    // A character the code page lacks becomes "?".
    EXPECT_EQ(std::string(conv.ToNarrow(u"a\u00E9b")), "a?b");
}

TEST(TextConversionTest, NarrowFromWideConvertsExactlyCountCharacters)
{
    char out[16] = {};
    // Exactly 3 UTF-16 units are converted, giving 6 CP932 bytes. The trailing "ZZZ" is ignored
    // and no terminator is written, so out[6] keeps its initial 0.
    EXPECT_EQ(NarrowFromWide(out, u"\u2460\u9AD9\uFF5EZZZ", 3), 6);
    EXPECT_EQ(std::string(out, 6), kCp932);
    EXPECT_EQ(out[6], 0) << "no terminator, nothing beyond";
    char small[2] = {};
    // The emoji takes two UTF-16 units. A count of 1 takes only the first, which maps to a single
    // "?", fitting the 2-byte buffer.
    EXPECT_EQ(NarrowFromWide(small, u"\U0001F600", 1), 1) << "a lone surrogate is one '?'";
    EXPECT_EQ(small[0], '?');
    EXPECT_EQ(NarrowFromWide(out, u"", 0), 0);
}

TEST(TextConversionTest, Biff8CharactersOfBothFormsBecomeAnsi)
{
    struct Case {
        const char *what;
        Bytes chars;
        int count, highByte;
        std::string ansi;
    } cases[] = {
        {"8-bit ASCII", {'S', 'h', '1'}, 3, 0, "Sh1"},
        // 0xE4 is "ä" here, not a CP932 lead byte that would swallow the "t" after it.
        {"8-bit Latin-1", {'B', 'l', 0xE4, 't', 't'}, 5, 0, "Bl?tt"},
        {"8-bit half-width range", {0xB5}, 1, 0, "?"},
        {"UTF-16", kUtf16, 3, 1, kCp932},
    };
    for (const auto &c : cases) {
        char out[32] = {};
        int n = NarrowFromBiff8(out, c.chars.data(), c.count, c.highByte);
        EXPECT_EQ(std::string(out, size_t(n)), c.ansi) << c.what;
    }
}

// (Paths are no ANSI text: the engine takes them as the file system's UTF-8, core_paths_test.)
TEST(TextConversionTest, AnsiTextToAndFromUtf8AtTheEnginesEdges)
{
    // Six CP932 bytes become nine UTF-8 bytes, three per character, and convert back unchanged.
    EXPECT_EQ(AnsiToUtf8(kCp932), "\xE2\x91\xA0\xE9\xAB\x99\xEF\xBD\x9E");
    EXPECT_EQ(Utf8ToAnsi("\xE2\x91\xA0\xE9\xAB\x99\xEF\xBD\x9E"), kCp932);
}

} // namespace
} // namespace KESMAR_UNITY_ID
