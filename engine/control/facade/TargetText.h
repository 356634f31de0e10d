// The target text of the workbook facade: references separated by ",", each a template
// variable ("**name"), a cell or range in A1 form, or a defined name, with an optional offset
// suffix "_[dx:dy]" that shifts every reference of the text.
#pragma once

#include <string>
#include <string_view>

namespace sheltra
{

// The longest target text the facade keeps.
inline constexpr std::size_t kMaxTargetText = 8191;

struct CellRef {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1; // 0-based; x2, y2 -1 for a single cell
    int dx = 0, dy = 0;
    bool variable = false;
    bool name = false; // a defined name still to be looked up in the book
    std::string text;  // the variable's or the defined name's text
    bool Unresolved() const { return x1 == -1 && y1 == -1; }
};

// The offset of the first "_[dx:dy]" of the text; (0, 0) without one.
void ParseOffsetSuffix(std::string_view text, int &dx, int &dy);

// Reads the reference at the start of `rest`. `next` becomes the position after the "," that
// ends it, or npos when none follows. Upper-casing changes ASCII letters only, so a CP932
// trail byte is never altered, and a lead byte marks the reference as a defined name.
CellRef ParseCellRef(std::string_view rest, std::size_t &next);

// "A1" text of a 0-based column and row; columns beyond IV are clamped to the letters the
// sheet has.
std::string A1Text(int column, int row);

} // namespace sheltra
