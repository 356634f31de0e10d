// A picture's stored form: how a picture saves itself into the view's picture file and comes
// back from it.
#include "platform/bytes/LittleEndian.h"
#include "platform/gdi/metafile.h"

namespace gdi
{

// The stored form is one kind byte, then the byte count as a little-endian 32-bit word, then the
// picture's bytes. ReadStoredPicture expects exactly this layout back.
std::vector<std::uint8_t> StorePicture(const Picture &picture)
{
    std::vector<std::uint8_t> out;
    out.reserve(kStoredPictureHeader + picture.bytes.size());
    out.push_back(std::uint8_t(picture.kind));
    le::AppendU32(out, std::uint32_t(picture.bytes.size()));
    out.insert(out.end(), picture.bytes.begin(), picture.bytes.end());
    return out;
}

std::optional<Picture> ReadStoredPicture(std::span<const std::uint8_t> stored)
{
    if (stored.size() < kStoredPictureHeader)
        return std::nullopt;
    const std::uint8_t kind = stored[0];
    // Only kind bytes from Wmf to Recording in numeric order are accepted, so a byte outside that
    // range is refused before it is cast to a PictureKind.
    if (kind < std::uint8_t(PictureKind::Wmf) || kind > std::uint8_t(PictureKind::Recording))
        return std::nullopt;
    const std::uint32_t length = le::GetU32(stored.data() + 1);
    // The count must match the rest exactly, so trailing or missing bytes refuse the whole
    // picture: a count of 3 needs exactly three bytes after the header.
    if (length != stored.size() - kStoredPictureHeader)
        return std::nullopt;
    Picture picture;
    picture.kind = PictureKind(kind);
    picture.bytes.assign(stored.begin() + kStoredPictureHeader, stored.end());
    return picture;
}

} // namespace gdi
