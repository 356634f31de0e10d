// The detail window's working picture: bars, colours and the zoom crop all act on what is shown.
#include "main/intake/WorkingPicture.h"

#include "platform/imaging/imaging.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace
{

// A 640×480 grey (100,100,100) picture with its top-left 320×240 quarter red (200,40,40), so each
// test knows the colour at any point.
QImage Quadrants()
{
    QImage image(640, 480, QImage::Format_RGB888);
    image.fill(QColor(100, 100, 100));
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            image.setPixelColor(x, y, QColor(200, 40, 40));
    return image;
}

TEST(WorkingPicture, BarsChangeWhatIsShownAndTheSaveWritesThat)
{
    WorkingPicture picture;
    picture.Load(Quadrants());
    EXPECT_FALSE(picture.Changed());
    picture.SetBrightnessDelta(20);
    EXPECT_TRUE(picture.Changed());
    // Brightness 20 lifts each channel of the grey quarter by 51, from 100 to 151, which is 20 ×
    // 255 / 100.
    EXPECT_EQ(picture.Shown().pixelColor(500, 400), QColor(151, 151, 151));
    picture.SetBrightnessDelta(0);
    // Changed follows the current settings, not their history: back at 0, the shown picture equals
    // the original exactly.
    EXPECT_FALSE(picture.Changed());
    EXPECT_EQ(picture.Shown(), Quadrants());
    picture.SetContrastDelta(99);
    // Contrast is held at 50 at most, so 99 is stored as 50.
    EXPECT_EQ(picture.ContrastDelta(), 50);
}

TEST(WorkingPicture, DialogsAndCropsKeepTheBarsEffect)
{
    WorkingPicture picture;
    picture.Load(Quadrants());
    picture.SetBrightnessDelta(20);
    picture.ApplyColour(WorkingPicture::Colour::Saturation, -100);
    // Saturation −100 turns the red quarter grey, so its red and blue channels are equal.
    const QColor grey = picture.Shown().pixelColor(10, 10);
    EXPECT_EQ(grey.red(), grey.blue());
    // The brightened grey quadrant stays brightened after the dialog.
    EXPECT_EQ(picture.Shown().pixelColor(500, 400), QColor(151, 151, 151));
    // A zero from a cancelled dialog does not undo what the bar and the saturation already
    // changed.
    picture.ApplyColour(WorkingPicture::Colour::Hue, 0); // a cancelled dialog
    EXPECT_TRUE(picture.Changed());
}

TEST(WorkingPicture, ZoomCropTakesTheRectangleInPicturePixels)
{
    WorkingPicture picture;
    picture.Load(Quadrants());
    // The top-left quarter is scaled back up to the full 640×480, so even the far corner shows its
    // red.
    picture.ZoomCrop(QRect(0, 0, 320, 240));
    const QImage shown = picture.Shown();
    EXPECT_EQ(shown.size(), QSize(640, 480));
    EXPECT_EQ(shown.pixelColor(600, 440), QColor(200, 40, 40));
    picture.Load(Quadrants());
    // A rectangle wholly outside the picture is ignored and leaves the picture unchanged.
    picture.ZoomCrop(QRect(2000, 2000, 10, 10));
    EXPECT_FALSE(picture.Changed());
}

TEST(WorkingPicture, ZoomCropMatchesImageMagick)
{
    QImage source(640, 480, QImage::Format_RGB888);
    // Red ramps across x, green down y, and blue wraps as (x+y) mod 256, so a pixel taken from the
    // wrong place or scale changes the values compared.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            source.setPixelColor(x, y, QColor(x * 255 / 639, y * 255 / 479, (x + y) % 256));
    WorkingPicture picture;
    picture.Load(source);
    picture.ZoomCrop(QRect(100, 60, 200, 150));
    const TempFolder dir;
    const QString file = QString::fromStdString((dir / "source.png").string());
    source.save(file);
    QProcess convert;
    // The same crop in ImageMagick: 200x150 at (100,60), +repage drops the offset, 640x480!
    // resizes without keeping the aspect, and the result comes out as PPM on stdout.
    convert.start("convert", {file, "-crop", "200x150+100+60", "+repage", "-resize", "640x480!", "ppm:-"});
    // Without a convert that finishes within 60 seconds, the test is skipped, not failed.
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        GTEST_SKIP() << "convert did not run";
    QImage theirs;
    ASSERT_TRUE(theirs.loadFromData(convert.readAllStandardOutput()));
    // Converting to RGB888 gives rows of three bytes a pixel, which is how the loop below reads
    // them.
    theirs = theirs.convertToFormat(QImage::Format_RGB888);
    const QImage ours = picture.Shown();
    double sum = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640 * 3; ++x)
            sum += std::abs(int(ours.constScanLine(y)[x]) - int(theirs.constScanLine(y)[x]));
    // The mean absolute difference per channel byte must stay under 3 of 255, which allows small
    // differences between the two scalers.
    EXPECT_LT(sum / (640 * 480 * 3), 3.0);
}

} // namespace
