// Display loads: strict JPEG decoding, scaled decode, pictures as stored, failures as results;
// thumbnails checked against ImageMagick's.
#include "platform/imaging/imaging.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// Corpus tests are skipped, not failed, when this folder is absent.
const std::filesystem::path corpus = std::filesystem::path(KESMAR_CORPUS_DIR) / "jpg";

// Used as a test's first statement: GTEST_SKIP returns from the test body, so nothing after it
// runs.
#define REQUIRE_CORPUS()                                                                                     \
    if (!std::filesystem::is_directory(corpus))                                                              \
    GTEST_SKIP() << "no corpus at " << corpus

// ImageMagick's thumbnail of a file, stretched to exactly 160 x 120.
QImage ImageMagickThumbnail(const std::filesystem::path &file)
{
    QProcess convert;
    // The ! in 160x120! makes convert stretch to exactly that size, ignoring aspect, and ppm:-
    // writes a TrueColor PPM to standard output. The result is turned into RGB888 so
    // MeanDifference can compare it byte for byte.
    convert.start("convert", {QString::fromStdString(file.string()), "-resize", "160x120!", "-type",
                              "TrueColor", "ppm:-"});
    // If convert is missing or fails, the output is empty and the image null, so the test's size
    // assertion fails.
    convert.waitForFinished(60000);
    QImage image;
    image.loadFromData(convert.readAllStandardOutput(), "PPM");
    return image.convertToFormat(QImage::Format_RGB888);
}

double MeanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *la = a.constScanLine(y), *lb = b.constScanLine(y);
        // Both images must be RGB888 and the same size. Each row is read as width * 3 channel
        // bytes, skipping any row padding. The sum is divided by the channel count, giving the
        // mean absolute difference per channel on a 0 to 255 scale.
        for (int x = 0; x < a.width() * 3; ++x)
            sum += std::abs(int(la[x]) - int(lb[x]));
    }
    return sum / (a.width() * a.height() * 3.0);
}

TEST(ImagingLoad, CorpusThumbnailsMatchImageMagickAndDamagedFilesFail)
{
    REQUIRE_CORPUS();
    int loaded = 0;
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const imaging::LoadResult result = imaging::LoadForDisplay(entry.path().string(), QSize(160, 120));
        // corrupted.jpg must be refused, with the decoder's "Corrupt JPEG data" message carried
        // into the error.
        if (name == "corrupted.jpg") {
            EXPECT_FALSE(result.ok());
            EXPECT_NE(result.error.find("Corrupt JPEG data"), std::string::npos) << result.error;
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error;
        ++loaded;
        // Ours is stretched to 160 x 120 as ImageMagick's is, so a mean channel difference under 6
        // leaves room for differing resampling but not for different pictures.
        const QImage ours = result.image.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB888);
        const QImage theirs = ImageMagickThumbnail(entry.path());
        ASSERT_EQ(theirs.size(), QSize(160, 120));
        EXPECT_LT(MeanDifference(ours, theirs), 6.0);
    }
    // More than 20 files must load, so an emptied corpus does not pass by default.
    EXPECT_GT(loaded, 20);
}

TEST(ImagingLoad, DecodesScaledInsideTheDecoderAndNeverBelowTheDisplaySize)
{
    REQUIRE_CORPUS();
    struct Case {
        QSize want;
        QSize got;
    };
    // mobile_jolla.jpg is 3264 x 2448.
    for (const Case &c : {Case{{160, 120}, {408, 306}}, Case{{212, 159}, {408, 306}},
                          Case{{1000, 700}, {1632, 1224}}, Case{{}, {3264, 2448}}}) {
        // The expected sizes are halvings of 3264 x 2448. 160 x 120 and 212 x 159 both fit within
        // 1/8 (408 x 306). 1000 x 700 exceeds 1/4 (816 x 612), so it gets 1/2 (1632 x 1224). An
        // empty size decodes the whole picture.
        const auto result = imaging::LoadForDisplay((corpus / "mobile_jolla.jpg").string(), c.want);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.image.size(), c.got) << c.want.width();
    }
}

TEST(ImagingLoad, ShowsPicturesAsStoredWithoutTurningThemByTheirOrientationTag)
{
    REQUIRE_CORPUS();
    // orientation_landscape_6.jpg is stored 450 x 600 and tagged to be turned into landscape.
    const auto result = imaging::LoadForDisplay((corpus / "orientation_landscape_6.jpg").string());
    ASSERT_TRUE(result.ok());
    // The stored order, 450 x 600, comes back, not the turned 600 x 450.
    EXPECT_EQ(result.image.size(), QSize(450, 600));
}

TEST(ImagingLoad, FailuresAreResultsAndEveryDecodeIsCounted)
{
    const TempFolder tmp;
    const auto &dir = tmp.path();
    std::ofstream(dir / "text.jpg") << "not a picture";
    // A name that is not UTF-8 is opened by its bytes.
    const std::string latin1Name = (dir / "caf\xe9.png").string();
    QImage(8, 6, QImage::Format_RGB888).save(QString::fromStdString((dir / "plain.png").string()));
    // copy_file writes the non-UTF-8 name byte for byte, so the load below must open it by those
    // same bytes.
    std::filesystem::copy_file(dir / "plain.png", latin1Name);

    // The reset makes the counts below this test's own.
    imaging::ResetDecodeCount();
    EXPECT_FALSE(imaging::LoadForDisplay((dir / "missing.jpg").string()).ok());
    EXPECT_EQ(imaging::DecodeCount(), 0u); // nothing to decode
    const auto text = imaging::LoadForDisplay((dir / "text.jpg").string());
    EXPECT_FALSE(text.ok());
    EXPECT_FALSE(text.error.empty());
    const auto png = imaging::LoadForDisplay(latin1Name, QSize(4, 3));
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.image.size(), QSize(8, 6));
    // The missing file adds no decode; the text file's failed attempt adds one and the PNG
    // another. The PNG comes back at its stored 8 x 6 though 4 x 3 was asked.
    EXPECT_EQ(imaging::DecodeCount(), 2u);
}

TEST(ImagingLoad, PaperPicturesKeepTheFilesBytesAndFailOnDamage)
{
    const TempFolder dir;
    QImage image(640, 480, QImage::Format_RGB888);
    image.fill(QColor(30, 120, 200));
    const auto jpeg = dir.path() / "photo.jpg", png = dir.path() / "photo.png", cut = dir.path() / "cut.jpg";
    ASSERT_TRUE(image.save(QString::fromStdString(jpeg.string()), "JPEG"));
    ASSERT_TRUE(image.save(QString::fromStdString(png.string()), "PNG"));
    std::string bytes;
    {
        std::ifstream in(jpeg, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The cut copy keeps the first half of Qt's JPEG, headers included, so it is still taken for a
    // JPEG (jpeg true) yet must fail.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    struct Case {
        std::filesystem::path path;
        bool ok, jpeg;
    };
    const Case cases[] = {
        {jpeg, true, true},
        {png, true, false},
        {cut, false, true},
        {dir.path() / "missing.jpg", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const imaging::PaperPicture picture = imaging::LoadForPaper(c.path.string());
        EXPECT_EQ(picture.ok(), c.ok);
        EXPECT_EQ(picture.jpeg, c.jpeg);
        EXPECT_EQ(picture.error.empty(), c.ok);
        if (c.ok && c.jpeg) {
            EXPECT_EQ(picture.bytes, bytes);                // passed on untouched
            EXPECT_EQ(picture.image.size(), QSize(80, 60)); // the check decode is the smallest step
            EXPECT_EQ(picture.size, QSize(640, 480));       // the header's size, not the check's
        }
        if (!c.ok) {
            // A refused picture keeps none of the file's bytes.
            EXPECT_TRUE(picture.bytes.empty());
        }
    }
}

} // namespace
