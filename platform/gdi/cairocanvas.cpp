// Canvases on cairo: an image surface for the screen and PNG files, a PDF surface for paper.
// Fills and clips are aliased (CAIRO_ANTIALIAS_NONE: a pixel is in when its centre is), pen
// lines are laid pixel by pixel as GDI lays them, glyphs alone are smoothed.
//
// Paper's cost is cairo's: each drawing operation is recorded, analysed and written out as text
// at the page's end, so a page of cells costs what it has operations and numbers. Paper therefore
// holds back rectangle fills: consecutive fills with the same brush (or the same tiled picture)
// become one fill of their union, in which rectangles that continue each other along a row or a
// column are joined into one (a row of cell borders is one rectangle). Anything else that draws
// or clips first lets the held fill go, so what lands on the page and in what order is unchanged.
#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

#include <cairo-pdf.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gdi
{
namespace
{

// cairo keeps coordinates in 24.8 fixed point; a point far beyond any page is brought in to a
// distance where that still holds, and is still off the page.
double Coord(std::int32_t v)
{
    constexpr std::int32_t kReach = 1 << 22;
    return double(std::clamp(v, -kReach, kReach));
}

// The size of a picture's surface: the picture's, or 1 x 1 for one that paper places as its JPEG
// bytes alone, which cairo then stretches over the unit square the pattern maps to the box.
double SourceWidth(cairo_surface_t *source)
{
    return cairo_image_surface_get_width(source);
}

double SourceHeight(cairo_surface_t *source)
{
    return cairo_image_surface_get_height(source);
}

// v mod m, from 0 to m - 1 whatever v's sign.
std::int32_t Residue(std::int32_t v, std::int32_t m)
{
    return std::int32_t((std::int64_t(v) % m + m) % m);
}

// Joins rectangles that continue each other along a row (the same top and bottom, touching or
// overlapping), then along a column: the same union in fewer rectangles.
void JoinRuns(std::vector<Rect> &rects)
{
    auto join = [&rects](auto sameLine, auto order, auto extends, auto extend) {
        std::sort(rects.begin(), rects.end(), order);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (kept > 0 && sameLine(rects[kept - 1], rects[i]) && extends(rects[kept - 1], rects[i]))
                extend(rects[kept - 1], rects[i]);
            else
                rects[kept++] = rects[i];
        }
        rects.resize(kept);
    };
    if (rects.size() < 2)
        return;
    join([](const Rect &a, const Rect &b) { return a.top == b.top && a.bottom == b.bottom; },
         [](const Rect &a, const Rect &b) {
             return std::tie(a.top, a.bottom, a.left) < std::tie(b.top, b.bottom, b.left);
         },
         [](const Rect &a, const Rect &b) { return b.left <= a.right; },
         [](Rect &a, const Rect &b) { a.right = std::max(a.right, b.right); });
    join([](const Rect &a, const Rect &b) { return a.left == b.left && a.right == b.right; },
         [](const Rect &a, const Rect &b) {
             return std::tie(a.left, a.right, a.top) < std::tie(b.left, b.right, b.top);
         },
         [](const Rect &a, const Rect &b) { return b.top <= a.bottom; },
         [](Rect &a, const Rect &b) { a.bottom = std::max(a.bottom, b.bottom); });
}

void SetColour(cairo_t *cr, Colour c)
{
    cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

class CairoCanvas final : public Canvas
{
  public:
    CairoCanvas(cairo_surface_t *surface, Rect extent, bool paper, double scaleX, double scaleY)
        : cr_(cairo_create(surface)), extent_(extent), paper_(paper)
    {
        if (!paper_) {
            pixels_ = cairo_image_surface_get_data(surface);
            stride_ = cairo_image_surface_get_stride(surface);
            surface_ = surface;
            clip_ = {extent, true};
        }
        cairo_scale(cr_, scaleX, scaleY);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    }
    ~CairoCanvas() override
    {
        const Drawing drawing;
        for (auto &[key, pattern] : patterns_)
            cairo_pattern_destroy(pattern);
        ReleaseBitmaps();
        cairo_destroy(cr_);
    }
    CairoCanvas(const CairoCanvas &) = delete;
    CairoCanvas &operator=(const CairoCanvas &) = delete;

    cairo_t *Context() const { return cr_; }
    void SetExtent(const Rect &extent) { extent_ = extent; }

    // Fills what paper holds back; called before anything else draws or clips, and before the
    // page ends.
    void ReleaseHeldFill()
    {
        if (held_.kind == HeldFill::Kind::None)
            return;
        const HeldFill::Kind kind = std::exchange(held_.kind, HeldFill::Kind::None);
        JoinRuns(held_.rects);
        bool drawn = false;
        cairo_pattern_t *tiles = nullptr;
        if (kind == HeldFill::Kind::Brush) {
            drawn = SetBrush(held_.brush, held_.origin);
        } else if (cairo_surface_t *source = SurfaceOf(held_.tile)) {
            tiles = cairo_pattern_create_for_surface(source);
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, SourceWidth(source) / held_.tileWidth,
                                    SourceHeight(source) / held_.tileHeight);
            cairo_matrix_translate(&m, -double(held_.origin.x), -double(held_.origin.y));
            cairo_pattern_set_matrix(tiles, &m);
            cairo_pattern_set_filter(tiles, CAIRO_FILTER_NEAREST);
            cairo_pattern_set_extend(tiles, CAIRO_EXTEND_REPEAT);
            cairo_set_source(cr_, tiles);
            drawn = true;
        }
        if (drawn) {
            cairo_new_path(cr_);
            for (const Rect &rect : held_.rects)
                AddRect(rect);
            cairo_fill(cr_);
        }
        if (tiles)
            cairo_pattern_destroy(tiles);
        held_.rects.clear();
        held_.tile = {};
    }

    Rect Extent() const override { return extent_; }
    bool PlacesJpegBytes() const override { return paper_; }
    bool PrefersTiles() const override { return paper_; }

    void FillRect(const Rect &rect, const Brush &brush, Point brushOrigin) override
    {
        const Drawing drawing;
        if (Direct(brush)) {
            FillDirect(std::span(&rect, 1), brush.fore);
            return;
        }
        if (paper_) {
            HoldFill(std::span(&rect, 1), brush, brushOrigin);
            return;
        }
        if (!SetBrush(brush, brushOrigin))
            return;
        cairo_new_path(cr_);
        AddRect(rect);
        cairo_fill(cr_);
    }

    void FillRects(std::span<const Rect> rects, const Brush &brush, Point brushOrigin) override
    {
        const Drawing drawing;
        if (Direct(brush)) {
            FillDirect(rects, brush.fore);
            return;
        }
        if (paper_) {
            HoldFill(rects, brush, brushOrigin);
            return;
        }
        if (!SetBrush(brush, brushOrigin))
            return;
        cairo_new_path(cr_);
        for (const Rect &rect : rects)
            AddRect(rect);
        cairo_fill(cr_);
    }

    void FillDashes(const Rect &bar, bool alongX, std::span<const std::int32_t> rhythm, std::int64_t anchor,
                    const Brush &brush, Point brushOrigin) override
    {
        const Drawing drawing;
        if (Direct(brush)) {
            Canvas::FillDashes(bar, alongX, rhythm, anchor, brush, brushOrigin);
            return;
        }
        std::int64_t period = 0;
        dashLengths_.clear();
        for (std::int32_t length : rhythm) {
            if (length < 1)
                return;
            period += length;
            dashLengths_.push_back(length);
        }
        // Far off the page cairo's fixed point no longer holds the bar exactly: dash by dash.
        constexpr std::int32_t kExact = 1 << 22;
        const bool exact =
            bar.left > -kExact && bar.right < kExact && bar.top > -kExact && bar.bottom < kExact;
        if (period == 0 || rhythm.size() % 2 || bar.IsEmpty() || !exact) {
            Canvas::FillDashes(bar, alongX, rhythm, anchor, brush, brushOrigin);
            return;
        }
        ReleaseHeldFill();
        if (!SetBrush(brush, brushOrigin))
            return;
        // A butt-ended stroke along the bar's middle covers exactly its pixels, and its dashes
        // land on whole pixels.
        const std::int64_t begin = alongX ? bar.left : bar.top;
        const double offset = double(((begin - anchor) % period + period) % period);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_dash(cr_, dashLengths_.data(), int(dashLengths_.size()), offset);
        cairo_new_path(cr_);
        if (alongX) {
            cairo_set_line_width(cr_, double(bar.bottom) - bar.top);
            const double y = (double(bar.top) + bar.bottom) / 2;
            cairo_move_to(cr_, bar.left, y);
            cairo_line_to(cr_, bar.right, y);
        } else {
            cairo_set_line_width(cr_, double(bar.right) - bar.left);
            const double x = (double(bar.left) + bar.right) / 2;
            cairo_move_to(cr_, x, bar.top);
            cairo_line_to(cr_, x, bar.bottom);
        }
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
    }

    void FillPolygon(std::span<const Point> points, const Brush &brush, Point brushOrigin) override
    {
        const Drawing drawing;
        ReleaseHeldFill();
        if (points.size() < 3 || !SetBrush(brush, brushOrigin))
            return;
        cairo_new_path(cr_);
        AddPolygon(points);
        cairo_fill(cr_);
    }

    void FillPolygons(std::span<const Point> points, std::span<const std::uint32_t> counts,
                      const Brush &brush, Point brushOrigin) override
    {
        const Drawing drawing;
        ReleaseHeldFill();
        if (!SetBrush(brush, brushOrigin))
            return;
        cairo_new_path(cr_);
        for (std::span<const Point> polygon : Split(points, counts))
            if (polygon.size() >= 3)
                AddPolygon(polygon);
        cairo_fill(cr_);
    }

    void Polyline(std::span<const Point> points, Colour colour) override
    {
        const Drawing drawing;
        ReleaseHeldFill();
        if (points.size() < 2)
            return;
        if (Direct(Brush::Solid(colour))) {
            DirectPenLine(points, colour);
            return;
        }
        cairo_new_path(cr_);
        AddPenLine(points);
        FinishPenLines(colour);
    }

    void Polylines(std::span<const Point> points, std::span<const std::uint32_t> counts,
                   Colour colour) override
    {
        const Drawing drawing;
        ReleaseHeldFill();
        if (Direct(Brush::Solid(colour))) {
            for (std::span<const Point> line : Split(points, counts))
                DirectPenLine(line, colour);
            return;
        }
        cairo_new_path(cr_);
        for (std::span<const Point> line : Split(points, counts))
            if (line.size() >= 2)
                AddPenLine(line);
        FinishPenLines(colour);
    }

    void DrawBitmap(const Bitmap &bitmap, const Rect &dest, Scaling scaling) override
    {
        const Drawing drawing;
        ReleaseHeldFill();
        cairo_surface_t *source = SurfaceOf(bitmap);
        if (!source)
            return;
        cairo_pattern_t *pattern = cairo_pattern_create_for_surface(source);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, SourceWidth(source) / (double(dest.right) - dest.left),
                                SourceHeight(source) / (double(dest.bottom) - dest.top));
        cairo_matrix_translate(&m, -Coord(dest.left), -Coord(dest.top));
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern,
                                 scaling == Scaling::Nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        // Padding keeps a smoothed picture's edges from fading into nothing on the screen;
        // paper takes the picture unpadded, else cairo would pad a copy and lose the JPEG bytes.
        cairo_pattern_set_extend(pattern, paper_ ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
        cairo_set_source(cr_, pattern);
        cairo_new_path(cr_);
        AddRect(dest);
        cairo_fill(cr_);
        cairo_pattern_destroy(pattern);
    }

    void TileBitmap(const Bitmap &bitmap, const Rect &area, Point anchor, int tileWidth,
                    int tileHeight) override
    {
        const Drawing drawing;
        if (paper_) {
            HoldTiles(bitmap, area, anchor, tileWidth, tileHeight);
            return;
        }
        cairo_surface_t *source = SurfaceOf(bitmap);
        if (!source || tileWidth <= 0 || tileHeight <= 0)
            return;
        cairo_pattern_t *pattern = cairo_pattern_create_for_surface(source);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, SourceWidth(source) / tileWidth, SourceHeight(source) / tileHeight);
        cairo_matrix_translate(&m, -double(anchor.x), -double(anchor.y));
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_set_source(cr_, pattern);
        cairo_new_path(cr_);
        AddRect(area);
        cairo_fill(cr_);
        cairo_pattern_destroy(pattern);
    }

    void DrawGlyphs(const FontHandle &font, Colour colour, std::span<const GlyphPosition> glyphs) override
    {
        if (!font || glyphs.empty())
            return;
        // The lines' lengths are the font's advances, asked under the font's lock, which is taken
        // outside cairo's door (a fork takes it before it waits at the door).
        const FontRequest &request = font->Request();
        lineAdvances_.clear();
        if (request.underline || request.strikeOut)
            for (const GlyphPosition &g : glyphs)
                lineAdvances_.push_back(font->Advance(g.index));
        const Drawing drawing;
        ReleaseHeldFill();
        const Font::Impl &f = font->Internals();
        // The baseline lies the ascent below the reference point, down the turned cell.
        const double dx = f.ascent * f.sine, dy = f.ascent * f.cosine;
        runGlyphs_.resize(glyphs.size());
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            runGlyphs_[i] = {glyphs[i].index, Coord(glyphs[i].x) + dx, Coord(glyphs[i].y) + dy};
        cairo_set_scaled_font(cr_, f.turned);
        SetColour(cr_, colour);
        cairo_show_glyphs(cr_, runGlyphs_.data(), int(runGlyphs_.size()));
        if (request.underline)
            DrawGlyphLines(*font, glyphs, f.underlineOffset, f.underlineSize);
        if (request.strikeOut)
            DrawGlyphLines(*font, glyphs, f.strikeOffset, f.strikeSize);
    }

    void PushClip() override
    {
        const Drawing drawing;
        ReleaseHeldFill();
        savedClips_.push_back(clip_);
        cairo_save(cr_);
    }
    void PopClip() override
    {
        const Drawing drawing;
        ReleaseHeldFill();
        if (!savedClips_.empty()) {
            clip_ = savedClips_.back();
            savedClips_.pop_back();
        }
        cairo_restore(cr_);
    }

    void ClipRect(const Rect &rect) override
    {
        const Drawing drawing;
        ReleaseHeldFill();
        clip_.box = rect.IsEmpty() ? Rect{} : Intersection(clip_.box, rect);
        cairo_new_path(cr_);
        if (!rect.IsEmpty())
            AddRect(rect);
        cairo_clip(cr_);
    }

    void ClipPolygon(std::span<const Point> points) override
    {
        const Drawing drawing;
        ReleaseHeldFill();
        clip_.rectangular = false;
        cairo_new_path(cr_);
        if (points.size() >= 3)
            AddPolygon(points);
        cairo_clip(cr_);
    }

  private:
    // Paper's fills waiting to go out as one: rectangles with one brush, or with one picture
    // tiled on one grid.
    struct HeldFill {
        enum class Kind : std::uint8_t { None, Brush, Tiles };
        Kind kind = Kind::None;
        Brush brush;
        Point origin; // the brush's origin, or the grid's, brought within one pattern or tile
        Bitmap tile;
        int tileWidth = 0, tileHeight = 0;
        std::vector<Rect> rects;
    };

    void HoldFill(std::span<const Rect> rects, const Brush &brush, Point origin)
    {
        if (brush.kind == Brush::Kind::Null)
            return;
        // A pattern repeats every 8 pixels and a solid colour has no origin.
        origin =
            brush.kind == Brush::Kind::Pattern ? Point{Residue(origin.x, 8), Residue(origin.y, 8)} : Point{};
        if (held_.kind != HeldFill::Kind::Brush || !(held_.brush == brush) || !(held_.origin == origin)) {
            ReleaseHeldFill();
            held_.kind = HeldFill::Kind::Brush;
            held_.brush = brush;
            held_.origin = origin;
        }
        for (const Rect &rect : rects)
            if (!rect.IsEmpty())
                held_.rects.push_back(rect);
    }

    void HoldTiles(const Bitmap &bitmap, const Rect &area, Point anchor, int tileWidth, int tileHeight)
    {
        if (bitmap.IsNull() || tileWidth <= 0 || tileHeight <= 0 || area.IsEmpty())
            return;
        const Point origin{Residue(anchor.x, tileWidth), Residue(anchor.y, tileHeight)};
        if (held_.kind != HeldFill::Kind::Tiles || held_.tile.Identity() != bitmap.Identity() ||
            !(held_.origin == origin) || held_.tileWidth != tileWidth || held_.tileHeight != tileHeight) {
            ReleaseHeldFill();
            held_.kind = HeldFill::Kind::Tiles;
            held_.tile = bitmap;
            held_.origin = origin;
            held_.tileWidth = tileWidth;
            held_.tileHeight = tileHeight;
        }
        held_.rects.push_back(area);
    }

    // Solid fills and pen lines on the image, while the clip is a rectangle, are written straight
    // into its pixels: they are whole pixels in one opaque colour, so cairo would lay exactly
    // these, only after building a path and finding its boxes (for a pen line's staircase, one
    // box a pixel). Cairo draws nothing between its calls on an image, so nothing is pending.
    bool Direct(const Brush &brush) const
    {
        return pixels_ != nullptr && clip_.rectangular && brush.kind == Brush::Kind::Solid;
    }

    void FillDirect(std::span<const Rect> rects, Colour colour)
    {
        // As cairo stores an opaque colour in an RGB24 pixel.
        const std::uint32_t word = 0xFF000000u | std::uint32_t(RedOf(colour)) << 16 |
                                   std::uint32_t(GreenOf(colour)) << 8 | BlueOf(colour);
        Rect touched{};
        for (const Rect &rect : rects) {
            const Rect r = Intersection(rect, clip_.box);
            if (r.IsEmpty())
                continue;
            pixman_fill(reinterpret_cast<std::uint32_t *>(pixels_), stride_ / 4, 32, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, word);
            touched = touched.IsEmpty()
                          ? r
                          : Rect{std::min(touched.left, r.left), std::min(touched.top, r.top),
                                 std::max(touched.right, r.right), std::max(touched.bottom, r.bottom)};
        }
        if (!touched.IsEmpty())
            cairo_surface_mark_dirty_rectangle(surface_, touched.left, touched.top,
                                               touched.right - touched.left, touched.bottom - touched.top);
    }

    void DirectPenLine(std::span<const Point> points, Colour colour)
    {
        penRuns_.clear();
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            LinePixelRuns(points[i], points[i + 1], clip_.box,
                          [this](const Rect &r) { penRuns_.push_back(r); });
        FillDirect(penRuns_, colour);
    }

    void AddRect(const Rect &r)
    {
        const double l = Coord(r.left), t = Coord(r.top);
        cairo_rectangle(cr_, l, t, Coord(r.right) - l, Coord(r.bottom) - t);
    }

    // A pen line's pixels, as GDI lays them, on the image; on paper a one-pixel stroke through
    // the pixels' centres, which a viewer draws as GDI would (an outline is then one stroke, not a
    // path of every pixel).
    void AddPenLine(std::span<const Point> points)
    {
        if (paper_) {
            cairo_new_sub_path(cr_);
            for (const Point &p : points)
                cairo_line_to(cr_, Coord(p.x) + 0.5, Coord(p.y) + 0.5);
            if (points.size() > 2 && points.front() == points.back())
                cairo_close_path(cr_);
            return;
        }
        const Rect within = extent_;
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            LinePixelRuns(points[i], points[i + 1], within, [this](const Rect &r) { AddRect(r); });
    }

    void FinishPenLines(Colour colour)
    {
        SetColour(cr_, colour);
        if (!paper_) {
            cairo_fill(cr_);
            return;
        }
        cairo_set_line_width(cr_, 1);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr_);
    }

    void AddPolygon(std::span<const Point> points)
    {
        cairo_move_to(cr_, Coord(points[0].x), Coord(points[0].y));
        for (std::size_t i = 1; i < points.size(); ++i)
            cairo_line_to(cr_, Coord(points[i].x), Coord(points[i].y));
        cairo_close_path(cr_);
    }

    // A line along each glyph's baseline, `offset` below it and `size` thick: GDI draws a
    // font's underline and strike-out with the text.
    void DrawGlyphLines(const Font &font, std::span<const GlyphPosition> glyphs, double offset, double size)
    {
        const Font::Impl &f = font.Internals();
        const double c = f.cosine, s = f.sine, down = f.ascent + offset;
        cairo_new_path(cr_);
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const GlyphPosition &g = glyphs[i];
            const double advance = lineAdvances_[i];
            const double x = Coord(g.x) + down * s, y = Coord(g.y) + down * c;
            cairo_move_to(cr_, x, y);
            cairo_line_to(cr_, x + advance * c, y - advance * s);
            cairo_line_to(cr_, x + advance * c + size * s, y - advance * s + size * c);
            cairo_line_to(cr_, x + size * s, y + size * c);
            cairo_close_path(cr_);
        }
        cairo_fill(cr_);
    }

    bool SetBrush(const Brush &brush, Point origin)
    {
        switch (brush.kind) {
        case Brush::Kind::Null:
            return false;
        case Brush::Kind::Solid:
            SetColour(cr_, brush.fore);
            return true;
        case Brush::Kind::Pattern:
            break;
        }
        std::uint64_t rows = 0;
        for (std::uint8_t r : brush.rows)
            rows = rows << 8 | r;
        const auto key = std::make_tuple(rows, brush.fore, brush.back);
        auto it = patterns_.find(key);
        if (it == patterns_.end()) {
            if (patterns_.size() >= 64) {
                for (auto &[k, p] : patterns_)
                    cairo_pattern_destroy(p);
                patterns_.clear();
            }
            cairo_surface_t *tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
            auto *data = cairo_image_surface_get_data(tile);
            const int stride = cairo_image_surface_get_stride(tile);
            auto word = [](Colour c) { return std::uint32_t(RedOf(c) << 16 | GreenOf(c) << 8 | BlueOf(c)); };
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    reinterpret_cast<std::uint32_t *>(data + y * stride)[x] =
                        word((brush.rows[y] >> (7 - x)) & 1 ? brush.back : brush.fore);
            cairo_surface_mark_dirty(tile);
            cairo_pattern_t *pattern = cairo_pattern_create_for_surface(tile);
            cairo_surface_destroy(tile);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            it = patterns_.emplace(key, pattern).first;
        }
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, -double(origin.x), -double(origin.y));
        cairo_pattern_set_matrix(it->second, &m);
        cairo_set_source(cr_, it->second);
        return true;
    }

    // One cairo surface per picture for as long as the canvas draws it; the picture's own data
    // stays alive with the surface (paper may write it out only at the end of the page).
    cairo_surface_t *SurfaceOf(const Bitmap &bitmap)
    {
        if (bitmap.IsNull())
            return nullptr;
        if (auto it = bitmaps_.find(bitmap.Identity()); it != bitmaps_.end())
            return it->second;
        if (bitmaps_.size() >= 64)
            ForgetBitmaps();
        const bool placedOnly = bitmap.Pixels() == nullptr;
        if (placedOnly && !(paper_ && !bitmap.JpegBytes().empty()))
            return nullptr;
        auto *keep = new Bitmap(bitmap);
        auto *pixels = reinterpret_cast<unsigned char *>(const_cast<std::uint32_t *>(bitmap.Pixels()));
        // A picture placed as its JPEG bytes still needs a surface for cairo to place. One pixel
        // is enough (the pattern maps it to the box, the PDF stretches the JPEG over it): cairo
        // copies a source's pixels whenever it lets one go that a page still refers to, which
        // for a surface of the photograph's size cost a megabyte of copying per photograph.
        cairo_surface_t *surface =
            placedOnly ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)
                       : cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, bitmap.Width(),
                                                             bitmap.Height(), bitmap.Width() * 4);
        static cairo_user_data_key_t keepKey;
        cairo_surface_set_user_data(surface, &keepKey, keep,
                                    [](void *p) { delete static_cast<Bitmap *>(p); });
        if (const auto jpeg = bitmap.JpegBytes(); !jpeg.empty()) {
            cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, jpeg.data(), jpeg.size(), nullptr,
                                        nullptr);
            // Drawn many times (tiles), embedded once.
            const std::string id = std::to_string(reinterpret_cast<std::uintptr_t>(bitmap.Identity()));
            auto *idCopy = new std::string(id);
            cairo_surface_set_mime_data(
                surface, CAIRO_MIME_TYPE_UNIQUE_ID, reinterpret_cast<const unsigned char *>(idCopy->data()),
                idCopy->size(), [](void *p) { delete static_cast<std::string *>(p); }, idCopy);
        }
        bitmaps_.emplace(bitmap.Identity(), surface);
        return surface;
    }

    // Paper's surfaces stay until the document ends: a photograph's is known to the PDF by the
    // address of its picture (its unique id), and a picture let go mid-document may leave that
    // address to the next one, which cairo would then take for the first and print it instead.
    void ForgetBitmaps()
    {
        for (auto &[id, surface] : bitmaps_) {
            if (paper_)
                retired_.push_back(surface);
            else
                cairo_surface_destroy(surface);
        }
        bitmaps_.clear();
    }

    void ReleaseBitmaps()
    {
        for (auto &[id, surface] : bitmaps_)
            cairo_surface_destroy(surface);
        bitmaps_.clear();
        for (cairo_surface_t *surface : retired_)
            cairo_surface_destroy(surface);
        retired_.clear();
    }

    cairo_t *cr_;
    // The image's own pixels (none on paper), and the clip while it is known to be a rectangle.
    cairo_surface_t *surface_ = nullptr;
    unsigned char *pixels_ = nullptr;
    int stride_ = 0;
    struct Clip {
        Rect box;
        bool rectangular = false;
    };
    Clip clip_;
    std::vector<Clip> savedClips_;
    std::vector<Rect> penRuns_;
    std::vector<double> dashLengths_; // kept between strokes
    Rect extent_;
    bool paper_;
    std::map<std::tuple<std::uint64_t, Colour, Colour>, cairo_pattern_t *> patterns_;
    std::unordered_map<const void *, cairo_surface_t *> bitmaps_;
    std::vector<cairo_surface_t *> retired_;
    std::vector<cairo_glyph_t> runGlyphs_;
    std::vector<double> lineAdvances_; // kept between runs
    HeldFill held_;
};

} // namespace

// ---------------------------------------------------------------------------------- ImageSurface

struct ImageSurface::Impl {
    cairo_surface_t *surface = nullptr;
    std::unique_ptr<CairoCanvas> canvas;
};

ImageSurface::ImageSurface(int width, int height, Colour background) : impl_(std::make_unique<Impl>())
{
    const Drawing drawing;
    width = std::max(width, 0);
    height = std::max(height, 0);
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    impl_->canvas = std::make_unique<CairoCanvas>(impl_->surface, Rect{0, 0, width, height}, false, 1.0, 1.0);
    cairo_t *cr = impl_->canvas->Context();
    SetColour(cr, background);
    cairo_paint(cr);
}

ImageSurface::~ImageSurface()
{
    const Drawing drawing;
    impl_->canvas.reset();
    cairo_surface_destroy(impl_->surface);
}

Canvas &ImageSurface::Target()
{
    return *impl_->canvas;
}

int ImageSurface::Width() const
{
    const Drawing drawing;
    return cairo_image_surface_get_width(impl_->surface);
}

int ImageSurface::Height() const
{
    const Drawing drawing;
    return cairo_image_surface_get_height(impl_->surface);
}

const std::uint8_t *ImageSurface::Data() const
{
    const Drawing drawing;
    cairo_surface_flush(impl_->surface);
    return cairo_image_surface_get_data(impl_->surface);
}

int ImageSurface::Stride() const
{
    const Drawing drawing;
    return cairo_image_surface_get_stride(impl_->surface);
}

Colour ImageSurface::PixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return 0;
    const std::uint32_t word = reinterpret_cast<const std::uint32_t *>(Data() + y * Stride())[x];
    return RgbColour((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
}

bool ImageSurface::WritePng(const std::string &path) const
{
    const Drawing drawing;
    cairo_surface_flush(impl_->surface);
    return cairo_surface_write_to_png(impl_->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ----------------------------------------------------------------------------------- PdfDocument

struct PdfDocument::Impl {
    cairo_surface_t *surface = nullptr;
    std::unique_ptr<CairoCanvas> canvas;
    Sink sink;
    int dpiX = 72, dpiY = 72;
    bool pageOpen = false;
    bool finished = false;
    bool writeFailed = false;

    void Open(int x, int y)
    {
        dpiX = x > 0 ? x : 72;
        dpiY = y > 0 ? y : 72;
        canvas = std::make_unique<CairoCanvas>(surface, Rect{}, true, 72.0 / dpiX, 72.0 / dpiY);
    }
};

PdfDocument::PdfDocument(const std::string &path, int dpiX, int dpiY) : impl_(std::make_unique<Impl>())
{
    const Drawing drawing;
    impl_->surface = cairo_pdf_surface_create(path.c_str(), 1, 1);
    impl_->Open(dpiX, dpiY);
}

PdfDocument::PdfDocument(Sink sink, int dpiX, int dpiY) : impl_(std::make_unique<Impl>())
{
    const Drawing drawing;
    impl_->sink = std::move(sink);
    impl_->surface = cairo_pdf_surface_create_for_stream(
        [](void *closure, const unsigned char *data, unsigned int length) {
            auto *impl = static_cast<Impl *>(closure);
            if (impl->writeFailed || !impl->sink || !impl->sink(data, length)) {
                impl->writeFailed = true;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            return CAIRO_STATUS_SUCCESS;
        },
        impl_.get(), 1, 1);
    impl_->Open(dpiX, dpiY);
}

PdfDocument::~PdfDocument()
{
    const Drawing drawing;
    Finish();
    impl_->canvas.reset();
    cairo_surface_destroy(impl_->surface);
}

Canvas &PdfDocument::StartPage(int widthPixels, int heightPixels)
{
    return StartPage(widthPixels, heightPixels, {0, 0, std::max(widthPixels, 1), std::max(heightPixels, 1)});
}

Canvas &PdfDocument::StartPage(int widthPixels, int heightPixels, const Rect &printable)
{
    const Drawing drawing;
    if (impl_->finished)
        return *impl_->canvas; // draws nothing: the surface is closed
    cairo_t *cr = impl_->canvas->Context();
    impl_->canvas->ReleaseHeldFill();
    if (impl_->pageOpen)
        cairo_show_page(cr);
    widthPixels = std::max(widthPixels, 1);
    heightPixels = std::max(heightPixels, 1);
    cairo_pdf_surface_set_size(impl_->surface, widthPixels * 72.0 / impl_->dpiX,
                               heightPixels * 72.0 / impl_->dpiY);
    const Rect area = Intersection(printable, {0, 0, widthPixels, heightPixels});
    const bool whole = area == Rect{0, 0, widthPixels, heightPixels};
    // The previous page may have moved the origin; a whole page keeps cairo's plain state.
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    cairo_scale(cr, 72.0 / impl_->dpiX, 72.0 / impl_->dpiY);
    if (!whole) {
        cairo_translate(cr, area.left, area.top);
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, std::max(area.right - area.left, 0), std::max(area.bottom - area.top, 0));
        cairo_clip(cr);
    }
    impl_->canvas->SetExtent(
        {0, 0, std::max(area.right - area.left, 0), std::max(area.bottom - area.top, 0)});
    impl_->pageOpen = true;
    return *impl_->canvas;
}

bool PdfDocument::Finish()
{
    const Drawing drawing;
    if (!impl_->finished) {
        impl_->finished = true;
        impl_->canvas->ReleaseHeldFill();
        if (impl_->pageOpen)
            cairo_show_page(impl_->canvas->Context());
        impl_->pageOpen = false;
        cairo_surface_finish(impl_->surface);
    }
    return !impl_->writeFailed && cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
}

} // namespace gdi
