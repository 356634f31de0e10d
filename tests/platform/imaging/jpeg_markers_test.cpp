// Photographs a saved workbook carries without drawing them: judged by their JPEG markers alone,
// strictly enough that a damaged or cut file still stops the build, and never decoded.
#include "platform/imaging/imaging.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// The offset of the first segment with `marker` (its 0xFF byte); the file's size when none.
std::size_t Find(const Bytes &b, std::uint8_t marker)
{
    // The walk starts just after the two-byte start-of-image marker. Bytes at+2 and at+3 hold a
    // big-endian length that counts itself but not the marker, so the next segment begins at at +
    // 2 + length. It stops at start-of-scan (0xDA), because coded data with no length follows. at
    // + 4 <= size keeps both length bytes in range.
    for (std::size_t at = 2; at + 4 <= b.size(); at += 2 + (std::size_t(b[at + 2]) << 8 | b[at + 3])) {
        if (b[at + 1] == marker)
            return at;
        if (b[at + 1] == 0xDA)
            break;
    }
    return b.size();
}

TEST(JpegMarkers, TheMarkersDecideWithoutDecoding)
{
    const Bytes jpeg = MakeJpeg(640, 480);
    // Both offsets point at a marker's 0xFF: SOF0, the baseline frame, and DQT. Within SOF, +5..+6
    // is the height, +7..+8 the width and +9 the component count, which the edits below rely on.
    const std::size_t sof = Find(jpeg, 0xC0), dqt = Find(jpeg, 0xDB);
    ASSERT_LT(sof, jpeg.size());
    ASSERT_LT(dqt, jpeg.size());
    auto edited = [&](const std::function<void(Bytes &)> &edit) {
        Bytes b = jpeg;
        edit(b);
        return b;
    };
    struct Case {
        const char *what;
        Bytes bytes;
        bool ok;
    };
    // The header-alone case keeps sof + 19 bytes. A three-component frame segment is its 2 marker
    // bytes plus a length of 17, so the cut falls just after the frame header.
    const std::vector<Case> cases{
        {"sound", jpeg, true},
        {"padded with zeros after its end", edited([](Bytes &b) { b.insert(b.end(), 64, 0); }), true},
        {"its end cut off", edited([](Bytes &b) { b.resize(b.size() - 100); }), false},
        {"its last byte cut off", edited([](Bytes &b) { b.pop_back(); }), false},
        {"a header alone", Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(sof + 19)), false},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a'}, false},
        {"nothing", {}, false},
        {"lossless frame", edited([&](Bytes &b) { b[sof + 1] = 0xC3; }), false},
        {"no width", edited([&](Bytes &b) { b[sof + 7] = b[sof + 8] = 0; }), false},
        {"too many pixels",
         edited([&](Bytes &b) { b[sof + 5] = b[sof + 6] = b[sof + 7] = b[sof + 8] = 0xFF; }), false},
        {"two components", edited([&](Bytes &b) { b[sof + 9] = 2; }), false},
        {"a segment longer than the file", edited([&](Bytes &b) { b[dqt + 2] = 0xFF; }), false},
        {"no quantisation table", edited([&](Bytes &b) {
             // Renaming each DQT to a comment moves Find on to the next DQT. The loop ends when
             // Find returns the size, that is, when no DQT is left.
             for (std::size_t at = Find(b, 0xDB); at < b.size(); at = Find(b, 0xDB))
                 b[at + 1] = 0xFE; // comments now
         }),
         false},
        {"a stray marker before the data", edited([&](Bytes &b) { b[dqt + 1] = 0xD9; }), false},
    };
    // An unchanged decode count afterwards shows that every verdict, sound or refused, came from
    // the markers alone.
    const std::uint64_t decodes = imaging::DecodeCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        imaging::JpegFacts facts;
        std::string error;
        const bool ok = imaging::CheckJpegMarkers(c.bytes, facts, error);
        EXPECT_EQ(ok, c.ok) << error;
        // A sound file tells its size; a refused one says why.
        const std::vector<int> told = {facts.width, facts.height, facts.components};
        if (ok) {
            EXPECT_EQ(told, (std::vector<int>{640, 480, 3}));
        }
        // error is empty exactly for the cases expected sound, so each refusal must say why.
        EXPECT_EQ(error.empty(), c.ok);
    }
    EXPECT_EQ(imaging::DecodeCount(), decodes);
}

TEST(JpegMarkers, UndecodedPhotographsKeepTheFilesBytes)
{
    const TempFolder dir;
    const Bytes jpeg = MakeJpeg(64, 48);
    const std::string bytes(jpeg.begin(), jpeg.end());
    const auto sound = dir.path() / "sound.jpg", cut = dir.path() / "cut.jpg", png = dir.path() / "p.png";
    std::ofstream(sound, std::ios::binary) << bytes;
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 10);
    // This file holds only the PNG signature and must be refused.
    std::ofstream(png, std::ios::binary) << "\x89PNG\r\n\x1a\n";
    struct Case {
        std::filesystem::path path;
        bool ok;
    } cases[] = {{sound, true}, {cut, false}, {png, false}, {dir.path() / "missing.jpg", false}};
    const std::uint64_t decodes = imaging::DecodeCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const imaging::PaperPicture picture = imaging::LoadJpegUndecoded(c.path.string());
        EXPECT_EQ(picture.ok(), c.ok);
        EXPECT_EQ(picture.error.empty(), c.ok) << picture.error;
        EXPECT_TRUE(picture.image.isNull());
        // The file's bytes come back only for the sound file, and no case makes an image; the
        // decode count checked after the loop confirms nothing was decoded.
        EXPECT_EQ(picture.bytes, c.ok ? bytes : std::string());
        if (c.ok) {
            EXPECT_TRUE(picture.jpeg);
            EXPECT_EQ(picture.size, QSize(64, 48));
        }
    }
    EXPECT_EQ(imaging::DecodeCount(), decodes);
}

} // namespace
