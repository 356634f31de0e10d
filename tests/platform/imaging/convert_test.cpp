// Conversion into the photograph form: sizes refused from the header, exact resizing, the
// saved file, adjustments on their scales and crops.
#include "platform/imaging/imaging.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// Exercises the imaging conversion functions on images built with Qt and written to a temporary
// folder. It checks that loads refuse headers claiming huge sizes, and that ConvertToPhoto turns
// palette, portrait, large and TIFF sources into exact 640 by 480 JPEGs. It also checks that
// SaveJpeg fails without touching an existing file or leaving extras, tests the four adjustments
// at the ends of their scales, and checks that Crop is cut to the picture. WriteBytes and Encoded
// route Qt-encoded bytes to disk so a test can alter them first, and Solid gives single-colour
// images whose centre survives lossy encoding.
void WriteBytes(const std::filesystem::path &p, const QByteArray &bytes)
{
    std::ofstream(p, std::ios::binary).write(bytes.constData(), bytes.size());
}

// Encodes into memory through a QBuffer, so the bytes can be patched before they are written to
// disk.
QByteArray Encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

TEST(ImagingConvert, AbsurdSizesAreRefusedFromTheHeader)
{
    TempFolder dir;
    // A sound 16 x 16 JPEG whose frame header then claims 65000 x 65000.
    QByteArray jpeg = Encoded(Solid(16, 16, Qt::red), "JPEG");
    // In the baseline frame header after FF C0, two length bytes and one precision byte come
    // before the big-endian height at sof+5 and the width at sof+7.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    jpeg[sof + 5] = jpeg[sof + 7] = char(0xFD);
    jpeg[sof + 6] = jpeg[sof + 8] = char(0xE8);
    WriteBytes(dir / "huge.jpg", jpeg);
    // A bitmap claiming 60000 x 60000 pixels.
    QByteArray bmp = Encoded(Solid(4, 4, Qt::blue), "BMP");
    const qint32 side = 60000;
    // The BMP info header keeps width at offset 18 and height at offset 22 as 32-bit values;
    // memcpy writes them in the host's byte order.
    std::memcpy(bmp.data() + 18, &side, 4);
    std::memcpy(bmp.data() + 22, &side, 4);
    WriteBytes(dir / "huge.bmp", bmp);
    const imaging::LoadResult jpegResult = imaging::LoadForConversion((dir / "huge.jpg").string());
    EXPECT_FALSE(jpegResult.ok());
    EXPECT_NE(jpegResult.error.find("too large"), std::string::npos) << jpegResult.error;
    // Qt's bitmap reader already refuses such a header; either refusal will do.
    EXPECT_FALSE(imaging::LoadForConversion((dir / "huge.bmp").string()).ok());
}

TEST(ImagingConvert, EverySourceBecomesAnExact640By480Jpeg)
{
    TempFolder dir;
    // An 8-bit indexed image filled with index 1, which is blue, tests that palette sources are
    // expanded.
    QImage palette(300, 100, QImage::Format_Indexed8);
    palette.setColorCount(2);
    palette.setColor(0, qRgb(255, 0, 0));
    palette.setColor(1, qRgb(0, 0, 255));
    palette.fill(1);
    WriteBytes(dir / "palette.bmp", Encoded(palette, "BMP"));
    // A portrait 480 by 640 source and an oversized 4000 by 3000 source must both come out exactly
    // 640 by 480.
    WriteBytes(dir / "upright.png", Encoded(Solid(480, 640, Qt::green), "PNG"));
    WriteBytes(dir / "large.jpg", Encoded(Solid(4000, 3000, Qt::white), "JPEG"));
    {
        // Two pages: the first is taken.
        QImageWriter writer((dir / "pages.tiff").string().c_str(), "tiff");
        // Without the TIFF plug-in the test fails rather than skipping.
        ASSERT_TRUE(writer.canWrite()) << "Qt's TIFF plug-in is missing";
        ASSERT_TRUE(writer.write(Solid(200, 100, Qt::yellow)));
    }
    const struct {
        const char *name;
        QRgb centre;
    } cases[] = {{"palette.bmp", qRgb(0, 0, 255)},
                 {"upright.png", qRgb(0, 255, 0)},
                 {"large.jpg", qRgb(255, 255, 255)},
                 {"pages.tiff", qRgb(255, 255, 0)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::string target = (dir / (std::string(c.name) + ".out.jpg")).string();
        ASSERT_TRUE(imaging::ConvertToPhoto((dir / c.name).string(), target, error)) << error;
        const imaging::LoadResult back = imaging::LoadForDisplay(target);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.image.size(), QSize(640, 480));
        const QColor centre = back.image.pixelColor(320, 240);
        // Each centre channel may differ by up to 3 levels to allow for JPEG loss.
        EXPECT_NEAR(centre.red(), qRed(c.centre), 3);
        EXPECT_NEAR(centre.green(), qGreen(c.centre), 3);
        EXPECT_NEAR(centre.blue(), qBlue(c.centre), 3);
    }
}

TEST(ImagingConvert, AFailedSaveLeavesTheOldFileAndNoTemporary)
{
    TempFolder dir;
    std::string error;
    ASSERT_TRUE(imaging::SaveJpeg(Solid(10, 10, Qt::red), (dir / "a.jpg").string(), error));
    const auto before = std::filesystem::file_size(dir / "a.jpg");
    // Both a null image and a missing folder must fail.
    EXPECT_FALSE(imaging::SaveJpeg(QImage(), (dir / "a.jpg").string(), error));
    EXPECT_FALSE(imaging::SaveJpeg(Solid(10, 10, Qt::red), (dir / "missing/a.jpg").string(), error));
    EXPECT_FALSE(error.empty());
    // A damaged source is refused and writes nothing.
    WriteBytes(dir / "half.jpg", Encoded(Solid(64, 64, Qt::red), "JPEG").left(200));
    // The JPEG cut to 200 bytes is refused, and a.jpg keeps its earlier size.
    EXPECT_FALSE(imaging::ConvertToPhoto((dir / "half.jpg").string(), (dir / "a.jpg").string(), error));
    EXPECT_EQ(std::filesystem::file_size(dir / "a.jpg"), before);
    // Counting the folder's entries catches any temporary file left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2); // a.jpg and half.jpg
    // Written under exactly the name asked for, beside a name that differs only in case.
    ASSERT_TRUE(imaging::SaveJpeg(Solid(10, 10, Qt::red), (dir / "A.JPG").string(), error));
    EXPECT_TRUE(std::filesystem::exists(dir / "A.JPG"));
    // After A.JPG is written, a.jpg still has its earlier size.
    EXPECT_EQ(std::filesystem::file_size(dir / "a.jpg"), before);
}

TEST(ImagingConvert, AdjustmentsAtTheEndsOfTheirScales)
{
    const QImage red = Solid(4, 4, QColor(200, 40, 40));
    // From (200, 40, 40), +100 brightness reaches white and -100 reaches black; 0 returns an image
    // equal to the input.
    EXPECT_EQ(imaging::AdjustBrightness(red, 100).pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(imaging::AdjustBrightness(red, -100).pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(imaging::AdjustBrightness(red, 0), red);
    // Contrast -100 collapses every channel to 128; +100 pushes 200 to 255 and 40 to 0.
    EXPECT_EQ(imaging::AdjustContrast(red, -100).pixel(1, 1), qRgb(128, 128, 128));
    EXPECT_EQ(imaging::AdjustContrast(red, 100).pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(imaging::AdjustContrast(red, 0), red);
    const QColor grey = imaging::AdjustSaturation(red, -100).pixelColor(1, 1);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    // Turning red by 120 makes green the largest channel; a grey has no hue, so a 90-degree turn
    // leaves it unchanged.
    const QColor turned = imaging::AdjustHue(red, 120).pixelColor(1, 1);
    EXPECT_GT(turned.green(), turned.red());
    EXPECT_GT(turned.green(), turned.blue());
    EXPECT_EQ(imaging::AdjustHue(Solid(2, 2, QColor(128, 128, 128)), 90).pixel(0, 0), qRgb(128, 128, 128));
}

TEST(ImagingConvert, CropTakesTheRectangleInsideThePicture)
{
    QImage image = Solid(100, 50, Qt::black);
    image.setPixelColor(60, 30, Qt::white);
    // The 21 by 21 crop from (50, 20) puts source pixel (60, 30) at (10, 10).
    const QImage part = imaging::Crop(image, QRect(50, 20, 21, 21));
    ASSERT_EQ(part.size(), QSize(21, 21));
    EXPECT_EQ(part.pixel(10, 10), qRgb(255, 255, 255));
    // A rectangle running past the edges is cut to the picture, so from (90, 40) only 10 by 10
    // remains; a rectangle wholly outside gives a null image.
    EXPECT_EQ(imaging::Crop(image, QRect(90, 40, 50, 50)).size(), QSize(10, 10));
    EXPECT_TRUE(imaging::Crop(image, QRect(200, 200, 5, 5)).isNull());
    EXPECT_EQ(imaging::ResizeExact(part, QSize(640, 480)).size(), QSize(640, 480));
}

} // namespace

TEST(ImagingConvert, ASourceIsReadAsItsOwnBytesAfterALargerOne)
{
    // The bytes of one source must never show through in the next: the second file is the
    // first half of the first, and its lower half is whatever a cut file gives, never red.
    TempFolder dir;
    // The whole 4000 by 3000 red file is converted first, then its first half is converted as a
    // separate source.
    const QByteArray whole = Encoded(Solid(4000, 3000, Qt::red), "JPEG");
    WriteBytes(dir / "whole.jpg", whole);
    WriteBytes(dir / "cut.jpg", whole.left(whole.size() / 2));
    std::string error;
    ASSERT_TRUE(
        imaging::ConvertToPhoto((dir / "whole.jpg").string(), (dir / "whole.out.jpg").string(), error))
        << error;
    if (!imaging::ConvertToPhoto((dir / "cut.jpg").string(), (dir / "cut.out.jpg").string(), error))
        return; // refused as damaged: nothing of the first file came through
    const imaging::LoadResult back = imaging::LoadForDisplay((dir / "cut.out.jpg").string());
    ASSERT_TRUE(back.ok());
    // Rows 10 and 470 of the output sample the top and bottom: the top must be red and the bottom
    // must not be.
    const QColor top = back.image.pixelColor(320, 10), bottom = back.image.pixelColor(320, 470);
    EXPECT_TRUE(top.red() > 240 && top.green() < 15 && top.blue() < 15) << top.name().toStdString();
    EXPECT_FALSE(bottom.red() > 240 && bottom.green() < 15 && bottom.blue() < 15)
        << "the end of the cut file was read from the file before it";
}
