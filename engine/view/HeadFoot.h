// Header and footer texts in the workbook's "&" notation, expanded for one page. "&L", "&C" and
// "&R" divide a text into a left, centre and right section; the other codes insert the page
// number and count, the date and time, the sheet name, and font changes (written as
// display-text markers, see DisplayText.h). Texts are code page 932.
#pragma once

#include <string>
#include <string_view>

namespace view
{

enum HeadFootSection { kSectionLeft = 0, kSectionCentre = 1, kSectionRight = 2 };

// The expansion of one section of `headFoot` for page `pageNumber` of `pageCount`. The result
// may hold NUL bytes (after a font name), so its size, not a NUL, ends it. The date and time
// are read from the text layer's clock when the section is expanded.
std::string ExpandHeadFoot(int section, int pageNumber, int pageCount, std::string_view sheetName,
                           std::string_view headFoot);

} // namespace view
