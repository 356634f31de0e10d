// Recordings of drawing (the system's metafiles): primitives in device pixels, the bounds of
// what they drew, and a stored form of our own.
//
// Stored form, little-endian, version 1:
//   "KREC", version u16, 0 u16
//   has-bounds u8, bounds i32 x 4 (inclusive)
//   fonts u32, each: name length u32, name (UTF-8), em pixels f64, flags u8 (1 bold, 2 italic,
//     4 underline, 8 strike-out), escapement i32
//   bitmaps u32, each: width u32, height u32, width x height pixels u32, JPEG length u32, bytes
//   primitives length u32, then exactly that many bytes of primitives to the end:
//     1 fill rect: rect, brush, brush origin       6 glyphs: font u32, colour u32, count u32,
//     2 fill polygon: count u32, points, brush,       then index u32, x i32, y i32 each
//       brush origin                               7 push clip
//     3 polyline: count u32, points, colour u32    8 pop clip
//     4 bitmap: bitmap u32, rect, scaling u8       9 clip rect: rect
//     5 tile: bitmap u32, area rect, anchor point,  10 clip polygon: count u32, points
//       tile width i32, tile height i32
//   rect = left, top, right, bottom i32; point = x, y i32; brush = kind u8 (0 none, 1 solid:
//   colour u32; 2 pattern: fore u32, back u32, 8 row bytes).
// The same walk that plays a recording checks it, so a stored recording is checked entirely
// before anything of it is believed.
#include "platform/bytes/LittleEndian.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace gdi
{
namespace
{

// The magic and version open every stored recording; the limits below are enforced only when Read
// loads one.
constexpr std::uint8_t kMagic[4] = {'K', 'R', 'E', 'C'};
constexpr std::uint16_t kVersion = 1;
constexpr int kLargestBitmapSide = 1 << 15;
constexpr std::size_t kLongestFaceName = 256;
constexpr double kLargestEm = 20000;

// Values 1 to 10 are the op bytes of the stored form, so reordering them would misread every
// stored recording.
enum Op : std::uint8_t {
    kFillRect = 1,
    kFillPolygon,
    kPolyline,
    kBitmap,
    kTile,
    kGlyphs,
    kPushClip,
    kPopClip,
    kClipRect,
    kClipPolygon,
};

// Reads fields within its bytes; every read past the end fails and fails the rest.
class Reader
{
  public:
    // The reader starts in a good state; `ok_` only ever goes from true to false.
    explicit Reader(std::span<const std::uint8_t> bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size())
    {
    }
    bool Ok() const { return ok_; }
    // Reports zero once failed, so any count checked against it also fails.
    std::size_t Left() const { return ok_ ? std::size_t(end_ - p_) : 0; }
    bool AtEnd() const { return ok_ && p_ == end_; }
    // A failed take returns nullptr and makes every later read fail too.
    const std::uint8_t *Take(std::size_t n)
    {
        if (!ok_ || Left() < n) {
            ok_ = false;
            return nullptr;
        }
        const std::uint8_t *at = p_;
        p_ += n;
        return at;
    }
    // Reads return 0 after a failure, so a caller can read a whole record and check Ok once.
    std::uint8_t U8()
    {
        const auto *b = Take(1);
        return b ? *b : 0;
    }
    std::uint16_t U16()
    {
        const auto *b = Take(2);
        return b ? le::GetU16(b) : 0;
    }
    std::uint32_t U32()
    {
        const auto *b = Take(4);
        return b ? le::GetU32(b) : 0;
    }
    std::int32_t I32() { return std::int32_t(U32()); }
    double F64()
    {
        const auto *b = Take(8);
        return b ? le::GetDouble(b) : 0;
    }
    // Braced lists evaluate left to right, so x is read before y, and left, top, right, bottom in
    // that order.
    Point P() { return {I32(), I32()}; }
    Rect R() { return {I32(), I32(), I32(), I32()}; }
    // A count of items `size` bytes each that must all still be there.
    std::uint32_t Count(std::size_t size)
    {
        // Compares against `Left() / size` so that `n * size` is never formed and cannot overflow.
        // For example, 3 items of 8 bytes need at least 24 bytes left. It checks only a minimum
        // per item, not that the items fit exactly.
        const std::uint32_t n = U32();
        if (ok_ && std::size_t(n) > Left() / size)
            ok_ = false;
        return ok_ ? n : 0;
    }
    void Fail() { ok_ = false; }

  private:
    const std::uint8_t *p_;
    const std::uint8_t *end_;
    bool ok_ = true;
};

// The signed value is stored as its two's-complement bits; I32 reverses this.
void PutI32(std::vector<std::uint8_t> &b, std::int32_t v)
{
    le::AppendU32(b, std::uint32_t(v));
}
void PutPoint(std::vector<std::uint8_t> &b, Point p)
{
    PutI32(b, p.x);
    PutI32(b, p.y);
}
void PutRect(std::vector<std::uint8_t> &b, const Rect &r)
{
    PutI32(b, r.left);
    PutI32(b, r.top);
    PutI32(b, r.right);
    PutI32(b, r.bottom);
}
void PutPoints(std::vector<std::uint8_t> &b, std::span<const Point> points)
{
    le::AppendU32(b, std::uint32_t(points.size()));
    for (const Point &p : points)
        PutPoint(b, p);
}
// A null brush writes only its kind byte; ReadBrush reads back kinds 0, 1 and 2 with these same
// field layouts.
void PutBrush(std::vector<std::uint8_t> &b, const Brush &brush)
{
    b.push_back(std::uint8_t(brush.kind));
    if (brush.kind == Brush::Kind::Solid) {
        le::AppendU32(b, brush.fore);
    } else if (brush.kind == Brush::Kind::Pattern) {
        le::AppendU32(b, brush.fore);
        le::AppendU32(b, brush.back);
        b.insert(b.end(), brush.rows.begin(), brush.rows.end());
    }
}

// An unknown kind byte fails the reader and yields a default brush, which callers discard after
// checking Ok.
Brush ReadBrush(Reader &in)
{
    Brush brush;
    switch (in.U8()) {
    case 0:
        break;
    case 1:
        brush = Brush::Solid(in.U32());
        break;
    case 2: {
        brush.kind = Brush::Kind::Pattern;
        brush.fore = in.U32();
        brush.back = in.U32();
        // If the eight row bytes are missing, the rows keep their defaults and the reader has
        // already failed.
        if (const auto *rows = in.Take(8))
            std::copy(rows, rows + 8, brush.rows.begin());
        break;
    }
    default:
        in.Fail();
    }
    return brush;
}

// Count(8) proves all points are present before the vector is sized, so a forged count cannot
// force a large allocation. Each coordinate is widened to 64 bits before the offset is added, then
// passed through Clamp32.
std::vector<Point> ReadPoints(Reader &in, Point offset)
{
    const std::uint32_t n = in.Count(8);
    std::vector<Point> points(n);
    for (Point &p : points) {
        const Point q = in.P();
        p = {Clamp32(std::int64_t(q.x) + offset.x), Clamp32(std::int64_t(q.y) + offset.y)};
    }
    return points;
}

Point Moved(Point p, Point offset)
{
    return {Clamp32(std::int64_t(p.x) + offset.x), Clamp32(std::int64_t(p.y) + offset.y)};
}

Rect Moved(const Rect &r, Point offset)
{
    const Point a = Moved(Point{r.left, r.top}, offset), b = Moved(Point{r.right, r.bottom}, offset);
    return {a.x, a.y, b.x, b.y};
}

// Lead bytes below 0x80 take one byte, 110xxxxx two, 1110xxxx three and 11110xxx four; every
// following byte must be 10xxxxxx. For example, C3 A9 gives 0xC3 >> 5 == 6, so two bytes, and 0xA9
// & 0xC0 == 0x80. A NUL byte is rejected.
bool ValidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || c == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

std::string Hex(Colour c)
{
    // Eight bytes hold "#RRGGBB" and its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
    return text;
}

std::string Text(Point p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

std::string Text(const Rect &r)
{
    return Text(Point{r.left, r.top}) + " " + Text(Point{r.right, r.bottom});
}

// Only pattern brushes print their origin, since it matters only where a pattern is aligned.
std::string Text(const Brush &brush, Point origin)
{
    switch (brush.kind) {
    case Brush::Kind::Null:
        return "none";
    case Brush::Kind::Solid:
        return "solid " + Hex(brush.fore);
    case Brush::Kind::Pattern:
        break;
    }
    std::string rows;
    char hex[3];
    for (std::uint8_t r : brush.rows) {
        std::snprintf(hex, sizeof hex, "%02X", r);
        rows += hex;
    }
    return "pattern " + Hex(brush.fore) + " " + Hex(brush.back) + " " + rows + " @" + Text(origin);
}

// Formats points as the count, a colon, then each "x,y".
std::string Text(std::span<const Point> points)
{
    std::string s = std::to_string(points.size()) + ":";
    for (const Point &p : points)
        s += " " + Text(p);
    return s;
}

} // namespace

// ----------------------------------------------------------------------------------- Recording

struct Recording::Impl {
    // Encoded primitives in the stored form, without the length prefix.
    std::vector<std::uint8_t> ops;
    // Tables that glyph and bitmap ops refer to by index; Walk rejects any index past their ends.
    std::vector<FontHandle> fonts;
    std::vector<Bitmap> bitmaps;
    // Bounds are kept half-open here; Bounds and Store give them inclusive, and Read turns them
    // half-open again.
    bool hasBounds = false;
    Rect bounds; // half-open while recording

    // While recording: where each font and picture went in the tables, and the clip's box.
    std::map<const Font *, std::uint32_t> fontIndex;
    // Keyed by Bitmap::Identity, so drawing the same bitmap again reuses its slot.
    std::map<const void *, std::uint32_t> bitmapIndex;
    // Only a box. A polygon clip is widened to its pixel box, so bounds can be larger than what a
    // polygon clip lets through.
    Rect clip;
    std::vector<Rect> savedClips;
    // Saves made before the last Take: their restores belong to the recording taken then.
    std::size_t inheritedSaves = 0;

    // Walks the primitives in order, handing each to `target` moved by `offset`; false (at the
    // first fault) when the bytes are not a well-formed list for these tables.
    bool Walk(Canvas *target, Point offset, std::string *listing) const;
    // Adds a drawn box, cut to the clip, to the bounds. For example, bounds {0,0,10,10} and a
    // visible {5,5,20,8} give {0,0,20,10}. A box outside the clip adds nothing.
    void Grow(const Rect &box)
    {
        const Rect visible = Intersection(box, clip);
        if (visible.IsEmpty())
            return;
        if (!hasBounds) {
            bounds = visible;
            hasBounds = true;
            return;
        }
        bounds = {std::min(bounds.left, visible.left), std::min(bounds.top, visible.top),
                  std::max(bounds.right, visible.right), std::max(bounds.bottom, visible.bottom)};
    }
};

// Each case reads all of its fields first and checks Ok once before emitting anything. With no
// target and no listing, this only checks the list.
bool Recording::Impl::Walk(Canvas *target, Point offset, std::string *listing) const
{
    Reader in(ops);
    int depth = 0;
    auto line = [&](const std::string &text) {
        if (listing)
            *listing += text + "\n";
    };
    // On a failure the loop stops after the current case, so primitives before the fault have
    // already been drawn.
    while (in.Ok() && !in.AtEnd()) {
        switch (in.U8()) {
        case kFillRect: {
            const Rect r = Moved(in.R(), offset);
            const Brush brush = ReadBrush(in);
            const Point origin = Moved(in.P(), offset);
            if (!in.Ok())
                break;
            line("fill-rect " + Text(r) + " " + Text(brush, origin));
            if (target)
                target->FillRect(r, brush, origin);
            break;
        }
        case kFillPolygon: {
            const std::vector<Point> points = ReadPoints(in, offset);
            const Brush brush = ReadBrush(in);
            const Point origin = Moved(in.P(), offset);
            if (!in.Ok())
                break;
            line("fill-polygon " + Text(points) + " " + Text(brush, origin));
            if (target)
                target->FillPolygon(points, brush, origin);
            break;
        }
        case kPolyline: {
            const std::vector<Point> points = ReadPoints(in, offset);
            const Colour colour = in.U32();
            if (!in.Ok())
                break;
            line("line " + Text(points) + " " + Hex(colour));
            if (target)
                target->Polyline(points, colour);
            break;
        }
        case kBitmap: {
            const std::uint32_t index = in.U32();
            const Rect dest = Moved(in.R(), offset);
            const std::uint8_t scaling = in.U8();
            // Scaling must be 0 or 1 so that the cast to Scaling below gets a known value.
            if (index >= bitmaps.size() || scaling > 1)
                in.Fail();
            if (!in.Ok())
                break;
            const Bitmap &b = bitmaps[index];
            line("bitmap " + std::to_string(index) + " " + Text(dest) + (scaling ? " smooth" : " nearest"));
            if (target)
                target->DrawBitmap(b, dest, Scaling(scaling));
            break;
        }
        case kTile: {
            const std::uint32_t index = in.U32();
            const Rect area = Moved(in.R(), offset);
            const Point anchor = Moved(in.P(), offset);
            const std::int32_t w = in.I32(), h = in.I32();
            if (index >= bitmaps.size() || w <= 0 || h <= 0)
                in.Fail();
            if (!in.Ok())
                break;
            line("tile " + std::to_string(index) + " " + Text(area) + " @" + Text(anchor) + " " +
                 std::to_string(w) + "x" + std::to_string(h));
            if (target)
                target->TileBitmap(bitmaps[index], area, anchor, w, h);
            break;
        }
        case kGlyphs: {
            const std::uint32_t index = in.U32();
            const Colour colour = in.U32();
            // Each glyph is 12 bytes (index, x, y), so the count is checked against the bytes left
            // before the vector is sized.
            const std::uint32_t n = in.Count(12);
            if (index >= fonts.size())
                in.Fail();
            if (!in.Ok())
                break;
            std::vector<GlyphPosition> glyphs(n);
            for (GlyphPosition &g : glyphs) {
                g.index = in.U32();
                const Point p = Moved(in.P(), offset);
                g.x = p.x;
                g.y = p.y;
            }
            if (!in.Ok())
                break;
            if (listing) {
                std::string text =
                    "glyphs " + std::to_string(index) + " " + Hex(colour) + " " + std::to_string(n) + ":";
                for (const GlyphPosition &g : glyphs)
                    text += " " + std::to_string(g.index) + "@" + Text(Point{g.x, g.y});
                line(text);
            }
            if (target)
                target->DrawGlyphs(fonts[index], colour, glyphs);
            break;
        }
        case kPushClip:
            ++depth;
            line("push");
            if (target)
                target->PushClip();
            break;
        case kPopClip:
            // A pop with no matching push in this list fails, so the walk never pops a clip it did
            // not push.
            if (--depth < 0) {
                in.Fail();
                break;
            }
            line("pop");
            if (target)
                target->PopClip();
            break;
        case kClipRect: {
            const Rect r = Moved(in.R(), offset);
            if (!in.Ok())
                break;
            line("clip-rect " + Text(r));
            if (target)
                target->ClipRect(r);
            break;
        }
        case kClipPolygon: {
            const std::vector<Point> points = ReadPoints(in, offset);
            if (!in.Ok())
                break;
            line("clip-polygon " + Text(points));
            if (target)
                target->ClipPolygon(points);
            break;
        }
        default:
            in.Fail();
        }
    }
    // Saves left open at the end are closed, so the target's clip comes back whole.
    for (; target && depth > 0; --depth)
        target->PopClip();
    // Whether the list was well-formed, including for the records before any fault.
    return in.Ok();
}

Recording::Recording() : impl_(std::make_unique<Impl>()) {}
Recording::~Recording() = default;
Recording::Recording(Recording &&) noexcept = default;
Recording &Recording::operator=(Recording &&) noexcept = default;
// Copies take a new Impl copied from the other, so two recordings never share tables.
Recording::Recording(const Recording &other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Recording &Recording::operator=(const Recording &other)
{
    if (this != &other)
        impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

bool Recording::HasBounds() const
{
    return impl_->hasBounds;
}

// Converts half-open to inclusive: {0,0,10,10} becomes {0,0,9,9}. Without bounds it returns an
// empty Rect, which Store writes and Read requires.
Rect Recording::Bounds() const
{
    if (!impl_->hasBounds)
        return {};
    const Rect &b = impl_->bounds;
    return {b.left, b.top, b.right - 1, b.bottom - 1};
}

// The outer push and pop undo clip ops made outside any push. The walk's result is ignored, so a
// damaged tail is skipped while earlier primitives are still drawn.
void Recording::Play(Canvas &target, Point offset) const
{
    target.PushClip();
    impl_->Walk(&target, offset, nullptr);
    target.PopClip();
}

// Lists the font table, then the picture table, then one line per primitive, with no offset
// applied.
std::string Recording::Listing() const
{
    std::string text;
    for (std::size_t i = 0; i < impl_->fonts.size(); ++i) {
        const FontRequest &f = impl_->fonts[i]->Request();
        char em[32];
        std::snprintf(em, sizeof em, "%g", f.emPixels);
        text += "font " + std::to_string(i) + " " + f.faceName + " " + em + (f.bold ? " bold" : "") +
                (f.italic ? " italic" : "") + (f.underline ? " underline" : "") +
                (f.strikeOut ? " strike" : "") +
                (f.escapement ? " turned " + std::to_string(f.escapement) : "") + "\n";
    }
    for (std::size_t i = 0; i < impl_->bitmaps.size(); ++i) {
        const Bitmap &b = impl_->bitmaps[i];
        text += "picture " + std::to_string(i) + " " + std::to_string(b.Width()) + "x" +
                std::to_string(b.Height()) + (b.JpegBytes().empty() ? "" : " jpeg") + "\n";
    }
    impl_->Walk(nullptr, {}, &text);
    return text;
}

// Writes the stored form described above. The version is written low byte first, and the bounds
// are written inclusive through Bounds().
std::vector<std::uint8_t> Recording::Store() const
{
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    out.push_back(std::uint8_t(kVersion));
    out.push_back(std::uint8_t(kVersion >> 8));
    out.push_back(0);
    out.push_back(0);
    out.push_back(impl_->hasBounds ? 1 : 0);
    PutRect(out, Bounds());
    le::AppendU32(out, std::uint32_t(impl_->fonts.size()));
    for (const FontHandle &font : impl_->fonts) {
        const FontRequest &f = font->Request();
        le::AppendU32(out, std::uint32_t(f.faceName.size()));
        out.insert(out.end(), f.faceName.begin(), f.faceName.end());
        le::AppendDouble(out, f.emPixels);
        out.push_back(std::uint8_t((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) |
                                   (f.strikeOut ? 8 : 0)));
        PutI32(out, f.escapement);
    }
    le::AppendU32(out, std::uint32_t(impl_->bitmaps.size()));
    for (const Bitmap &b : impl_->bitmaps) {
        le::AppendU32(out, std::uint32_t(b.Width()));
        le::AppendU32(out, std::uint32_t(b.Height()));
        const std::size_t n = std::size_t(b.Width()) * std::size_t(b.Height());
        for (std::size_t i = 0; i < n; ++i)
            le::AppendU32(out, b.Pixels()[i] & 0xFFFFFF);
        const auto jpeg = b.JpegBytes();
        le::AppendU32(out, std::uint32_t(jpeg.size()));
        out.insert(out.end(), jpeg.begin(), jpeg.end());
    }
    le::AppendU32(out, std::uint32_t(impl_->ops.size()));
    out.insert(out.end(), impl_->ops.begin(), impl_->ops.end());
    return out;
}

// Sections are read in stored order and each is checked before the next. On failure, `error` gets
// a short reason and nullopt is returned.
std::optional<Recording> Recording::Read(std::span<const std::uint8_t> bytes, std::string *error)
{
    auto fail = [&](const char *why) -> std::optional<Recording> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Reader in(bytes);
    const std::uint8_t *magic = in.Take(4);
    if (!magic || !std::equal(magic, magic + 4, kMagic))
        return fail("not a recording");
    // Both halves must match, or reading stops at the first mismatch.
    if (in.U16() != kVersion || in.U16() != 0)
        return fail("a recording of another version");
    Recording recording;
    Impl &r = *recording.impl_;
    const std::uint8_t hasBounds = in.U8();
    const Rect bounds = in.R();
    // Bounds are of pixels drawn, so they end before the last coordinate there is.
    if (!in.Ok() || hasBounds > 1 || (!hasBounds && bounds != Rect{}) ||
        (hasBounds && (bounds.left > bounds.right || bounds.top > bounds.bottom ||
                       bounds.right == std::numeric_limits<std::int32_t>::max() ||
                       bounds.bottom == std::numeric_limits<std::int32_t>::max())))
        return fail("damaged bounds");
    r.hasBounds = hasBounds != 0;
    if (r.hasBounds)
        r.bounds = {bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1};

    // Seventeen bytes is the smallest font record (an empty name), so the count cannot exceed what
    // is left.
    const std::uint32_t fontCount = in.Count(4 + 8 + 1 + 4);
    for (std::uint32_t i = 0; i < fontCount && in.Ok(); ++i) {
        FontRequest f;
        const std::uint32_t length = in.Count(1);
        const std::uint8_t *name = in.Take(length);
        f.emPixels = in.F64();
        const std::uint8_t flags = in.U8();
        f.escapement = in.I32();
        // A short read breaks out, and the check after the loop reports the damaged table.
        if (!in.Ok())
            break;
        f.faceName.assign(reinterpret_cast<const char *>(name), length);
        // Names may be up to 256 bytes of valid UTF-8 with no NUL. Em size must be finite, above 0
        // and at most 20000, and only the four flag bits may be set.
        if (length > kLongestFaceName || !ValidUtf8(f.faceName) || !std::isfinite(f.emPixels) ||
            !(f.emPixels > 0) || f.emPixels > kLargestEm || flags > 15)
            return fail("damaged font");
        f.bold = flags & 1;
        f.italic = flags & 2;
        f.underline = flags & 4;
        f.strikeOut = flags & 8;
        r.fonts.push_back(Font::Get(f));
    }
    if (!in.Ok())
        return fail("damaged font table");

    // Twelve bytes (width, height and JPEG length) is the smallest picture record.
    const std::uint32_t bitmapCount = in.Count(12);
    for (std::uint32_t i = 0; i < bitmapCount && in.Ok(); ++i) {
        const std::uint32_t w = in.U32(), h = in.U32();
        // Sides are at most 32768, so `w * h` is at most 2^30 and fits in size_t. Comparing it to
        // `Left() / 4` before allocating stops a forged size from forcing a huge vector. For
        // example, 2x3 needs 24 bytes.
        if (!in.Ok() || w == 0 || h == 0 || w > kLargestBitmapSide || h > kLargestBitmapSide ||
            std::size_t(w) * h > in.Left() / 4)
            return fail("damaged picture");
        std::vector<std::uint32_t> pixels(std::size_t(w) * h);
        const std::uint8_t *data = in.Take(pixels.size() * 4);
        bool opaque = true;
        for (std::size_t k = 0; data && k < pixels.size(); ++k) {
            pixels[k] = le::GetU32(data + 4 * k);
            // Every pixel must have a zero top byte, matching what Store writes.
            opaque = opaque && pixels[k] <= 0xFFFFFF;
        }
        if (!opaque)
            return fail("damaged picture");
        const std::uint32_t jpegLength = in.Count(1);
        const std::uint8_t *jpeg = in.Take(jpegLength);
        if (!in.Ok())
            return fail("damaged picture");
        // A picture with JPEG bytes keeps them alongside its decoded pixels; one without them is
        // plain pixels.
        r.bitmaps.push_back(jpegLength ? Bitmap::Jpeg(std::vector<std::uint8_t>(jpeg, jpeg + jpegLength),
                                                      int(w), int(h), std::move(pixels))
                                       : Bitmap(int(w), int(h), std::move(pixels)));
    }
    if (!in.Ok())
        return fail("damaged picture table");

    // The length must equal exactly the bytes left, so nothing may follow the primitives.
    const std::uint32_t opLength = in.U32();
    if (!in.Ok() || opLength != in.Left())
        return fail("damaged primitive list");
    const std::uint8_t *ops = in.Take(opLength);
    r.ops.assign(ops, ops + opLength);
    // The tables are loaded before this walk so that every font and bitmap index can be checked
    // against them.
    if (!r.Walk(nullptr, {}, nullptr))
        return fail("damaged primitive");
    return recording;
}

// ------------------------------------------------------------------------------------ Recorder

Recorder::Recorder(Rect extent) : extent_(extent), impl_(std::make_unique<Recording::Impl>())
{
    // The clip starts as the widest rectangle, so bounds are not cut until a clip op arrives.
    impl_->clip = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(),
                   std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
}

Recorder::~Recorder() = default;

// Moves the tables and bounds into the result and starts a fresh Impl. The font and bitmap indexes
// start empty, so later draws add their fonts and bitmaps to the new tables again.
Recording Recorder::Take()
{
    Recording recording;
    recording.impl_->ops = std::move(impl_->ops);
    recording.impl_->fonts = std::move(impl_->fonts);
    recording.impl_->bitmaps = std::move(impl_->bitmaps);
    recording.impl_->hasBounds = impl_->hasBounds;
    recording.impl_->bounds = impl_->bounds;
    const Rect clip = impl_->clip;
    const std::vector<Rect> saved = impl_->savedClips;
    impl_ = std::make_unique<Recording::Impl>();
    // A painter still drawing keeps its clip: the recorder starts again under it.
    impl_->clip = clip;
    impl_->savedClips = saved;
    // Records how many saves were made before this Take, so PopClip can tell them apart from saves
    // in the new recording.
    impl_->inheritedSaves = saved.size();
    return recording;
}

Rect Recorder::Extent() const
{
    return extent_;
}

// The rectangle is always recorded, but a null brush draws nothing and so does not grow the
// bounds.
void Recorder::FillRect(const Rect &rect, const Brush &brush, Point brushOrigin)
{
    auto &ops = impl_->ops;
    ops.push_back(kFillRect);
    PutRect(ops, rect);
    PutBrush(ops, brush);
    PutPoint(ops, brushOrigin);
    if (brush.kind != Brush::Kind::Null)
        impl_->Grow(rect);
}

void Recorder::FillPolygon(std::span<const Point> points, const Brush &brush, Point brushOrigin)
{
    auto &ops = impl_->ops;
    ops.push_back(kFillPolygon);
    PutPoints(ops, points);
    PutBrush(ops, brush);
    PutPoint(ops, brushOrigin);
    if (brush.kind != Brush::Kind::Null)
        impl_->Grow(PolygonPixelBox(points));
}

void Recorder::Polyline(std::span<const Point> points, Colour colour)
{
    auto &ops = impl_->ops;
    ops.push_back(kPolyline);
    PutPoints(ops, points);
    le::AppendU32(ops, colour);
    // Grows by each segment's pixel box, so a polyline of zero or one points records an op without
    // growing the bounds.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        impl_->Grow(LinePixelBox(points[i], points[i + 1]));
}

// Reuses the slot of a bitmap already in the table, by Identity; otherwise it appends the bitmap
// at the next index.
static std::uint32_t BitmapSlot(Recording::Impl &impl, const Bitmap &bitmap)
{
    auto [it, added] = impl.bitmapIndex.emplace(bitmap.Identity(), std::uint32_t(impl.bitmaps.size()));
    if (added)
        impl.bitmaps.push_back(bitmap);
    return it->second;
}

void Recorder::DrawBitmap(const Bitmap &bitmap, const Rect &dest, Scaling scaling)
{
    // Bitmaps without pixels record nothing, since Store writes pixels and Read rejects empty
    // sides.
    if (bitmap.IsNull() || !bitmap.Pixels())
        return;
    auto &ops = impl_->ops;
    const std::uint32_t slot = BitmapSlot(*impl_, bitmap);
    ops.push_back(kBitmap);
    le::AppendU32(ops, slot);
    PutRect(ops, dest);
    ops.push_back(std::uint8_t(scaling));
    impl_->Grow(dest);
}

void Recorder::TileBitmap(const Bitmap &bitmap, const Rect &area, Point anchor, int tileWidth, int tileHeight)
{
    if (bitmap.IsNull() || !bitmap.Pixels() || tileWidth <= 0 || tileHeight <= 0)
        return;
    auto &ops = impl_->ops;
    const std::uint32_t slot = BitmapSlot(*impl_, bitmap);
    ops.push_back(kTile);
    le::AppendU32(ops, slot);
    PutRect(ops, area);
    PutPoint(ops, anchor);
    PutI32(ops, tileWidth);
    PutI32(ops, tileHeight);
    impl_->Grow(area);
}

void Recorder::DrawGlyphs(const FontHandle &font, Colour colour, std::span<const GlyphPosition> glyphs)
{
    if (!font)
        return;
    // Fonts are keyed by the Font object's address, so equal requests held in different objects
    // take separate slots.
    auto [it, added] = impl_->fontIndex.emplace(font.get(), std::uint32_t(impl_->fonts.size()));
    if (added)
        impl_->fonts.push_back(font);
    auto &ops = impl_->ops;
    ops.push_back(kGlyphs);
    le::AppendU32(ops, it->second);
    le::AppendU32(ops, colour);
    le::AppendU32(ops, std::uint32_t(glyphs.size()));
    for (const GlyphPosition &g : glyphs) {
        le::AppendU32(ops, g.index);
        PutI32(ops, g.x);
        PutI32(ops, g.y);
        // What GDI counts as drawn for text: each character's cell.
        const auto cell = GlyphCell(*font, g, font->Advance(g.index));
        // The cell is four x,y corners; this takes their bounding box. For example, corners
        // (1.2,3)…(7.5,9.1) give l 1.2, r 7.5.
        double l = cell[0], t = cell[1], r = cell[0], b = cell[1];
        for (int k = 2; k < 8; k += 2) {
            l = std::min(l, cell[k]);
            r = std::max(r, cell[k]);
            t = std::min(t, cell[k + 1]);
            b = std::max(b, cell[k + 1]);
        }
        // Floor and ceiling widen the box to cover partly touched pixels.
        impl_->Grow({Clamp32(std::int64_t(std::floor(l))), Clamp32(std::int64_t(std::floor(t))),
                     Clamp32(std::int64_t(std::ceil(r))), Clamp32(std::int64_t(std::ceil(b)))});
    }
}

// Saves only the clip box, for Grow; the clip itself is recorded as an op.
void Recorder::PushClip()
{
    impl_->ops.push_back(kPushClip);
    impl_->savedClips.push_back(impl_->clip);
}

// A pop with nothing saved records nothing. A pop of a save made before the last Take records no
// op, since the new list never pushed it. For example, a Take with 2 saves gives inheritedSaves 2;
// a push then a pop records the pop (3 > 2), and a second pop only lowers inheritedSaves to 1.
void Recorder::PopClip()
{
    if (impl_->savedClips.empty())
        return;
    if (impl_->savedClips.size() > impl_->inheritedSaves)
        impl_->ops.push_back(kPopClip);
    else
        impl_->inheritedSaves = impl_->savedClips.size() - 1;
    impl_->clip = impl_->savedClips.back();
    impl_->savedClips.pop_back();
}

void Recorder::ClipRect(const Rect &rect)
{
    impl_->ops.push_back(kClipRect);
    PutRect(impl_->ops, rect);
    // Keeps the clip box as the intersection of every rectangle clipped since the last saved clip.
    impl_->clip = Intersection(impl_->clip, rect);
}

void Recorder::ClipPolygon(std::span<const Point> points)
{
    impl_->ops.push_back(kClipPolygon);
    PutPoints(impl_->ops, points);
    impl_->clip = Intersection(impl_->clip, PolygonPixelBox(points));
}

} // namespace gdi
