// Borders and fills beside LibreOffice: a book written by the engine with a wide cell per border
// style 1 to 13 and solid fills in the palette's colours 8 to 63, made PDF by LibreOffice and
// rasterised at 600 dpi by pdftoppm; the same borders drawn by the renderer at 600 dpi. Each
// style is classed in both rasters (continuous, dashed, dotted, chained, double; thin, medium or
// thick) and the classes agree (dash lengths differ by design); the fills' colours are the
// palette's exactly.
#include "engine/view/PageRenderer.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/ColumnsRows.h"
#include "engine/workbook/api/Workbook.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// A grey or colour picture from pdftoppm (binary PGM or PPM).
struct Raster {
    int width = 0, height = 0, channels = 1;
    std::vector<unsigned char> data;
    bool Dark(int x, int y) const
    {
        const unsigned char *p = &data[(std::size_t(y) * width + x) * channels];
        return channels == 1 ? p[0] < 128 : (p[0] + p[1] + p[2]) < 3 * 128;
    }
};

bool ReadNetpbm(const std::string &path, Raster &raster)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> raster.width >> raster.height >> maxValue;
    in.get();
    if (!in || (magic != "P5" && magic != "P6") || maxValue != 255)
        return false;
    raster.channels = magic == "P5" ? 1 : 3;
    raster.data.resize(std::size_t(raster.width) * raster.height * raster.channels);
    in.read(reinterpret_cast<char *>(raster.data.data()), std::streamsize(raster.data.size()));
    return bool(in);
}

struct LineClass {
    std::string rhythm; // continuous, dashed, dotted, chained, double
    std::string weight; // hair, thin, medium, thick
    int thickness = 0;
    friend bool operator==(const LineClass &a, const LineClass &b)
    {
        return a.rhythm == b.rhythm && a.weight == b.weight;
    }
};

std::string Describe(const std::vector<LineClass> &classes)
{
    std::string s;
    for (std::size_t i = 0; i < classes.size(); ++i)
        s += "\n  style " + std::to_string(i + 1) + ": " + classes[i].rhythm + " " + classes[i].weight +
             " (" + std::to_string(classes[i].thickness) + " px)";
    return s;
}

// The horizontal lines of a raster from the top, each classed by its rhythm along x and its
// thickness. A line is a group of dark rows (two groups close together are a double line).
std::vector<LineClass> ClassifyLines(const Raster &r)
{
    struct Band {
        int top, bottom; // rows [top, bottom)
    };
    std::vector<Band> bands;
    for (int y = 0; y < r.height; ++y) {
        int dark = 0;
        for (int x = 0; x < r.width; ++x)
            dark += r.Dark(x, y);
        if (dark >= 40) {
            if (!bands.empty() && bands.back().bottom == y)
                bands.back().bottom = y + 1;
            else
                bands.push_back({y, y + 1});
        }
    }
    std::vector<LineClass> lines;
    for (std::size_t i = 0; i < bands.size();) {
        // Bands within a tenth of an inch belong to one line.
        std::size_t j = i + 1;
        while (j < bands.size() && bands[j].top - bands[j - 1].bottom < 60)
            ++j;
        LineClass c;
        const Band &thickest =
            *std::max_element(bands.begin() + i, bands.begin() + j, [](const Band &a, const Band &b) {
                return a.bottom - a.top < b.bottom - b.top;
            });
        c.thickness = thickest.bottom - thickest.top;
        // Along the band: the dark runs and the gaps between them.
        std::vector<int> on, off;
        int run = 0;
        bool inDark = false;
        for (int x = 0; x < r.width; ++x) {
            // Slanted dash ends: a column is dark when any row of the band is.
            bool dark = false;
            for (int yy = thickest.top; yy < thickest.bottom && !dark; ++yy)
                dark = r.Dark(x, yy);
            if (dark != inDark && run > 0)
                (inDark ? on : off).push_back(run), run = 0;
            inDark = dark;
            ++run;
        }
        // Leave out the margins and the cut dashes at both ends.
        if (!off.empty())
            off.erase(off.begin());
        if (on.size() > 2) {
            on.erase(on.begin());
            on.pop_back();
        }
        if (off.size() > 0 && on.size() + 1 <= off.size())
            off.pop_back();
        if (j - i >= 2) {
            c.rhythm = "double";
        } else if (on.size() <= 1) {
            c.rhythm = "continuous";
        } else {
            const auto [shortest, longest] = std::minmax_element(on.begin(), on.end());
            if (*longest > 2 * *shortest) {
                c.rhythm = "chained";
            } else {
                double onMean = 0, offMean = 0;
                for (int v : on)
                    onMean += v;
                for (int v : off)
                    offMean += v;
                onMean /= on.size();
                offMean /= std::max<std::size_t>(off.size(), 1);
                c.rhythm = onMean < 1.8 * offMean ? "dotted" : "dashed";
            }
        }
        c.weight = c.thickness <= 3    ? "hair"
                   : c.thickness <= 11 ? "thin"
                   : c.thickness <= 19 ? "medium"
                                       : "thick";
        lines.push_back(c);
        i = j;
    }
    return lines;
}

void WriteBordersBook(const std::string &path)
{
    const int b = CreateBookEntry(path.c_str(), 2, 97);
    ASSERT_GE(b, 0);
    ASSERT_EQ(PutColWidthEngine(b, 0, 1, 1, 6000), 0);
    for (int style = 1; style <= 13; ++style) {
        const int row = 2 * style;
        ASSERT_EQ(PutRowHeightEngine(b, 0, row - 1, 20), 0);
        ASSERT_EQ(PutRowHeightEngine(b, 0, row, 20), 0);
        XfRequest border;
        ResetXfRequest(&border);
        border.topStyle = int16_t(style);
        border.topColor = 8;
        ASSERT_EQ(ApplyXfToCell(b, 0, 1, row, &border), 0);
    }
    ASSERT_EQ(PutColWidthEngine(b, 1, 0, 0, 3000), 0);
    for (int index = 8; index < 64; ++index) {
        ASSERT_EQ(PutRowHeightEngine(b, 1, index - 8, 12), 0);
        XfRequest fill;
        ResetXfRequest(&fill);
        fill.pattern = 1;
        fill.patternColor = int16_t(index);
        fill.backColor = int16_t(index);
        // LibreOffice prints a sheet of cells that hold something; a fill alone is not enough.
        ASSERT_EQ(PutCellString(b, 1, 0, index - 8, " "), 0);
        ASSERT_EQ(ApplyXfToCell(b, 1, 0, index - 8, &fill), 0);
    }
    ASSERT_EQ(WriteBook(b), 0);
    FreeBook(b);
}

TEST(BordersLibreOffice, StylesAndFillsAsLibreOfficeDrawsThem)
{
    if (std::system("command -v soffice >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice or pdftoppm is not installed";
    const TempFolder tmp;
    const auto &dir = tmp.path();
    WriteBordersBook((dir / "borders.xls").string());
    ASSERT_TRUE(ConvertWithLibreOffice(dir, {"borders.xls"}, "pdf", {.ipaFaces = false}));
    const std::string rasterise = "cd '" + dir.string() +
                                  "' && pdftoppm -r 600 -gray -f 1 -l 1 borders.pdf lines "
                                  "&& pdftoppm -r 150 -f 2 borders.pdf fills";
    ASSERT_EQ(std::system(rasterise.c_str()), 0);

    // The borders: page 1.
    std::vector<std::filesystem::path> pages;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    Raster theirs;
    for (const auto &p : pages) {
        if (p.filename().string().rfind("lines", 0) == 0) {
            ASSERT_TRUE(ReadNetpbm(p.string(), theirs)) << p;
        }
    }
    ASSERT_GT(theirs.width, 0);
    const std::vector<LineClass> libre = ClassifyLines(theirs);

    // Ours: each style on its own row of a 600 dpi image, as long as LibreOffice's.
    gdi::ImageSurface image(3200, 13 * 240 + 200);
    gdi::Painter dc(image.Target());
    view::PageRenderer r;
    r.SetDC(dc);
    r.SetResolution(600, 600);
    for (int style = 1; style <= 13; ++style)
        r.DrawBorderLine(100, 240 * style, 3100, 240 * style, style << 24, 8);
    Raster ours;
    ours.width = image.Width();
    ours.height = image.Height();
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x)
            ours.data.push_back(image.PixelAt(x, y) == gdi::RgbColour(255, 255, 255) ? 255 : 0);
    const std::vector<LineClass> mine = ClassifyLines(ours);

    ASSERT_EQ(libre.size(), 13u) << Describe(libre);
    ASSERT_EQ(mine.size(), 13u) << Describe(mine);
    EXPECT_EQ(mine, libre) << "ours:" << Describe(mine) << "\nLibreOffice's:" << Describe(libre);

    // The fills: every palette colour but white is a fill of LibreOffice's, and every large area
    // of colour there is a palette colour.
    std::map<std::uint32_t, int> areas;
    for (const auto &p : pages) {
        if (p.filename().string().rfind("fills", 0) != 0)
            continue;
        Raster fills;
        ASSERT_TRUE(ReadNetpbm(p.string(), fills)) << p;
        for (std::size_t i = 0; i + 2 < fills.data.size(); i += 3)
            ++areas[gdi::RgbColour(fills.data[i], fills.data[i + 1], fills.data[i + 2])];
    }
    std::set<gdi::Colour> filled, palette;
    for (const auto &[colour, count] : areas)
        if (count >= 5000 && colour != gdi::RgbColour(255, 255, 255))
            filled.insert(colour);
    r.bookFormat = 1;
    for (int index = 8; index < 64; ++index)
        if (r.PaletteColor(index) != gdi::RgbColour(255, 255, 255))
            palette.insert(r.PaletteColor(index));
    EXPECT_EQ(filled, palette);
}

} // namespace
} // namespace KESMAR_UNITY_ID
