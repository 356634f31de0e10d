// The strict look at a JPEG is taken once per file in a process: paper places a photograph the
// build loaded without decoding it again, and any other bytes are looked at afresh.
#include "platform/imaging/imaging.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace
{

std::vector<std::uint8_t> BytesOf(const std::string &text)
{
    return {text.begin(), text.end()};
}

TEST(CheckedJpegs, APhotographLoadedForPaperIsNotDecodedAgainButOtherBytesAre)
{
    const TempFolder dir;
    QImage image(640, 480, QImage::Format_RGB888);
    image.fill(QColor(30, 120, 200));
    const auto path = dir.path() / "photo.jpg";
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "JPEG"));
    imaging::ResetDecodeCount();
    const imaging::PaperPicture loaded = imaging::LoadForPaper(path.string());
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(imaging::DecodeCount(), 1u);

    const std::vector<std::uint8_t> good = BytesOf(loaded.bytes);
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    // As long as the file, with its end marker gone: the decoder runs out of data.
    std::vector<std::uint8_t> unended = good;
    unended[unended.size() - 2] = 0;
    unended[unended.size() - 1] = 0;
    struct Case {
        const char *name;
        const std::vector<std::uint8_t> &bytes;
        bool ok;
        std::uint64_t decodes; // counted once the case has been looked at
    };
    const Case cases[] = {
        {"the loaded photograph", good, true, 1},       {"its first half", cut, false, 2},
        {"its first half again", cut, false, 3},        {"without its end marker", unended, false, 4},
        {"the loaded photograph again", good, true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        imaging::JpegFacts facts;
        std::string error;
        EXPECT_EQ(imaging::CheckJpeg(c.bytes, facts, error), c.ok) << error;
        EXPECT_EQ(imaging::DecodeCount(), c.decodes);
        if (c.ok) {
            EXPECT_EQ(facts.width, 640);
            EXPECT_EQ(facts.height, 480);
            EXPECT_EQ(facts.components, 3);
        }
    }

    // Forgotten with the count: looked at again.
    imaging::ResetDecodeCount();
    imaging::JpegFacts facts;
    std::string error;
    EXPECT_TRUE(imaging::CheckJpeg(good, facts, error));
    EXPECT_EQ(imaging::DecodeCount(), 1u);
}

} // namespace
