// How the areas of drawing objects are filled: the fields of a fill code, and the colour stops
// every gradient is painted from, band by band (PageRenderer::FillPolygon, GradientBands and
// FillGradient draw them; PageRendererFills.cpp).
#pragma once

#include "engine/view/PageRenderer.h"

#include <array>
#include <cstdint>

namespace view
{

// A drawing object's fill as one 32-bit value. The second value that comes with a fill is the
// pattern's background colour, a one-colour gradient's brightness (0 to 1000) or a preset.
struct FillCode {
    enum Kind : int {
        kSolid = 0,
        kGradient = 4,
        kTranslucent = 5, // every second diagonal of pixels in the colour
    };
    enum ColourMode : int {
        kOneColour = 8,   // the first colour towards black or white by a brightness
        kTwoColours = 16, // the first colour to the second
        kPreset = 24,     // one of 24 presets (the second value / 0x1000000)
    };
    enum Direction : int {
        kHorizontal = 32, // bands from top to bottom
        kVertical = 64,   // from left to right
        kRightUp = 96,    // diagonal from the top-left corner
        kRightDown = 128, // diagonal from the top-right corner
        kCorner = 160,    // L-shaped bands about a corner
        kCentre = 192,    // rectangles from the edges in
    };

    std::uint32_t bits = 0;

    // Bits 0 to 2; a pattern overrides the kind, a texture every kind but solid.
    constexpr int Kind() const { return int(bits & 7); }
    constexpr int ColourMode() const { return int(bits & 0x18); }
    constexpr int Direction() const { return int(bits & 0xE0); }
    // 1 to 48 (bits 8 to 13), 0 for none.
    constexpr int Pattern() const { return int(bits >> 8 & 63); }
    // 1 to 24 (bits 14 to 18), 0 for none.
    constexpr int Texture() const { return int(bits >> 14 & 31); }
    // 1 to 4 (bits 20 and 21 hold it less one).
    constexpr int Variation() const { return int(bits >> 20 & 3) + 1; }
};

// A gradient's colour stops in increasing position (0 to 100), painted pairwise by the fill
// code's direction and variation.
class GradientStops
{
  public:
    static constexpr int kCapacity = 20;

    explicit GradientStops(std::uint32_t fillCode) : fillCode_{fillCode} {}
    // The stops of a fill code's colour mode: one colour and a brightness, two colours (six
    // stops, the middle ones kept within the two colours), a preset; none for other modes.
    static GradientStops For(std::uint32_t fillCode, gdi::Colour colour1, std::uint32_t colour2);

    // Stops beyond the capacity are not kept.
    void Add(int position, gdi::Colour colour);
    int Count() const { return count_; }
    int Position(int i) const { return positions_[i]; }
    gdi::Colour Colour(int i) const { return colours_[i]; }

    // Bands over `rect` between each pair of stops.
    void Paint(PageRenderer &renderer, const IntRect &rect) const;

  private:
    FillCode fillCode_;
    int count_ = 0;
    std::array<std::uint8_t, kCapacity> positions_{};
    std::array<gdi::Colour, kCapacity> colours_{};
};

} // namespace view
