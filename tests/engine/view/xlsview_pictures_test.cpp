// tools/xlsview's --picture beside poppler: each photograph lands in the PDF as its own JPEG
// bytes, on the page of its sheet, at its source size and at the resolution its size in
// millimetres gives; and it lies above the cells, as a host's canvas picture does.
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/Workbook.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

namespace fs = std::filesystem;

std::string Xlsview()
{
    return std::string(KESMAR_BINARY_DIR) + "/tools/xlsview/xlsview";
}

void WriteFile(const fs::path &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Two sheets of a few bordered cells, each one page; the first filled red all over its print
// area when `redCells`.
void MakeBook(const fs::path &path, bool redCells)
{
    const int b = CreateBookEntry(path.c_str(), 2, 97);
    ASSERT_GE(b, 0);
    ASSERT_EQ(PutSheetNameEngine(b, 0, "One"), 0);
    ASSERT_EQ(PutSheetNameEngine(b, 1, "Two"), 0);
    for (int sheet = 0; sheet < 2; ++sheet) {
        for (int r = 0; r < 30; ++r)
            ASSERT_EQ(PutCellString(b, sheet, 0, r, ("row " + std::to_string(r + 1)).c_str()), 0);
        ASSERT_EQ(PutBoxLattice(b, sheet, 0, 0, 5, 29, 1 | 8 << 8), 0);
    }
    if (redCells) {
        XfRequest fill;
        ResetXfRequest(&fill);
        fill.backColor = 10; // red
        fill.pattern = 1;    // solid
        ASSERT_EQ(ApplyXfToRange(b, 0, 0, 0, 5, 29, &fill), 0);
    }
    ASSERT_EQ(WriteBook(b), 0);
    FreeBook(b);
}

struct Image {
    std::string page, width, height, encoding, xPpi, yPpi;
    friend bool operator<(const Image &a, const Image &b)
    {
        return std::tie(a.page, a.width, a.height, a.xPpi) < std::tie(b.page, b.width, b.height, b.xPpi);
    }
    friend bool operator==(const Image &, const Image &) = default;
};

std::vector<Image> ImagesOf(const fs::path &pdf)
{
    std::istringstream rows(CommandOutput("pdfimages -list '" + pdf.string() + "'"));
    std::vector<Image> images;
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields(row);
        Image i;
        std::string number, type, colour, comp, bpc, interp, object, generation;
        fields >> i.page >> number >> type >> i.width >> i.height >> colour >> comp >> bpc >> i.encoding >>
            interp >> object >> generation >> i.xPpi >> i.yPpi;
        if (type == "image")
            images.push_back(i);
    }
    std::sort(images.begin(), images.end());
    return images;
}

TEST(XlsviewPictures, PdfCarriesEachPhotographAtItsSourceSize)
{
    if (std::system("command -v pdfimages >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    ASSERT_TRUE(fs::exists(Xlsview()));
    const TempFolder tmp;
    const fs::path dir = tmp.path();
    MakeBook(dir / "book.xls", false);
    const std::vector<std::uint8_t> jpegs[] = {MakeJpeg(640, 480), MakeJpeg(320, 240), MakeJpeg(200, 300)};
    const char *names[] = {"wide.jpg", "small.jpg", "tall.jpg"};
    for (int i = 0; i < 3; ++i)
        WriteFile(dir / names[i], jpegs[i]);
    // Pictures without a sheet go to the book's first sheet; Two! names the second.
    const fs::path pdf = dir / "out.pdf";
    const std::string command = "cd '" + dir.string() + "' && '" + Xlsview() +
                                "' --pdf out.pdf book.xls --picture B3=wide.jpg,64,48 "
                                "--picture 'Two!C5=small.jpg,40,30' --picture d20=tall.jpg,20,30 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // Pixels over inches: 640 over 64 mm is 254 ppi, 320 over 40 mm 203.
    std::vector<Image> expected = {{"1", "640", "480", "jpeg", "254", "254"},
                                   {"1", "200", "300", "jpeg", "254", "254"},
                                   {"2", "320", "240", "jpeg", "203", "203"}};
    std::sort(expected.begin(), expected.end());
    const std::vector<Image> found = ImagesOf(pdf);
    EXPECT_EQ(found, expected) << CommandOutput("pdfimages -list '" + pdf.string() + "'");
    std::ifstream in(pdf, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    for (const auto &jpeg : jpegs)
        EXPECT_NE(file.find(std::string(jpeg.begin(), jpeg.end())), std::string::npos);
}

// The photograph covers the cells' own fill: a green picture on a sheet filled red shows as
// green over the whole of its size.
TEST(XlsviewPictures, PhotographLiesAboveTheCells)
{
    if (std::system("command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    ASSERT_TRUE(fs::exists(Xlsview()));
    const TempFolder tmp;
    const fs::path dir = tmp.path();
    MakeBook(dir / "book.xls", true);
    WriteFile(dir / "green.jpg", MakeJpegOf(64, 48, 90, [](int, unsigned char *row) {
                  for (int x = 0; x < 64; ++x)
                      row[3 * x] = 0, row[3 * x + 1] = 200, row[3 * x + 2] = 0;
              }));
    const std::string command = "cd '" + dir.string() + "' && '" + Xlsview() +
                                "' --pdf out.pdf book.xls:One --picture B3=green.jpg,64,48 >/dev/null && "
                                "pdftoppm -r 50 out.pdf page";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // One page, in binary PPM.
    std::ifstream in(dir / "page-1.ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    ASSERT_TRUE(in && magic == "P6" && maxValue == 255);
    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
    in.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size()));
    ASSERT_TRUE(in);
    long green = 0, red = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        green += rgb[i] < 80 && rgb[i + 1] > 150 ? 1 : 0;
        red += rgb[i] > 200 && rgb[i + 1] < 80 ? 1 : 0;
    }
    // 64 x 48 mm at 50 dpi: 126 x 94 pixels; the red cells around it a good deal more.
    EXPECT_NEAR(double(green), 126.0 * 94.0, 126.0 * 94.0 * 0.05);
    EXPECT_GT(red, 2 * green);
}

} // namespace
} // namespace KESMAR_UNITY_ID
