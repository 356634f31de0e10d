// The parts of a header or footer text and the offsets of the margins in a sheet's SETUP image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wb
{

// The parts of a header or footer text, each with its code ("&L", "&C", "&R") when present.
// Text before the first code is shown centred, so it belongs to the centre part.
struct HeaderSections {
    std::string left;
    std::string center;
    std::string right;
};
HeaderSections SplitHeaderSections(const std::string &text);
// The text of a stored HEADER or FOOTER body (BIFF5/7 or BIFF8 form), as CP932.
std::string HeaderFooterText(const std::vector<uint8_t> &data, bool biff8);

inline constexpr int kSetupHeaderMargin = 16; // offsets in the SETUP image
inline constexpr int kSetupFooterMargin = 24;

} // namespace wb
