// The engine's text conversions: its ANSI text (code page 932 bytes) to and from UTF-16 for
// storage names and BIFF8 strings, and the BIFF8 rule that stores a text as 8-bit characters
// only when every byte is below 0x80. Characters that cannot be converted become "?" (ANSI) or
// U+FFFD (UTF-16), as the system conversions without flags do; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wb
{

class TextConverter
{
  public:
    TextConverter() = default;
    TextConverter(const TextConverter &) = delete;
    TextConverter &operator=(const TextConverter &) = delete;

    // The zero-terminated ANSI text as zero-terminated UTF-16; valid until the next ToWide.
    const char16_t *ToWide(const char *text);
    // The zero-terminated UTF-16 text as zero-terminated ANSI; valid until the next ToNarrow.
    const char *ToNarrow(const char16_t *text);

  private:
    std::u16string wide_;
    std::string narrow_;
};

// Converts exactly count UTF-16 characters into ANSI bytes at destination, which has room for
// 2 x count bytes; adds no terminator and never writes beyond that room. Answers the bytes
// written.
int NarrowFromWide(char *destination, const char16_t *text, int count);

// Converts count BIFF8 characters as stored in a record into ANSI bytes at destination (room
// for 2 x count bytes). With highByte 0 the characters are one byte each: the low bytes of
// UTF-16 (Latin-1), not ANSI bytes, so "ä" stays one character ("?" in ANSI) instead of
// pairing with its neighbour as a double-byte character. Answers the bytes written.
int NarrowFromBiff8(char *destination, const uint8_t *chars, int count, int highByte);

struct Biff8TextInfo {
    uint16_t count = 0;   // characters
    uint8_t highByte = 0; // 0: 8-bit characters, 1: UTF-16LE characters
};

// Stores the ANSI text (length bytes; a negative length means zero-terminated) in BIFF8 form at
// destination: the bytes unchanged when all are below 0x80, else UTF-16LE. Destination needs
// room for 2 x length bytes. Texts beyond 65535 characters are cut there, so that the 16-bit
// count matches the characters. Answers the bytes written.
int EncodeBiff8Text(Biff8TextInfo *info, uint8_t *destination, const char *text, int length);

// The short BIFF8 text of BOUNDSHEET and FONT: count (u8), option flags (u8), characters. Texts
// longer than 255 characters are cut to 255 so that the count byte matches the characters.
// Destination needs room for 2 + 2 x min(length, 255 characters). Answers the character bytes
// written after the 2-byte head.
int MakeShortBiff8Text(uint8_t *destination, const char *text, int length);

// ANSI (CP932) text to UTF-8 and back, for the engine's edges (messages, file system names).
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// True when the two byte ranges are equal with ASCII letters compared without regard to case
// (names of sheets and variables compare so; other CP932 bytes must match exactly).
bool EqualNoCase(const void *a, const void *b, size_t n);

} // namespace wb
