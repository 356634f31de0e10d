// The FONT and FORMAT records of a book: the defaults of a new book, find-or-add of a requested
// font or number-format code (equal requests share one record), and their read-back from a
// stored workbook. Texts are CP932 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class RecordList;

// Style bits of a font request and of a font read back.
inline constexpr int kFontBold = 1;
inline constexpr int kFontItalic = 2;
inline constexpr int kFontStrikeout = 4;
inline constexpr int kFontSuperscript = 8;
inline constexpr int kFontSubscript = 16;

inline constexpr int kFontRecordRoom = 47; // room of a FONT list entry
inline constexpr int kFirstCustomFormat = 176;

// Font number -> FONT record number: no record carries the number 4.
inline int FontNumberOfPosition(int position)
{
    return position >= 4 ? position + 1 : position;
}

// Font number; -3 no book, -31 name longer than 32 bytes, -40 no memory. An empty or null name
// is the book's default font name; a height of exactly -1.0 the book's default height.
int FindOrAddFont(int book, const char *name, double height, int colour, int style, int underline);
// Format index; -3 no book, -31 empty, null or too long code, -40 no memory.
int FindOrAddFormat(int book, const char *code);
// Font n of the stored book: 0; -1 no font n or the name does not fit; -3 no book.
// Decodes a FONT record body as GetFontEngine answers it: 0, or -1 when the record is short or
// the name does not fit `size` bytes.
int DecodeFontRecord(const uint8_t *body, int length, bool biff8, char *name, int size, double *height,
                     int *colour, int *style, int *underline);
int GetFontEngine(int book, int n, char *name, int size, double *height, int *colour, int *style,
                  int *underline);
// Number format `index`, built-in or stored: 0; -1 none, or the code does not fit; -3 no book.
int GetFormatEngine(int book, int index, char *buffer, int size);

// The five FONT records and twelve FORMAT records of a new book. 0, or -40 when memory is short.
[[nodiscard]] int WriteDefaultFonts(bool biff8, RecordList &fontList);
[[nodiscard]] int WriteDefaultFormats(bool biff8, RecordList &formatList);

// Building blocks, usable without a book.
// FONT body for a request with a resolved name; answers its length, or -31 for a long name.
int BuildFontBody(const char *name, double height, int colour, int style, int underline, bool biff8,
                  uint8_t *body);
// Rewrites "[赤]" and "[色n]" style colour words outside quoted parts into their English forms.
std::string TranslateFormatCode(std::string_view code);
// The Japanese-locale code of a built-in format, or null when `index` has none.
const char *BuiltInFormatCode(int index);
