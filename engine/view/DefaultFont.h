// The renderer's default text font and the digit width that column widths are counted in.
// Column widths are stored in characters of the sheet's standard font; the view turns them into
// dots through the widest digit of that font as the output device draws it.
#pragma once

#include "platform/gdi/gdi.h"

#include <string>
#include <string_view>

namespace view
{

struct DefaultFont {
    std::string faceName; // code page 932
    double size = 0;      // points
    int style = 0;        // DisplayFontStyle bits
    int underline = 0;    // DisplayUnderline
    // Width of the widest digit "0" to "9" in tenths of a device dot.
    int digitWidth = 0;
};

// Stores the face, size, style and underline as the default font and measures digitWidth on a
// device of dpiY dots per inch. The digits are measured at a hundred times the size (style and
// underline not applied), so the tenths are real. `unused` stands where callers pass a fifth
// value that never mattered.
void SetDefaultFont(DefaultFont &font, gdi::FontMetrics &metrics, int dpiY, std::string_view faceName,
                    double size, int style, int underline, int unused = 0);

} // namespace view
