// Pictures whose file ends before their own structure does. Qt's bitmap and GIF readers answer such
// a file as a picture, the rows or frames it never reached left in colour 0; its PNG reader
// answers one whose end chunk is cut. Each walk below follows the structure the reader follows, up
// to the end the form itself marks (a bitmap's last row or its run-length end marker, a GIF's
// trailer, a PNG's end chunk): what lies after that end is no part of the judgement.
#include "platform/imaging/internal.h"

#include "platform/bytes/LittleEndian.h"

#include <cstdint>
#include <cstring>

namespace imaging::detail
{
namespace
{

// The bytes of a file walked from the front.
class Walk
{
  public:
    Walk(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}
    std::size_t At() const { return at_; }
    std::size_t Left() const { return size_ - at_; }
    // False when fewer than `count` bytes are left; then the walk stays where it was.
    bool Skip(std::size_t count)
    {
        if (count > Left())
            return false;
        at_ += count;
        return true;
    }
    bool Byte(unsigned &byte)
    {
        if (Left() < 1)
            return false;
        byte = data_[at_++];
        return true;
    }

  private:
    const unsigned char *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The run-length data of a 4- or 8-bit bitmap, up to the end of the bitmap (0 1) that ends it. The
// reader stops at the last row's end of line as well, so a file cut just after that has all its
// rows; it is refused all the same, as a JPEG without its end marker is.
bool RunLengthsWhole(Walk &walk, bool fourBits)
{
    for (unsigned b = 0, second = 0;;) {
        if (!walk.Byte(b))
            return false;
        if (b != 0) { // a run: one byte of colour
            if (!walk.Skip(1))
                return false;
            continue;
        }
        if (!walk.Byte(second))
            return false;
        if (second == 1)
            return true;
        if (second == 2) { // a jump right and down
            if (!walk.Skip(2))
                return false;
        } else if (second != 0) { // `second` pixels as they are, padded to a 16-bit word
            const std::size_t bytes = fourBits ? (second + 1) / 2 : second;
            if (!walk.Skip(bytes + (bytes & 1)))
                return false;
        }
    }
}

// A bitmap: the rows its header promises, from where Qt's reader starts them (the header's offset
// of the pixels, unless that points back into the headers or the palette).
bool BitmapCut(const unsigned char *data, std::size_t size, std::string &why)
{
    constexpr std::size_t kFileHeader = 14;
    if (size < kFileHeader + 16)
        return why = "the bitmap's header is cut short", true;
    const std::uint32_t pixelsAt = le::GetU32(data + 10), headerSize = le::GetU32(data + 14);
    long long width = 0, height = 0;
    unsigned bits = 0, compression = 0, colours = 0;
    if (headerSize == 12) {
        width = le::GetU16(data + 18);
        height = le::GetI16(data + 20);
        bits = le::GetU16(data + 24);
    } else {
        if (headerSize < 40 || size < kFileHeader + 40)
            return why = "the bitmap's header is cut short", true;
        width = std::int32_t(le::GetU32(data + 18));
        height = std::int32_t(le::GetU32(data + 22));
        bits = le::GetU16(data + 28);
        compression = le::GetU32(data + 30);
        colours = le::GetU32(data + 46);
    }
    enum { kRgb = 0, kRunLength8 = 1, kRunLength4 = 2, kBitFields = 3 };
    // Forms the reader refuses on its own are left to it.
    if (width <= 0 || height == 0 || compression > kBitFields || (bits <= 8 && colours > 256) ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return false;
    const long long rows = height < 0 ? -height : height;
    const std::size_t paletteEntries = bits <= 8 ? (colours ? colours : 1u << bits) : 0;
    // A version 4 or 5 header holds its colour masks; the reader looks for the palette after the
    // 40 bytes every such header starts with, as after an older one.
    const std::size_t palette =
        kFileHeader + (headerSize >= 108 ? 40 : headerSize) + paletteEntries * (headerSize == 12 ? 3 : 4);
    if (palette > size)
        return why = "the bitmap's palette is cut short", true;
    const std::size_t start = pixelsAt > palette ? pixelsAt : palette;
    if (compression == kRunLength8 || compression == kRunLength4) {
        Walk walk(data, size);
        if (!walk.Skip(start) || !RunLengthsWhole(walk, compression == kRunLength4))
            return why = "the bitmap's run-length data ends before its end marker", true;
        return false;
    }
    const unsigned long long rowBytes = ((static_cast<unsigned long long>(width) * bits + 31) / 32) * 4;
    const unsigned long long have = start > size ? 0 : (size - start) / rowBytes;
    if (have < static_cast<unsigned long long>(rows))
        return why = "the bitmap holds " + std::to_string(have) + " of its " + std::to_string(rows) + " rows",
               true;
    return false;
}

// A GIF: its blocks up to the trailer that ends them.
bool GifCut(const unsigned char *data, std::size_t size, std::string &why)
{
    Walk walk(data, size);
    why = "the GIF's blocks end before its trailer";
    // The sub-blocks of an extension or of an image's data, up to the empty one that ends them.
    const auto subBlocks = [&walk] {
        for (unsigned length = 0;;) {
            if (!walk.Byte(length))
                return false;
            if (length == 0)
                return true;
            if (!walk.Skip(length))
                return false;
        }
    };
    if (!walk.Skip(10))
        return true;
    unsigned flags = 0;
    if (!walk.Byte(flags) || !walk.Skip(2) || ((flags & 0x80) && !walk.Skip(3u << ((flags & 7) + 1))))
        return true;
    for (unsigned introducer = 0;;) {
        if (!walk.Byte(introducer))
            return true;
        if (introducer == 0x3B)
            return false;
        if (introducer == 0x21) {
            if (!walk.Skip(1) || !subBlocks())
                return true;
        } else if (introducer == 0x2C) {
            if (!walk.Skip(8) || !walk.Byte(flags) ||
                ((flags & 0x80) && !walk.Skip(3u << ((flags & 7) + 1))) || !walk.Skip(1) || !subBlocks())
                return true;
        } else {
            why = "the GIF holds a block of no kind it has";
            return true;
        }
    }
}

unsigned long BigEndian32(const unsigned char *p)
{
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3];
}

// A PNG: its chunks up to the whole end chunk.
bool PngCut(const unsigned char *data, std::size_t size, std::string &why)
{
    Walk walk(data, size);
    walk.Skip(8);
    for (;;) {
        const std::size_t at = walk.At();
        if (walk.Left() < 12 || walk.Left() - 12 < BigEndian32(data + at))
            return why = "the PNG's chunks end before its end chunk", true;
        walk.Skip(12 + BigEndian32(data + at));
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return false;
    }
}

} // namespace

bool CutShort(const unsigned char *data, std::size_t size, std::string &why)
{
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return BitmapCut(data, size, why);
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return GifCut(data, size, why);
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return PngCut(data, size, why);
    return false;
}

} // namespace imaging::detail
