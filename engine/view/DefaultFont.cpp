// Measuring the default font's digit width.
#include "engine/view/DefaultFont.h"

#include "platform/text/text.h"

#include <algorithm>
#include <cmath>

namespace view
{

void SetDefaultFont(DefaultFont &font, gdi::FontMetrics &metrics, int dpiY, std::string_view faceName,
                    double size, int style, int underline, int)
{
    font.faceName.assign(faceName);
    font.size = size;
    font.style = style;
    font.underline = underline;

    gdi::FontRequest request;
    request.faceName = text::fromCp932(faceName, true);
    // A hundred times the real size, in whole dots, as the height of a font made for it.
    request.emPixels = double(static_cast<long long>(size * 1000) * dpiY / 720);
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, std::round(metrics.TextAdvance(request, std::string_view(&digit, 1))));
    font.digitWidth = static_cast<int>(std::lround(widest / 10));
}

} // namespace view
