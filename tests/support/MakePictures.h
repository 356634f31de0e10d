// Picture files of the forms the imaging layer reads, written here byte by byte so that a test
// chooses every colour type, depth and layout (Qt writes neither interlaced PNGs, run-length
// bitmaps nor GIFs) and the files' bytes are known. Every picture shows the same pattern
// (PatternAt), so a test can compare what a reader gave back.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pictures
{

using Bytes = std::vector<std::uint8_t>;

// The pattern's red, green and blue at (x, y), and the same as one grey level and as an index
// into Palette.
struct Rgb {
    std::uint8_t r, g, b;
};
inline Rgb PatternAt(int x, int y)
{
    return {std::uint8_t(x * 9 + y), std::uint8_t(y * 5), std::uint8_t((x ^ y) * 3)};
}
inline std::uint8_t GreyAt(int x, int y)
{
    return std::uint8_t(x * 3 + y * 2);
}
// An index below `colours` (a power of two up to 256).
inline unsigned IndexAt(int x, int y, unsigned colours)
{
    return unsigned(x / 3 + y) % colours;
}
inline Rgb Palette(unsigned index)
{
    return {std::uint8_t(index * 37), std::uint8_t(255 - index), std::uint8_t(index * 11 + 5)};
}

namespace detail
{

inline void Big32(Bytes &b, std::uint32_t v)
{
    for (int k = 3; k >= 0; --k)
        b.push_back(std::uint8_t(v >> (8 * k)));
}
inline void Little16(Bytes &b, unsigned v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void Little32(Bytes &b, std::uint32_t v)
{
    Little16(b, v & 0xFFFF);
    Little16(b, v >> 16);
}

inline std::uint32_t Crc32(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void Chunk(Bytes &png, const char *type, const Bytes &data)
{
    Big32(png, std::uint32_t(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Big32(png, Crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored (uncompressed) blocks: no compressor needed.
inline Bytes Stored(const Bytes &data)
{
    Bytes z{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        z.push_back(at + n == data.size() ? 1 : 0);
        Little16(z, unsigned(n));
        Little16(z, unsigned(~n & 0xFFFF));
        z.insert(z.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < data.size());
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Big32(z, b << 16 | a);
    return z;
}

// Samples of 1, 2 or 4 bits (or whole bytes) packed into a row's bytes from the high bits down.
class PackedRow
{
  public:
    explicit PackedRow(Bytes &out) : out_(out) {}
    void Put(unsigned sample, unsigned bits)
    {
        packed_ = packed_ << bits | sample;
        used_ += bits;
        if (used_ == 8) {
            out_.push_back(std::uint8_t(packed_));
            packed_ = used_ = 0;
        }
    }
    // The row's last byte, its unused low bits 0.
    void End()
    {
        if (used_ > 0)
            out_.push_back(std::uint8_t(packed_ << (8 - used_)));
        packed_ = used_ = 0;
    }

  private:
    Bytes &out_;
    unsigned packed_ = 0, used_ = 0;
};

} // namespace detail

// A PNG of colour type 0 (grey), 2 (RGB), 3 (palette), 4 (grey and alpha) or 6 (RGBA) at `depth`
// bits a sample, Adam7-interlaced when asked. Alpha runs across the picture from 255 down.
inline Bytes Png(int width, int height, int colourType, int depth, bool interlaced = false)
{
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const unsigned most = (1u << depth) - 1;
    // The samples of one pixel, each scaled to the depth.
    const auto samples = [&](int x, int y) {
        std::array<unsigned, 4> s{};
        const Rgb c = PatternAt(x, y);
        const unsigned alpha = 255 - unsigned(x * 255 / std::max(1, width - 1));
        const auto scaled = [&](unsigned v8) { return depth == 16 ? v8 * 257 : v8 * most / 255; };
        switch (colourType) {
        case 0:
            s[0] = scaled(GreyAt(x, y));
            break;
        case 3:
            s[0] = IndexAt(x, y, most + 1);
            break;
        case 4:
            s = {scaled(GreyAt(x, y)), scaled(alpha)};
            break;
        default:
            s = {scaled(c.r), scaled(c.g), scaled(c.b), scaled(alpha)};
        }
        return s;
    };
    // The rows of one (sub)image: pixels (x0 + k dx, y0 + j dy), each row after its filter byte 0.
    Bytes raw;
    const auto pass = [&](int x0, int y0, int dx, int dy) {
        for (int y = y0; y < height; y += dy) {
            if (x0 >= width)
                return;
            raw.push_back(0);
            detail::PackedRow row(raw);
            for (int x = x0; x < width; x += dx) {
                const auto s = samples(x, y);
                for (int c = 0; c < channels; ++c) {
                    if (depth == 16) {
                        raw.push_back(std::uint8_t(s[std::size_t(c)] >> 8));
                        raw.push_back(std::uint8_t(s[std::size_t(c)]));
                    } else {
                        row.Put(s[std::size_t(c)], unsigned(depth));
                    }
                }
            }
            row.End();
        }
    };
    if (interlaced) {
        const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto &p : adam7)
            pass(p[0], p[1], p[2], p[3]);
    } else {
        pass(0, 0, 1, 1);
    }
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    detail::Big32(header, std::uint32_t(width));
    detail::Big32(header, std::uint32_t(height));
    header.insert(header.end(),
                  {std::uint8_t(depth), std::uint8_t(colourType), 0, 0, std::uint8_t(interlaced)});
    detail::Chunk(png, "IHDR", header);
    if (colourType == 3) {
        Bytes palette;
        for (unsigned i = 0; i <= most; ++i) {
            const Rgb c = Palette(i);
            palette.insert(palette.end(), {c.r, c.g, c.b});
        }
        detail::Chunk(png, "PLTE", palette);
    }
    detail::Chunk(png, "IDAT", detail::Stored(raw));
    detail::Chunk(png, "IEND", {});
    return png;
}

// Bitmaps: 1, 4 or 8 bits a pixel with a palette of that many bits (kRunLength: 4 or 8 bits, each
// row's runs, then an end of line, and the end of the bitmap when `endMarker`), or 24 and 32 bits
// of colour. Rows from the bottom, as most writers store them.
enum class BitmapRows { Plain, RunLength };
inline Bytes Bmp(int width, int height, int bits, BitmapRows rows = BitmapRows::Plain, bool endMarker = true)
{
    const bool indexed = bits <= 8;
    const unsigned colours = indexed ? 1u << bits : 0;
    Bytes pixels;
    const std::size_t rowBytes = (std::size_t(width) * unsigned(bits) + 31) / 32 * 4;
    for (int y = height - 1; y >= 0; --y) {
        if (rows == BitmapRows::RunLength) {
            // Runs of one index, at most 16 pixels each: a 4-bit run repeats its byte's two halves.
            for (int x = 0; x < width;) {
                const unsigned index = IndexAt(x, y, colours);
                int run = 1;
                while (x + run < width && run < 16 && IndexAt(x + run, y, colours) == index)
                    ++run;
                pixels.push_back(std::uint8_t(run));
                pixels.push_back(std::uint8_t(bits == 4 ? index << 4 | index : index));
                x += run;
            }
            pixels.insert(pixels.end(), {0, 0});
            continue;
        }
        const std::size_t start = pixels.size();
        detail::PackedRow row(pixels);
        for (int x = 0; x < width; ++x) {
            if (!indexed) {
                const Rgb c = PatternAt(x, y);
                pixels.insert(pixels.end(), {c.b, c.g, c.r});
                if (bits == 32)
                    pixels.push_back(0);
                continue;
            }
            row.Put(IndexAt(x, y, colours), unsigned(bits));
        }
        row.End();
        pixels.resize(start + rowBytes, 0);
    }
    if (rows == BitmapRows::RunLength && endMarker)
        pixels.insert(pixels.end(), {0, 1});
    const std::uint32_t pixelsAt = 14 + 40 + colours * 4;
    Bytes bmp{'B', 'M'};
    detail::Little32(bmp, pixelsAt + std::uint32_t(pixels.size()));
    detail::Little32(bmp, 0);
    detail::Little32(bmp, pixelsAt);
    detail::Little32(bmp, 40);
    detail::Little32(bmp, std::uint32_t(width));
    detail::Little32(bmp, std::uint32_t(height));
    detail::Little16(bmp, 1);
    detail::Little16(bmp, unsigned(bits));
    detail::Little32(bmp, rows == BitmapRows::RunLength ? (bits == 8 ? 1 : 2) : 0);
    detail::Little32(bmp, std::uint32_t(pixels.size()));
    detail::Little32(bmp, 2835);
    detail::Little32(bmp, 2835);
    detail::Little32(bmp, colours);
    detail::Little32(bmp, 0);
    for (unsigned i = 0; i < colours; ++i) {
        const Rgb c = Palette(i);
        bmp.insert(bmp.end(), {c.b, c.g, c.r, 0});
    }
    bmp.insert(bmp.end(), pixels.begin(), pixels.end());
    return bmp;
}

// A GIF of 256 colours (Palette) and `frames` images of the whole picture. Its codes are all of 9
// bits, each one pixel: a clear code before the table would grow to 10 bits.
inline Bytes Gif(int width, int height, int frames = 1)
{
    Bytes gif{'G', 'I', 'F', '8', '9', 'a'};
    detail::Little16(gif, unsigned(width));
    detail::Little16(gif, unsigned(height));
    gif.insert(gif.end(), {0xF7, 0, 0});
    for (unsigned i = 0; i < 256; ++i) {
        const Rgb c = Palette(i);
        gif.insert(gif.end(), {c.r, c.g, c.b});
    }
    for (int frame = 0; frame < frames; ++frame) {
        // A graphic control extension: each frame shown for 0.1 s.
        gif.insert(gif.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});
        gif.push_back(0x2C);
        detail::Little16(gif, 0);
        detail::Little16(gif, 0);
        detail::Little16(gif, unsigned(width));
        detail::Little16(gif, unsigned(height));
        gif.insert(gif.end(), {0, 8});
        Bytes data;
        unsigned bits = 0, used = 0;
        const auto code = [&](unsigned c) {
            bits |= c << used;
            for (used += 9; used >= 8; used -= 8, bits >>= 8)
                data.push_back(std::uint8_t(bits));
        };
        code(256);
        int sinceClear = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (sinceClear++ == 250) {
                    code(256);
                    sinceClear = 1;
                }
                code(IndexAt(x + frame, y, 256));
            }
        code(257);
        if (used > 0)
            data.push_back(std::uint8_t(bits));
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - at);
            gif.push_back(std::uint8_t(n));
            gif.insert(gif.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
        }
        gif.push_back(0);
    }
    gif.push_back(0x3B);
    return gif;
}

// An uncompressed RGB TIFF whose directory comes first, before its strips (one a row): cut
// anywhere, it still has its directory. (Qt's writer puts the directory last.)
inline Bytes Tiff(int width, int height)
{
    Bytes tiff{'I', 'I', 42, 0};
    detail::Little32(tiff, 8);
    const unsigned entries = 9;
    const std::uint32_t offsets = 8 + 2 + entries * 12 + 4, counts = offsets + 4 * unsigned(height),
                        depths = counts + 4 * unsigned(height), data = depths + 6;
    detail::Little16(tiff, entries);
    const auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        detail::Little16(tiff, tag);
        detail::Little16(tiff, type);
        detail::Little32(tiff, count);
        detail::Little32(tiff, value);
    };
    entry(256, 4, 1, std::uint32_t(width));
    entry(257, 4, 1, std::uint32_t(height));
    entry(258, 3, 3, depths);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, std::uint32_t(height), offsets);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, 1);
    entry(279, 4, std::uint32_t(height), counts);
    detail::Little32(tiff, 0);
    for (int y = 0; y < height; ++y)
        detail::Little32(tiff, data + std::uint32_t(y * width * 3));
    for (int y = 0; y < height; ++y)
        detail::Little32(tiff, std::uint32_t(width * 3));
    for (int k = 0; k < 3; ++k)
        detail::Little16(tiff, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = PatternAt(x, y);
            tiff.insert(tiff.end(), {c.r, c.g, c.b});
        }
    return tiff;
}

// Every form above at width x height: a PNG of each colour type at each of its depths, plain and
// interlaced; bitmaps of each depth and both run lengths; a GIF of two frames; a TIFF.
struct Form {
    std::string name, extension;
    Bytes bytes;
};
inline std::vector<Form> EveryForm(int width, int height)
{
    std::vector<Form> forms;
    const struct {
        int colourType;
        std::vector<int> depths;
    } pngs[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto &png : pngs)
        for (const int depth : png.depths)
            for (const bool interlaced : {false, true})
                forms.push_back({"png of type " + std::to_string(png.colourType) + " at " +
                                     std::to_string(depth) + " bits" + (interlaced ? ", interlaced" : ""),
                                 ".png", Png(width, height, png.colourType, depth, interlaced)});
    for (const int bits : {1, 4, 8, 24, 32})
        forms.push_back({"bmp of " + std::to_string(bits) + " bits", ".bmp", Bmp(width, height, bits)});
    forms.push_back({"bmp of 8-bit run lengths", ".bmp", Bmp(width, height, 8, BitmapRows::RunLength)});
    forms.push_back({"bmp of 4-bit run lengths", ".bmp", Bmp(width, height, 4, BitmapRows::RunLength)});
    forms.push_back({"gif of two frames", ".gif", Gif(width, height, 2)});
    forms.push_back({"tiff, its directory first", ".tif", Tiff(width, height)});
    return forms;
}

} // namespace pictures
