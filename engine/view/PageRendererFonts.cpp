// Fonts of the renderer: a face found with its fall-back, and fonts made at the device's size.
#include "engine/view/PageRenderer.h"

#include "engine/workbook/api/FontsFormats.h"
#include "platform/text/text.h"

#include <cmath>

namespace view
{
namespace
{

const std::string kFallbackFace = text::toCp932("ＭＳ ゴシック");

} // namespace

// Font sizes as hosts give them (FontPoint): a size outside 1 to 409 points, or none at all,
// would make a font of no pixels or of absurd ones.
double PageRenderer::ClampFontPoints(double points)
{
    if (std::isnan(points) || points < 1)
        return 1;
    return std::min(points, kLargestFontPoints);
}

bool PageRenderer::FindFontFace(std::string_view faceName, LogFont &logFont) const
{
    logFont = LogFont{};
    if (gdi::IsFaceInstalled(text::fromCp932(faceName, true))) {
        logFont.faceName.assign(faceName);
        return true;
    }
    if (gdi::IsFaceInstalled(text::fromCp932(kFallbackFace, true))) {
        logFont.faceName = kFallbackFace;
        return true;
    }
    logFont.faceName.assign(faceName);
    return false;
}

RenderFont PageRenderer::CreateRenderFont(std::string_view faceName, double points, int styleFlags,
                                          int underline, int angleDegrees, int percent, bool shiftJis) const
{
    RenderFont made;
    LogFont &lf = made.logFont;
    FindFontFace(faceName, lf);
    const std::int64_t perInch = -std::int64_t(dpiY) * percent / 100;
    // `points` is the size as drawn, the host's size (already within its range) times the zoom:
    // under a point on a preview of a page laid out for a fine printer, and past the host's
    // largest size when zoomed in. Brought into the host's range again, the glyphs would no
    // longer fit the advances the text was laid out with; only the em's pixels are bounded.
    const double height = std::isnan(points) ? -1 : std::trunc(double(perInch) * points / 72);
    lf.height = height > -1 ? -1 : int(std::max(height, -1e6));
    lf.width = 0;
    lf.escapement = int(-(std::int64_t(angleDegrees) * 10 % 3600));
    if (styleFlags & 1)
        lf.weight = 700;
    lf.italic = styleFlags & 2;
    lf.strikeOut = styleFlags & 4;
    lf.underline = underline != 0;
    if (shiftJis)
        lf.charSet = 128;

    gdi::FontRequest request;
    request.faceName = text::fromCp932(lf.faceName, true);
    request.emPixels = -lf.height;
    request.bold = lf.weight >= 700;
    request.italic = lf.italic;
    request.underline = lf.underline;
    request.strikeOut = lf.strikeOut;
    request.escapement = lf.escapement;
    made.font = gdi::Font::Get(request);
    return made;
}

} // namespace view
