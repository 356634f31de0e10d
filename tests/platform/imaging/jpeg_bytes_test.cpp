// Photographs held as JPEG bytes: checked strictly before paper takes them, decoded inside the
// decoder to the smallest 1/8 step that covers the size drawn.
#include "platform/imaging/imaging.h"
#include "tests/support/MakeJpeg.h"

#include <gtest/gtest.h>

namespace
{

// Every damaged case is built from the same sound 640 x 480 JPEG, so a refusal can come only from
// the damage made to it.
TEST(JpegBytes, TheCheckReadsTheWholeFileAndRefusesDamage)
{
    const auto jpeg = MakeJpeg(640, 480);
    struct Case {
        const char *what;
        std::vector<std::uint8_t> bytes;
        bool ok;
    };
    // Dropping 100 bytes cuts off the tail of the coded data and its end-of-image marker while the
    // header still reads; the first 200 bytes hold headers and no whole image.
    auto cut = jpeg;
    cut.resize(jpeg.size() - 100);
    const std::vector<Case> cases{
        {"sound", jpeg, true},
        {"its end cut off", cut, false},
        {"a header alone", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 200), false},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a'}, false},
        {"nothing", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        imaging::JpegFacts facts;
        std::string error;
        // Only the sound case may pass, and its facts carry the header's 640 x 480 with three
        // components; each refusal must fill error.
        EXPECT_EQ(imaging::CheckJpeg(c.bytes, facts, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(facts.width, 640);
            EXPECT_EQ(facts.height, 480);
            EXPECT_EQ(facts.components, 3);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(JpegBytes, PixelsCoverTheSizeDrawnInEighths)
{
    const auto jpeg = MakeJpeg(640, 480);
    struct Case {
        int wantWidth, wantHeight, width, height;
    };
    // Each expected size is the smallest M/8 of 640 x 480 that covers both wanted sides. 81 x 10
    // exceeds 80 (1/8), so it gets 160 x 120 (2/8). 100 x 200 exceeds 3/8's 180 in height, so it
    // gets 320 x 240 (4/8). 1000 x 1000 stops at the whole picture, and 0 x 0 takes 1/8.
    const std::vector<Case> cases{
        {80, 60, 80, 60}, {81, 10, 160, 120}, {100, 200, 320, 240}, {1000, 1000, 640, 480}, {0, 0, 80, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.wantWidth) + "x" + std::to_string(c.wantHeight));
        int w = 0, h = 0;
        std::vector<std::uint32_t> pixels;
        std::string error;
        ASSERT_TRUE(imaging::DecodeJpegPixels(jpeg, c.wantWidth, c.wantHeight, w, h, pixels, error)) << error;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        ASSERT_EQ(pixels.size(), std::size_t(w) * std::size_t(h));
        // Red grows across, blue down; nothing in the top byte.
        EXPECT_LT(pixels.front() >> 16 & 0xFF, 40u);
        // pixels[w - 1] ends the first row, so its red near full against a near-zero front shows
        // that rows run left to right.
        EXPECT_GT(pixels[std::size_t(w) - 1] >> 16 & 0xFF, 200u);
        EXPECT_EQ(pixels.back() >> 24, 0u);
    }
}

} // namespace
