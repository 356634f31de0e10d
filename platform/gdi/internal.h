// What the layer's own files share about cairo (internal: nothing outside platform/gdi includes
// it).
#pragma once

#include "platform/fork/fork.h"
#include "platform/gdi/gdi.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_map>

namespace gdi
{

struct Font::Impl {
    cairo_font_face_t *face = nullptr;
    // Measures upright; draws with the escapement turned in.
    cairo_scaled_font_t *upright = nullptr;
    cairo_scaled_font_t *turned = nullptr;
    double ascent = 0, descent = 0;
    // Offsets below the baseline of the lines' top edges (negative: above) and their thickness.
    double underlineOffset = 0, underlineSize = 0;
    double strikeOffset = 0, strikeSize = 0;
    // The escapement as a unit vector along the baseline, y down: (cos, -sin).
    double cosine = 1, sine = 0;

    mutable std::mutex lock;
    forks::HeldAcrossForks<std::mutex> lockAcrossForks{lock, forks::Rank::glyphs};
    mutable std::unordered_map<char32_t, Glyph> glyphs;
    mutable std::unordered_map<std::uint32_t, double> advances;
};

// Every call into cairo, fontconfig or FreeType is made inside this: a fork waits for it (see
// platform/fork/fork.h). Nothing inside takes a lock of ours.
struct Drawing : forks::InsideLibrary {
    Drawing() noexcept : InsideLibrary(forks::Library::drawing) {}
};

// A 64-bit coordinate brought into the 32 bits of a Point, at the nearest end.
inline std::int32_t Clamp32(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The pixels a polygon can cover: a pixel is inside when its centre is, so none lies right of
// or below the last vertex. Empty for fewer than three points.
Rect PolygonPixelBox(std::span<const Point> points);

// Hinting off everywhere, so what is measured is what is drawn at any resolution.
cairo_font_options_t *UnhintedOptions();

// The corners of a glyph's cell (advance wide, ascent + descent high) from its reference point,
// turned with the font.
std::array<double, 8> GlyphCell(const Font &font, const GlyphPosition &glyph, double advance);

// Plays a stored recording with its frame (the bounds of what it drew) stretched onto `target`
// (logical) and clipped to it.
struct PlayReport;
PlayReport PlayRecording(Painter &painter, std::span<const std::uint8_t> bytes, const Rect &target);

} // namespace gdi
