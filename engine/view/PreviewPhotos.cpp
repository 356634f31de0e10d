#include "engine/view/PreviewPhotos.h"

namespace view
{

namespace
{

// A page holds a handful of photographs; a page with very many keeps only the latest.
constexpr std::size_t kMostKept = 64;

} // namespace

void DecodedPhotos::Showing(const void *sheet, int pageIndex, int zoom)
{
    if (sheet == sheet_ && pageIndex == pageIndex_ && zoom == zoom_)
        return;
    kept_.clear();
    sheet_ = sheet;
    pageIndex_ = pageIndex;
    zoom_ = zoom;
}

DecodedPhotos::Key DecodedPhotos::KeyOf(std::span<const std::uint8_t> jpeg, int minWidth, int minHeight)
{
    // Two independent 64-bit FNV-1a hashes of the bytes (pictures are read back from the picture
    // file for every drawing, so their addresses say nothing), with the length beside them.
    Key key;
    std::uint64_t a = 0xcbf29ce484222325ULL, b = 0x84222325cbf29ce4ULL;
    for (std::uint8_t byte : jpeg) {
        a = (a ^ byte) * 0x100000001b3ULL;
        b = (b ^ (byte + 0x9e)) * 0x100000001b3ULL;
    }
    key.hash1 = a;
    key.hash2 = b;
    key.size = jpeg.size();
    key.minWidth = minWidth;
    key.minHeight = minHeight;
    return key;
}

gdi::Bitmap DecodedPhotos::Find(std::span<const std::uint8_t> jpeg, int minWidth, int minHeight) const
{
    if (kept_.empty())
        return {};
    const Key key = KeyOf(jpeg, minWidth, minHeight);
    for (const Entry &entry : kept_)
        if (entry.key == key)
            return entry.bitmap;
    return {};
}

void DecodedPhotos::Keep(std::span<const std::uint8_t> jpeg, int minWidth, int minHeight, gdi::Bitmap decoded)
{
    if (decoded.IsNull())
        return;
    if (kept_.size() >= kMostKept)
        kept_.erase(kept_.begin());
    kept_.push_back({KeyOf(jpeg, minWidth, minHeight), std::move(decoded)});
}

} // namespace view
