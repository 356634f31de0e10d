// Text services of the platform: the code-page conversions (CP932 "ANSI" text, UTF-8 inside the
// program, UTF-16 for BIFF8 and BSTR), the VB string functions on characters, date forms,
// Japanese era dates, kana conversions and the "reads as a number" test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// ---- code pages ----------------------------------------------------------------------------

// CP932 bytes to UTF-8. A byte sequence that CP932 does not define throws RunTimeError 5
// (invalid procedure call) unless `lenient` is set, in which case it becomes U+FFFD.
std::string fromCp932(std::string_view cp932, bool lenient = false);
// UTF-8 to CP932 bytes. A character CP932 cannot hold throws RunTimeError 5 unless `lenient`
// is set, in which case it becomes "?" as the Windows ANSI conversion writes it.
std::string toCp932(std::string_view utf8, bool lenient = false);

// UTF-8 <-> UTF-16. Malformed input throws RunTimeError 5 unless `lenient` (then U+FFFD).
std::u16string toUtf16(std::string_view utf8, bool lenient = false);
std::string fromUtf16(std::u16string_view utf16, bool lenient = false);

// True for a byte that starts a two-byte CP932 character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isCp932LeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Number of bytes a string takes in CP932 (VB LenB(StrConv(s, vbFromUnicode))); characters
// CP932 cannot hold count as one byte, as their "?" would.
std::size_t cp932Length(std::string_view utf8);

// True when every character of the UTF-8 string can be written in CP932.
bool fitsCp932(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

} // namespace text
