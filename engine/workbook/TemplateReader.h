// Reads a template workbook into a book: the pre-scan of the globals (sheet directory, shared
// strings, Excel version) and the record pass that sorts every record into the book's lists,
// expands shared formulas and records the places of template variables.
#pragma once

#include <cstdint>

namespace wb
{

class CompoundBookFile;
struct BookData;

// Declared with the compound file: int PrescanGlobals(CompoundBookFile& file);

// Copies the template's records into the book at `index` (made with as many sheets as the
// template has, without default records). 0; -1 for an encrypted template or one whose records
// do not fit the book (an EXTERNSHEET beyond its table).
int ReadBookRecords(int index, CompoundBookFile &templateFile);

// Sorts the globals of a workbook into a book's lists (fonts, formats, XFs, styles, palette,
// names, drawing group): 0, or -1 for an encrypted file or one whose records do not fit.
int ReadGlobalRecords(BookData &book, CompoundBookFile &file);
// Rewrites, in place, a shared formula's tokens for the cell at (column, row). Always 0.
int ExpandSharedFormula(int column, int row, uint8_t *tokens, int length, int biff8);

} // namespace wb
