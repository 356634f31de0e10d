// The player beside LibreOffice: drawings kept as SVG sources (lines, shapes, text, a bitmap) are turned by
// LibreOffice into EMF, WMF and PNG (96 dpi); our player draws the EMF and the WMF at their own size at 96
// dpi (the EMF's frame, the WMF's placeable box). LibreOffice frames each output differently (the PNG its
// page, the metafiles the drawing), so both pictures are cut to what is drawn on them. Those parts are as
// large to 4 pixels; laid on each other where they agree best (within 4 pixels: smoothed edges make the cuts
// differ) and blurred by two pixels (LibreOffice smooths every edge, GDI and we only glyphs), the share of
// pixels whose grey differs by more than a fifth stays under 1 %: the pictures here differ by a few tenths of
// a percent, while a lost line of text or a shape moved by its own stroke width passes 1 %. A picture over
// that leaves LibreOffice's, ours and their difference in the test's folder.
#include "platform/gdi/metafile.h"
#include "tests/support/LibreOffice.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace fs = std::filesystem;

namespace
{

constexpr double kLimit = 0.01;
constexpr int kBlurRadius = 2;
constexpr int kThreshold = 255 / 5;
constexpr int kShift = 4;

std::vector<std::uint8_t> ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Grey levels of a picture, laid over white.
struct Grey {
    int width = 0, height = 0;
    std::vector<int> v;
    int At(int x, int y) const { return v[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

Grey GreyOfPng(const fs::path &path)
{
    Grey g;
    cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        g.width = cairo_image_surface_get_width(s);
        g.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
        const unsigned char *data = cairo_image_surface_get_data(s);
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const std::uint32_t p = *reinterpret_cast<const std::uint32_t *>(data + y * stride + 4 * x);
                const int a = alpha ? int(p >> 24) : 255; // premultiplied
                const int r = int(p >> 16 & 0xFF) + 255 - a, gr = int(p >> 8 & 0xFF) + 255 - a,
                          b = int(p & 0xFF) + 255 - a;
                g.v.push_back((r * 30 + gr * 59 + b * 11) / 100);
            }
        }
    }
    cairo_surface_destroy(s);
    return g;
}

Grey GreyOf(const gdi::ImageSurface &image)
{
    Grey g{image.Width(), image.Height(), {}};
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            const gdi::Colour c = image.PixelAt(x, y);
            g.v.push_back(int(gdi::RedOf(c) * 30 + gdi::GreenOf(c) * 59 + gdi::BlueOf(c) * 11) / 100);
        }
    }
    return g;
}

// The part of the picture that is not white.
Grey Inked(const Grey &g)
{
    int left = g.width, top = g.height, right = 0, bottom = 0;
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            if (g.At(x, y) < 250) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
        }
    }
    Grey out{std::max(0, right - left), std::max(0, bottom - top), {}};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            out.v.push_back(g.At(x, y));
    return out;
}

// The picture's own size in pixels at 96 dpi.
std::pair<int, int> SizeAt96Dpi(const std::vector<std::uint8_t> &b, gdi::PictureKind kind)
{
    auto i32 = [&](std::size_t o) {
        return o + 4 <= b.size()
                   ? std::int32_t(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | std::uint32_t(b[o + 3]) << 24)
                   : 0;
    };
    auto i16 = [&](std::size_t o) { return o + 2 <= b.size() ? std::int16_t(b[o] | b[o + 1] << 8) : 0; };
    if (kind == gdi::PictureKind::Emf) // the frame, 0.01 mm
        return {int((i32(32) - i32(24)) * 96.0 / 2540 + 0.5), int((i32(36) - i32(28)) * 96.0 / 2540 + 0.5)};
    const int inch = i16(14) > 0 ? i16(14) : 1440; // the placeable box, units an inch
    return {int((i16(10) - i16(6)) * 96.0 / inch + 0.5), int((i16(12) - i16(8)) * 96.0 / inch + 0.5)};
}

Grey Blurred(const Grey &g)
{
    Grey out{g.width, g.height, std::vector<int>(g.v.size())};
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            int sum = 0, n = 0;
            for (int dy = -kBlurRadius; dy <= kBlurRadius; ++dy) {
                for (int dx = -kBlurRadius; dx <= kBlurRadius; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < g.width && yy < g.height)
                        sum += g.At(xx, yy), ++n;
                }
            }
            out.v[std::size_t(y) * std::size_t(g.width) + std::size_t(x)] = sum / n;
        }
    }
    return out;
}

// A part of the picture: `width` x `height` from (left, top).
Grey Cut(const Grey &g, int left, int top, int width, int height)
{
    Grey out{width, height, {}};
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            out.v.push_back(g.At(x, y));
    return out;
}

// The share of pixels differing past the threshold where the pictures lie on each other best,
// and the two parts compared there.
struct Agreement {
    double share = 1;
    Grey ours, theirs;
};

Agreement BestAgreement(const Grey &ours, const Grey &theirs)
{
    Agreement best;
    const Grey a = Blurred(ours), b = Blurred(theirs);
    for (int dy = -kShift; dy <= kShift; ++dy) {
        for (int dx = -kShift; dx <= kShift; ++dx) {
            // ours at (x, y) against theirs at (x + dx, y + dy)
            const int left = std::max(0, -dx), top = std::max(0, -dy);
            const int width = std::min(a.width, b.width - dx) - left,
                      height = std::min(a.height, b.height - dy) - top;
            if (width <= 0 || height <= 0)
                continue;
            std::size_t differing = 0;
            for (int y = top; y < top + height; ++y)
                for (int x = left; x < left + width; ++x)
                    differing += std::abs(a.At(x, y) - b.At(x + dx, y + dy)) > kThreshold;
            const double share = double(differing) / (double(width) * double(height));
            if (share < best.share)
                best = {share, Cut(a, left, top, width, height), Cut(b, left + dx, top + dy, width, height)};
        }
    }
    return best;
}

void WriteDifference(const Grey &a, const Grey &b, const fs::path &path)
{
    gdi::ImageSurface image(a.width, a.height);
    gdi::Painter painter(image.Target());
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::abs(a.At(x, y) - b.At(x, y)) > kThreshold)
                painter.FillRect({x, y, x + 1, y + 1}, gdi::Brush::Solid(gdi::RgbColour(255, 0, 0)));
    image.WritePng(path.string());
}

TEST(MetafileLibreOffice, PlayedPicturesMatchLibreOfficesOwn)
{
    if (!LibreOfficeInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    const fs::path sources = fs::path(KESMAR_SOURCE_DIR) / "tests/platform/gdi/drawings";
    const fs::path work = fs::path(KESMAR_BINARY_DIR) / "test-output/metafile_libreoffice";
    fs::remove_all(work);
    fs::create_directories(work / "in");
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(sources)) {
        if (entry.path().extension() == ".svg") {
            fs::copy_file(entry.path(), work / "in" / entry.path().filename());
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 3u);
    // One start of LibreOffice a format, each converting every drawing.
    std::vector<std::string> drawings;
    for (const std::string &name : names)
        drawings.push_back("in/" + name + ".svg");
    for (const char *format : {"emf", "wmf", "png"})
        ASSERT_TRUE(ConvertWithLibreOffice(work, drawings, format, {.outdir = "out", .ipaFaces = false}));
    bool allPassed = true;
    for (const std::string &name : names) {
        const Grey theirs = Inked(GreyOfPng(work / "out" / (name + ".png")));
        ASSERT_GT(theirs.width, 0) << name;
        for (const auto &[extension, kind] :
             {std::pair{".emf", gdi::PictureKind::Emf}, std::pair{".wmf", gdi::PictureKind::Wmf}}) {
            const auto bytes = ReadFile(work / "out" / (name + extension));
            const auto [width, height] = SizeAt96Dpi(bytes, kind);
            ASSERT_GT(width, 0) << name << extension;
            ASSERT_GT(height, 0) << name << extension;
            gdi::ImageSurface image(width, height);
            gdi::PlayReport report;
            {
                gdi::Painter painter(image.Target());
                report = gdi::PlayPicture(painter, kind, bytes, {0, 0, width, height});
            }
            ASSERT_TRUE(report.drawn) << name << extension;
            const Grey ours = Inked(GreyOf(image));
            EXPECT_NEAR(ours.width, theirs.width, kShift) << name << extension;
            EXPECT_NEAR(ours.height, theirs.height, kShift) << name << extension;
            const Agreement agreement = BestAgreement(ours, theirs);
            const double share = agreement.share;
            std::printf("%s%s: %d records, %d passed over, %.2f %% of pixels differ\n", name.c_str(),
                        extension, report.records, report.skipped, 100 * share);
            if (share > kLimit) {
                allPassed = false;
                image.WritePng((work / (name + extension + ".ours.png")).string());
                fs::copy_file(work / "out" / (name + ".png"), work / (name + extension + ".libreoffice.png"),
                              fs::copy_options::overwrite_existing);
                WriteDifference(agreement.ours, agreement.theirs,
                                work / (name + extension + ".difference.png"));
                ADD_FAILURE() << name << extension << ": " << 100 * share
                              << " % of pixels differ; pictures in " << work;
            }
        }
    }
    if (allPassed) {
        fs::remove_all(work);
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
