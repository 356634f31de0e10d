// Prints the renderer's palette entries 8 to 63 for an Excel 97 book and an Excel 5/95 book, one
// "index format RRGGBB" line each, for the outside check against xlrd (check_palette.py).
#include "engine/view/PageRenderer.h"

#include <cstdio>

int main()
{
    view::PageRenderer r;
    for (int format : {1, 0}) {
        r.bookFormat = format;
        for (int i = 8; i < 64; ++i) {
            const gdi::Colour c = r.PaletteColor(i);
            std::printf("%d %d %02X%02X%02X\n", i, format, gdi::RedOf(c), gdi::GreenOf(c), gdi::BlueOf(c));
        }
    }
    return 0;
}
