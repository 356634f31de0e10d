// Assembling one workbook out of others: sheets added to a book being built, a sheet of a stored
// workbook copied into one of them (its cells, strings, formats, layout, page setup and drawings
// carried over to the book's own tables), the user-defined styles of a stored workbook merged in,
// and the BIFF5 stream that a dual-format file holds beside its BIFF8 one.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The longest sheet name spreadsheet programs accept, in characters.
enum { kSheetNameLimit = 31 };

// Adds an empty sheet named `name` behind the last sheet of a writable book: the new sheet's
// number; -3 no book, -6 a read-only book, -31 an empty name or one over 31 characters, -34 a
// name the book already holds (letter case aside) or a book at its sheet limit, -40 no memory.
int AddSheetEngine(int book, const char *name);

// The name `name` would take in the book without clashing: `name` itself when it is free, else
// "name (2)", "name (3)" ... with `name` shortened on a character boundary so that the whole
// stays within 31 characters. Written NUL-terminated into `buffer`: 0; -3 no book, -31 an
// empty name or a buffer too small.
int UniqueSheetNameEngine(int book, const char *name, char *buffer, int size);

// The same among `count` names (CP932) that need not belong to any book.
int UniqueSheetNameAmong(const char *const *names, int count, const char *name, char *buffer, int size);

// The names of a book assembled outside the engine's table, kept from copy to copy: naming the
// thousandth copy of a page looks at neither the other names nor the suffixes taken before.
// Names compare as the engine compares sheet names, letter case aside; a name added twice is
// held until it is removed twice. Null when memory is short.
typedef struct SheetNameSet SheetNameSet;
SheetNameSet *NewSheetNameSet(void);
void FreeSheetNameSet(SheetNameSet *set);
// 0; -31 an empty name; -40 no memory.
int AddToSheetNameSet(SheetNameSet *set, const char *name);
void RemoveFromSheetNameSet(SheetNameSet *set, const char *name);
// 1 when the set holds the name, else 0.
int SheetNameSetHolds(const SheetNameSet *set, const char *name);
// As UniqueSheetNameAmong, among the names of the set (the name found is not added).
int UniqueSheetNameInSet(SheetNameSet *set, const char *name, char *buffer, int size);

// Copies sheet `sourceSheet` of the workbook file at `sourcePath` (BIFF5/7 or BIFF8) over the
// empty sheet `targetSheet` of the writable book `target`. Fonts, number formats, cell formats
// and colours become the target's own, equal ones shared; texts join the target's string table;
// formulas that refer to nothing beyond their sheet stay formulas when both books are BIFF8, any
// other formula becomes the value it last had. Rows, columns, merged ranges, page setup with the
// printer settings, page breaks, print area and titles (BIFF8 target) come along; so do the drawings when
// both books are BIFF8, with identifiers of the target's own. The sheet keeps its name. 0; -1 the source
// cannot be read (missing, no workbook, encrypted); -3 no target; -4 either sheet outside its book; -6 a
// read-only target; -40 no memory (the target sheet may then hold part of the copy, and the book should be
// abandoned).
int CopySheetEngine(int target, int targetSheet, const char *sourcePath, int sourceSheet);

// Adds the user-defined cell styles of the workbook file at `sourcePath` that the book lacks
// (by name), and takes its standard font (font 0, the Normal style's, in which column widths are
// counted). 0, or as CopySheetEngine.
int MergeStylesEngine(int target, const char *sourcePath);

// Puts the BIFF5 stream "Book" of the workbook file at `biff5Path` beside the "Workbook" stream
// of the BIFF8 file at `biff8Path`, which then holds both forms of the book. 0; -1 either file
// cannot be read as that form; -5 the BIFF8 file cannot be rewritten (it is then unchanged).
int AddBiff5StreamEngine(const char *biff8Path, const char *biff5Path);

#ifdef __cplusplus
}
#endif
