// Canvas pictures: a photograph as its JPEG bytes on paper or decoded to the size drawn on the
// screen, metafiles and DIBs played, repeated over the visible tiles only.
#include "engine/view/CanvasDrawing.h"
#include "engine/view/PreviewPhotos.h"

#include "platform/gdi/metafile.h"
#include "platform/imaging/imaging.h"

#include <algorithm>

namespace view
{
namespace
{

// Beyond this many visible tiles a bitmap is laid as one repeated fill.
constexpr std::int64_t kTilesOneByOne = 256;
// A metafile is played again for every tile: beyond this many visible tiles the rest stay empty,
// so that no page can take unbounded time.
constexpr std::int64_t kMetafileTiles = 1024;

} // namespace

bool DrawCanvasPicture(gdi::Painter &dc, const gdi::Picture &picture, const IntRect &firstTile,
                       std::int64_t repeatX, std::int64_t repeatY, DecodedPhotos *kept)
{
    const std::int64_t width = std::int64_t(firstTile.right) - firstTile.left;
    const std::int64_t height = std::int64_t(firstTile.bottom) - firstTile.top;
    if (width <= 0 || height <= 0)
        return false;
    const IntRect clip = dc.ClipBox();
    const TileSpan across = VisibleTiles(firstTile.left, width, repeatX, clip.left, clip.right);
    const TileSpan down = VisibleTiles(firstTile.top, height, repeatY, clip.top, clip.bottom);
    if (across.first >= across.end || down.first >= down.end)
        return true;

    gdi::Bitmap photo;
    if (picture.kind == gdi::PictureKind::Jpeg) {
        const std::span<const std::uint8_t> bytes = picture.bytes;
        gdi::Painter::Photo source{
            bytes,
            [bytes](int &w, int &h) {
                imaging::JpegFacts facts;
                std::string error;
                if (!imaging::CheckJpeg(bytes, facts, error))
                    return false;
                w = facts.width, h = facts.height;
                return true;
            },
            [bytes, kept](int minWidth, int minHeight) {
                if (kept != nullptr)
                    if (gdi::Bitmap found = kept->Find(bytes, minWidth, minHeight); !found.IsNull())
                        return found;
                int w = 0, h = 0;
                std::vector<std::uint32_t> pixels;
                std::string error;
                if (!imaging::DecodeJpegPixels(bytes, minWidth, minHeight, w, h, pixels, error))
                    return gdi::Bitmap();
                gdi::Bitmap decoded(w, h, std::move(pixels));
                if (kept != nullptr)
                    kept->Keep(bytes, minWidth, minHeight, decoded);
                return decoded;
            }};
        photo = dc.PhotoFor(source, {std::int32_t(std::min<std::int64_t>(width, INT32_MAX)),
                                     std::int32_t(std::min<std::int64_t>(height, INT32_MAX))});
        if (photo.IsNull())
            return false;
    }
    if (picture.kind == gdi::PictureKind::Dib) {
        photo = gdi::DecodeDib(picture.bytes);
        if (photo.IsNull())
            return false;
    }
    const auto at = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const std::int64_t tiles = (across.end - across.first) * (down.end - down.first);
    if (!photo.IsNull() && tiles > kTilesOneByOne) {
        // Small tiles by the thousand: one repeated fill over the visible ones.
        const IntRect area{at(firstTile.left + across.first * width), at(firstTile.top + down.first * height),
                           at(firstTile.left + across.end * width), at(firstTile.top + down.end * height)};
        dc.TileBitmap(photo, area, {firstTile.left, firstTile.top}, at(width), at(height));
        return true;
    }
    bool drawn = true;
    std::int64_t played = 0;
    for (std::int64_t j = down.first; j < down.end; ++j) {
        for (std::int64_t i = across.first; i < across.end; ++i) {
            const IntRect tile{at(firstTile.left + i * width), at(firstTile.top + j * height),
                               at(firstTile.left + (i + 1) * width), at(firstTile.top + (j + 1) * height)};
            if (!photo.IsNull()) {
                dc.StretchBitmap(photo, tile, gdi::Scaling::Smooth);
            } else if (++played <= kMetafileTiles) {
                drawn = gdi::PlayPicture(dc, picture.kind, picture.bytes, tile).drawn && drawn;
            }
        }
    }
    return drawn;
}

} // namespace view
