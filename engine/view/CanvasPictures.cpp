// Canvas pictures: a photograph as its JPEG bytes on paper or decoded to the size drawn on the
// screen, metafiles and DIBs played, repeated over the visible tiles only.
#include "engine/view/CanvasDrawing.h"
#include "engine/view/PreviewPhotos.h"

#include "platform/gdi/metafile.h"
#include "platform/gdi/picture.h"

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
    if (picture.kind == gdi::PictureKind::Jpeg || picture.kind == gdi::PictureKind::Dib) {
        const gdi::Point drawn{std::int32_t(std::min<std::int64_t>(width, INT32_MAX)),
                               std::int32_t(std::min<std::int64_t>(height, INT32_MAX))};
        // The preview keeps the page's decodes: a repaint of a strip must not decode again.
        const bool keep = kept != nullptr && picture.kind == gdi::PictureKind::Jpeg;
        if (keep)
            photo = kept->Find(picture.bytes, drawn.x, drawn.y);
        if (photo.IsNull()) {
            photo = gdi::PictureBitmap(dc, picture, drawn);
            if (keep && !photo.IsNull())
                kept->Keep(picture.bytes, drawn.x, drawn.y, photo);
        }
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
