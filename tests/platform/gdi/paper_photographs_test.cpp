// Photographs on paper: a long document of different photographs carries each one's own JPEG
// bytes, however many pictures the canvas has drawn and let go before it.
#include "platform/gdi/gdi.h"
#include "platform/gdi/picture.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// A small JPEG of one grey, told apart from the others by it.
std::vector<std::uint8_t> GreyJpeg(int grey)
{
    return MakeJpegOf(48, 36, 90, [&](int, unsigned char *row) {
        for (int x = 0; x < 48 * 3; ++x)
            row[x] = static_cast<unsigned char>(grey);
    });
}

TEST(PaperPhotographs, EveryPhotographOfALongDocumentIsItsOwn)
{
    // More pictures than the canvas keeps at once, one a page and each freed after its page, as a
    // ledger's are: a freed picture's place in memory goes to a later one.
    constexpr int kPhotographs = 200;
    const TempFolder tmp;
    const std::string pdf = (tmp.path() / "photographs.pdf").string();
    std::vector<std::vector<std::uint8_t>> jpegs;
    for (int i = 0; i < kPhotographs; ++i)
        jpegs.push_back(GreyJpeg(i));
    {
        gdi::PdfDocument document(pdf, 96, 96);
        for (int i = 0; i < kPhotographs; ++i) {
            gdi::Painter dc(document.StartPage(794, 1123));
            const gdi::Picture picture{gdi::PictureKind::Jpeg, jpegs[std::size_t(i)]};
            ASSERT_TRUE(gdi::DrawPicture(dc, picture, {100, 100, 500, 400})) << i;
        }
        ASSERT_TRUE(document.Finish());
    }
    std::ifstream in(pdf, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    int missing = 0;
    for (int i = 0; i < kPhotographs; ++i)
        missing += file.find(std::string(jpegs[std::size_t(i)].begin(), jpegs[std::size_t(i)].end())) ==
                   std::string::npos;
    EXPECT_EQ(missing, 0) << "photographs printed as another's";
}

} // namespace
} // namespace KESMAR_UNITY_ID
