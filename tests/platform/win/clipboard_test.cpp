/*
 * Checks that the picture clipboard keeps only the last picture put, with its format, bytes and
 * himetric size, and that reading leaves it in place. Each put and each emptying raises the
 * sequence number by one.
 */
#include "platform/win/clipboard.h"

#include <gtest/gtest.h>

namespace
{

TEST(PictureClipboard, KeepsTheBytesAndFormatOfTheLastPicturePut)
{
    // Emptied first so a picture left by an earlier test cannot answer the first check.
    win::EmptyClipboard();
    EXPECT_FALSE(win::GetClipboardPicture());
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0xFF, 0xD9};
    // This Bitmap picture is replaced by the Jpeg put next.
    win::SetClipboardPicture({win::ClipFormat::Bitmap, {1, 2, 3}, 100, 200});
    win::SetClipboardPicture({win::ClipFormat::Jpeg, jpeg, 2540, 1270});
    const auto picture = win::GetClipboardPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format, win::ClipFormat::Jpeg);
    EXPECT_EQ(picture->bytes, jpeg);
    EXPECT_EQ(picture->widthHimetric, 2540);
    EXPECT_EQ(picture->heightHimetric, 1270);
    // Reading leaves it there for the next reader.
    EXPECT_TRUE(win::GetClipboardPicture());
}

TEST(PictureClipboard, EveryChangeCountsAndEmptyingRemovesThePicture)
{
    // Compared against the count read here, so changes made by earlier tests do not matter.
    const std::uint64_t before = win::ClipboardSequenceNumber();
    win::SetClipboardPicture({win::ClipFormat::Png, {0x89, 'P', 'N', 'G'}, 0, 0});
    EXPECT_EQ(win::ClipboardSequenceNumber(), before + 1);
    win::EmptyClipboard();
    EXPECT_EQ(win::ClipboardSequenceNumber(), before + 2);
    EXPECT_FALSE(win::GetClipboardPicture());
}

} // namespace
