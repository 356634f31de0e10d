// The engine's own reading of CP932 bytes agrees with the system conversion on every character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workbook/TextConversion.h"
#include "platform/text/text.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

namespace
{

// The BIFF8 characters the system conversion gives for `ansi`, as EncodeBiff8Text stores them.
std::vector<uint8_t> ThroughTheSystem(const std::string &ansi)
{
    const std::u16string wide = text::toUtf16(text::fromCp932(ansi, true), true);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < std::min(wide.size(), ansi.size()); ++i) {
        bytes.push_back(uint8_t(wide[i]));
        bytes.push_back(uint8_t(wide[i] >> 8));
    }
    return bytes;
}

std::vector<uint8_t> ThroughTheEngine(const std::string &ansi)
{
    std::vector<uint8_t> bytes(ansi.size() * 2 + 2);
    Biff8TextInfo info;
    bytes.resize(size_t(EncodeBiff8Text(&info, bytes.data(), ansi.data(), int(ansi.size()))));
    EXPECT_EQ(info.highByte, 1);
    EXPECT_EQ(info.count * 2u, bytes.size());
    return bytes;
}

} // namespace

TEST(FillTextConversion, EveryByteAndEveryPairReadsAsTheSystemReadsIt)
{
    std::vector<std::string> texts;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char c = char(b);
        texts.push_back({c});
        texts.push_back({c, 'A'});
        texts.push_back({'A', c});
        for (int t = 1; t <= 0xFF; ++t) {
            // A pair, a pair followed by a lone lead byte, and a pair behind ASCII.
            texts.push_back({c, char(t)});
            texts.push_back({c, char(t), char(0x81)});
            texts.push_back({'z', c, char(t), '!'});
        }
    }
    int differ = 0;
    for (const std::string &t : texts) {
        if (ThroughTheEngine(t) != ThroughTheSystem(t) && ++differ <= 5) {
            std::string hex;
            for (unsigned char c : t)
                hex += " " + std::to_string(c);
            ADD_FAILURE() << "bytes" << hex;
        }
    }
    EXPECT_EQ(differ, 0);
}
} // namespace KESMAR_UNITY_ID
