// An embedded object's cached presentation: the stream's header (clipboard format, target
// device, aspect, size) and the picture after it; and playing any picture kind.
#include "platform/bytes/LittleEndian.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/metafiledevice.h"

namespace gdi
{

namespace
{

constexpr std::uint32_t kMetafilePict = 3, kDib = 8, kEnhMetafile = 14;
constexpr std::uint32_t kAspectContent = 1;

struct Parsed {
    Picture picture;
    std::uint32_t aspect = 0;
};

// Reads the marker, then the format, then a device block whose length field counts its own four
// bytes, then seven u32 fields, then `size` bytes of picture. Any short read gives nullopt, and
// bytes after the picture are ignored.
std::optional<Parsed> Parse(std::span<const std::uint8_t> s)
{
    std::size_t at = 0;
    // The test subtracts `at` from the size rather than adding 4 to `at`, so it cannot overflow;
    // `at` never passes `s.size()`.
    auto u32 = [&](std::uint32_t &out) {
        if (s.size() - at < 4)
            return false;
        out = le::GetU32(s.data() + at);
        at += 4;
        return true;
    };
    std::uint32_t marker = 0, format = 0;
    if (!u32(marker) || marker == 0)
        return std::nullopt;
    if (marker == 0xFFFFFFFF || marker == 0xFFFFFFFE) {
        if (!u32(format))
            return std::nullopt;
    } else {
        // A registered format given by name: none of the pictures drawn here.
        return std::nullopt;
    }
    std::uint32_t deviceSize = 0;
    // A length under 4 is rejected so that `deviceSize - 4` cannot wrap. For example, 20 skips the
    // 16 bytes that follow the length field, and 4 means an empty device block.
    if (!u32(deviceSize) || deviceSize < 4 || deviceSize - 4 > s.size() - at)
        return std::nullopt;
    at += deviceSize - 4;
    std::uint32_t aspect = 0, lindex = 0, advf = 0, reserved = 0, width = 0, height = 0, size = 0;
    if (!u32(aspect) || !u32(lindex) || !u32(advf) || !u32(reserved) || !u32(width) || !u32(height) ||
        !u32(size))
        return std::nullopt;
    if (size > s.size() - at)
        return std::nullopt;
    const auto data = s.subspan(at, size);
    Parsed parsed;
    parsed.aspect = aspect;
    // Width and height are read as u32 and reinterpreted as signed, so values of 0x80000000 and
    // above come out negative.
    parsed.picture.widthHimetric = std::int32_t(width);
    parsed.picture.heightHimetric = std::int32_t(height);
    // The format says what to expect; the bytes must start as that picture does.
    if ((format == kMetafilePict || format == kEnhMetafile) && mf::LooksLikeEmf(data))
        parsed.picture.kind = PictureKind::Emf;
    else if (format == kMetafilePict && mf::LooksLikeWmf(data))
        parsed.picture.kind = PictureKind::Wmf;
    else if (format == kDib && mf::DibInfoSize(data) != 0)
        parsed.picture.kind = PictureKind::Dib;
    else
        return std::nullopt;
    parsed.picture.bytes.assign(data.begin(), data.end());
    return parsed;
}

} // namespace

std::optional<Picture> ParsePresentationStream(std::span<const std::uint8_t> stream)
{
    auto parsed = Parse(stream);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed->picture);
}

// Returns the first stream of content aspect. Failing that, it returns the first stream that
// parses at all, of any aspect. It returns nullopt when none parses.
std::optional<Picture> PictureFromPresentations(const std::vector<std::vector<std::uint8_t>> &streams)
{
    std::optional<Picture> other;
    for (const auto &stream : streams) {
        auto parsed = Parse(stream);
        if (!parsed)
            continue;
        if (parsed->aspect == kAspectContent)
            return std::move(parsed->picture);
        if (!other)
            other = std::move(parsed->picture);
    }
    return other;
}

// Dispatches on the kind. WMF, EMF and recordings go to their players, a DIB is decoded and
// stretched here, and JPEG falls through to a default-constructed report.
PlayReport PlayPicture(Painter &painter, PictureKind kind, std::span<const std::uint8_t> bytes,
                       const Rect &target)
{
    switch (kind) {
    case PictureKind::Wmf:
        return mf::PlayWmf(painter, bytes, target);
    case PictureKind::Emf:
        return mf::PlayEmf(painter, bytes, target);
    case PictureKind::Dib: {
        PlayReport report;
        const Bitmap bitmap = DecodeDib(bytes);
        // A bitmap that fails to decode, or an empty target, leaves the report as
        // default-constructed.
        if (bitmap.IsNull() || target.IsEmpty())
            return report;
        report.drawn = true;
        report.records = 1;
        // Save and Restore bracket the clip intersection, so the painter's clip returns once the
        // bitmap is drawn.
        painter.Save();
        painter.IntersectClipRect(target);
        painter.StretchBitmap(bitmap, target, Scaling::Smooth);
        painter.Restore();
        return report;
    }
    case PictureKind::Recording:
        return PlayRecording(painter, bytes, target);
    case PictureKind::Jpeg:
        break;
    }
    return {};
}

} // namespace gdi
