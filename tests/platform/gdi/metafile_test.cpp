// Pictures kept in files: WMF and EMF records played onto the painter (each drawn kind of record,
// mapping, objects, clips, paths, text, DIBs), damaged pictures that draw nothing or pass a
// record over, and the presentation streams that carry them. Fixtures are made here, record by
// record.
#include "platform/gdi/metafile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using gdi::Rect;
using Bytes = std::vector<std::uint8_t>;

// Colours keep red in the low byte and blue in the third. The WMF builders below therefore split a
// colour into a low word holding red and green and a high word holding blue.
constexpr gdi::Colour kWhite = gdi::RgbColour(255, 255, 255);
constexpr gdi::Colour kRed = gdi::RgbColour(255, 0, 0);
constexpr gdi::Colour kBlue = gdi::RgbColour(0, 0, 255);
constexpr gdi::Colour kBlack = 0;

// Writes the low 16 bits little-endian. A negative value lands as its two's complement, so -20
// becomes the bytes EC FF.
void Put16(Bytes &b, int v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

// Takes a 64-bit value so that signed fields such as -1 and unsigned ones such as 0x80000008 both
// fit. Only the low four bytes are written, little-endian.
void Put32(Bytes &b, std::int64_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// A packed DIB, 24 bits, rows from the bottom: `rows` from the top, colours 0x00BBGGRR.
Bytes Dib(const std::vector<std::vector<gdi::Colour>> &rows)
{
    Bytes b;
    // Every row is taken to be as wide as the first, so `rows` must be non-empty and its rows of
    // equal length.
    const int width = int(rows[0].size()), height = int(rows.size());
    // A 40-byte header: its size, the width, a positive height (which makes the rows run
    // bottom-up), one plane and 24 bits a pixel, then six zero fields.
    Put32(b, 40), Put32(b, width), Put32(b, height), Put16(b, 1), Put16(b, 24);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    // The bottom row is written first, matching the positive height.
    for (int y = height - 1; y >= 0; --y) {
        for (gdi::Colour c : rows[std::size_t(y)]) {
            // Each pixel is stored blue, green, red.
            b.push_back(std::uint8_t(gdi::BlueOf(c)));
            b.push_back(std::uint8_t(gdi::GreenOf(c)));
            b.push_back(std::uint8_t(gdi::RedOf(c)));
        }
        // Rows are padded to four bytes by the buffer's whole length, which works only because the
        // header is 40 bytes. A 2-pixel row of 6 bytes gets 2 zero bytes, so kTwoByTwo is 40 + 2 ×
        // 8 = 56 bytes.
        while (b.size() % 4 != 0)
            b.push_back(0);
    }
    return b;
}

// A monochrome 8 x 8 DIB: rows from the top, colour 0 for clear bits, colour 1 for set ones.
Bytes MonoDib(const std::array<std::uint8_t, 8> &rows, gdi::Colour zero, gdi::Colour one)
{
    Bytes b;
    // The same 40-byte header, 8 by 8 at 1 bit a pixel.
    Put32(b, 40), Put32(b, 8), Put32(b, 8), Put16(b, 1), Put16(b, 1);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    // A two-entry palette, each entry blue, green, red and a zero byte: clear bits take `zero`,
    // set bits take `one`.
    for (gdi::Colour c : {zero, one})
        b.insert(b.end(), {std::uint8_t(gdi::BlueOf(c)), std::uint8_t(gdi::GreenOf(c)),
                           std::uint8_t(gdi::RedOf(c)), 0});
    // Each row is its single byte of bits plus three bytes of padding, bottom row first. The top
    // bit is the leftmost pixel, so 0xAA in the top row sets columns 0, 2, 4 and 6.
    for (int y = 7; y >= 0; --y)
        b.insert(b.end(), {rows[std::size_t(y)], 0, 0, 0});
    return b;
}

// ------------------------------------------------------------------------------------- WMF

struct Wmf {
    // The records in order, without the header or the closing record that Make adds.
    Bytes body;
    // Appends one record: a 32-bit size in 16-bit words, counting the 3 words of size and
    // function, then the function and its words. Select(0) thus writes a 4-word record of 8 bytes.
    Wmf &R(int function, std::vector<int> words)
    {
        Put32(body, 3 + std::int64_t(words.size()));
        Put16(body, function);
        for (int w : words)
            Put16(body, w);
        return *this;
    }
    // For parameters given as bytes. An odd count gets one zero byte so the record stays whole
    // words, and the size is taken after that padding.
    Wmf &Raw(int function, Bytes params)
    {
        if (params.size() % 2)
            params.push_back(0);
        Put32(body, 3 + std::int64_t(params.size() / 2));
        Put16(body, function);
        body.insert(body.end(), params.begin(), params.end());
        return *this;
    }
    // Records GDI's calls would write, their words in the file's order.
    Wmf &Window(int x, int y, int w, int h) { return R(0x020B, {y, x}).R(0x020C, {h, w}); }
    // A brush record's words are the style, the colour's low and high words, then the hatch.
    Wmf &Brush(gdi::Colour c, int style = 0, int hatch = 0)
    {
        return R(0x02FC, {style, int(c & 0xFFFF), int(c >> 16), hatch});
    }
    // A pen record's words are the style, the width, a zero second width word, then the colour's
    // two words.
    Wmf &Pen(gdi::Colour c, int width = 0, int style = 0)
    {
        return R(0x02FA, {style, width, 0, int(c & 0xFFFF), int(c >> 16)});
    }
    Wmf &Select(int i) { return R(0x012D, {i}); }
    Wmf &Delete(int i) { return R(0x01F0, {i}); }
    // The coordinates go in reverse, bottom and right before top and left, as the file holds them.
    Wmf &Rectangle(int l, int t, int r, int b) { return R(0x041B, {b, r, t, l}); }
    // `objects` is the header's count of object slots; Select and Delete use slot numbers below
    // it.
    Bytes Make(bool placeable = false, int objects = 8) const
    {
        Bytes b;
        if (placeable) {
            // The 22-byte placeable header: its key, a zero handle, the box 0,0 to 200,200, 1440
            // units an inch, then zeros.
            Put32(b, 0x9AC6CDD7), Put16(b, 0);
            Put16(b, 0), Put16(b, 0), Put16(b, 200), Put16(b, 200); // a box 200 units square
            Put16(b, 1440), Put32(b, 0), Put16(b, 0);
        }
        // The 18-byte standard header. In a file without the placeable part, the first record
        // therefore starts at byte 18, which the damage test relies on.
        Put16(b, 1), Put16(b, 9), Put16(b, 0x300);
        // The file size in words: 9 for the header, the body, and 3 for the closing record; the
        // placeable header is not counted. For the damage test's good picture that is 9 + 18 + 3 =
        // 30 words, or 60 bytes.
        Put32(b, std::int64_t(9 + body.size() / 2 + 3));
        Put16(b, objects), Put32(b, 0), Put16(b, 0);
        b.insert(b.end(), body.begin(), body.end());
        // The closing record: 3 words with function 0.
        Put32(b, 3), Put16(b, 0);
        return b;
    }
};

// ------------------------------------------------------------------------------------- EMF

struct Emf {
    Bytes body;
    // Counts the body's records so that Make can give the header its total.
    int records = 0;
    // Appends a record: type, byte size (8 plus 4 a field), then the fields as 32-bit values.
    // Select thus writes 12 bytes.
    Emf &R(std::uint32_t type, std::vector<std::int64_t> fields)
    {
        Put32(body, type), Put32(body, 8 + 4 * std::int64_t(fields.size()));
        for (auto f : fields)
            Put32(body, f);
        ++records;
        return *this;
    }
    // Byte fields are padded to a multiple of four before the size is taken, keeping every record
    // aligned.
    Emf &Raw(std::uint32_t type, Bytes fields)
    {
        while (fields.size() % 4)
            fields.push_back(0);
        Put32(body, type), Put32(body, 8 + std::int64_t(fields.size()));
        body.insert(body.end(), fields.begin(), fields.end());
        ++records;
        return *this;
    }
    // The fields are the object index the picture gives the brush, then style, colour and hatch.
    Emf &Brush(int index, gdi::Colour c, int style = 0, int hatch = 0)
    {
        return R(39, {index, style, c, hatch});
    }
    // The fields are the index, style 0, a width and its zero partner, then the colour.
    Emf &Pen(int index, gdi::Colour c, int width = 0) { return R(38, {index, 0, width, 0, c}); }
    // Indices with the top bit set, such as 0x80000008, name stock objects rather than ones the
    // picture created.
    Emf &Select(std::int64_t i) { return R(37, {i}); }
    // 16-bit points with a bounds rectangle before them.
    Emf &Poly16(std::uint32_t type, std::vector<int> xy)
    {
        // Bounds of zeros, the point count, then each coordinate as 16 bits; `xy` holds x, y
        // pairs.
        Bytes f;
        for (int i = 0; i < 4; ++i)
            Put32(f, 0);
        Put32(f, std::int64_t(xy.size() / 2));
        for (int v : xy)
            Put16(f, v);
        return Raw(type, f);
    }
    // The reference device: 1 pixel a millimetre; the frame 100 x 100 pixels.
    Bytes Make(int frameSize = 100) const
    {
        Bytes b;
        Put32(b, 1), Put32(b, 88);
        // Bounds in device pixels, inclusive, so a frame of 100 ends at 99.
        Put32(b, 0), Put32(b, 0), Put32(b, frameSize - 1), Put32(b, frameSize - 1);
        // The frame in hundredths of a millimetre: at 1 pixel a millimetre, a 100-pixel frame is
        // 10000.
        Put32(b, 0), Put32(b, 0), Put32(b, frameSize * 100), Put32(b, frameSize * 100);
        // Signature and version. The damage test overwrites the signature's first byte at offset
        // 40: 8 bytes of type and size, then 32 of bounds and frame.
        Put32(b, 0x464D4520), Put32(b, 0x10000);
        // Total bytes are the 88-byte header, the body and the 20-byte closing record. The record
        // count adds those two records to the body's.
        Put32(b, std::int64_t(88 + body.size() + 20)), Put32(b, records + 2);
        // A handle count of 16 and a reserved word.
        Put16(b, 16), Put16(b, 0);
        // Description length, description offset and palette entries, all zero.
        Put32(b, 0), Put32(b, 0), Put32(b, 0);
        // The reference device in pixels, then in millimetres, 1000 each. This gives the 1 pixel a
        // millimetre that the frame assumes.
        Put32(b, 1000), Put32(b, 1000), Put32(b, 1000), Put32(b, 1000);
        b.insert(b.end(), body.begin(), body.end());
        // The closing record: type 14, size 20, no palette, offset 16, and its size again as the
        // last field.
        Put32(b, 14), Put32(b, 20), Put32(b, 0), Put32(b, 16), Put32(b, 20);
        return b;
    }
};

// A pixel to check after playing, and the colour it must hold.
struct Probe {
    int x, y;
    gdi::Colour colour;
};

// One picture to play onto a 100 × 100 image, with its probes; the name labels failures.
struct DrawCase {
    const char *name;
    gdi::PictureKind kind;
    Bytes bytes;
    std::vector<Probe> probes;
};

// Plays through a painter built for this call. The picture's frame is mapped onto `target`, which
// is the whole image unless a caller passes another.
gdi::PlayReport PlayOnImage(gdi::ImageSurface &image, gdi::PictureKind kind, const Bytes &bytes,
                            Rect target = {0, 0, 100, 100})
{
    gdi::Painter painter(image.Target());
    return gdi::PlayPicture(painter, kind, bytes, target);
}

void ExpectProbes(const DrawCase &c)
{
    // The probes outside any drawing expect kWhite, so a new ImageSurface is taken to start white.
    gdi::ImageSurface image(100, 100);
    const auto report = PlayOnImage(image, c.kind, c.bytes);
    // Every case must draw and must pass no record over.
    EXPECT_TRUE(report.drawn) << c.name;
    EXPECT_EQ(report.skipped, 0) << c.name;
    for (const Probe &p : c.probes)
        EXPECT_EQ(image.PixelAt(p.x, p.y), p.colour) << c.name << " at " << p.x << "," << p.y;

    // The recorder gets the same primitives: its recording played gives the same pixels.
    gdi::Recorder recorder;
    {
        // The same picture is played into a Recorder. The braces end the painter before Take, and
        // the recording is then replayed onto a second image.
        gdi::Painter painter(recorder);
        gdi::PlayPicture(painter, c.kind, c.bytes, {0, 0, 100, 100});
    }
    gdi::ImageSurface replayed(100, 100);
    recorder.Take().Play(replayed.Target());
    // Compares the whole buffer, stride times 100 rows, so any pixel the recording draws
    // differently fails the case.
    EXPECT_EQ(std::memcmp(replayed.Data(), image.Data(), std::size_t(image.Stride()) * 100), 0) << c.name;
}

// Top row red then blue; bottom row blue then red.
const Bytes kTwoByTwo = Dib({{kRed, kBlue}, {kBlue, kRed}});

// Each case builds its picture with Wmf and checks a few pixels. A 100-unit picture with no window
// records maps one unit to one pixel, as the first case's border at 10 and at 49 shows.
TEST(Metafile, WmfRecordsDrawAsGdiWould)
{
    using K = gdi::PictureKind;
    // The words are in file order, the reverse of the shape's coordinates. So the pie's
    // {0,50,50,100,100,100,0,0} is end point (50,0), start point (100,50) and box 0,0 to 100,100,
    // filling the quarter above and right of the centre. With window extent 50 on 100 pixels, the
    // null-pen square 5..20 lands on 10..40 without its last row and column, so 38 is red and 39
    // white. In the last case the extent doubles to 200 and the origin moves to x -100, putting
    // 0..40 at x 50..70, y 0..20.
    const std::vector<DrawCase> cases = {
        {"rectangle with pen and brush", K::Wmf,
         Wmf().Brush(kRed).Select(0).Pen(kBlue).Select(1).Rectangle(10, 10, 50, 40).Make(),
         {{10, 10, kBlue}, {49, 39, kBlue}, {30, 25, kRed}, {50, 40, kWhite}}},
        {"null pen, window scaled 2x", K::Wmf,
         Wmf().Window(0, 0, 50, 50).Brush(kRed).Select(0).R(0x02FA, {5, 0, 0, 0, 0}).Select(1)
             .Rectangle(5, 5, 20, 20).Make(),
         // Without a pen GDI's rectangle leaves out its last row and column.
         {{10, 10, kRed}, {38, 38, kRed}, {39, 39, kWhite}}},
        {"window origin moves the picture", K::Wmf,
         Wmf().Window(100, 100, 100, 100).Brush(kRed).Select(0).Rectangle(110, 110, 130, 130).Make(),
         {{15, 15, kRed}, {35, 35, kWhite}}},
        {"placeable box is the frame", K::Wmf,
         Wmf().Brush(kRed).Select(0).Rectangle(100, 100, 200, 200).Make(true),
         {{75, 75, kRed}, {45, 45, kWhite}}},
        {"ellipse", K::Wmf, Wmf().Brush(kRed).Select(0).R(0x0418, {80, 80, 20, 20}).Make(),
         {{50, 50, kRed}, {23, 23, kWhite}, {50, 22, kRed}}},
        {"polygon", K::Wmf, Wmf().Brush(kRed).Select(0).R(0x0324, {3, 10, 10, 90, 10, 10, 90}).Make(),
         {{20, 20, kRed}, {80, 80, kWhite}}},
        {"poly-polygon", K::Wmf,
         Wmf().Brush(kBlue).Select(0)
             .R(0x0538, {2, 4, 4, 0, 0, 40, 0, 40, 40, 0, 40, 60, 60, 90, 60, 90, 90, 60, 90})
             .Make(),
         {{20, 20, kBlue}, {75, 75, kBlue}, {50, 50, kWhite}}},
        {"round rectangle", K::Wmf, Wmf().Brush(kRed).Select(0).R(0x061C, {40, 40, 90, 90, 10, 10}).Make(),
         {{50, 50, kRed}, {12, 12, kWhite}, {50, 11, kRed}}},
        {"pie: counter-clockwise from the start ray", K::Wmf,
         Wmf().Brush(kRed).Select(0).R(0x081A, {0, 50, 50, 100, 100, 100, 0, 0}).Make(),
         {{75, 25, kRed}, {25, 75, kWhite}, {25, 25, kWhite}}},
        {"chord", K::Wmf, Wmf().Brush(kRed).Select(0).R(0x0830, {0, 50, 50, 100, 100, 100, 0, 0}).Make(),
         {{80, 20, kRed}, {55, 45, kWhite}}},
        {"lines", K::Wmf,
         Wmf().Pen(kBlue).Select(0).R(0x0214, {20, 10}).R(0x0213, {20, 90}).R(0x0325, {2, 50, 30, 50, 90}).Make(),
         {{10, 20, kBlue}, {89, 20, kBlue}, {90, 20, kWhite}, {50, 60, kBlue}}},
        {"wide pen", K::Wmf, Wmf().Pen(kBlue, 10).Select(0).R(0x0325, {2, 10, 50, 90, 50}).Make(),
         {{50, 46, kBlue}, {50, 54, kBlue}, {50, 40, kWhite}}},
        {"hatched brush", K::Wmf, Wmf().Brush(kBlack, 2, 0).Select(0).R(0x02FA, {5, 0, 0, 0, 0}).Select(1)
                                      .Rectangle(0, 0, 100, 100).Make(),
         {{3, 7, kBlack}, {3, 6, kWhite}}},
        {"set pixel", K::Wmf, Wmf().R(0x041F, {int(kRed & 0xFFFF), int(kRed >> 16), 30, 40}).Make(),
         {{40, 30, kRed}, {41, 30, kWhite}}},
        {"pattern blit", K::Wmf, Wmf().Brush(kBlue).Select(0).R(0x061D, {0x0021, 0x00F0, 20, 30, 10, 10}).Make(),
         {{15, 15, kBlue}, {39, 29, kBlue}, {41, 31, kWhite}}},
        {"clip rectangle, given back by restore", K::Wmf,
         Wmf().Brush(kRed).Select(0).R(0x001E, {}).R(0x0416, {50, 50, 0, 0}).Rectangle(0, 0, 100, 100)
             .R(0x0127, {-1}).Brush(kBlue).Select(1).Rectangle(60, 60, 100, 100).Make(),
         {{25, 25, kRed}, {55, 55, kWhite}, {80, 80, kBlue}}},
        {"deleted slot taken by the next object", K::Wmf,
         Wmf().Brush(kRed).Delete(0).Brush(kBlue).Select(0).Rectangle(0, 0, 50, 50).Make(),
         {{20, 20, kBlue}}},
        {"stretched DIB", K::Wmf,
         [] {
             Bytes p;
             // After the 32-bit raster operation come usage, source height and width 2, source y
             // and x, then destination height and width 60 at y 20, x 20. Each source pixel
             // becomes 30 × 30, so (30,30) is red and (70,30) blue.
             Put32(p, 0x00CC0020), Put16(p, 0), Put16(p, 2), Put16(p, 2), Put16(p, 0), Put16(p, 0);
             Put16(p, 60), Put16(p, 60), Put16(p, 20), Put16(p, 20);
             p.insert(p.end(), kTwoByTwo.begin(), kTwoByTwo.end());
             return Wmf().Raw(0x0F43, p).Make();
         }(),
         {{30, 30, kRed}, {70, 30, kBlue}, {30, 70, kBlue}, {70, 70, kRed}, {10, 10, kWhite}}},
        {"DIB bit block", K::Wmf,
         [] {
             Bytes p;
             // After the operation: source y and x 0, height and width 2, destination y and x 5.
             // Each pixel is copied one to one onto 5..6.
             Put32(p, 0x00CC0020), Put16(p, 0), Put16(p, 0), Put16(p, 2), Put16(p, 2), Put16(p, 5), Put16(p, 5);
             p.insert(p.end(), kTwoByTwo.begin(), kTwoByTwo.end());
             return Wmf().Raw(0x0940, p).Make();
         }(),
         {{5, 5, kRed}, {6, 5, kBlue}, {6, 6, kRed}, {7, 7, kWhite}}},
        {"DIB stretch block", K::Wmf,
         [] {
             Bytes p;
             // Source height and width 2 at 0,0, then a destination of 80 × 80 at 0,0. Each source
             // pixel covers 40 pixels a side, so (70,10) falls in the blue top-right one.
             Put32(p, 0x00CC0020), Put16(p, 2), Put16(p, 2), Put16(p, 0), Put16(p, 0);
             Put16(p, 80), Put16(p, 80), Put16(p, 0), Put16(p, 0);
             p.insert(p.end(), kTwoByTwo.begin(), kTwoByTwo.end());
             return Wmf().Raw(0x0B41, p).Make();
         }(),
         {{10, 10, kRed}, {70, 10, kBlue}, {70, 70, kRed}, {85, 85, kWhite}}},
        {"open arc with a wide pen", K::Wmf,
         Wmf().Pen(kBlue, 6).Select(0).R(0x0817, {0, 50, 50, 100, 100, 100, 0, 0}).Make(),
         {{85, 15, kBlue}, {15, 85, kWhite}, {50, 50, kWhite}}},
        {"region selected as the clip", K::Wmf,
         Wmf().R(0x06FF, {0, 6, 0, 0, 22, 0, 0, 0, 0, 50, 50}).R(0x012C, {0}).Brush(kRed).Select(1)
             .Rectangle(0, 0, 100, 100).Make(),
         {{25, 25, kRed}, {75, 75, kWhite}}},
        {"monochrome pattern brush", K::Wmf,
         [] {
             Bytes p;
             // A style word and a usage word of 0 come before the packed DIB.
             Put16(p, 5), Put16(p, 0);
             const Bytes dib = MonoDib({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, kBlack, kRed);
             p.insert(p.end(), dib.begin(), dib.end());
             // The brush takes slot 0 and the null pen slot 1. The checkerboard puts the set
             // colour, red, at (0,0) and (1,1).
             return Wmf().Raw(0x0142, p).Select(0).R(0x02FA, {5, 0, 0, 0, 0}).Select(1).Rectangle(0, 0, 50, 50).Make();
         }(),
         {{0, 0, kRed}, {1, 0, kBlack}, {0, 1, kBlack}, {1, 1, kRed}}},
        {"window extent scaled and origin offset", K::Wmf,
         Wmf().Window(0, 0, 100, 100).R(0x0410, {1, 2, 1, 2}).R(0x020F, {0, -100}).Brush(kRed).Select(0)
             .R(0x02FA, {5, 0, 0, 0, 0}).Select(1).Rectangle(0, 0, 40, 40).Make(),
         {{60, 10, kRed}, {40, 10, kWhite}, {60, 30, kWhite}}},
    };
    for (const auto &c : cases)
        ExpectProbes(c);
}

// The EMF cases mirror the WMF ones: the frame of 100 maps one unit to one pixel. In the metric
// case the probes put the 200-unit square between y 80 and 100, rising from the viewport origin at
// y 100.
TEST(Metafile, EmfRecordsDrawAsGdiWould)
{
    using K = gdi::PictureKind;
    // In the world transform case x' = 2x + 10 and y' = 2y, so the 0..20 square fills x 10..50, y
    // 0..40. In the anisotropic case, extents of 10 × 10 against 100 × 50 scale x by 10 and y by
    // 5, so 0..5 becomes 0..50 by 0..25. The Bézier from (10,50) with controls (10,10) and (90,10)
    // to (90,50) reaches y = (50 + 30 + 30 + 50) / 8 = 20 at its middle, x 50.
    const std::vector<DrawCase> cases = {
        {"rectangle, frame onto the target",
         K::Emf,
         Emf().Brush(1, kRed).Select(1).Pen(2, kBlue).Select(2).R(43, {10, 10, 50, 40}).Make(),
         {{10, 10, kBlue}, {30, 25, kRed}, {50, 40, kWhite}}},
        {"a frame twice the target is drawn at half size",
         K::Emf,
         Emf().Brush(1, kRed).Select(1).Select(0x80000008).R(43, {100, 100, 200, 200}).Make(200),
         {{75, 75, kRed}, {45, 45, kWhite}}},
        {"stock brush and null pen",
         K::Emf,
         Emf().Select(0x80000004).Select(0x80000008).R(42, {20, 20, 80, 80}).Make(),
         {{50, 50, kBlack}, {22, 22, kWhite}}},
        {"16-bit polygon and polyline",
         K::Emf,
         Emf()
             .Brush(1, kRed)
             .Select(1)
             .Poly16(86, {10, 10, 90, 10, 10, 90})
             .Pen(2, kBlue)
             .Select(2)
             .Poly16(87, {0, 95, 99, 95})
             .Make(),
         {{20, 20, kRed}, {80, 80, kWhite}, {50, 95, kBlue}}},
        {"16-bit poly-polygon",
         K::Emf,
         [] {
             Bytes f;
             for (int i = 0; i < 4; ++i)
                 Put32(f, 0);
             // Two polygons, 8 points in all, 4 in each, then the points as 16-bit pairs.
             Put32(f, 2), Put32(f, 8), Put32(f, 4), Put32(f, 4);
             for (int v : {0, 0, 40, 0, 40, 40, 0, 40, 60, 60, 90, 60, 90, 90, 60, 90})
                 Put16(f, v);
             return Emf().Brush(1, kBlue).Select(1).Raw(91, f).Make();
         }(),
         {{20, 20, kBlue}, {75, 75, kBlue}, {50, 50, kWhite}}},
        {"Bézier",
         K::Emf,
         Emf().Pen(1, kBlue).Select(1).Poly16(85, {10, 50, 10, 10, 90, 10, 90, 50}).Make(),
         {{10, 50, kBlue}, {50, 20, kBlue}, {50, 50, kWhite}}},
        {"path filled",
         K::Emf,
         Emf()
             .Brush(1, kRed)
             .Select(1)
             .R(59, {})
             .Poly16(86, {10, 10, 90, 10, 10, 90})
             .R(60, {})
             .R(62, {0, 0, 100, 100})
             .Make(),
         {{20, 20, kRed}, {80, 80, kWhite}}},
        {"clip to a path",
         K::Emf,
         Emf()
             .Brush(1, kRed)
             .Select(1)
             .Select(0x80000008)
             .R(59, {})
             .R(42, {0, 0, 100, 100})
             .R(60, {})
             .R(67, {5})
             .R(43, {0, 0, 100, 100})
             .Make(),
         {{50, 50, kRed}, {3, 3, kWhite}}},
        {"clip region copied, then reset",
         K::Emf,
         Emf()
             .Brush(1, kRed)
             .Select(1)
             .Select(0x80000008)
             .R(75, {48, 5, 32, 1, 1, 16, 0, 0, 50, 50, 0, 0, 50, 50})
             .R(43, {0, 0, 100, 100})
             .R(75, {0, 5})
             .Brush(2, kBlue)
             .Select(2)
             .R(43, {60, 60, 100, 100})
             .Make(),
         {{25, 25, kRed}, {55, 55, kWhite}, {80, 80, kBlue}}},
        {"world transform",
         K::Emf,
         [] {
             Emf e;
             Bytes x;
             // Six floats, stored by their bit patterns: the matrix 2, 0, 0, 2 and the offset 10,
             // 0.
             for (float f : {2.0f, 0.0f, 0.0f, 2.0f, 10.0f, 0.0f}) {
                 std::uint32_t bits;
                 std::memcpy(&bits, &f, 4);
                 Put32(x, bits);
             }
             e.Raw(35, x);
             return e.Brush(1, kRed).Select(1).Select(0x80000008).R(43, {0, 0, 20, 20}).Make();
         }(),
         {{30, 30, kRed}, {5, 5, kWhite}, {52, 30, kWhite}}},
        {"anisotropic mapping",
         K::Emf,
         Emf()
             .R(17, {8})
             .R(9, {10, 10})
             .R(11, {100, 50})
             .Brush(1, kRed)
             .Select(1)
             .Select(0x80000008)
             .R(43, {0, 0, 5, 5})
             .Make(),
         {{40, 20, kRed}, {40, 30, kWhite}}},
        {"metric mapping: y up",
         K::Emf,
         Emf()
             .R(17, {2})
             .R(12, {0, 100})
             .Brush(1, kRed)
             .Select(1)
             .Select(0x80000008)
             .R(43, {0, 0, 200, 200})
             .Make(),
         {{10, 90, kRed}, {10, 70, kWhite}}},
        {"stretched DIB bits",
         K::Emf,
         [] {
             Bytes f;
             for (int i = 0; i < 4; ++i)
                 Put32(f, 0);
             // dest, source, the DIB's parts (offsets from the record's start), usage, rop, size
             for (std::int64_t v : {20, 20, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, 60, 60})
                 Put32(f, v);
             // The fixed part adds to 80 bytes: 8 of type and size, 16 of bounds and 14 fields of
             // 4. The DIB header therefore sits at 80 and its 16 bytes of pixels at 80 + 40 = 120.
             f.insert(f.end(), kTwoByTwo.begin(), kTwoByTwo.end());
             return Emf().Raw(81, f).Make();
         }(),
         {{30, 30, kRed}, {70, 30, kBlue}, {70, 70, kRed}, {10, 10, kWhite}}},
        {"pie", K::Emf, Emf().Brush(1, kRed).Select(1).R(47, {0, 0, 100, 100, 100, 50, 50, 0}).Make(),
         {{75, 25, kRed}, {25, 75, kWhite}, {25, 25, kWhite}}},
        {"round rectangle", K::Emf, Emf().Brush(1, kRed).Select(1).R(44, {10, 10, 90, 90, 40, 40}).Make(),
         {{50, 50, kRed}, {12, 12, kWhite}}},
        {"move, line and polyline to", K::Emf,
         Emf().Pen(1, kBlue).Select(1).R(27, {10, 20}).R(54, {90, 20}).Poly16(89, {90, 80, 10, 80}).Make(),
         {{50, 20, kBlue}, {90, 50, kBlue}, {50, 80, kBlue}, {50, 50, kWhite}}},
        {"16-bit poly-polyline", K::Emf,
         [] {
             Bytes f;
             for (int i = 0; i < 4; ++i)
                 Put32(f, 0);
             // Two polylines, 4 points in all, 2 in each: lines at y 10 and y 90.
             Put32(f, 2), Put32(f, 4), Put32(f, 2), Put32(f, 2);
             for (int v : {0, 10, 99, 10, 0, 90, 99, 90})
                 Put16(f, v);
             return Emf().Pen(1, kBlue).Select(1).Raw(90, f).Make();
         }(),
         {{50, 10, kBlue}, {50, 90, kBlue}, {50, 50, kWhite}}},
        {"clip saved and restored", K::Emf,
         Emf().Brush(1, kRed).Select(1).Select(0x80000008).R(33, {}).R(30, {0, 0, 50, 50}).R(43, {0, 0, 100, 100})
             .R(34, {-1}).Brush(2, kBlue).Select(2).R(43, {60, 60, 100, 100}).Make(),
         {{25, 25, kRed}, {55, 55, kWhite}, {80, 80, kBlue}}},
        {"world transform modified, then identity", K::Emf,
         [] {
             Emf e;
             Bytes x;
             for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 50.0f, 0.0f}) {
                 std::uint32_t bits;
                 std::memcpy(&bits, &f, 4);
                 Put32(x, bits);
             }
             Bytes identity = x;
             // Both copies hold the same six floats and differ only in the mode field appended
             // here. The case expects the first to move the square 50 to the right and the second
             // to take that away.
             Put32(x, 4), Put32(identity, 1);
             e.Brush(1, kRed).Select(1).Select(0x80000008).Raw(36, x).R(43, {0, 0, 20, 20});
             return e.Raw(36, identity).Brush(2, kBlue).Select(2).R(43, {0, 50, 20, 70}).Make();
         }(),
         {{60, 10, kRed}, {10, 10, kWhite}, {10, 60, kBlue}}},
        {"path stroked and filled", K::Emf,
         Emf().Brush(1, kRed).Select(1).Pen(2, kBlue, 6).Select(2).R(59, {}).Poly16(86, {20, 20, 80, 20, 80, 80, 20, 80})
             .R(60, {}).R(63, {0, 0, 100, 100}).Make(),
         {{50, 50, kRed}, {50, 20, kBlue}, {20, 50, kBlue}, {10, 10, kWhite}}},
        {"geometric pen", K::Emf,
         Emf().R(95, {1, 0, 0, 0, 0, 0x10000, 10, 0, kBlue, 0, 0}).Select(1).Poly16(87, {10, 50, 90, 50}).Make(),
         {{50, 46, kBlue}, {50, 54, kBlue}, {50, 40, kWhite}}},
        {"monochrome pattern brush", K::Emf,
         [] {
             const Bytes dib = MonoDib({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, kBlack, kRed);
             Bytes f;
             // Index 1, usage 0, then offsets and sizes. The DIB header is at 32 (8 of type and
             // size plus these 24 bytes), it is 48 bytes of header and two-colour palette, and 32
             // bytes of bits (8 rows of 4) follow at 80.
             Put32(f, 1), Put32(f, 0), Put32(f, 32), Put32(f, 48), Put32(f, 80), Put32(f, 32);
             f.insert(f.end(), dib.begin(), dib.end());
             return Emf().Raw(94, f).Select(1).Select(0x80000008).R(43, {0, 0, 50, 50}).Make();
         }(),
         {{0, 0, kRed}, {1, 0, kBlack}, {0, 1, kBlack}, {1, 1, kRed}}},
        {"bit block with a DIB", K::Emf,
         [] {
             Bytes f;
             for (int i = 0; i < 4; ++i)
                 Put32(f, 0);
             // Destination 5,5 of 2 × 2, the operation and source 0,0; an identity transform
             // follows.
             for (std::int64_t v : {5, 5, 2, 2, 0x00CC0020, 0, 0})
                 Put32(f, v);
             for (float x : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) {
                 std::uint32_t bits;
                 std::memcpy(&bits, &x, 4);
                 Put32(f, bits);
             }
             // Background colour and usage 0, then the DIB header at 100 bytes from the record's
             // start and its bits at 140. The 100 is 8 + 16 of bounds + 28 of the fields above +
             // 24 of the transform + 24 of these six.
             for (std::int64_t v : {0, 0, 100, 40, 140, 16})
                 Put32(f, v);
             f.insert(f.end(), kTwoByTwo.begin(), kTwoByTwo.end());
             return Emf().Raw(76, f).Make();
         }(),
         {{5, 5, kRed}, {6, 5, kBlue}, {6, 6, kRed}, {7, 7, kWhite}}},
        {"DIB bits set onto the device", K::Emf,
         [] {
             Bytes f;
             for (int i = 0; i < 4; ++i)
                 Put32(f, 0);
             // Destination 5,5 and source 0,0 of 2 × 2, then the DIB header at 76 (8 + 16 + 13
             // fields of 4) with its bits at 116, usage 0, and scan lines starting at 0, 2 of
             // them.
             for (std::int64_t v : {5, 5, 0, 0, 2, 2, 76, 40, 116, 16, 0, 0, 2})
                 Put32(f, v);
             f.insert(f.end(), kTwoByTwo.begin(), kTwoByTwo.end());
             return Emf().Raw(80, f).Make();
         }(),
         {{5, 5, kRed}, {6, 5, kBlue}, {6, 6, kRed}, {7, 7, kWhite}}},
    };
    for (const auto &c : cases)
        ExpectProbes(c);
}

// Japanese text in both kinds: the face asked for, the characters found, drawn in the text
// colour at the reference point.
TEST(Metafile, TextIsDrawnWithTheLayersFonts)
{
    Bytes wmfFont;
    // A height of -20, three zero words and weight 700; the listing below reports them as 20 and
    // bold.
    for (int v : {-20, 0, 0, 0, 700})
        Put16(wmfFont, v);
    // The byte fields after the weight; the fourth is the character set, 128, which the next test
    // shows the text is read by.
    wmfFont.insert(wmfFont.end(), {0, 0, 0, 128, 0, 0, 0, 0});
    const std::string face = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e"; // ＭＳ ゴシック in CP932
    wmfFont.insert(wmfFont.end(), face.begin(), face.end());
    // 18 bytes of fixed fields and 32 for the face, zero-filled after it.
    wmfFont.resize(18 + 32, 0);
    Bytes text;
    // y 10, x 10, 4 bytes of text and no options. The 4 bytes make 2 characters, as the listing's
    // count of 2 checks.
    Put16(text, 10), Put16(text, 10), Put16(text, 4), Put16(text, 0);
    for (char c : std::string("\x93\xfa\x96\x7b")) // 日本
        text.push_back(std::uint8_t(c));
    // The text colour record splits blue, 0x00FF0000, into the words 0 and 0xFF.
    const Bytes wmf =
        Wmf().Raw(0x02FB, wmfFont).Select(0).R(0x0209, {0, 0xFF}).R(0x0102, {1}).Raw(0x0A32, text).Make();

    Bytes emfFont;
    // Object index 1, then the font: height -20, three zero fields, weight 700.
    Put32(emfFont, 1), Put32(emfFont, -20);
    for (int i = 0; i < 3; ++i)
        Put32(emfFont, 0);
    Put32(emfFont, 700);
    emfFont.insert(emfFont.end(), {0, 0, 0, 128, 0, 0, 0, 0});
    // The face as UTF-16 code units.
    for (char16_t c : std::u16string(u"ＭＳ ゴシック"))
        Put16(emfFont, c);
    // The index's 4 bytes plus a 92-byte font: 28 bytes of fields and 64 for the face.
    emfFont.resize(4 + 92, 0);
    Bytes emfText;
    for (int i = 0; i < 4; ++i)
        Put32(emfText, 0);
    // Graphics mode 1 and two zero scale fields.
    Put32(emfText, 1), Put32(emfText, 0), Put32(emfText, 0);
    // Reference point 10,10, 2 characters, and options 0. The string sits 76 bytes from the
    // record's start: 8 + 16 of bounds + 12 + 20 + 16 + 4.
    Put32(emfText, 10), Put32(emfText, 10), Put32(emfText, 2), Put32(emfText, 76), Put32(emfText, 0);
    for (int i = 0; i < 4; ++i)
        Put32(emfText, 0);
    // No spacing array: its offset is 0.
    Put32(emfText, 0);
    Put16(emfText, 0x65E5), Put16(emfText, 0x672C); // 日本
    const Bytes emf = Emf().Raw(82, emfFont).Select(1).R(24, {kBlue}).R(18, {1}).Raw(84, emfText).Make();

    // Both kinds must give the same listing lines and draw within the same box.
    for (const auto &[kind, bytes] :
         {std::pair{gdi::PictureKind::Wmf, wmf}, std::pair{gdi::PictureKind::Emf, emf}}) {
        gdi::Recorder recorder;
        gdi::PlayReport report;
        {
            gdi::Painter painter(recorder);
            report = gdi::PlayPicture(painter, kind, bytes, {0, 0, 100, 100});
        }
        EXPECT_TRUE(report.drawn);
        EXPECT_EQ(report.skipped, 0);
        // The checks look for the font line and a glyph run of 2 in blue, not for exact positions.
        const std::string listing = recorder.Take().Listing();
        EXPECT_NE(listing.find("font 0 ＭＳ ゴシック 20 bold"), std::string::npos) << listing;
        EXPECT_NE(listing.find("glyphs 0 #0000FF 2:"), std::string::npos) << listing;

        gdi::ImageSurface image(100, 100);
        PlayOnImage(image, kind, bytes);
        int blue = 0, other = 0; // glyphs are smoothed: their edges mix blue with white
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const gdi::Colour c = image.PixelAt(x, y);
                // Two 20-pixel characters from 10,10 are allowed up to x 52 and y 32. Anything not
                // white outside that box counts as stray.
                const bool inside = x >= 10 && x < 52 && y >= 10 && y < 32;
                if (inside && gdi::BlueOf(c) > 200 && gdi::RedOf(c) < 100)
                    ++blue;
                else if (!inside && c != kWhite)
                    ++other;
            }
        }
        // At least 21 nearly pure blue pixels must lie inside the box, and nothing but white
        // outside it.
        EXPECT_GT(blue, 20);
        EXPECT_EQ(other, 0);
    }
}

// A WMF's text is in the code page of its font's character set: 写真 from a Chinese font's bytes
// draws as from Japanese ones.
TEST(Metafile, WmfTextFollowsTheFontsCharacterSet)
{
    // Builds a WMF with an IPAGothic face of weight 400 in the given character set, and returns
    // the listing of its text drawn at 10,10. `plain` picks the shorter record laid out as length,
    // string, y, x.
    auto listing = [](int charset, const std::string &bytes, bool plain = false) {
        Bytes font;
        for (int v : {-20, 0, 0, 0, 400})
            Put16(font, v);
        // The fourth byte after the weight is the character set under test.
        font.insert(font.end(), {0, 0, 0, std::uint8_t(charset), 0, 0, 0, 0});
        for (char c : std::string("IPAGothic"))
            font.push_back(std::uint8_t(c));
        font.resize(18 + 32, 0);
        Bytes text; // EXTTEXTOUT: y, x, length, options, the string; TEXTOUT: length, string, y, x
        if (!plain)
            Put16(text, 10), Put16(text, 10), Put16(text, int(bytes.size())), Put16(text, 0);
        else
            Put16(text, int(bytes.size()));
        text.insert(text.end(), bytes.begin(), bytes.end());
        if (plain)
            Put16(text, 10), Put16(text, 10);
        // No text colour record is written, which is why the glyph run below is black.
        const Bytes wmf =
            Wmf().Raw(0x02FB, font).Select(0).R(0x0102, {1}).Raw(plain ? 0x0521 : 0x0A32, text).Make();
        gdi::Recorder recorder;
        {
            gdi::Painter painter(recorder);
            gdi::PlayPicture(painter, gdi::PictureKind::Wmf, wmf, {0, 0, 100, 100});
        }
        return recorder.Take().Listing();
    };
    // Two characters must give one and the same listing: from either code page's bytes, from the
    // default set 1, and from the plain record.
    const std::string japanese = listing(128, "\x8E\xCA\x90\x5E");
    EXPECT_NE(japanese.find("glyphs 0 #000000 2:"), std::string::npos) << japanese;
    EXPECT_EQ(listing(134, "\xD0\xB4\xD5\xE6"), japanese);
    EXPECT_EQ(listing(1, "\x8E\xCA\x90\x5E"), japanese);         // the default set: this system's
    EXPECT_EQ(listing(128, "\x8E\xCA\x90\x5E", true), japanese); // the plain text record
}

// A broken chain of records draws nothing; a record damaged inside, or of a kind not drawn, is
// passed over and counted while the rest is drawn.
TEST(Metafile, DamageDrawsNothingOrPassesOneRecordOver)
{
    using K = gdi::PictureKind;
    // A sound picture of 60 bytes: the 18-byte header, brush 14, select 8, rectangle 14 and
    // closing record 6.
    const Bytes good = Wmf().Brush(kRed).Select(0).Rectangle(0, 0, 50, 50).Make();
    // 255 words is 510 bytes, far past the 60 the file holds.
    Bytes sizePastTheEnd = good;
    sizePastTheEnd[18 + 0] = 0xFF; // the first record claims 255 words
    Bytes sizeZero = good;
    // A size of 0 words does not even cover the record's own 3 words.
    sizeZero[18] = 0;
    Bytes cut = good;
    // 51 bytes stop inside the rectangle record, which runs from byte 40 to 54.
    cut.resize(good.size() - 9);
    Bytes emfSignature = Emf().Make();
    // Byte 40 is the signature's first byte.
    emfSignature[40] = 'X';
    Bytes emfRecordTooLong = Emf().Brush(1, kRed).Make();
    // Byte 92 is the low byte of the first body record's size. The 24-byte brush record then
    // claims 240 bytes, past the file's 132.
    emfRecordTooLong[88 + 4] = 0xF0;
    // `records` and `skipped` are the report's counts. The expected EMF counts are one more than
    // the records the builder wrote, while the WMF ones equal them. In the poly-polygon case the
    // total says 9 points, while its two counts add to 6.
    struct Case {
        const char *name;
        K kind;
        Bytes bytes;
        bool drawn;
        int records, skipped;
        bool red; // the red square drawn
    } cases[] = {
        {"sound", K::Wmf, good, true, 3, 0, true},
        {"record size past the end", K::Wmf, sizePastTheEnd, false, 0, 0, false},
        {"record size zero", K::Wmf, sizeZero, false, 0, 0, false},
        {"cut inside a record", K::Wmf, cut, false, 0, 0, false},
        {"header only", K::Wmf, Bytes(good.begin(), good.begin() + 18), true, 0, 0, false},
        {"not a metafile", K::Wmf, Bytes(40, 0x55), false, 0, 0, false},
        {"polygon counting more points than it holds", K::Wmf,
         Wmf().Brush(kRed).Select(0).R(0x0324, {200, 0, 0, 10, 0, 0, 10}).Rectangle(0, 0, 50, 50).Make(),
         true, 4, 1, true},
        {"unknown record", K::Wmf,
         Wmf().R(0x0777, {1, 2, 3}).Brush(kRed).Select(0).Rectangle(0, 0, 50, 50).Make(), true, 4, 1, true},
        {"selecting an empty slot", K::Wmf,
         Wmf().Select(7).Brush(kRed).Select(0).Rectangle(0, 0, 50, 50).Make(), true, 4, 1, true},
        {"EMF signature wrong", K::Emf, emfSignature, false, 0, 0, false},
        {"EMF record past the end", K::Emf, emfRecordTooLong, false, 0, 0, false},
        {"EMF+ comment and unknown records", K::Emf,
         Emf().R(70, {8, 0x2B464D45, 0}).R(200, {1}).Brush(1, kRed).Select(1).R(43, {0, 0, 50, 50}).Make(),
         true, 6, 2, true},
        {"EMF poly-polygon counts disagreeing", K::Emf,
         Emf()
             .R(91, {0, 0, 0, 0, 2, 9, 3, 3, 0, 0, 0, 0, 0, 0})
             .Brush(1, kRed)
             .Select(1)
             .R(43, {0, 0, 50, 50})
             .Make(),
         true, 5, 1, true},
        {"Bézier and ellipse far outside the picture", K::Emf,
         Emf()
             .R(2, {0, 0, 0, 0, 4, 0, 0, 2000000000, -2000000000, -2000000000, 2000000000, 2000000000, 0})
             .R(42, {-2000000000, -2000000000, 2000000000, 2000000000})
             .Brush(1, kRed)
             .Select(1)
             .R(43, {0, 0, 50, 50})
             .Make(),
         true, 6, 0, true},
        {"DIB cut short", K::Dib, Bytes(kTwoByTwo.begin(), kTwoByTwo.end() - 2), false, 0, 0, false},
        {"DIB of absurd size", K::Dib,
         [] {
             Bytes d = kTwoByTwo;
             d[5] = 0x7F; // width 0x7F000002
             return d;
         }(),
         false, 0, 0, false},
    };
    // Each case is played twice. First into a Recorder, for the report and, when nothing is drawn,
    // for the recording's bounds; then onto an image, to see whether the red square at 0..50
    // reached (25,25).
    for (const auto &c : cases) {
        gdi::Recorder recorder;
        gdi::PlayReport report;
        {
            gdi::Painter painter(recorder);
            report = gdi::PlayPicture(painter, c.kind, c.bytes, {0, 0, 100, 100});
        }
        EXPECT_EQ(report.drawn, c.drawn) << c.name;
        EXPECT_EQ(report.records, c.records) << c.name;
        EXPECT_EQ(report.skipped, c.skipped) << c.name;
        const auto recording = recorder.Take();
        if (!c.drawn) {
            // With `drawn` false, the recording must hold nothing with bounds.
            EXPECT_FALSE(recording.HasBounds()) << c.name;
        }
        gdi::ImageSurface image(100, 100);
        PlayOnImage(image, c.kind, c.bytes);
        EXPECT_EQ(image.PixelAt(25, 25) == kRed, c.red) << c.name;
    }
}

// The painter is as it was: clips, pen and brush of the picture do not leak into what follows.
TEST(Metafile, PainterStateIsGivenBack)
{
    // A 50-unit window on the 40-pixel target at 20,20 gives 0.8 pixels a unit. The clip words are
    // bottom 10, right 10, top 0, left 0, so the clip is 8 pixels wide, 20..28. The save record
    // comes after the clip and no restore follows, so removing the clip is left to PlayPicture.
    const Bytes picture = Wmf()
                              .Window(0, 0, 50, 50)
                              .R(0x0416, {10, 10, 0, 0})
                              .R(0x001E, {})
                              .Brush(kRed)
                              .Select(0)
                              .Pen(kBlue)
                              .Select(1)
                              .Rectangle(0, 0, 50, 50)
                              .Make();
    gdi::ImageSurface image(100, 100);
    gdi::Painter painter(image.Target());
    // A brush set before playing, which must still be current afterwards.
    painter.SelectBrush(gdi::Brush::Solid(kBlack));
    gdi::PlayPicture(painter, gdi::PictureKind::Wmf, picture, {20, 20, 60, 60});
    EXPECT_FALSE(painter.IsClipped());
    EXPECT_EQ(painter.CurrentBrush(), gdi::Brush::Solid(kBlack));
    // The picture's clip: 10 x 10 of its 50 units on 40 pixels.
    EXPECT_EQ(image.PixelAt(20, 25), kBlue);
    EXPECT_EQ(image.PixelAt(25, 25), kRed);
    EXPECT_EQ(image.PixelAt(29, 29), kWhite);
    EXPECT_EQ(image.PixelAt(65, 65), kWhite); // and the target's
}

// ------------------------------------------------------------------------ presentation streams

Bytes Presentation(std::uint32_t format, const Bytes &data, std::uint32_t aspect = 1, Bytes targetDevice = {})
{
    // The layout: a -1 marker, the format number, the target device's size counting its own 4
    // bytes, the device bytes, the aspect, then -1, 2 and 0. After these come a width of 2540 and
    // a height of 1270, the data's byte count, the data, and 18 zero bytes.
    Bytes s;
    Put32(s, 0xFFFFFFFF), Put32(s, format);
    Put32(s, 4 + std::int64_t(targetDevice.size()));
    s.insert(s.end(), targetDevice.begin(), targetDevice.end());
    Put32(s, aspect), Put32(s, -1), Put32(s, 2), Put32(s, 0);
    Put32(s, 2540), Put32(s, 1270), Put32(s, std::int64_t(data.size()));
    s.insert(s.end(), data.begin(), data.end());
    // The parsed bytes must still equal `data` alone, without these trailing zeros.
    s.insert(s.end(), 18, 0);
    return s;
}

TEST(Metafile, PresentationStreamsGiveTheirPictureAndKind)
{
    // The WMF holds one rectangle; the EMF has only its header and closing record.
    const Bytes wmf = Wmf().Rectangle(0, 0, 10, 10).Make(), emf = Emf().Make();
    Bytes named;
    // A format given by a name instead of a number: length 13, the 12 characters and a terminating
    // zero, then 40 zero bytes. The parser yields nothing for it.
    Put32(named, 13);
    for (char c : std::string("Embed Source"))
        named.push_back(std::uint8_t(c));
    named.push_back(0);
    named.insert(named.end(), 40, 0);
    const Bytes whole = Presentation(3, wmf);
    Bytes sizePastTheEnd = whole;
    // With no target device, byte 36 is the low byte of the data size field: 4 bytes each for
    // marker, format and device size, then 24 bytes of six fields.
    sizePastTheEnd[36] = 0xFF;
    struct Case {
        const char *name;
        Bytes stream;
        std::optional<gdi::PictureKind> kind;
        const Bytes *data;
    } cases[] = {
        {"WMF", Presentation(3, wmf), gdi::PictureKind::Wmf, &wmf},
        {"WMF for a target device", Presentation(3, wmf, 1, Bytes(20, 7)), gdi::PictureKind::Wmf, &wmf},
        {"EMF", Presentation(14, emf), gdi::PictureKind::Emf, &emf},
        {"EMF under the metafile format", Presentation(3, emf), gdi::PictureKind::Emf, &emf},
        {"DIB", Presentation(8, kTwoByTwo), gdi::PictureKind::Dib, &kTwoByTwo},
        {"a format by name", named, std::nullopt, nullptr},
        {"a bitmap format", Presentation(2, kTwoByTwo), std::nullopt, nullptr},
        {"the data is not what the format says", Presentation(3, kTwoByTwo), std::nullopt, nullptr},
        {"size past the end", sizePastTheEnd, std::nullopt, nullptr},
        {"cut in the header", Bytes(whole.begin(), whole.begin() + 20), std::nullopt, nullptr},
        {"cut in the picture", Bytes(whole.begin(), whole.end() - 30), std::nullopt, nullptr},
        {"empty", {}, std::nullopt, nullptr},
    };
    // Only a parse that yields a picture has its kind, bytes and size checked. A DIB declared
    // under the metafile format must yield nothing, while EMF bytes under that format are returned
    // as EMF.
    for (const auto &c : cases) {
        const auto picture = gdi::ParsePresentationStream(c.stream);
        ASSERT_EQ(picture.has_value(), c.kind.has_value()) << c.name;
        if (!picture)
            continue;
        EXPECT_EQ(picture->kind, *c.kind) << c.name;
        EXPECT_EQ(picture->bytes, *c.data) << c.name;
        EXPECT_EQ(picture->widthHimetric, 2540) << c.name;
        EXPECT_EQ(picture->heightHimetric, 1270) << c.name;
    }

    // The object's content is drawn rather than its icon, whichever comes first.
    const auto chosen = gdi::PictureFromPresentations(
        {Bytes{1, 2, 3}, Presentation(8, kTwoByTwo, 4), Presentation(14, emf, 1), Presentation(3, wmf, 1)});
    // The unparseable first stream is passed over, and the aspect-4 DIB is not taken. The EMF,
    // listed before the WMF, is the one returned.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->kind, gdi::PictureKind::Emf);
    // With only the aspect-4 presentation present, it is used.
    const auto icon = gdi::PictureFromPresentations({Presentation(8, kTwoByTwo, 4)});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->kind, gdi::PictureKind::Dib);
    // An empty list gives no picture.
    EXPECT_FALSE(gdi::PictureFromPresentations({}));
}

} // namespace
} // namespace KESMAR_UNITY_ID
