// How cell text is measured and which glyph draws a character. The renderer measures with the
// fonts' own metrics (platform/gdi, at the device's resolution, whole pixels as GDI's extents
// are); a test hands over simple metrics of its own, so that a layout can be worked out by hand.
#pragma once

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <memory>

namespace view
{

struct TextExtent {
    int width = 0;
    int height = 0;
};

class TextMeasure
{
  public:
    virtual ~TextMeasure() = default;
    // One character: `code` is its code point, `bytes` its length in code page 932 (1 or 2).
    virtual TextExtent CharExtent(const gdi::Font &font, char32_t code, int bytes) = 0;
    // The ten digits "0123456789" measured as one text.
    virtual TextExtent DigitsExtent(const gdi::Font &font) = 0;
    virtual std::uint32_t GlyphIndex(const gdi::Font &font, char32_t code) = 0;
};

// The fonts' own metrics: advances rounded to whole pixels, the height of a line of the font.
std::shared_ptr<TextMeasure> NewFontTextMeasure();

} // namespace view
