// Pictures of every form the layer reads, whole and cut short, on every road that takes pictures in
// (display, paper, conversion): a whole one loads as Qt reads it, bytes after its end or not; a cut
// one is refused as damaged, as a cut JPEG is, wherever it is cut.
#include "platform/imaging/imaging.h"

#include "tests/support/MakeJpeg.h"
#include "tests/support/MakePictures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using pictures::Bytes;

using pictures::Form;

// Every form, a few bitmaps whose rows end inside a byte or a word, a GIF of three frames, a TIFF as
// Qt writes it (its directory last, its strips compressed) and a JPEG.
std::vector<Form> EveryForm()
{
    std::vector<Form> forms = pictures::EveryForm(48, 32);
    for (const int bits : {1, 4, 8, 24, 32})
        forms.push_back(
            {"bmp of " + std::to_string(bits) + " bits, 13 wide", ".bmp", pictures::Bmp(13, 32, bits)});
    forms.push_back({"gif of three frames", ".gif", pictures::Gif(48, 32, 3)});
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW
    if (writer.write(image))
        forms.push_back({"tiff, its directory last", ".tif", Bytes(tiff.begin(), tiff.end())});
    forms.push_back({"jpeg", ".jpg", MakeJpeg(48, 32)});
    return forms;
}

// What a road answered: whether it took the picture, the image it gave (null where it gives none),
// and why not.
struct Answer {
    bool ok;
    QImage image;
    imaging::Problem problem;
    std::string error;
};
using Road = std::function<Answer(const std::string &path)>;
const struct {
    const char *name;
    Road take;
} kRoads[] = {
    {"display",
     [](const std::string &path) {
         auto r = imaging::LoadForDisplay(path);
         return Answer{r.ok(), r.image, r.problem, r.error};
     }},
    {"paper",
     [](const std::string &path) {
         auto r = imaging::LoadForPaper(path);
         return Answer{r.ok(), r.jpeg ? QImage() : r.image, r.problem, r.error};
     }},
    {"conversion",
     [](const std::string &path) {
         auto r = imaging::LoadForConversion(path);
         return Answer{r.ok(), QImage(), r.problem, r.error};
     }},
};

void Write(const std::filesystem::path &path, const Bytes &bytes, std::size_t size)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(size));
}

TEST(CutPictures, AWholePictureLoadsAsQtReadsItWithOrWithoutBytesAfterItsEnd)
{
    const TempFolder dir;
    const auto path = dir.path() / "picture";
    for (const Form &form : EveryForm()) {
        SCOPED_TRACE(form.name);
        Bytes trailed = form.bytes;
        trailed.insert(trailed.end(), 64, 0x5A);
        for (const Bytes *bytes : std::array<const Bytes *, 2>{&form.bytes, &trailed}) {
            Write(path, *bytes, bytes->size());
            const QImage qts = QImage::fromData(form.bytes.data(), int(form.bytes.size()));
            ASSERT_FALSE(qts.isNull());
            for (const auto &road : kRoads) {
                const Answer answer = road.take(path.string());
                EXPECT_TRUE(answer.ok) << road.name << ": " << answer.error;
                if (!answer.image.isNull() && form.name != "jpeg") {
                    EXPECT_EQ(answer.image, qts) << road.name;
                }
            }
        }
    }
}

TEST(CutPictures, APictureCutAnywhereIsRefusedAsDamagedOnEveryRoad)
{
    const TempFolder dir;
    const auto path = dir.path() / "picture";
    for (const Form &form : EveryForm()) {
        const std::size_t size = form.bytes.size();
        for (const std::size_t kept : {size / 4, size / 2, size * 3 / 4, size - 1}) {
            SCOPED_TRACE(form.name + ", " + std::to_string(kept) + " of " + std::to_string(size) + " bytes");
            Write(path, form.bytes, kept);
            for (const auto &road : kRoads) {
                const Answer answer = road.take(path.string());
                EXPECT_FALSE(answer.ok) << road.name;
                EXPECT_EQ(answer.problem, imaging::Problem::Damaged) << road.name << ": " << answer.error;
                EXPECT_FALSE(answer.error.empty()) << road.name;
            }
        }
    }
}

// A run-length bitmap whose rows all end, but whose end marker is missing: the reader would stop at
// its last row, yet its file was cut there, as a JPEG without its end marker is.
TEST(CutPictures, ARunLengthBitmapWithoutItsEndMarkerIsRefused)
{
    const TempFolder dir;
    const auto path = dir.path() / "runs.bmp";
    const Bytes unended = pictures::Bmp(48, 32, 8, pictures::BitmapRows::RunLength, false);
    Write(path, unended, unended.size());
    for (const auto &road : kRoads) {
        const Answer answer = road.take(path.string());
        EXPECT_FALSE(answer.ok) << road.name;
        EXPECT_EQ(answer.problem, imaging::Problem::Damaged) << road.name << ": " << answer.error;
    }
}

// The same through the bytes a workbook carries: the pasted PNG of a spreadsheet's print.
TEST(CutPictures, PicturesInMemoryAreRefusedCutAsFilesAre)
{
    const Bytes png = pictures::Png(48, 32, 2, 8);
    EXPECT_FALSE(imaging::ReadPicture(png, "PNG").image.isNull());
    const imaging::LoadResult cut = imaging::ReadPicture(std::span(png).first(png.size() - 1), "PNG");
    EXPECT_TRUE(cut.image.isNull());
    EXPECT_EQ(cut.problem, imaging::Problem::Damaged) << cut.error;
}

} // namespace
} // namespace KESMAR_UNITY_ID
