// The FONT and FORMAT records of a book: find-or-add of a requested font or number-format code
// (equal requests share one record), and their read-back from a stored workbook. Texts are CP932
// bytes.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Style bits of a font request and of a font read back.
enum { kFontBold = 1, kFontItalic = 2, kFontStrikeout = 4, kFontSuperscript = 8, kFontSubscript = 16 };

// Font number; -3 no book, -31 name longer than 32 bytes, -40 no memory. An empty or null name
// is the book's default font name; a height of exactly -1.0 the book's default height.
int FindOrAddFont(int book, const char *name, double height, int colour, int style, int underline);
// Format index; -3 no book, -31 empty, null or too long code, -40 no memory.
int FindOrAddFormat(int book, const char *code);
// Font n of the stored book: 0; -1 no font n or the name does not fit; -3 no book.
int GetFontEngine(int book, int n, char *name, int size, double *height, int *colour, int *style,
                  int *underline);
// Number format `index`, built-in or stored: 0; -1 none, or the code does not fit; -3 no book.
int GetFormatEngine(int book, int index, char *buffer, int size);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
// The largest font size, in points, a book keeps: a font request beyond it is kept as this size,
// and text drawn at a size beyond it is drawn at it.
inline constexpr double kLargestFontPoints = 409;
#endif
