// Pictures kept in files, in place of GDI's metafile playing: Windows metafiles (WMF), enhanced
// metafiles (EMF) and device-independent bitmaps (DIB), as an embedded object's cached
// presentation holds them, played onto a `Painter`.
//
// Everything here reads bytes from outside: every count, size and offset is checked against the
// bytes there are before it is followed, allocations stay within what the bytes justify, and
// work stays within a fixed multiple of the bytes. A picture whose header or record chain is
// broken draws nothing (no placeholder on paper); a record that is damaged inside, or of a kind
// this player does not draw (EMF+ comments among them), is passed over and counted.
//
// What is drawn as GDI would, and what is near it: mapping modes, window and viewport, the
// frame onto the target rectangle; pens (dashes drawn solid; wide pens as filled strips), solid,
// hatched and monochrome pattern brushes (a colour pattern brush fills with its mean colour);
// lines, polygons and poly-polygons (winding rule: a hole wound like its outline is filled),
// Béziers, rectangles, round rectangles, ellipses, arcs, chords and pies (as polygons); text
// through the layer's fonts (CP932 in WMF, UTF-16 in EMF); DIB blits (copy, pattern and solid
// raster operations); clips by rectangles and paths, a clip region by its bounding box; paths;
// EMF's world transform (shapes and positions exactly, text upright or at its escapement,
// bitmaps over the bounding box of their turned corners).
#pragma once

#include "platform/gdi/gdi.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gdi
{

enum class PictureKind : std::uint8_t {
    Wmf = 1,       // a Windows metafile, with or without its placeable header
    Emf = 2,       // an enhanced metafile
    Dib = 3,       // a packed DIB: the BITMAPINFO, its colours, then the pixels
    Jpeg = 4,      // a JPEG file's own bytes (a photograph): drawn through Painter::PhotoFor, never
                   // played here
    Recording = 5, // a stored Recording (gdi.h), its frame the bounds of what it drew
};

struct Picture {
    PictureKind kind = PictureKind::Wmf;
    std::vector<std::uint8_t> bytes;
    // The size its container gave it, 0.01 mm (0 when not known).
    std::int32_t widthHimetric = 0;
    std::int32_t heightHimetric = 0;
};

// The picture an embedded object's presentation stream ("\2OlePresNNN") holds, when it holds a
// WMF, an EMF or a DIB whose header is sound.
std::optional<Picture> ParsePresentationStream(std::span<const std::uint8_t> stream);
// The picture to draw for an object from all its presentation streams, in their order: the
// first picture of the object's content, else the first of any aspect (an icon); none without.
std::optional<Picture> PictureFromPresentations(const std::vector<std::vector<std::uint8_t>> &streams);

// A picture's stored form, in which it saves itself into a file and is loaded again: the kind
// (1 byte), the length n (4 bytes, little-endian) and n bytes. A JPEG keeps its file's bytes.
inline constexpr std::size_t kStoredPictureHeader = 5;
std::vector<std::uint8_t> StorePicture(const Picture &picture);
// The picture a stored form holds; none when the kind is unknown or the length is not exactly
// the bytes there are.
std::optional<Picture> ReadStoredPicture(std::span<const std::uint8_t> stored);

struct PlayReport {
    bool drawn = false; // false: the picture is undecodable and nothing was drawn
    int records = 0;    // records read
    int skipped = 0;    // records read but not drawn: kinds not drawn here, or damaged inside
};

// Plays the picture onto the painter, its frame stretched onto `target` (logical, the painter's
// coordinates) and clipped to it. The painter's state is as it was afterwards.
PlayReport PlayPicture(Painter &painter, PictureKind kind, std::span<const std::uint8_t> bytes,
                       const Rect &target);

// The pixels of a packed DIB (1, 4, 8, 16, 24 or 32 bits a pixel, uncompressed or bit fields);
// a null bitmap when it is damaged or larger than the layer draws (16 M pixels).
Bitmap DecodeDib(std::span<const std::uint8_t> packedDib);
// A packed DIB of 32-bit pixels (0x00RRGGBB, the top byte dropped), rows from the top, `stride`
// bytes apart in `pixels`.
std::vector<std::uint8_t> PackDib(int width, int height, const std::uint32_t *pixels, std::size_t stride);

} // namespace gdi
