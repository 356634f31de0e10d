// The conversion of a folder of sources: output names, clashes, refusals and each source's day.
#include "main/intake/ResizeModule.h"

#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <fstream>

namespace
{

// Encodes a 64x48 one-colour picture in memory, writes its bytes to p, and sets the modification
// time to 17:45 on the given day. Tests can then see that the outputs' times are cleared.
void WritePicture(const std::filesystem::path &p, const char *format, QColor colour, text::Date day)
{
    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    std::ofstream(p, std::ios::binary).write(bytes.constData(), bytes.size());
    files::setLastWriteTime(p, {day, 17, 45, 0});
}

// The centre pixel of a one-colour picture shows which source an output came from, whatever size
// it was converted to.
QColor CentreOf(const std::filesystem::path &p)
{
    const QImage image = imaging::LoadForDisplay(p.string()).image;
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// OutputName trims outer spaces, keeps a name already ending in ".jpg" in any case with only its
// extension lowered, and otherwise cuts at the first dot and adds ".jpg". So "a.b.bmp" gives
// "a.jpg" while "a.b.jpg" stays, and a name with no dot is left as it is.
TEST(IntakeResize, OutputNamesFollowTheFirstDotRule)
{
    const std::pair<const char *, const char *> cases[] = {{"IMG_0001.JPG", "IMG_0001.jpg"},
                                                           {"plan.bmp", "plan.jpg"},
                                                           {"site.tiff", "site.jpg"},
                                                           {"a.b.bmp", "a.jpg"},
                                                           {"photo.jpg", "photo.jpg"},
                                                           {"x.jpeg", "x.jpg"},
                                                           {"noext", "noext"},
                                                           {" pad.png ", "pad.jpg"},
                                                           {"a.b.jpg", "a.b.jpg"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(intake::OutputName(in), out) << in;
}

// a.bmp and a.jpg both map to a.jpg. The one already named a.jpg keeps that name and a.bmp is
// written as a_2.jpg, so no picture is lost in the clash.
TEST(IntakeResize, ClashingOutputsAreAllKeptUnderDistinctNames)
{
    TempFolder dir;
    WritePicture(dir / "a.bmp", "BMP", Qt::red, {2004, 5, 6});
    WritePicture(dir / "a.jpg", "JPEG", Qt::blue, {2010, 1, 2});
    WritePicture(dir / "IMG_0001.JPG", "JPEG", Qt::green, {2011, 3, 4});
    WritePicture(dir / "x.jpeg", "JPEG", Qt::white, {2012, 7, 8});
    const intake::ConversionReport report = intake::ResizePhotosInFolder(dir.path());
    ASSERT_TRUE(report.refused.empty());
    ASSERT_EQ(report.taken.size(), 4u);
    std::map<std::string, intake::ConvertedPhoto> bySource;
    for (const auto &t : report.taken)
        bySource[t.source] = t;
    EXPECT_EQ(bySource["a.bmp"].output, "a_2.jpg");
    EXPECT_EQ(bySource["a.jpg"].output, "a.jpg");
    EXPECT_EQ(bySource["IMG_0001.JPG"].output, "IMG_0001.jpg");
    EXPECT_EQ(bySource["x.jpeg"].output, "x.jpg");
    // Each output holds its own source's picture and day.
    EXPECT_GT(CentreOf(dir / "a_2.jpg").red(), 200);
    EXPECT_GT(CentreOf(dir / "a.jpg").blue(), 200);
    const std::pair<const char *, text::Date> days[] = {{"a_2.jpg", {2004, 5, 6}},
                                                        {"a.jpg", {2010, 1, 2}},
                                                        {"IMG_0001.jpg", {2011, 3, 4}},
                                                        {"x.jpg", {2012, 7, 8}}};
    for (const auto &[name, day] : days) {
        const text::DateTime when = files::lastWriteTime(dir / name);
        EXPECT_EQ(when.date, day) << name;
        // A zero sum shows that the 17:45 set on each source was not carried over to its output.
        EXPECT_EQ(when.hour + when.minute + when.second, 0) << name;
    }
    // The sources converting to another name stay beside their JPEGs.
    EXPECT_TRUE(std::filesystem::exists(dir / "IMG_0001.JPG"));
    EXPECT_TRUE(std::filesystem::exists(dir / "x.jpeg"));
}

// Into a separate destination, a non-picture is refused, as are names CP932 cannot hold and names
// with a tab, while a name with a quote is accepted. good.jpg meets an existing file there and is
// written as good_2.jpg.
TEST(IntakeResize, BrokenAndUnusableSourcesAreRefusedAndTheRestGoOn)
{
    TempFolder src, dest;
    WritePicture(src / "good.jpg", "JPEG", Qt::red, {2004, 5, 6});
    std::ofstream(src / "broken.jpg") << "not a picture";
    WritePicture(src / "\xF0\xA0\xAE\xB7.jpg", "JPEG", Qt::red, {2004, 5, 6}); // 𠮷: not in CP932
    WritePicture(src / "tab\there.jpg", "JPEG", Qt::red, {2004, 5, 6});
    WritePicture(src / "it's.jpg", "JPEG", Qt::red, {2004, 5, 6});
    // A file already in the destination is never replaced.
    WritePicture(dest / "good.jpg", "JPEG", Qt::blue, {2001, 1, 1});
    const intake::ConversionReport report =
        intake::ConvertPhotos(src.path(), files::listFiles(src.path(), "*"), dest.path());
    std::set<std::string> refused;
    for (const auto &r : report.refused)
        refused.insert(r.source);
    EXPECT_EQ(refused, (std::set<std::string>{"broken.jpg", "\xF0\xA0\xAE\xB7.jpg", "tab\there.jpg"}));
    ASSERT_EQ(report.taken.size(), 2u);
    std::set<std::string> outputs;
    for (const auto &t : report.taken)
        outputs.insert(t.output);
    EXPECT_EQ(outputs, (std::set<std::string>{"good_2.jpg", "it's.jpg"}));
    EXPECT_GT(CentreOf(dest / "good.jpg").blue(), 200);
    // A refused source leaves no output in the destination.
    EXPECT_FALSE(std::filesystem::exists(dest / "broken.jpg"));
}

} // namespace
