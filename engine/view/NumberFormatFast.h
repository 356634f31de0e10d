// The number formatter's short way for the most common sections ("#,##0", "0.00%" ...): the
// cell is written straight from the section's plan and the value's integer digits, with no
// pass over the tokens. It shows exactly what the general way shows.
#pragma once

#include "engine/view/NumberFormatParse.h"

#include <string>
#include <string_view>

namespace view
{

// Fills `section.fixed` once its tokens are classified.
void PlanFixedLayout(Section &section);

// Writes the display text of the number `value` into `cell` when the section it falls on has a
// usable plan and the value's digits come without a print (12 significant digits); false, with
// `cell` untouched, otherwise.
bool FormatFixedLayout(const ParsedFormat &format, std::string &cell, double value);

// FormatCellText without the short way: the reference the short way is held to.
void FormatCellTextGeneral(std::string &cell, double value, std::string_view formatText, int doubleMode,
                           int dateMode = 0);

} // namespace view
