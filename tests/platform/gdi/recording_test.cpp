// Recordings: a scene played back gives the pixels of drawing it directly, stored and read back
// or not; bounds are the pixels drawn; a damaged stored recording is refused, never followed.
// Paper: the PDF surface embeds a JPEG picture as its own bytes and the faces as subsets.
#include "platform/gdi/gdi.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace KESMAR_UNITY_ID
{
namespace
{

using gdi::Point;
using gdi::Rect;

// Checks that a scene drawn through a Recorder and played back gives the same pixels as painting
// an ImageSurface directly, both before and after Store and Read. It also checks that a
// recording's bounds cover only the pixels drawn inside the clip, and that Read refuses cut,
// lengthened, wrong-version and malformed bytes. The Paper tests write PdfDocuments and inspect
// them with the poppler command-line tools, skipping when those are absent. They check JPEG
// embedding, font subsetting, page count, printable-area offsets and photograph handling.
// DrawScene is the shared workload, drawn the same way into each target.
constexpr gdi::Colour kRed = gdi::RgbColour(255, 0, 0);
constexpr gdi::Colour kGreen = gdi::RgbColour(0, 160, 0);

// Every kind of primitive, under origins, nested clips and saves.
void DrawScene(gdi::Painter &dc)
{
    // The background covers the whole 200 by 120 extent that RecordScene and the direct surface
    // both use, so every compared pixel is painted.
    dc.FillRect({0, 0, 200, 120}, gdi::Brush::Solid(gdi::RgbColour(250, 250, 240)));
    // The brush origin is set before the pattern fill, so playback must carry the origin state as
    // well as the fill itself.
    dc.SetBrushOrigin({7, 7});
    dc.FillRect({5, 5, 60, 40},
                gdi::Brush::Pattern({0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}, 0, 0xFFFFFF));
    // The window origin and the star clip are scoped by Save and Restore; the red fill asks for
    // 200 by 200 but lands only inside the star, offset by the window origin.
    dc.Save();
    dc.SetWindowOrigin({-10, -5});
    const Point star[] = {{50, 10}, {62, 60}, {20, 25}, {80, 25}, {38, 60}};
    dc.IntersectClipPolygon(star);
    dc.FillRect({0, 0, 200, 200}, gdi::Brush::Solid(kRed));
    // Restore drops both the clip and the origin, so the primitives that follow draw in the
    // unshifted, unclipped state.
    dc.Restore();
    dc.SelectBrush(gdi::Brush::Solid(kGreen));
    dc.SelectPen(gdi::Pen::Solid(0));
    const Point quad[] = {{100, 10}, {140, 18}, {132, 50}, {96, 44}};
    dc.Polygon(quad);
    dc.MoveTo({0, 119});
    dc.LineTo({199, 60});
    // A 3 by 2 bitmap is stretched with Nearest and with Smooth and then tiled, so each bitmap
    // path is replayed.
    const gdi::Bitmap picture(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF});
    dc.StretchBitmap(picture, {150, 60, 180, 80}, gdi::Scaling::Nearest);
    dc.StretchBitmap(picture, {150, 85, 197, 118}, gdi::Scaling::Smooth);
    dc.TileBitmap(picture, {100, 70, 145, 100}, {0, 0}, 6, 4);
    gdi::FontRequest request{"ＭＳ Ｐ明朝", 24};
    request.underline = true;
    const gdi::FontHandle font = gdi::Font::Get(request);
    std::vector<gdi::GlyphPosition> run;
    // Glyphs are placed by hand: x starts at 10 and grows by each glyph's advance, so the run's
    // layout does not depend on the painter.
    int x = 10;
    for (char32_t c : std::u32string(U"髙～①Ab")) {
        const gdi::Font::Glyph g = font->GlyphOf(c);
        run.push_back({g.index, x, 70});
        x += int(g.advance);
    }
    // The underlined run is clipped to the left 80 columns inside its own Save and Restore, so
    // only part of it shows.
    dc.Save();
    dc.IntersectClipRect({0, 0, 80, 120});
    dc.DrawGlyphs(font, gdi::RgbColour(0, 0, 128), run);
    dc.Restore();
    // The same glyph indices are drawn again, without underline and with escapement 450, after the
    // clip has been restored.
    request.underline = false;
    request.escapement = 450;
    dc.DrawGlyphs(gdi::Font::Get(request), 0, run);
}

// Rows are compared one at a time using each surface's own stride, so padding past Width times 4
// bytes is ignored; only a's dimensions bound the loop.
bool SamePixels(const gdi::ImageSurface &a, const gdi::ImageSurface &b)
{
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Data() + y * a.Stride(), b.Data() + y * b.Stride(), std::size_t(a.Width()) * 4) !=
            0)
            return false;
    return true;
}

// The recorder's frame matches the direct surface, and the inner scope ends the Painter before
// Take is called.
gdi::Recording RecordScene()
{
    gdi::Recorder recorder({0, 0, 200, 120});
    {
        gdi::Painter dc(recorder);
        DrawScene(dc);
    }
    return recorder.Take();
}

TEST(Recording, PlaysBackThePixelsOfDirectDrawing)
{
    gdi::ImageSurface direct(200, 120);
    {
        gdi::Painter dc(direct.Target());
        DrawScene(dc);
    }
    const gdi::Recording recording = RecordScene();
    const auto stored = recording.Store();
    std::string error;
    const auto read = gdi::Recording::Read(stored, &error);
    ASSERT_TRUE(read) << error;
    // Storing the read recording must give back exactly the same bytes, and its Listing must match
    // the original's.
    EXPECT_EQ(read->Store(), stored);
    EXPECT_EQ(read->Listing(), recording.Listing());

    // Both the in-memory recording and the one read back are played, each onto a fresh surface.
    for (const gdi::Recording *r : {&recording, &*read}) {
        gdi::ImageSurface played(200, 120);
        gdi::Painter dc(played.Target());
        // Played inside a clip of the target, which it leaves as it was.
        dc.IntersectClipRect({0, 0, 200, 120});
        r->Play(played.Target());
        EXPECT_TRUE(SamePixels(direct, played));
        // The clip box set before Play is unchanged after it.
        EXPECT_EQ(dc.ClipBox(), (Rect{0, 0, 200, 120}));
    }
}

TEST(Recording, PlaysMovedInsideTheTargetsClip)
{
    gdi::Recorder recorder;
    {
        gdi::Painter dc(recorder);
        dc.FillRect({0, 0, 4, 4}, gdi::Brush::Solid(kRed));
    }
    const gdi::Recording recording = recorder.Take();
    gdi::ImageSurface image(20, 20);
    gdi::Painter dc(image.Target());
    dc.IntersectClipRect({0, 0, 12, 20});
    // Played at offset {10, 5}, the 4 by 4 square covers columns 10 to 13 and rows 5 to 8. The
    // clip stops before column 12, so column 12 stays white, as does column 9 left of the square.
    recording.Play(image.Target(), {10, 5});
    EXPECT_EQ(image.PixelAt(10, 5), kRed);
    EXPECT_EQ(image.PixelAt(11, 8), kRed);
    EXPECT_EQ(image.PixelAt(12, 5), gdi::RgbColour(255, 255, 255));
    EXPECT_EQ(image.PixelAt(9, 5), gdi::RgbColour(255, 255, 255));
}

TEST(Recording, BoundsAreThePixelsDrawnInsideTheClip)
{
    struct Case {
        const char *what;
        std::function<void(gdi::Painter &)> draw;
        bool hasBounds;
        Rect bounds;
    } cases[] = {
        {"nothing", [](gdi::Painter &) {}, false, {}},
        {"a rectangle",
         [](gdi::Painter &dc) {
             // Bounds are inclusive pixel rectangles: the fill {2, 3, 5, 7} covers columns 2 to 4
             // and rows 3 to 6, giving {2, 3, 4, 6}.
             dc.FillRect({2, 3, 5, 7}, gdi::Brush::Solid(0));
         },
         true,
         {2, 3, 4, 6}},
        {"a null brush",
         [](gdi::Painter &dc) {
             dc.FillRect({2, 3, 5, 7}, gdi::Brush{});
         },
         false,
         {}},
        {"a line",
         [](gdi::Painter &dc) {
             dc.SelectPen(gdi::Pen::Solid(0));
             dc.MoveTo({10, 10});
             // The end point of the line is not drawn: from (10, 10) to (4, 12) the pixels run
             // from x 10 down to x 5, so the left bound is 5.
             dc.LineTo({4, 12});
         },
         true,
         {5, 10, 10, 12}},
        {"a polygon",
         [](gdi::Painter &dc) {
             dc.SelectBrush(gdi::Brush::Solid(0));
             const Point p[] = {{0, 0}, {8, 2}, {3, 9}};
             // Pixels on the polygon's right and bottom edges are excluded, so vertices reaching x
             // 8 and y 9 give a right of 7 and a bottom of 8.
             dc.Polygon(p);
         },
         true,
         {0, 0, 7, 8}},
        {"clipped",
         [](gdi::Painter &dc) {
             dc.IntersectClipRect({0, 0, 3, 3});
             // The fill spills far past the 3 by 3 clip, and the bounds stop at the clip: {0, 0,
             // 2, 2}.
             dc.FillRect({-5, -5, 50, 50}, gdi::Brush::Solid(0));
         },
         true,
         {0, 0, 2, 2}},
        {"clipped away",
         [](gdi::Painter &dc) {
             dc.Save();
             dc.IntersectClipRect({0, 0, 3, 3});
             // The fill lies wholly outside the clip, so nothing is drawn and no bounds are
             // recorded.
             dc.FillRect({5, 5, 50, 50}, gdi::Brush::Solid(0));
             dc.Restore();
         },
         false,
         {}},
        {"moved by the origins",
         [](gdi::Painter &dc) {
             dc.SetWindowOrigin({10, 10});
             // With window origin {10, 10}, the destination {10, 10, 12, 13} lands at device {0,
             // 0, 2, 3}, whose inclusive bounds are {0, 0, 1, 2}.
             dc.StretchBitmap(gdi::Bitmap(1, 1, {0}), {10, 10, 12, 13}, gdi::Scaling::Nearest);
         },
         true,
         {0, 0, 1, 2}},
    };
    for (const Case &c : cases) {
        gdi::Recorder recorder;
        {
            gdi::Painter dc(recorder);
            c.draw(dc);
        }
        const gdi::Recording r = recorder.Take();
        EXPECT_EQ(r.HasBounds(), c.hasBounds) << c.what;
        EXPECT_EQ(r.Bounds(), c.bounds) << c.what;
        // Bounds must survive a Store and Read round trip.
        const auto back = gdi::Recording::Read(r.Store());
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->Bounds(), c.bounds) << c.what;
    }
    // Text counts its characters' cells.
    gdi::Recorder recorder;
    const gdi::FontHandle font = gdi::Font::Get({"ＭＳ ゴシック", 20});
    const gdi::GlyphPosition glyph{font->GlyphOf(U'あ').index, 100, 50};
    // The glyph at (100, 50) in a 20-unit font spans columns 100 to 119; the bottom is only
    // required to reach at least 69.
    recorder.DrawGlyphs(font, 0, std::span(&glyph, 1));
    const Rect b = recorder.Take().Bounds();
    EXPECT_EQ(b.left, 100);
    EXPECT_EQ(b.top, 50);
    EXPECT_EQ(b.right, 119);
    EXPECT_GE(b.bottom, 69);
}

TEST(Recording, DamagedStoredRecordingsAreRefused)
{
    const auto stored = RecordScene().Store();
    // Cut short anywhere: refused.
    for (std::size_t n = 0; n < stored.size(); n += (n < 200 ? 1 : 97))
        EXPECT_FALSE(gdi::Recording::Read(std::span(stored.data(), n))) << n;
    // A single trailing byte is enough for Read to refuse the data.
    auto longer = stored;
    longer.push_back(0);
    EXPECT_FALSE(gdi::Recording::Read(longer));
    std::string error;
    auto other = stored;
    // Setting byte 4 to 2 makes Read report another version through the error string.
    other[4] = 2;
    EXPECT_FALSE(gdi::Recording::Read(other, &error));
    EXPECT_EQ(error, "a recording of another version");

    // A count that claims more than is there, a picture index past the table, a restore
    // without a save: refused; every byte changed in turn: refused or read, never a crash.
    auto rect = [](std::vector<std::uint8_t> ops) {
        // Builds stored bytes from an empty recording. Its last four bytes are dropped and
        // replaced by the length of ops as a little-endian 32-bit count, followed by the ops
        // themselves; for {7, 8} that appends 02 00 00 00 07 08.
        gdi::Recorder empty;
        auto bytes = empty.Take().Store();
        bytes.resize(bytes.size() - 4);
        const auto n = std::uint32_t(ops.size());
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(n >> (8 * i)));
        bytes.insert(bytes.end(), ops.begin(), ops.end());
        return bytes;
    };
    // Only this two-byte sequence is accepted; each sequence after it must be refused.
    EXPECT_TRUE(gdi::Recording::Read(rect({7, 8})));
    EXPECT_FALSE(gdi::Recording::Read(rect({8})));
    EXPECT_FALSE(gdi::Recording::Read(rect({3, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0})));
    EXPECT_FALSE(
        gdi::Recording::Read(rect({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0})));
    EXPECT_FALSE(gdi::Recording::Read(rect({11})));
    // Every thirteenth byte is flipped with 0xA5. Whatever Read still accepts is played into a
    // Recorder, and that playback must complete.
    for (std::size_t i = 0; i < stored.size(); i += 13) {
        auto changed = stored;
        changed[i] ^= 0xA5;
        if (const auto r = gdi::Recording::Read(changed)) {
            gdi::Recorder sink;
            r->Play(sink);
        }
    }
}

TEST(Paper, JpegPicturesGoIntoThePdfAsTheirOwnBytes)
{
    // Skipped when pdfimages or pdffonts cannot be found on the PATH.
    if (std::system("command -v pdfimages >/dev/null && command -v pdffonts >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    const TempFolder tmp;
    const auto &folder = tmp.path();
    const std::string pdf = (folder / "page.pdf").string();
    const auto jpeg = MakeJpeg(96, 64);
    // The screen's stand-in pixels may be any size: a quarter here.
    const gdi::Bitmap photo = gdi::Bitmap::Jpeg(jpeg, 24, 16, std::vector<std::uint32_t>(24 * 16, 0x808080));
    {
        gdi::PdfDocument document(pdf, 600, 600);
        gdi::Painter dc(document.StartPage(4961, 7016));
        // The photo is drawn twice at different sizes, yet its bytes must appear only once in the
        // file.
        dc.StretchBitmap(photo, {600, 600, 2600, 1933}, gdi::Scaling::Smooth);
        dc.StretchBitmap(photo, {600, 2000, 1600, 2666}, gdi::Scaling::Smooth);
        const gdi::FontHandle font = gdi::Font::Get({"ＭＳ Ｐゴシック", 100});
        const gdi::GlyphPosition glyph{font->GlyphOf(U'髙').index, 600, 3000};
        dc.DrawGlyphs(font, 0, std::span(&glyph, 1));
        // Starting a second page must yield two pages in pdfinfo's report.
        gdi::Painter second(document.StartPage(4961, 7016));
        second.FillRect({0, 0, 100, 100}, gdi::Brush::Solid(0));
        ASSERT_TRUE(document.Finish());
    }
    const std::string list = CommandOutput("pdfimages -list '" + pdf + "'");
    EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
    EXPECT_NE(list.find("96    64"), std::string::npos) << list;
    // The file's own bytes, once, however often drawn.
    std::ifstream in(pdf, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    const std::string bytes(jpeg.begin(), jpeg.end());
    const auto at = file.find(bytes);
    EXPECT_NE(at, std::string::npos);
    // Searching past the first match finds nothing, so the JPEG bytes are stored exactly once.
    EXPECT_EQ(file.find(bytes, at + 1), std::string::npos);
    const std::string fonts = CommandOutput("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.find("IPAPGothic"), std::string::npos) << fonts;
    // The name with a plus prefix is what pdffonts shows for a subset font.
    EXPECT_NE(fonts.find("+IPAPGothic"), std::string::npos) << fonts; // a subset
    EXPECT_NE(CommandOutput("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos);
}

// A printer's page: drawing starts at the printable area's corner and stays inside it; the next
// whole page starts at the paper's corner again.
TEST(Paper, APrinterPageDrawsFromItsPrintableCorner)
{
    if (std::system("command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    const TempFolder tmp;
    const std::string pdf = (tmp.path() / "printer.pdf").string();
    {
        // Pages are 72 units per inch and pdftoppm renders at 72 dpi, so one page unit is one
        // pixel; the rendered width is checked to be 200.
        gdi::PdfDocument document(pdf, 72, 72);
        // The printable rectangle {20, 10, 180, 90} gives a canvas whose extent starts at 0 and is
        // 160 by 80.
        gdi::Canvas &page = document.StartPage(200, 100, {20, 10, 180, 90});
        EXPECT_EQ(page.Extent(), (gdi::Rect{0, 0, 160, 80}));
        gdi::Painter dc(page);
        dc.FillRect({-50, -50, 300, 300}, gdi::Brush::Solid(gdi::RgbColour(128, 128, 128)));
        // The black square at canvas origin lands on paper pixels 20 to 29 and 10 to 19, so (25,
        // 15) is black while (35, 15) is grey.
        dc.FillRect({0, 0, 10, 10}, gdi::Brush::Solid(0));
        gdi::Painter whole(document.StartPage(200, 100));
        whole.FillRect({0, 0, 10, 10}, gdi::Brush::Solid(0));
        ASSERT_TRUE(document.Finish());
    }
    // One grey byte a pixel, rows from the top (PGM).
    const auto pixels = [&](int pageNumber) {
        const std::string pgm = CommandOutput("pdftoppm -r 72 -gray -f " + std::to_string(pageNumber) +
                                              " -l " + std::to_string(pageNumber) + " '" + pdf + "'");
        int width = 0, height = 0, max = 0, used = 0;
        // %n records how many characters the header used; adding one skips the single whitespace
        // byte after the maximum value.
        std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &max, &used);
        EXPECT_EQ(width, 200);
        return std::make_pair(pgm.substr(std::size_t(used) + 1), width);
    };
    const auto [first, width] = pixels(1);
    const auto at = [&, w = width](const std::string &image, int x, int y) {
        // Rows are width bytes long, so pixel (x, y) is at index y times width plus x.
        return int(std::uint8_t(image.at(std::size_t(y * w + x))));
    };
    EXPECT_EQ(at(first, 5, 5), 255) << "outside the printable area nothing lands";
    EXPECT_EQ(at(first, 25, 15), 0) << "the origin is the printable corner";
    EXPECT_EQ(at(first, 35, 15), 128);
    // Point (185, 50) lies right of the printable edge at 180, and (100, 95) lies below its bottom
    // at 90, so both stay white.
    EXPECT_EQ(at(first, 185, 50), 255);
    EXPECT_EQ(at(first, 100, 95), 255);
    const auto [second, ignored] = pixels(2);
    // The second page has no printable rectangle, so its square sits at the paper's corner.
    EXPECT_EQ(at(second, 5, 5), 0);
    EXPECT_EQ(at(second, 25, 15), 255);
}

TEST(Paper, AFailingSinkIsReported)
{
    // The sink refuses every write, and Finish reports that as false.
    gdi::PdfDocument document([](const unsigned char *, std::size_t) { return false; }, 300, 300);
    gdi::Painter dc(document.StartPage(100, 100));
    dc.FillRect({0, 0, 10, 10}, gdi::Brush::Solid(0));
    EXPECT_FALSE(document.Finish());
}

} // namespace

namespace
{

// Paper takes a photograph's bytes after the check and never asks for pixels; any other canvas
// asks for pixels at the size drawn (at least one pixel, at most 16384) and never checks.
TEST(Paper, APhotographIsCheckedForPaperAndDecodedForTheScreen)
{
    const auto jpeg = MakeJpeg(64, 48);
    int checks = 0, decodes = 0;
    gdi::Point asked;
    const gdi::Painter::Photo photo{jpeg,
                                    [&](int &w, int &h) {
                                        ++checks;
                                        w = 64, h = 48;
                                        return true;
                                    },
                                    [&](int w, int h) {
                                        ++decodes;
                                        asked = {w, h};
                                        return gdi::Bitmap(w, h,
                                                           std::vector<std::uint32_t>(std::size_t(w) * h));
                                    }};
    gdi::PdfDocument document([](const unsigned char *, std::size_t) { return true; }, 300, 300);
    const gdi::Painter paper(document.StartPage(100, 100));
    // On the PDF canvas, PhotoFor calls only the check, which reports 64 by 48. It returns a
    // bitmap that holds the JPEG bytes and no pixels.
    const gdi::Bitmap placed = paper.PhotoFor(photo, {30, 20});
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(decodes, 0);
    EXPECT_EQ(placed.Width(), 64);
    EXPECT_EQ(placed.Pixels(), nullptr);
    EXPECT_EQ(placed.JpegBytes().size(), jpeg.size());

    gdi::Recorder recorder;
    const gdi::Painter screen(recorder);
    // On any other canvas, decode is asked for the drawn size in absolute values: {30, -20} asks
    // for 30 by 20.
    EXPECT_EQ(screen.PhotoFor(photo, {30, -20}).Width(), 30);
    EXPECT_EQ(asked, (gdi::Point{30, 20}));
    // Each side is clamped to between 1 and 16384: 0 becomes 1 and 1 << 30 becomes 1 << 14.
    EXPECT_EQ(screen.PhotoFor(photo, {0, 1 << 30}).Width(), 1);
    EXPECT_EQ(asked, (gdi::Point{1, 1 << 14}));
    EXPECT_EQ(checks, 1);

    // A bitmap of bytes alone draws nothing where pixels are needed.
    gdi::Painter recording(recorder);
    // The bytes-only bitmap leaves the recorder without bounds, and below it leaves the image
    // surface white.
    recording.StretchBitmap(placed, {0, 0, 10, 10}, gdi::Scaling::Smooth);
    EXPECT_FALSE(recorder.Take().HasBounds());
    gdi::ImageSurface image(10, 10);
    gdi::Painter onImage(image.Target());
    onImage.StretchBitmap(placed, {0, 0, 10, 10}, gdi::Scaling::Smooth);
    EXPECT_EQ(image.PixelAt(5, 5), gdi::RgbColour(255, 255, 255));
}

} // namespace
} // namespace KESMAR_UNITY_ID
