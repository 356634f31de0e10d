// The canvas records in a picture file: every item code written and read back, chains that
// interleave, the picture's stored bytes, and damaged files that end a chain instead of being
// followed.
#include "engine/control/canvas/CanvasRecords.h"
#include "engine/workbook/FileStream.h"

#include "platform/bytes/LittleEndian.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace KESMAR_UNITY_ID
{
namespace
{

using sheltra::ReadData;
using sheltra::WriteData;
using view::CanvasItem;

// Ties every compared field into one tuple of references, so two items compare with a single ==.
// The picture is left out because a shared pointer would compare by address; the tests check its
// presence, kind and bytes on their own.
auto Fields(const CanvasItem &i)
{
    return std::tie(i.code, i.x, i.y, i.width, i.height, i.bottom, i.repeatX, i.repeatY, i.arrow, i.style,
                    i.weight, i.foreColour, i.backColour, i.colour, i.translucence, i.pattern, i.texture,
                    i.gradationType, i.colour1, i.colour2, i.runStream, i.horizontal, i.vertical, i.fit,
                    i.orientation, i.shapeType, i.lineStyle, i.lineWeight, i.lineForeColour, i.lineBackColour,
                    i.angle, i.point);
}

// One run of a run stream: font name, size, colour, style, underline, the text and its zero.
std::string Run(const std::string &font, double points, std::int32_t colour, const std::string &text)
{
    // The bytes run as follows: tag 8 and the zero-ended name, tag 9 and the size as an 8-byte
    // double, tag 5 and the colour in 4 bytes, the pairs 6,1 and 7,2, then the zero-ended text.
    // For kMsPGothic, 10.5 and "abc" that is 17 + 9 + 5 + 4 + 4 = 39 bytes, the count a TextOut
    // record stores.
    std::vector<std::uint8_t> b;
    b.push_back(8);
    b.insert(b.end(), font.begin(), font.end());
    b.push_back(0);
    b.push_back(9);
    le::AppendDouble(b, points);
    b.push_back(5);
    le::AppendU32(b, std::uint32_t(colour));
    b.push_back(6);
    b.push_back(1);
    b.push_back(7);
    b.push_back(2);
    b.insert(b.end(), text.begin(), text.end());
    // The zero that ends the text is part of the run, and the 39 counted above include it.
    b.push_back(0);
    return std::string(b.begin(), b.end());
}

// Fifteen bytes with no zero inside, so the run's name part is 17 bytes and a TextOut with "abc"
// packs to 108.
const std::string kMsPGothic = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e"; // 15 bytes

// One item of every code, each field given a value of its own.
std::vector<CanvasItem> EveryCode()
{
    // Later tests pick items by index: 0 is the picture, 1 MoveTo, 2 LineTo, 7 TextOut, 9 TextOut2
    // and 10 Shape. The damage test's byte offsets also assume this order, so reordering the
    // vector breaks them.
    std::vector<CanvasItem> items(11);
    auto &draw = items[0];
    // Negative coordinates and repeat counts check that signed values survive being packed and
    // read back.
    draw.code = view::kCanvasDraw, draw.x = 50, draw.y = -60, draw.width = 4000, draw.height = 3000;
    draw.bottom = 255, draw.repeatX = 3, draw.repeatY = -1;
    // These five bytes make the picture's stored length 10 in the interleave test: a kind byte, a
    // four-byte count and the five bytes.
    draw.picture =
        std::make_shared<gdi::Picture>(gdi::Picture{gdi::PictureKind::Jpeg, {0xFF, 0xD8, 0xFF, 1, 2}});
    auto &move = items[1];
    move.code = view::kCanvasMoveTo, move.x = 1, move.y = 2, move.arrow = 0x21;
    auto &line = items[2];
    line.code = view::kCanvasLineTo, line.x = 3, line.y = 4, line.arrow = 5, line.style = 6,
    line.weight = 18000;
    line.foreColour = 0x0000FF, line.backColour = 0xFFFFFF;
    auto &colour = items[3];
    colour.code = view::kCanvasFillColor, colour.colour = 0x123456, colour.translucence = -1;
    auto &pattern = items[4];
    pattern.code = view::kCanvasFillPattern, pattern.pattern = 256, pattern.foreColour = 7,
    pattern.backColour = 8;
    auto &texture = items[5];
    texture.code = view::kCanvasFillTexture, texture.texture = 16384;
    auto &gradation = items[6];
    gradation.code = view::kCanvasFillGradation, gradation.gradationType = 48, gradation.colour1 = 9;
    gradation.colour2 = 10;
    auto &text = items[7];
    text.code = view::kCanvasTextOut, text.x = 11, text.y = 12,
    text.runStream = Run(kMsPGothic, 10.5, 0xFF, "abc");
    auto &rect = items[8];
    rect.code = view::kCanvasTextRect, rect.x = 13, rect.y = 14, rect.width = 15, rect.height = 16;
    rect.horizontal = 22, rect.vertical = 1, rect.orientation = 103, rect.fit = 255;
    auto &text2 = items[9];
    text2.code = view::kCanvasTextOut2, text2.runStream = Run("IPAGothic", 9, 0, "\x88\x9f de");
    auto &shape = items[10];
    shape.code = view::kCanvasShape, shape.x = 17, shape.y = 18, shape.width = 2000, shape.height = 1000;
    shape.shapeType = 34, shape.lineStyle = 1, shape.lineWeight = 36000, shape.lineForeColour = 19;
    shape.lineBackColour = 20, shape.angle = -1, shape.point = 800;
    return items;
}

struct PictureFile {
    // The file is created afresh in the folder, so every PictureFile starts empty. A new chain's
    // header therefore lands at 0 unless something is written first.
    PictureFile()
        : file((folder.path() / "SHR1.tmp").string(), wb::CREATE_ALWAYS, wb::GENERIC_READ | wb::GENERIC_WRITE)
    {
    }
    // ReadData moves `position` on to the next item, and to -1 after the last. The loop stops
    // there, on the first refused item, or after 100 items so that a link cycle cannot hang the
    // test. It returns whatever was read before the stop.
    std::vector<CanvasItem> ReadChain(std::int32_t position)
    {
        std::vector<CanvasItem> out;
        for (int guard = 0; position != -1 && guard < 100; ++guard) {
            CanvasItem item;
            if (!ReadData(item, position, file))
                break;
            out.push_back(std::move(item));
        }
        return out;
    }
    std::vector<std::uint8_t> Bytes()
    {
        // The vector is sized from the current length. The explicit seek to 0 is needed because
        // writing leaves the stream's position at the end.
        std::vector<std::uint8_t> b(std::size_t(file.Length()));
        int got = 0;
        EXPECT_FALSE(wb::Failed(file.Seek(0, 0)));
        EXPECT_FALSE(wb::Failed(file.Read(b.data(), int(b.size()), got)));
        return b;
    }
    // An ASSERT_ inside a void helper returns only from the helper, so a failed seek or write
    // leaves the calling test running on an undamaged file.
    void Overwrite(std::int32_t at, std::span<const std::uint8_t> bytes)
    {
        ASSERT_FALSE(wb::Failed(file.Seek(at, 0)));
        ASSERT_FALSE(wb::Failed(file.Write(bytes.data(), int(bytes.size()))));
    }
    // Declared before `file` because members are built in declaration order, and the file's
    // constructor takes its path from the folder. In the other order the stream would be built
    // from an unconstructed folder.
    TempFolder folder;
    wb::FileStream file;
};

TEST(CanvasRecords, EveryItemCodeComesBackAsWritten)
{
    PictureFile f;
    auto &file = f.file;
    // Something before the chains, as the import's records are.
    ASSERT_FALSE(wb::Failed(file.Write("import", 6)));
    const auto items = EveryCode();
    // -1 asks WriteData for a new chain. The first call writes a header at the file's end and sets
    // `chain` to its position, and every call appends one item.
    std::int32_t chain = -1;
    for (const auto &item : items)
        ASSERT_EQ(WriteData(item, chain, file), 0);
    // The 6 bytes of "import" come first, so the header sits at 6 rather than 0.
    EXPECT_EQ(chain, 6);
    const auto back = f.ReadChain(chain);
    ASSERT_EQ(back.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(int(items[i].code));
        // Every field except the picture must come back equal; the trace names the item's code on
        // failure.
        EXPECT_TRUE(Fields(back[i]) == Fields(items[i]));
        EXPECT_EQ(back[i].picture != nullptr, items[i].picture != nullptr);
    }
    // Only the draw item carries a picture, and its kind and bytes come back from the stored form
    // written after the item.
    ASSERT_TRUE(back[0].picture);
    EXPECT_EQ(back[0].picture->kind, gdi::PictureKind::Jpeg);
    EXPECT_EQ(back[0].picture->bytes, items[0].picture->bytes);
}

TEST(CanvasRecords, RecordSizesFollowTheLayout)
{
    // Fixed sizes, by index into EveryCode. The text items are written as a base plus their run
    // (69 + 39, 61 + 39) and are skipped below, since TextOut2's run here is 35 bytes rather than
    // 39 (a 9-byte name and 5 bytes of text).
    const std::vector<std::int32_t> sizes{42, 21, 37, 17, 21, 13, 21, 69 + 39, 32, 61 + 39, 53};
    const auto items = EveryCode();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto record = sheltra::PackCanvasItem(items[i]);
        SCOPED_TRACE(i);
        // The packed length must agree with CanvasItemSize and with the size the record holds at
        // its size offset.
        EXPECT_EQ(std::int32_t(record.size()), sheltra::CanvasItemSize(items[i]));
        EXPECT_EQ(std::int32_t(le::GetU32(record.data() + sheltra::kCanvasItemSizeOffset)),
                  std::int32_t(record.size()));
        // A packed record belongs to no chain yet, so its link is -1.
        EXPECT_EQ(std::int32_t(le::GetU32(record.data() + sheltra::kCanvasItemLinkOffset)), -1);
        if (items[i].code != view::kCanvasTextOut && items[i].code != view::kCanvasTextOut2) {
            EXPECT_EQ(std::int32_t(record.size()), sizes[i]);
        }
    }
    // The tagged part of a TextOut in ＭＳ Ｐゴシック with "abc": n = 39, size 108, n at 64.
    const auto text = sheltra::PackCanvasItem(items[7]);
    // 108 = 68 bytes before the run, the 39-byte run, and one byte after it. The count sits at 64,
    // and the run's first byte, tag 8, sits at 68.
    EXPECT_EQ(text.size(), 108u);
    EXPECT_EQ(le::GetU32(text.data() + 64), 39u);
    EXPECT_EQ(text[68], 8);
    // TextOut2 has no position fields, so its count sits at 56 and its run at 60, eight bytes
    // earlier than TextOut's.
    const auto text2 = sheltra::PackCanvasItem(items[9]);
    EXPECT_EQ(le::GetU32(text2.data() + 56), std::uint32_t(items[9].runStream.size()));
    EXPECT_EQ(text2[60], 8);
    CanvasItem unknown;
    // Code 12 comes after the last code used here, 11, and packing it gives an empty record.
    unknown.code = 12;
    EXPECT_TRUE(sheltra::PackCanvasItem(unknown).empty());
}

TEST(CanvasRecords, ChainsThatInterleaveKeepTheirOwnOrder)
{
    PictureFile f;
    auto &file = f.file;
    const auto items = EveryCode();
    // Three chains share one file. Each -1 starts its own header wherever the file ends at that
    // moment.
    std::int32_t lines = -1, picture = -1, shapes = -1;
    // This first write finds the file empty, so the lines chain's header is at 0. The picture and
    // shape chains begin between its items.
    ASSERT_EQ(WriteData(items[1], lines, file), 0);
    ASSERT_EQ(WriteData(items[0], picture, file), 0);
    ASSERT_EQ(WriteData(items[2], lines, file), 0);
    ASSERT_EQ(WriteData(items[10], shapes, file), 0);
    ASSERT_EQ(WriteData(items[2], lines, file), 0);
    ASSERT_EQ(WriteData(items[3], shapes, file), 0);
    const auto codes = [&](std::int32_t chain) {
        std::vector<int> out;
        for (const auto &i : f.ReadChain(chain))
            out.push_back(i.code);
        return out;
    };
    // Codes 2, 3, 3 are MoveTo, LineTo, LineTo in write order, even though records of other chains
    // sit between them.
    EXPECT_EQ(codes(lines), (std::vector<int>{2, 3, 3}));
    EXPECT_EQ(codes(picture), (std::vector<int>{1}));
    EXPECT_EQ(codes(shapes), (std::vector<int>{11, 4}));
    // The header names the first and the last item; the first directly follows it.
    const auto bytes = f.Bytes();
    // A chain's position names its 13-byte header, and the header is unpacked from the file's
    // bytes at that position.
    const auto header = sheltra::CanvasChainHeader::Unpack(std::span(bytes).subspan(std::size_t(lines)));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->firstItem, lines + 13);
    // The last item is the second LineTo (code 3). Its link, at offset 1, holds -1 because nothing
    // follows it.
    EXPECT_EQ(bytes[std::size_t(header->lastItem)], 3);
    EXPECT_EQ(le::GetU32(bytes.data() + header->lastItem + 1), 0xFFFFFFFFu);
    // A picture's stored form follows its item: length, kind, byte count, the JPEG's bytes.
    const std::int32_t item = picture + 13;
    const std::int32_t data = std::int32_t(le::GetU32(bytes.data() + item + 25));
    // The stored form comes right after the 42-byte item.
    EXPECT_EQ(data, item + 42);
    // 10 = the kind byte, 1, plus the byte count, 4, plus the 5 JPEG bytes. The kind follows the
    // length at data + 4.
    EXPECT_EQ(le::GetU32(bytes.data() + data), 5u + 5u);
    EXPECT_EQ(bytes[std::size_t(data + 4)], std::uint8_t(gdi::PictureKind::Jpeg));
}

// Each case damages a file of one chain (MoveTo, picture item, LineTo) and says how many items
// still come back before the chain ends, and whether the picture loads.
TEST(CanvasRecords, DamageEndsTheChainWithoutReadingPastIt)
{
    struct Case {
        const char *what;
        std::function<void(PictureFile &, std::int32_t chain, std::int32_t length)> damage;
        std::size_t items;
        bool picture;
    };
    // Four little-endian bytes for Overwrite, so each case can plant a position, a size or a
    // length.
    const auto u32 = [](std::int32_t v) {
        std::vector<std::uint8_t> b(4);
        le::PutU32(b.data(), std::uint32_t(v));
        return b;
    };
    // Chain header at 0, MoveTo at 13 (21 bytes), picture item at 34 (42 bytes), its data at 76.
    const std::vector<Case> cases{
        {"nothing", [](PictureFile &, std::int32_t, std::int32_t) {}, 3, true},
        {"header leads to itself",
         [&](PictureFile &f, std::int32_t, std::int32_t) { f.Overwrite(1, u32(0)); }, 0, false},
        {"header leads past the end",
         [&](PictureFile &f, std::int32_t, std::int32_t length) { f.Overwrite(1, u32(length)); }, 0, false},
        {"link points back", [&](PictureFile &f, std::int32_t, std::int32_t) { f.Overwrite(14, u32(13)); }, 0,
         false},
        {"link past the end",
         [&](PictureFile &f, std::int32_t, std::int32_t length) { f.Overwrite(14, u32(length - 2)); }, 0,
         false},
        {"size beyond the file",
         [&](PictureFile &f, std::int32_t, std::int32_t) { f.Overwrite(18, u32(1 << 30)); }, 0, false},
        {"size below its code's",
         [&](PictureFile &f, std::int32_t, std::int32_t) { f.Overwrite(39, u32(20)); }, 1, false},
        {"unknown code",
         [&](PictureFile &f, std::int32_t, std::int32_t) { f.Overwrite(34, std::vector<std::uint8_t>{12}); },
         1, false},
        {"picture length beyond the file",
         [&](PictureFile &f, std::int32_t, std::int32_t) { f.Overwrite(76, u32(1 << 29)); }, 3, false},
        {"picture length negative",
         [&](PictureFile &f, std::int32_t, std::int32_t) { f.Overwrite(76, u32(-5)); }, 3, false},
        {"picture position before its item",
         [&](PictureFile &f, std::int32_t, std::int32_t) { f.Overwrite(34 + 25, u32(0)); }, 3, false},
        {"stored kind unknown",
         [&](PictureFile &f, std::int32_t, std::int32_t) { f.Overwrite(80, std::vector<std::uint8_t>{9}); },
         3, false},
    };
    const auto items = EveryCode();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh file, so one case's damage never reaches the next.
        PictureFile fresh;
        std::int32_t chain = -1;
        // MoveTo, picture and LineTo in one chain on an empty file give the offsets used above.
        // The picture item's size is at 34 + 5 = 39, the MoveTo's link at 13 + 1 = 14 and its size
        // at 13 + 5 = 18. The stored form's length is at 76 and its kind at 80.
        ASSERT_EQ(WriteData(items[1], chain, fresh.file), 0);
        ASSERT_EQ(WriteData(items[0], chain, fresh.file), 0);
        ASSERT_EQ(WriteData(items[2], chain, fresh.file), 0);
        // The case offsets only hold if the header is at 0.
        ASSERT_EQ(chain, 0);
        // The file's length is taken after the writes, for the cases that point at or near its
        // end.
        c.damage(fresh, chain, fresh.file.Length());
        const auto back = fresh.ReadChain(chain);
        // A bad header or link ends the chain before the item that holds it is returned (0 items).
        // A bad size or code on the picture item keeps only the MoveTo (1 item). Damage to the
        // stored form keeps all three items but leaves the picture unloaded.
        EXPECT_EQ(back.size(), c.items);
        // back[1] is the picture item; the size test keeps it from indexing when fewer than two
        // items came back.
        EXPECT_EQ(back.size() >= 2 && back[1].picture, c.picture);
    }
}

TEST(CanvasRecords, ATextRecordWhoseCountDisagreesIsRefused)
{
    const auto items = EveryCode();
    auto record = sheltra::PackCanvasItem(items[7]);
    ASSERT_TRUE(sheltra::UnpackCanvasItem(record));
    // The record's size stays 108, so a count of 40 or of -1 disagrees with it and the whole
    // record is refused.
    le::PutU32(record.data() + 64, 40);
    EXPECT_FALSE(sheltra::UnpackCanvasItem(record));
    le::PutU32(record.data() + 64, std::uint32_t(-1));
    EXPECT_FALSE(sheltra::UnpackCanvasItem(record));
}

TEST(CanvasRecords, AStreamMadeAtTheEndStartsWithAZeroLength)
{
    PictureFile f;
    auto &file = f.file;
    ASSERT_FALSE(wb::Failed(file.Write("abc", 3)));
    // Opened at 3, which is the file's end, a new stream starts with a four-byte length of 0.
    sheltra::PictureStream stream(file, 3);
    EXPECT_EQ(stream.Length(), 0);
    std::int32_t at = -1;
    // Positions count from the stream's start, length field included, so the data begins at 4.
    ASSERT_EQ(stream.Seek(0, 1, at), 0);
    EXPECT_EQ(at, 4);
    ASSERT_EQ(stream.Write("hello", 5), 0);
    // Finish writes the length, 5, back at the front, where a stream opened at the same place
    // reads it.
    ASSERT_EQ(stream.Finish(), 0);
    sheltra::PictureStream again(file, 3);
    EXPECT_EQ(again.Length(), 5);
    // The stream spans 4 + 5 = 9 bytes. The seek lands at 7, on the last two bytes of "hello", so
    // a two-byte read gives "lo".
    ASSERT_EQ(again.Seek(2, 2, at), 0);
    EXPECT_EQ(at, 7);
    char got[3] = {};
    int n = 0;
    ASSERT_EQ(again.Read(got, 2, n), 0);
    EXPECT_EQ(std::string(got, std::size_t(n)), "lo");
}

} // namespace
} // namespace KESMAR_UNITY_ID
