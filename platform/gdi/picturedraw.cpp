// Drawing a picture onto a rectangle: photographs and bitmaps stretched, metafiles played, and a
// recording played through a canvas that maps its frame onto the target.
#include "platform/gdi/internal.h"
#include "platform/gdi/picture.h"
#include "platform/imaging/imaging.h"

#include <cmath>

namespace gdi
{
namespace
{

// A photograph larger than this on either side is not raised to its own size when `ownPixels` asks
// for it; it is decoded at the drawn size as usual.
constexpr int kLargestOwnPixels = 4096;

// A recording's pixels laid onto another rectangle of device pixels: every coordinate scaled
// about the frame's corner, fonts at the scaled size, so a recording made at the screen's
// resolution fills a page at the printer's.
class ScaledCanvas final : public Canvas
{
  public:
    // The widths and heights are subtracted in 64 bits, so a frame or target spanning the whole
    // int32 range cannot overflow. For example, frame 0..1000 onto 0..4000 gives sx_ = 4. The
    // frame must not be empty, which PlayRecording checks before making one.
    ScaledCanvas(Canvas &target, const Rect &frame, const Rect &onto)
        : target_(target), frame_(frame), onto_(onto),
          sx_(double(std::int64_t(onto.right) - onto.left) / double(std::int64_t(frame.right) - frame.left)),
          sy_(double(std::int64_t(onto.bottom) - onto.top) / double(std::int64_t(frame.bottom) - frame.top))
    {
    }

    Rect Extent() const override { return target_.Extent(); }
    bool PlacesJpegBytes() const override { return target_.PlacesJpegBytes(); }
    void FillRect(const Rect &rect, const Brush &brush, Point brushOrigin) override
    {
        target_.FillRect(Map(rect), brush, Map(brushOrigin));
    }
    void FillPolygon(std::span<const Point> points, const Brush &brush, Point brushOrigin) override
    {
        const auto mapped = Map(points);
        target_.FillPolygon(mapped, brush, Map(brushOrigin));
    }
    void Polyline(std::span<const Point> points, Colour colour) override
    {
        const auto mapped = Map(points);
        target_.Polyline(mapped, colour);
    }
    void DrawBitmap(const Bitmap &bitmap, const Rect &dest, Scaling scaling) override
    {
        target_.DrawBitmap(bitmap, Map(dest), scaling);
    }
    void TileBitmap(const Bitmap &bitmap, const Rect &area, Point anchor, int tileWidth,
                    int tileHeight) override
    {
        // Tile sizes are scaled and rounded, but kept at least one pixel so a tile never vanishes.
        // An 8-pixel tile at sx_ 0.1 gives 0.8, which rounds to 1.
        const int w = std::max(1, int(std::lround(tileWidth * sx_))),
                  h = std::max(1, int(std::lround(tileHeight * sy_)));
        target_.TileBitmap(bitmap, Map(area), Map(anchor), w, h);
    }
    void DrawGlyphs(const FontHandle &font, Colour colour, std::span<const GlyphPosition> glyphs) override
    {
        // Fonts follow the vertical scale only. The negated test also stops a NaN size, and then
        // the glyphs are skipped.
        FontRequest request = font->Request();
        request.emPixels *= sy_;
        if (!(request.emPixels > 0))
            return;
        // The glyphs arrive as a read-only span, so they are copied before each position is mapped
        // like a point.
        std::vector<GlyphPosition> mapped(glyphs.begin(), glyphs.end());
        for (GlyphPosition &g : mapped) {
            const Point p = Map(Point{g.x, g.y});
            g.x = p.x, g.y = p.y;
        }
        target_.DrawGlyphs(Font::Get(request), colour, mapped);
    }
    void PushClip() override { target_.PushClip(); }
    void PopClip() override { target_.PopClip(); }
    void ClipRect(const Rect &rect) override { target_.ClipRect(Map(rect)); }
    void ClipPolygon(std::span<const Point> points) override
    {
        const auto mapped = Map(points);
        target_.ClipPolygon(mapped);
    }

  private:
    // Offsets are taken from the frame's corner in 64 bits, scaled, rounded and moved onto the
    // target, then clamped to int32. For example, frame left 100, onto left 50, sx_ 2 and x 110
    // give 50 + 20 = 70.
    std::int32_t X(std::int64_t x) const
    {
        return Clamp32(onto_.left + std::llround(double(x - frame_.left) * sx_));
    }
    std::int32_t Y(std::int64_t y) const
    {
        return Clamp32(onto_.top + std::llround(double(y - frame_.top) * sy_));
    }
    Point Map(Point p) const { return {X(p.x), Y(p.y)}; }
    Rect Map(const Rect &r) const { return {X(r.left), Y(r.top), X(r.right), Y(r.bottom)}; }
    std::vector<Point> Map(std::span<const Point> points) const
    {
        std::vector<Point> out;
        out.reserve(points.size());
        for (const Point &p : points)
            out.push_back(Map(p));
        return out;
    }

    Canvas &target_;
    Rect frame_, onto_;
    double sx_, sy_;
};

} // namespace

// The report stays not drawn when the bytes do not read as a recording, the recording has no
// bounds, or the target is empty. Bounds are inclusive, so the frame reaches one past them: bounds
// 0..99 give a frame 100 wide. Clamp32 keeps that +1 from overflowing.
PlayReport PlayRecording(Painter &painter, std::span<const std::uint8_t> bytes, const Rect &target)
{
    PlayReport report;
    const auto recording = Recording::Read(bytes);
    if (!recording || !recording->HasBounds() || target.IsEmpty())
        return report;
    const Rect bounds = recording->Bounds();
    const Rect frame{bounds.left, bounds.top, Clamp32(std::int64_t(bounds.right) + 1),
                     Clamp32(std::int64_t(bounds.bottom) + 1)};
    if (frame.IsEmpty())
        return report;
    report.drawn = true;
    report.records = 1;
    // Save and Restore confine the clip to the target to this call. The recording is in device
    // pixels, so it is mapped onto the target converted to device pixels.
    painter.Save();
    painter.IntersectClipRect(target);
    ScaledCanvas scaled(painter.Target(), frame, painter.ToDevice(target));
    recording->Play(scaled);
    painter.Restore();
    return report;
}

// A DIB is decoded directly, and any kind other than DIB or JPEG gives a null bitmap. For a JPEG,
// the Photo's two lambdas read the header's size and decode at no less than a requested size. They
// capture a span into `picture.bytes`.
Bitmap PictureBitmap(const Painter &painter, const Picture &picture, Point drawnSize, bool ownPixels)
{
    if (picture.kind == PictureKind::Dib)
        return DecodeDib(picture.bytes);
    if (picture.kind != PictureKind::Jpeg)
        return {};
    const std::span<const std::uint8_t> bytes = picture.bytes;
    const Painter::Photo source{
        bytes,
        [bytes](int &w, int &h) {
            imaging::JpegFacts facts;
            std::string error;
            if (!imaging::CheckJpeg(bytes, facts, error))
                return false;
            w = facts.width, h = facts.height;
            return true;
        },
        [bytes, ownPixels](int minWidth, int minHeight) {
            int w = 0, h = 0;
            std::vector<std::uint32_t> pixels;
            std::string error;
            if (!imaging::DecodeJpegPixels(bytes, minWidth, minHeight, w, h, pixels, error))
                return Bitmap();
            // With `ownPixels` the decoded pixels travel with a copy of the JPEG's bytes.
            if (!ownPixels)
                return Bitmap(w, h, std::move(pixels));
            return Bitmap::Jpeg(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), w, h,
                                std::move(pixels));
        }};
    // Only with `ownPixels` and a readable header within 4096 a side is the requested size raised
    // to the photo's own. A 3000×2000 photo asked for at 300×200 is then requested at 3000×2000; a
    // 5000×2000 one stays at 300×200.
    int ownWidth = 0, ownHeight = 0;
    if (ownPixels && source.check(ownWidth, ownHeight) && ownWidth <= kLargestOwnPixels &&
        ownHeight <= kLargestOwnPixels)
        drawnSize = {std::max(drawnSize.x, ownWidth), std::max(drawnSize.y, ownHeight)};
    return painter.PhotoFor(source, drawnSize);
}

// An empty target draws nothing. Non-photographs go to PlayPicture by kind and bytes. A photograph
// is requested at the target's logical size, and at its own pixels when the painter's target is a
// Recorder.
bool DrawPicture(Painter &painter, const Picture &picture, const Rect &target)
{
    if (target.IsEmpty())
        return false;
    if (picture.kind != PictureKind::Jpeg)
        return PlayPicture(painter, picture.kind, picture.bytes, target).drawn;
    // Into a recording a photograph goes at its own pixels: the recording may be played later
    // onto a larger page.
    const Bitmap photo = PictureBitmap(painter, picture,
                                       {Clamp32(std::int64_t(target.right) - target.left),
                                        Clamp32(std::int64_t(target.bottom) - target.top)},
                                       dynamic_cast<const Recorder *>(&painter.Target()) != nullptr);
    if (photo.IsNull())
        return false;
    // The clip keeps the stretched photo inside the target, and Restore removes that clip
    // afterwards.
    painter.Save();
    painter.IntersectClipRect(target);
    painter.StretchBitmap(photo, target, Scaling::Smooth);
    painter.Restore();
    return true;
}

} // namespace gdi
