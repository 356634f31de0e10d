// Device-independent bitmaps as metafiles and presentation streams carry them.
#include "platform/bytes/LittleEndian.h"
#include "platform/gdi/metafiledevice.h"

#include <algorithm>

namespace gdi
{
namespace mf
{

namespace
{

// Caps width times absolute height at 1u << 24 = 16,777,216 pixels, so 4096 by 4096 is the largest
// square accepted; headers above it are refused before any buffer is sized.
constexpr std::uint64_t kMostPixels = 1u << 24;

struct DibHeader {
    std::int64_t width = 0, height = 0; // height below 0: rows from the top
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::size_t headerSize = 0, colourCount = 0, colourSize = 4;
    std::array<std::uint32_t, 3> masks{}; // bit fields: red, green, blue
    // Bytes from the start of info to the first pixel byte of a packed DIB, e.g. 40 + 256 * 4 =
    // 1064 for an 8-bit info header with a full palette.
    std::size_t infoSize = 0;             // header, masks and colours
};

std::optional<DibHeader> ReadHeader(std::span<const std::uint8_t> info)
{
    DibHeader h;
    if (info.size() < 12)
        return std::nullopt;
    const std::uint8_t *p = info.data();
    h.headerSize = le::GetU32(p);
    // The 12-byte core header holds 16-bit sizes and 3-byte palette entries and has no compression
    // or colour-count fields, so those keep their defaults.
    if (h.headerSize == 12) { // BITMAPCOREHEADER
        h.width = le::GetU16(p + 4);
        h.height = le::GetI16(p + 6);
        h.bitCount = le::GetU16(p + 10);
        h.colourSize = 3;
    } else if (h.headerSize >= 40 && h.headerSize <= info.size()) {
        h.width = std::int32_t(le::GetU32(p + 4));
        h.height = std::int32_t(le::GetU32(p + 8));
        h.bitCount = le::GetU16(p + 14);
        h.compression = le::GetU32(p + 16);
        h.colourCount = le::GetU32(p + 32);
    } else {
        return std::nullopt;
    }
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        return std::nullopt;
    // Both factors are below 2^32, so the 64-bit product cannot overflow; e.g. 5000 by -4000 gives
    // 20,000,000 and is refused.
    if (std::uint64_t(h.width) * std::uint64_t(std::llabs(h.height)) > kMostPixels)
        return std::nullopt;
    std::size_t at = h.headerSize;
    if (h.compression == 3) { // BI_BITFIELDS
        if (h.bitCount != 16 && h.bitCount != 32)
            return std::nullopt;
        // Headers of 52 bytes or more hold the masks at offset 40; a 40-byte header is followed by
        // them, so the palette starts 12 bytes later.
        const std::size_t maskAt = h.headerSize >= 52 ? 40 : h.headerSize;
        if (maskAt + 12 > info.size())
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            h.masks[std::size_t(i)] = le::GetU32(p + maskAt + 4 * std::size_t(i));
        if (h.headerSize == 40)
            at += 12;
    } else if (h.compression != 0) {
        return std::nullopt; // run-length and embedded JPEG/PNG pixels are not drawn
    } else if (h.bitCount == 16) {
        // Uncompressed 16- and 32-bit pixels get fixed 5-5-5 and 8-8-8 masks so they share the
        // bit-field path through Channel.
        h.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (h.bitCount == 32) {
        h.masks = {0xFF0000, 0xFF00, 0xFF};
    }
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
        // A zero or oversized count means the full table, e.g. 16 entries for 4 bits.
        if (h.colourCount == 0 || h.colourCount > (1u << h.bitCount))
            h.colourCount = std::size_t(1) << h.bitCount;
        break;
    case 16:
    case 24:
    case 32:
        h.colourCount = std::min<std::size_t>(h.colourCount, 256); // an optional palette, unused
        break;
    default:
        return std::nullopt;
    }
    // Core headers carry no palette for depths above 8 bits.
    if (h.colourSize == 3 && h.bitCount > 8)
        h.colourCount = 0;
    // Testing at first keeps the subtraction from wrapping around.
    if (at > info.size() || h.colourCount * h.colourSize > info.size() - at)
        return std::nullopt;
    h.infoSize = at + h.colourCount * h.colourSize;
    return h;
}

// The value of a bit-field channel scaled to 0..255.
unsigned Channel(std::uint32_t v, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    // Finds the field's lowest set bit; m is then the field's largest value.
    while (!(mask >> shift & 1))
        ++shift;
    const std::uint32_t m = mask >> shift;
    // Rounds to nearest: mask 0x03E0 gives shift 5 and m 31, and a field of 16 maps to (16 * 255 +
    // 15) / 31 = 132.
    return unsigned((std::uint64_t(v >> shift & m) * 255 + m / 2) / m);
}

} // namespace

Bitmap DecodeDibParts(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits)
{
    const auto h = ReadHeader(info);
    if (!h)
        return {};
    const std::size_t width = std::size_t(h->width), height = std::size_t(std::llabs(h->height));
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits is 240 bits, giving (240 + 31) /
    // 32 * 4 = 32 bytes.
    const std::size_t stride = (width * std::size_t(h->bitCount) + 31) / 32 * 4;
    if (stride * height > bits.size())
        return {};
    std::vector<std::uint32_t> colours(h->colourCount);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The palette fills the last colourCount * colourSize bytes of info, each entry stored
        // blue, green, red.
        const std::uint8_t *c =
            info.data() + h->infoSize - h->colourCount * h->colourSize + i * h->colourSize;
        colours[i] = std::uint32_t(c[2]) << 16 | std::uint32_t(c[1]) << 8 | c[0];
    }
    std::vector<std::uint32_t> pixels(width * height);
    for (std::size_t row = 0; row < height; ++row) {
        // Output row 0 is the top; with positive height it is the last row stored.
        const std::uint8_t *line = bits.data() + (h->height < 0 ? row : height - 1 - row) * stride;
        std::uint32_t *out = pixels.data() + row * width;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t v = 0;
            switch (h->bitCount) {
            case 1:
                // The most significant bit, or the high nibble for 4 bits, is the leftmost pixel.
                v = line[x / 8] >> (7 - x % 8) & 1;
                break;
            case 4:
                v = line[x / 2] >> (x % 2 ? 0 : 4) & 0xF;
                break;
            case 8:
                v = line[x];
                break;
            case 16:
                v = le::GetU16(line + 2 * x);
                break;
            case 24:
                v = std::uint32_t(line[3 * x + 2]) << 16 | std::uint32_t(line[3 * x + 1]) << 8 | line[3 * x];
                break;
            default:
                v = le::GetU32(line + 4 * x);
                break;
            }
            // Indices beyond the palette become 0, and 24-bit values are already 0xRRGGBB because
            // the bytes were read blue first.
            if (h->bitCount <= 8)
                out[x] = v < colours.size() ? colours[v] : 0;
            else if (h->bitCount == 24)
                out[x] = v;
            else
                out[x] =
                    Channel(v, h->masks[0]) << 16 | Channel(v, h->masks[1]) << 8 | Channel(v, h->masks[2]);
        }
    }
    return Bitmap(int(width), int(height), std::move(pixels));
}

bool DibBottomUp(std::span<const std::uint8_t> info)
{
    const auto h = ReadHeader(info);
    // An unreadable header also yields false.
    return h && h->height > 0;
}

std::size_t DibInfoSize(std::span<const std::uint8_t> packedDib)
{
    const auto h = ReadHeader(packedDib);
    return h ? h->infoSize : 0;
}

std::optional<LogBrush> PatternBrush(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits)
{
    const auto h = ReadHeader(info);
    const Bitmap bitmap = DecodeDibParts(info, bits);
    if (!h || bitmap.IsNull())
        return std::nullopt;
    // An 8x8 monochrome DIB stays a style-3 pattern; any other image becomes a solid style-0 brush
    // of its average colour.
    if (h->bitCount == 1 && bitmap.Width() == 8 && bitmap.Height() == 8) {
        // The pattern's bits as they are: a clear bit takes colour 0, a set bit colour 1.
        auto entry = [&](std::size_t i) {
            const std::uint8_t *c =
                info.data() + h->infoSize - h->colourCount * h->colourSize + i * h->colourSize;
            return RgbColour(c[2], c[1], c[0]);
        };
        LogBrush brush{3};
        brush.colour = entry(0);
        // With a single palette entry both colours are that entry.
        brush.back = h->colourCount > 1 ? entry(1) : entry(0);
        for (std::size_t y = 0; y < 8; ++y)
            brush.rows[y] = bits[(h->height < 0 ? y : 7 - y) * 4];
        return brush;
    }
    std::uint64_t r = 0, g = 0, b = 0;
    const std::size_t n = std::size_t(bitmap.Width()) * std::size_t(bitmap.Height());
    for (std::size_t i = 0; i < n; ++i) {
        r += bitmap.Pixels()[i] >> 16 & 0xFF;
        g += bitmap.Pixels()[i] >> 8 & 0xFF;
        b += bitmap.Pixels()[i] & 0xFF;
    }
    // Integer division truncates: pixels with red 255 and 0 average to 127.
    return LogBrush{0, RgbColour(unsigned(r / n), unsigned(g / n), unsigned(b / n))};
}

} // namespace mf

Bitmap DecodeDib(std::span<const std::uint8_t> packedDib)
{
    // A packed DIB is its info block followed directly by the pixel bits; 0 means the header was
    // refused.
    const std::size_t infoSize = mf::DibInfoSize(packedDib);
    if (infoSize == 0)
        return {};
    return mf::DecodeDibParts(packedDib.first(infoSize), packedDib.subspan(infoSize));
}

} // namespace gdi
