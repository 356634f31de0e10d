// The conversion of a folder of sources: output names, clashes, refusals and each source's day.
#include "main/intake/ResizeModule.h"

#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <fstream>

namespace
{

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

QColor CentreOf(const std::filesystem::path &p)
{
    const QImage image = imaging::LoadForDisplay(p.string()).image;
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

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
        EXPECT_EQ(when.hour + when.minute + when.second, 0) << name;
    }
    // The sources converting to another name stay beside their JPEGs.
    EXPECT_TRUE(std::filesystem::exists(dir / "IMG_0001.JPG"));
    EXPECT_TRUE(std::filesystem::exists(dir / "x.jpeg"));
}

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
    EXPECT_FALSE(std::filesystem::exists(dest / "broken.jpg"));
}

// The pool of workers files what the one-by-one road files: the same names, days, refusals (a
// broken source and an unusable name among good ones, clashing outputs, a file already there)
// and in the same order, whether converting into another folder or in place.
TEST(IntakeResize, WorkersFileWhatOneByOneFiles)
{
    struct Source {
        const char *name;
        const char *format; // null: bytes that are no picture
        text::Date day;
    };
    const Source sources[] = {{"IMG_0003.JPG", "JPEG", {2011, 3, 4}}, {"a.bmp", "BMP", {2004, 5, 6}},
                              {"a.jpg", "JPEG", {2010, 1, 2}},        {"broken.jpg", nullptr, {2009, 9, 9}},
                              {"tab\there.png", "PNG", {2008, 8, 8}}, {"old.png", "PNG", {2003, 2, 1}},
                              {"IMG_0001.JPG", "JPEG", {2012, 7, 8}}, {"x.jpeg", "JPEG", {2005, 6, 7}},
                              {"IMG_0002.JPG", "JPEG", {2013, 1, 1}}};
    auto makeSources = [&](const std::filesystem::path &dir) {
        int shade = 0;
        for (const Source &s : sources) {
            if (s.format)
                WritePicture(dir / s.name, s.format, QColor(shade, 255 - shade, 128), s.day);
            else
                std::ofstream(dir / s.name) << "not a picture";
            shade += 25;
        }
    };
    const std::vector<std::string> names = [&] {
        std::vector<std::string> n;
        for (const Source &s : sources)
            n.push_back(s.name);
        return n;
    }();
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "into another folder");
        TempFolder src[2], dest[2];
        intake::ConversionReport reports[2];
        for (int road = 0; road < 2; ++road) {
            makeSources(src[road].path());
            const std::filesystem::path to = inPlace ? src[road].path() : dest[road].path();
            WritePicture(to / "old.jpg", "JPEG", Qt::blue, {2001, 1, 1});
            reports[road] = intake::ConvertPhotos(src[road].path(), names, to, road == 0 ? 1u : 4u);
        }
        ASSERT_EQ(reports[0].taken.size(), 7u);
        ASSERT_EQ(reports[1].taken.size(), reports[0].taken.size());
        for (size_t i = 0; i < reports[0].taken.size(); ++i) {
            const intake::ConvertedPhoto &one = reports[0].taken[i], &pool = reports[1].taken[i];
            EXPECT_EQ(pool.source, one.source) << i;
            EXPECT_EQ(pool.output, one.output) << i;
            EXPECT_EQ(pool.day, one.day) << i;
        }
        ASSERT_EQ(reports[1].refused.size(), 2u);
        ASSERT_EQ(reports[0].refused.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(reports[1].refused[i].source, reports[0].refused[i].source);
            EXPECT_EQ(reports[1].refused[i].reason, reports[0].refused[i].reason);
        }
        EXPECT_EQ(reports[1].refused[0].source, "broken.jpg");
        // The folders hold the same files, each photograph with its day and its own source's
        // picture, and nothing of the workers is left behind.
        const std::filesystem::path one = inPlace ? src[0].path() : dest[0].path();
        const std::filesystem::path pool = inPlace ? src[1].path() : dest[1].path();
        std::vector<std::string> listed[2] = {files::listFiles(one, "*", true),
                                              files::listFiles(pool, "*", true)};
        std::vector<std::string> dirs;
        for (const auto &entry : std::filesystem::directory_iterator(pool))
            if (entry.is_directory())
                dirs.push_back(entry.path().filename().string());
        EXPECT_TRUE(dirs.empty());
        std::sort(listed[0].begin(), listed[0].end());
        std::sort(listed[1].begin(), listed[1].end());
        EXPECT_EQ(listed[1], listed[0]);
        for (const intake::ConvertedPhoto &t : reports[1].taken) {
            EXPECT_EQ(files::lastWriteTime(pool / t.output).date, t.day) << t.output;
            const QColor a = CentreOf(one / t.output), b = CentreOf(pool / t.output);
            EXPECT_NEAR(a.red(), b.red(), 2) << t.output;
            EXPECT_NEAR(a.green(), b.green(), 2) << t.output;
        }
        EXPECT_GT(CentreOf(pool / "old.jpg").blue(), 200);
    }
}

} // namespace
