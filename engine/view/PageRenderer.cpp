// The renderer's set-up, its palettes and the cell fill patterns.
#include "engine/view/PageRenderer.h"

#include "engine/view/RendererResources.h"
#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace view
{
namespace
{

constexpr gdi::Colour Hex(std::uint32_t rgb)
{
    return gdi::RgbColour(rgb >> 16, rgb >> 8, rgb);
}

// Entries 8 to 63: BIFF8's default colour palette.
constexpr std::uint32_t kExcel97Palette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, //
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, //
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, //
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, //
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, //
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, //
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333, //
};

// Entries 8 to 63 for Excel 5/95 books, as the engine has always drawn them.
constexpr std::uint32_t kExcel95Palette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, //
    0x7F0000, 0x007F00, 0x00007F, 0x7F7F00, 0x7F007F, 0x007F7F, 0xBFBFBF, 0x7F7F7F, //
    0x9097FF, 0x903060, 0xFFFFCF, 0xA0E0E0, 0x600080, 0xFF7F7F, 0x0080C0, 0xCFC8FF, //
    0x00007F, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x7F007F, 0x7F0000, 0x007F7F, 0x0000FF, //
    0x00C8FF, 0x69FFFF, 0xCFFFCF, 0xFFFF90, 0x90C8FF, 0xCCC1CC, 0xCF97FF, 0xE3E3E3, //
    0x2F67FF, 0x2FC8CF, 0x339933, 0x999933, 0x996633, 0x996666, 0x606790, 0x909790, //
    0x3333CC, 0x336666, 0x003000, 0x2F3000, 0x663300, 0x903060, 0x2F3090, 0x2F302F, //
};

// The largest bitmap resource the renderer takes; its own are 8 x 8 and 128 x 128.
constexpr int kLargestBitmapSide = 4096;

// A device-independent bitmap read strictly: uncompressed, 1, 4, 8, 24 or 32 bits a pixel,
// every row inside the bytes.
struct Dib {
    int width = 0, height = 0, bitCount = 0;
    std::vector<gdi::Colour> table;  // Windows colour values
    std::vector<std::uint32_t> bits; // per pixel, rows from the top: a table index, or 0x00RRGGBB
};

std::optional<Dib> ReadDib(const std::vector<std::uint8_t> &bytes)
{
    if (bytes.size() < 40)
        return std::nullopt;
    const std::uint8_t *p = bytes.data();
    const std::uint32_t headerSize = le::GetU32(p);
    const auto width = std::int32_t(le::GetU32(p + 4)), height = std::int32_t(le::GetU32(p + 8));
    const int planes = le::GetU16(p + 12), bitCount = le::GetU16(p + 14);
    const std::uint32_t compression = le::GetU32(p + 16);
    const int rows = height < 0 ? -std::max(height, -kLargestBitmapSide) : height;
    if (headerSize < 40 || headerSize > bytes.size() || width <= 0 || width > kLargestBitmapSide ||
        height == 0 || rows > kLargestBitmapSide || planes != 1 || compression != 0 ||
        (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32))
        return std::nullopt;
    Dib dib;
    dib.width = width;
    dib.height = rows;
    dib.bitCount = bitCount;
    const std::size_t entries = bitCount <= 8 ? std::size_t(1) << bitCount : 0;
    const std::size_t stride = (std::size_t(width) * bitCount + 31) / 32 * 4;
    const std::size_t pixelsAt = headerSize + entries * 4;
    if (pixelsAt > bytes.size() || (bytes.size() - pixelsAt) / stride < std::size_t(rows))
        return std::nullopt;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t *q = p + headerSize + 4 * i;
        dib.table.push_back(gdi::RgbColour(q[2], q[1], q[0]));
    }
    dib.bits.resize(std::size_t(width) * rows);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t *row = p + pixelsAt + stride * std::size_t(height > 0 ? rows - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = 0;
            switch (bitCount) {
            case 1:
                v = (row[x / 8] >> (7 - x % 8)) & 1;
                break;
            case 4:
                v = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
                break;
            case 8:
                v = row[x];
                break;
            default: {
                const std::uint8_t *q = row + std::size_t(x) * (bitCount / 8);
                v = std::uint32_t(q[2]) << 16 | std::uint32_t(q[1]) << 8 | q[0];
            }
            }
            dib.bits[std::size_t(y) * width + x] = v;
        }
    }
    return dib;
}

std::uint32_t PixelWord(gdi::Colour c)
{
    return gdi::RedOf(c) << 16 | gdi::GreenOf(c) << 8 | gdi::BlueOf(c);
}

int RoundHalfAway(double v)
{
    return int(std::lround(v));
}

// The first multiple of `step` at or above `v` (step > 0).
std::int64_t CeilMultiple(std::int64_t v, std::int64_t step)
{
    const std::int64_t q = v / step, r = v % step;
    return (q + (r > 0 ? 1 : 0)) * step;
}

std::int64_t FloorMultiple(std::int64_t v, std::int64_t step)
{
    const std::int64_t q = v / step, r = v % step;
    return (q - (r < 0 ? 1 : 0)) * step;
}

// v mod m into 0 .. m - 1.
std::int64_t Residue(std::int64_t v, std::int64_t m)
{
    return ((v % m) + m) % m;
}

// The hatched cell patterns: those whose line pass draws lines.
bool IsHatched(int pattern)
{
    return (pattern >= 5 && pattern <= 8) || (pattern >= 10 && pattern <= 16);
}

// How far apart a hatching's lines are, in device pixels: straight ones across x and y, and the
// diagonals.
struct HatchSpacing {
    std::int64_t x, y, diagonal;
};

HatchSpacing SpacingOf(int dpiX, int dpiY, std::int64_t zoom)
{
    return {std::max<std::int64_t>(2, std::int64_t(dpiX) * 16 * zoom / 60000),
            std::max<std::int64_t>(2, std::int64_t(dpiY) * 16 * zoom / 60000),
            std::max(3, RoundHalfAway(dpiX * 15.0 * double(zoom) / 100 / 600))};
}

// The pattern object of a bitmap resource, made afresh.
PatternObject ReadPatternObject(const wb::ResourceTable *resources, int resourceId, int factor,
                                gdi::Colour foreColour, gdi::Colour backColour)
{
    PatternObject object;
    const auto bytes = resources ? wb::LoadResourceCopy(*resources, resourceId, "BITMAP") : std::nullopt;
    if (!bytes)
        return object;
    std::optional<Dib> dib = ReadDib(*bytes);
    if (!dib)
        return object;
    if (dib->table.size() == 2) {
        dib->table[0] = foreColour;
        dib->table[1] = backColour;
    }
    if (dib->width == 8 && dib->height == 8 && factor == 1 && dib->bitCount == 1) {
        std::array<std::uint8_t, 8> rows{};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (dib->bits[std::size_t(y) * 8 + x])
                    rows[y] |= std::uint8_t(0x80 >> x);
        object.kind = PatternObject::Kind::Brush;
        object.brush = gdi::Brush::Pattern(rows, dib->table[0], dib->table[1]);
        return object;
    }
    // Larger or enlarged: a bitmap. (A small bitmap of more than two colours, which GDI would
    // make a brush of, is tiled from logical 0 instead of the brush origin; the engine has none.)
    std::vector<std::uint32_t> pixels(dib->bits.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t v = dib->bits[i];
        pixels[i] = dib->bitCount <= 8 ? PixelWord(dib->table[v]) : v;
    }
    object.kind = PatternObject::Kind::Bitmap;
    object.bitmap = gdi::Bitmap(dib->width, dib->height, std::move(pixels));
    object.factor = factor;
    return object;
}

} // namespace

PageRenderer::PageRenderer() : resources(&RendererResources()) {}

PageRenderer::~PageRenderer() = default;

int PageRenderer::Zoom() const
{
    return int(std::int64_t(scale) * 96 / (logicalDpi > 0 ? logicalDpi : 96));
}

unsigned PageRenderer::EmuToPixels(unsigned length) const
{
    // Widened, where a 32-bit product would wrap for lengths beyond some 40,000 points.
    const std::uint64_t pixels =
        (std::uint64_t(length / 72) * unsigned(dpiX) / 100) * unsigned(scale) / 12700;
    return unsigned(std::min<std::uint64_t>(pixels, 0xFFFFFFFFu));
}

void PageRenderer::SetDefaultFont(std::string_view faceName, double size, int style, int underline,
                                  int unused)
{
    if (!metrics_)
        metrics_ = gdi::NewFontMetrics();
    view::SetDefaultFont(defaultFont, *metrics_, dpiY, faceName, size, style, underline, unused);
}

gdi::Colour PageRenderer::PaletteColor(int index) const
{
    const auto i = std::int16_t(index);
    if (i == 65)
        return gdi::RgbColour(255, 255, 255);
    if (i < 0 || i >= 64)
        return 0;
    if (i < 8)
        return gdi::RgbColour(255, 255, 255);
    if (bookPalette_)
        return (*bookPalette_)[i - 8];
    return Hex(bookFormat ? kExcel97Palette[i - 8] : kExcel95Palette[i - 8]);
}

PatternObject PageRenderer::MakePatternObject(int resourceId, int factor, gdi::Colour foreColour,
                                              gdi::Colour backColour)
{
    factor = std::max(factor, 1);
    const auto key =
        std::make_tuple(static_cast<const void *>(resources), resourceId, factor, foreColour, backColour);
    auto made = patternObjects_.find(key);
    if (made == patternObjects_.end()) {
        if (patternObjects_.size() >= 64)
            patternObjects_.clear();
        made = patternObjects_
                   .emplace(key, ReadPatternObject(resources, resourceId, factor, foreColour, backColour))
                   .first;
    }
    if (made->second.kind == PatternObject::Kind::Brush && dc_) {
        const gdi::Point w = dc_->WindowOrigin();
        dc_->SetBrushOrigin({7 - w.x % 8, 7 - w.y % 8});
    }
    return made->second;
}

void PageRenderer::TileFill(const PatternObject &object, const IntRect &rect, int factor)
{
    if (!dc_ || !object)
        return;
    if (object.kind == PatternObject::Kind::Brush) {
        dc_->FillRect(rect, object.brush);
        return;
    }
    factor = std::max(factor, 1);
    const std::int64_t w = std::int64_t(object.Width()) * factor, h = std::int64_t(object.Height()) * factor;
    if (rect.left >= rect.right || rect.top >= rect.bottom || w <= 0 || h <= 0 || w > INT32_MAX ||
        h > INT32_MAX)
        return;
    // Whole tiles from the grid's multiples at or before the rectangle's corner.
    const std::int64_t left = FloorMultiple(rect.left, w), top = FloorMultiple(rect.top, h);
    const std::int64_t right = left + CeilMultiple(std::int64_t(rect.right) - left, w);
    const std::int64_t bottom = top + CeilMultiple(std::int64_t(rect.bottom) - top, h);
    auto clamp = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    dc_->TileBitmap(object.bitmap, {clamp(left), clamp(top), clamp(right), clamp(bottom)},
                    {clamp(left), clamp(top)}, int(w), int(h));
}

PatternObject PageRenderer::CellPatternBrush(int pattern, int foreIndex, int backIndex)
{
    int slot = 0;
    switch (pattern) {
    case 0:
        return {};
    case 3:
        slot = 1;
        break;
    case 2:
        slot = 2;
        break;
    case 4:
        slot = 3;
        break;
    case 17:
        slot = 4;
        break;
    case 18:
        slot = 5;
        break;
    case 9:
        slot = 9;
        break;
    default: {
        PatternObject solid;
        solid.kind = PatternObject::Kind::Brush;
        solid.brush = gdi::Brush::Solid(PaletteColor(backIndex));
        return solid;
    }
    }
    const std::int64_t zoom = Zoom();
    // Fine devices take the next lighter grey.
    if (slot != 9 && zoom * dpiX / 100 >= 300)
        ++slot;
    int factor = 1;
    if (slot == 9) {
        const std::int64_t c = (std::int64_t(dpiX) * zoom / 100) / 96;
        factor = std::max(1, RoundHalfAway(double(c) / 2));
    }
    return MakePatternObject(4299 + slot, factor, PaletteColor(foreIndex), PaletteColor(backIndex));
}

void PageRenderer::FillCellPattern(const IntRect &rect, int pattern, int foreIndex, int backIndex,
                                   bool brushPass)
{
    if (!dc_)
        return;
    // Paper takes a hatched cell as one fill of its hatching's tile: one picture for all the
    // cells alike instead of a path for each line. The tile is anchored at logical 0, where the
    // lines' grid is, so neighbouring cells continue each other's hatching.
    if (IsHatched(pattern) && !measuring && dc_->Target().PrefersTiles())
        if (const gdi::Bitmap tile = HatchTile(pattern, foreIndex, backIndex); !tile.IsNull()) {
            if (brushPass)
                dc_->TileBitmap(tile, rect, {0, 0}, tile.Width(), tile.Height());
            return;
        }
    {
        const PatternObject object = CellPatternBrush(pattern, foreIndex, backIndex);
        if (!object)
            return;
        if (brushPass) {
            if (object.kind == PatternObject::Kind::Brush) {
                dc_->FillRect(rect, object.brush);
            } else {
                // The enlarged checkerboard, square, on the device's grid: neighbouring cells
                // continue one board.
                const int tile = object.Width();
                dc_->TileBitmap(object.bitmap, rect, dc_->ToLogical(gdi::Point{0, 0}), tile, tile);
            }
            return;
        }
    }
    const HatchSpacing spacing = SpacingOf(dpiX, dpiY, Zoom());
    const std::int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    // A hatched cell far larger than the clip (a merged area) costs its visible lines only: a
    // line is drawn when some point of it (straight or at 45 degrees) comes within the widest
    // hatching's reach of the clip box.
    const gdi::Rect clip = dc_->ClipBox();
    const std::int64_t reach =
        std::int64_t(HatchLineTable[kHatchThickStraight][1]) * dpiX * scale / 57600 + 2;
    auto nearClip = [&](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
        std::int64_t lo = 0, hi = std::max(std::llabs(x2 - x1), std::llabs(y2 - y1));
        // The steps t for which start + t x step lies in [from, to].
        auto narrow = [&](std::int64_t start, std::int64_t step, std::int64_t from, std::int64_t to) {
            if (step == 0)
                return start >= from && start <= to;
            std::int64_t a = (from - start) * step, b = (to - start) * step;
            if (step < 0)
                std::swap(a, b);
            lo = std::max(lo, a);
            hi = std::min(hi, b);
            return true;
        };
        auto sign = [](std::int64_t v) { return std::int64_t(v > 0) - std::int64_t(v < 0); };
        return narrow(x1, sign(x2 - x1), std::int64_t(clip.left) - reach, std::int64_t(clip.right) + reach) &&
               narrow(y1, sign(y2 - y1), std::int64_t(clip.top) - reach, std::int64_t(clip.bottom) + reach) &&
               lo <= hi;
    };
    auto line = [&](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, HatchLine kind) {
        if (nearClip(x1, y1, x2, y2))
            DrawStyledLine(int(x1), int(y1), int(x2), int(y2), foreIndex, HatchLineTable[kind], false);
    };
    auto horizontal = [&](HatchLine kind) {
        const std::int64_t s = spacing.y;
        for (std::int64_t y = CeilMultiple(top, s); y < bottom; y += s)
            line(left, y, right, y, kind);
    };
    auto vertical = [&](HatchLine kind) {
        const std::int64_t s = spacing.x;
        for (std::int64_t x = CeilMultiple(left, s); x < right; x += s)
            line(x, top, x, bottom, kind);
    };
    const std::int64_t diagonal = spacing.diagonal;
    auto down = [&](HatchLine kind) {
        const std::int64_t s = diagonal;
        // On the diagonals where x - y is a multiple of s: from the left edge, then the top.
        for (std::int64_t y = top + Residue(left - top, s); y < bottom; y += s) {
            const std::int64_t d = std::min(bottom - y, right - left);
            line(left, y, left + d, y + d, kind);
        }
        for (std::int64_t x = left + Residue(top - left, s); x < right; x += s) {
            const std::int64_t d = std::min(right - x, bottom - top);
            line(x, top, x + d, top + d, kind);
        }
    };
    auto up = [&](HatchLine kind) {
        const std::int64_t s = diagonal;
        // On the diagonals where x + y + 1 is a multiple of s: from the left edge upward, then
        // from the bottom edge.
        for (std::int64_t y = bottom - Residue(left + bottom + 1, s); y > top; y -= s) {
            const std::int64_t d = std::min(y - top, right - left);
            line(left, y, left + d, y - d, kind);
        }
        for (std::int64_t x = left + Residue(-(left + bottom + 1), s); x < right; x += s) {
            const std::int64_t d = std::min(right - x, bottom - top);
            line(x, bottom, x + d, bottom - d, kind);
        }
    };
    switch (pattern) {
    case 5:
        horizontal(kHatchThickStraight);
        break;
    case 11:
        horizontal(kHatchThinStraight);
        break;
    case 6:
        vertical(kHatchThickStraight);
        break;
    case 12:
        vertical(kHatchThinStraight);
        break;
    case 7:
        down(kHatchThickDiagonal);
        break;
    case 13:
        down(kHatchThinDiagonal);
        break;
    case 8:
        up(kHatchThickDiagonal);
        break;
    case 14:
        up(kHatchThinDiagonal);
        break;
    case 10:
        down(kHatchThickDiagonal);
        up(kHatchThickDiagonal);
        break;
    case 15:
        horizontal(kHatchThinStraight);
        vertical(kHatchThinStraight);
        break;
    case 16:
        down(kHatchThinDiagonal);
        up(kHatchThinDiagonal);
        break;
    default:
        break;
    }
}

gdi::Bitmap PageRenderer::HatchTile(int pattern, int foreIndex, int backIndex)
{
    const gdi::Colour fore = PaletteColor(foreIndex), back = PaletteColor(backIndex);
    const auto key = std::make_tuple(pattern, fore, back, dpiX, dpiY, Zoom(), scale);
    if (const auto kept = hatchTiles_.find(key); kept != hatchTiles_.end())
        return kept->second;
    if (hatchTiles_.size() >= 64)
        hatchTiles_.clear();
    gdi::Bitmap &tile = hatchTiles_[key];
    // One period each way: the straight lines' spacing, or the diagonals' (both diagonals repeat
    // every `diagonal` pixels along x and along y).
    const HatchSpacing spacing = SpacingOf(dpiX, dpiY, Zoom());
    const bool straight = pattern == 5 || pattern == 6 || pattern == 11 || pattern == 12 || pattern == 15;
    const std::int64_t width = straight ? spacing.x : spacing.diagonal;
    const std::int64_t height = straight ? spacing.y : spacing.diagonal;
    constexpr std::int64_t kLargestTile = 512;
    if (width > kLargestTile || height > kLargestTile)
        return tile;
    // The lines drawn on a block of periods, as the line pass draws them on the screen, and the
    // middle period taken: every line that reaches into it, from its own period or from a
    // neighbour's (a line is never wider than the thick hatching), is in the block.
    const std::int64_t widest = std::int64_t(HatchLineTable[kHatchThickStraight][1]) * dpiX * scale / 57600;
    const std::int64_t margin = 2 + widest / std::min(width, height);
    const std::int64_t periods = 2 * margin + 1;
    gdi::ImageSurface block(int(width * periods), int(height * periods), back);
    {
        gdi::Painter painter(block.Target());
        gdi::Painter *own = std::exchange(dc_, &painter);
        FillCellPattern({0, 0, block.Width(), block.Height()}, pattern, foreIndex, backIndex, false);
        dc_ = own;
    }
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(width * height));
    const std::uint8_t *data = block.Data();
    for (std::int64_t y = margin * height; y < (margin + 1) * height; ++y) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(data + y * block.Stride());
        for (std::int64_t x = margin * width; x < (margin + 1) * width; ++x)
            pixels.push_back(row[x] & 0xFFFFFF);
    }
    tile = gdi::Bitmap(int(width), int(height), std::move(pixels));
    return tile;
}

} // namespace view
