// The pieces of a sheet copy that live apart from the cell copy: sheet names of an assembled
// book, and the drawings and print names that move with a sheet.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/workbook/BookData.h"

namespace wb
{

// A book assembled from pages may hold far more sheets than a new one starts with.
inline constexpr int kMaxAssembledSheets = 0x7FFF;

// Characters of a CP932 sheet name (a double-byte character counts once).
int SheetNameChars(std::string_view name);
// The name with its single-byte letters in lower case: equal for names equal but for case.
std::string FoldedSheetName(std::string_view name);
// True when the two names are equal, letter case aside (FoldedSheetName without the copies).
bool SameSheetName(std::string_view a, std::string_view b);
// True when a sheet of the book has this name, letter case aside.
bool SheetNameTaken(const BookData &book, std::string_view name);
// The name itself when free, else "name (2)", "name (3)" ... within 31 characters. `suffix`, when
// given, is the first number to try after the name itself (all below it are known to be taken)
// and receives the number used (1: the name itself).
std::string UniqueSheetName(std::string_view name, const std::function<bool(std::string_view)> &taken,
                            int *suffix = nullptr);

// The print area and print titles of source sheet `sourceSheet` as names of `targetSheet`.
// 0, or -40 when memory is short.
int CopyPrintNames(BookData &target, int targetSheet, const BookData &source, int sourceSheet);
// The source sheet's drawings (both books BIFF8) on the target sheet: a drawing identifier and
// shape identifiers of the target's own, the images they show copied into the target's BLIP
// store. 0, or -40 when memory is short; a drawing that cannot be read is left behind.
int CopyDrawings(BookData &target, int targetSheet, const BookData &source, int sourceSheet);

} // namespace wb
