// The building blocks of a book's FONT and FORMAT records, usable without a book: the defaults
// of a new book, FONT bodies built and decoded, and number-format codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/workbook/api/FontsFormats.h"

namespace wb
{

class RecordList;

inline constexpr int kFontRecordRoom = 47; // room of a FONT list entry
inline constexpr int kFirstCustomFormat = 176;

// Font number -> FONT record number: no record carries the number 4.
inline int FontNumberOfPosition(int position)
{
    return position >= 4 ? position + 1 : position;
}

// Decodes a FONT record body as GetFontEngine answers it: 0, or -1 when the record is short or
// the name does not fit `size` bytes.
int DecodeFontRecord(const uint8_t *body, int length, bool biff8, char *name, int size, double *height,
                     int *colour, int *style, int *underline);

// The five FONT records and twelve FORMAT records of a new book. 0, or -40 when memory is short.
[[nodiscard]] int WriteDefaultFonts(bool biff8, RecordList &fontList);
[[nodiscard]] int WriteDefaultFormats(bool biff8, RecordList &formatList);

// FONT body for a request with a resolved name; answers its length, or -31 for a long name.
int BuildFontBody(const char *name, double height, int colour, int style, int underline, bool biff8,
                  uint8_t *body);
// Rewrites "[赤]" and "[色n]" style colour words outside quoted parts into their English forms.
std::string TranslateFormatCode(std::string_view code);
// The Japanese-locale code of a built-in format, or null when `index` has none.
const char *BuiltInFormatCode(int index);

} // namespace wb
