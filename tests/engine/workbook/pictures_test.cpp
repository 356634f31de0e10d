// Pictures put on a template's sheets beside its own text boxes: the drawing group and the
// sheets' drawings as written, the read-back at the cells, and the outside readers.
#include "tests/engine/workbook/core_test_support.h"
#include "tests/support/LibreOffice.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace coretest;
using wb::GetU16;
using wb::GetU32;
using wb::PutU16;
using wb::PutU32;

namespace
{

// Builds one shape container: a shape with the given id, three 6-byte properties, an anchor of a
// 16-bit zero followed by the eight words, and an empty closing record. Each Header call writes an
// 8-byte header (first word, type at +2, length at +4), so the body is 16 + 26 + 26 + 8 = 76 bytes
// and the result is 84.
std::vector<uint8_t> TextBoxShape(uint32_t spid, const std::array<uint16_t, 8> &anchor)
{
    std::vector<uint8_t> body;
    Header(body, 202 * 16 + 2, 0xF00A, 8);
    Add32(body, spid);
    Add32(body, 0x0A00);
    Header(body, 3 * 16 + 3, 0xF00B, 18);
    for (auto [id, value] : {std::pair<int, uint32_t>{0x080, 0}, {0x0BF, 0x00080008}, {0x1FF, 0x00080000}}) {
        Add16(body, uint32_t(id));
        Add32(body, value);
    }
    Header(body, 0, 0xF010, 18);
    Add16(body, 0);
    for (uint16_t w : anchor)
        Add16(body, w);
    Header(body, 0, 0xF011, 0);
    std::vector<uint8_t> out;
    Header(out, 0x0F, 0xF004, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Returns the five records that carry one text box: the drawing bytes, a 26-byte object record
// holding the id, a text record whose words at +10 and +12 hold the text length and 16, the text
// as a flag byte followed by its characters, and a 16-byte run table whose word at +8 repeats the
// text length.
std::vector<Record> TextBoxRecords(std::vector<uint8_t> drawing, int id, const std::string &text)
{
    std::vector<uint8_t> obj = {0x15, 0, 0x12, 0, 6, 0};
    Add16(obj, uint32_t(id));
    obj.resize(26, 0);
    std::vector<uint8_t> txo(18, 0);
    PutU16(txo.data(), 2 << 1 | 1 << 4);
    PutU16(txo.data() + 10, uint16_t(text.size()));
    PutU16(txo.data() + 12, 16);
    std::vector<uint8_t> chars = {0};
    chars.insert(chars.end(), text.begin(), text.end());
    std::vector<uint8_t> runs(16, 0);
    PutU16(runs.data() + 8, uint16_t(text.size()));
    return {Make(0xEC, std::move(drawing)), Make(0x5D, obj), Make(0x1B6, txo), Make(0x3C, chars),
            Make(0x3C, runs)};
}

// A two-sheet template whose first sheet holds two text boxes (shapes 1025 and 1026 of drawing 1)
// and whose drawing group knows them.
void MakeTemplate(const std::string &path)
{
    const int t = CreateBookEntry(path.c_str(), 2, 97);
    ASSERT_GE(t, 0);
    ASSERT_EQ(PutCellLong(t, 0, 0, 0, 1), 0);
    ASSERT_EQ(PutCellLong(t, 1, 0, 0, 2), 0);
    ASSERT_EQ(WriteBook(t), 0);
    auto records = Records(ReadStream(path, "Workbook"));

    std::vector<uint8_t> dgg;
    Header(dgg, 0x0F, 0xF000, 24);
    Header(dgg, 0, 0xF006, 24);
    for (uint32_t v : {1027u, 2u, 3u, 1u, 1u, 3u})
        Add32(dgg, v);
    // The group is 8 + 8 + 24 = 40 bytes, so its length at +4 becomes 32. Read the way the first
    // test reads a written group, its words say one cluster (2), three shapes, one drawing, and
    // drawing 1 with three ids used.
    PutU32(dgg.data() + 4, uint32_t(dgg.size() - 8));
    // The group goes in before the record FindIndex finds for 0xFC.
    records.insert(records.begin() + long(FindIndex(records, 0xFC)), Make(0xEB, dgg));

    const auto box1 = TextBoxShape(1025, {4, 0, 10, 0, 6, 0, 12, 0});
    const auto box2 = TextBoxShape(1026, {4, 0, 14, 0, 6, 0, 16, 0});
    std::vector<uint8_t> first;
    // The first container's length also counts box2, although box2 travels in the second drawing
    // record, so one container spans both drawing records; 16 + 8 + 8 + 24 + 16 = 72 bytes of its
    // own records come before box1.
    Header(first, 0x0F, 0xF002, uint32_t(72 + box1.size() + box2.size()));
    Header(first, 0x10, 0xF008, 8);
    // Three shapes with 1026 the highest id: the group shape 1024 written below and the two boxes.
    Add32(first, 3);
    Add32(first, 1026);
    // 48 is the 8-byte header of the inner container, plus its 24-byte first record, plus the
    // 16-byte shape 1024.
    Header(first, 0x0F, 0xF003, uint32_t(48 + box1.size() + box2.size()));
    Header(first, 0x0F, 0xF004, 40);
    Header(first, 1, 0xF009, 16);
    first.resize(first.size() + 16, 0);
    Header(first, 2, 0xF00A, 8);
    Add32(first, 1024);
    Add32(first, 0x05);
    first.insert(first.end(), box1.begin(), box1.end());
    auto drawing = TextBoxRecords(first, 1, "Box one");
    const auto second = TextBoxRecords(box2, 2, "Box two");
    drawing.insert(drawing.end(), second.begin(), second.end());
    // Inserted before the first 0x23E record, which places both text boxes on the first sheet.
    records.insert(records.begin() + long(FindIndex(records, 0x23E)), drawing.begin(), drawing.end());
    ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));
}

// The drawing group of a written book as one container, its CONTINUE records joined.
std::vector<uint8_t> DrawingGroup(const std::vector<Record> &records, int *continues)
{
    std::vector<uint8_t> out;
    *continues = 0;
    // Only the first group record counts. Each CONTINUE directly after it is appended and counted,
    // and the scan stops at the first other record. With no group, the result is empty and the
    // count is 0.
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].opcode != 0xEB)
            continue;
        out = records[i].body;
        for (size_t k = i + 1; k < records.size() && records[k].opcode == 0x3C; ++k, ++*continues)
            out.insert(out.end(), records[k].body.begin(), records[k].body.end());
        break;
    }
    return out;
}

// Every shape identifier of every sheet.
std::vector<uint32_t> ShapeIds(const std::vector<Record> &records)
{
    std::vector<uint32_t> ids;
    for (const Record &r : records) {
        if (r.opcode != 0xEC)
            continue;
        const uint8_t *d = r.body.data();
        // Every byte offset is tried, not just record boundaries. A match needs the shape type at
        // +2, length 8 and version 2 in the low nibble; the id is the 32-bit word 8 bytes in.
        for (size_t at = 0; at + 16 <= r.body.size(); ++at)
            if (GetU16(d + at + 2) == 0xF00A && GetU32(d + at + 4) == 8 && (d[at] & 0x0F) == 2)
                ids.push_back(GetU32(d + at + 8));
    }
    return ids;
}

// Stand-ins that carry the signatures: the engine never decodes an image.
std::vector<uint8_t> FakeImage(bool jpeg, size_t size)
{
    // The bytes follow i * 7 + 3 so the payload is not all zero; the first three or eight bytes
    // are then overwritten with the JPEG or PNG signature.
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> head = jpeg ? std::vector<uint8_t>{0xFF, 0xD8, 0xFF}
                                           : std::vector<uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

std::vector<uint8_t> ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

class Pictures : public BookTest
{
  protected:
    // Puts a JPEG and a PNG on the template's first sheet and a PNG on its second sheet (which
    // has no drawing), then closes the book. Column widths 45.75 points, rows 13.5 points, but
    // row 3 of sheet 0 27 points.
    void PutThree(const std::vector<uint8_t> &jpeg, const std::vector<uint8_t> &png, const std::string &out)
    {
        const std::string tpl = Path("t.xls");
        MakeTemplate(tpl);
        const int b = OpenBookEngine(tpl.c_str(), out.c_str());
        ASSERT_GE(b, 0);
        ASSERT_EQ(PutRowHeightEngine(b, 0, 3, 27), 0);
        // Starting 22.875 points into column 1 and 6.75 into row 2, the JPEG is 45.75 wide and
        // 6.75 + 27 + 6.75 high, so row 3's height of 27 must be set first.
        EXPECT_EQ(
            PutPictureEngine(b, 0, 1, 2, 22.875, 6.75, 45.75, 6.75 + 27 + 6.75, jpeg.data(), jpeg.size()), 0);
        EXPECT_EQ(PutPictureEngine(b, 0, 8, 20, 0, 0, 91.5, 13.5, png.data(), png.size()), 0);
        // Sheet 1 has no drawing of its own, so this picture makes the engine start a new drawing
        // and cluster there.
        EXPECT_EQ(PutPictureEngine(b, 1, 0, 5, 0, 0, 30, 20, png.data(), png.size()), 0);
        ASSERT_EQ(CloseBookEngine(b), 0);
    }
};

TEST_F(Pictures, PicturesJoinTheTemplatesDrawingsAndReadBackAtTheirCells)
{
    const std::string out = Path("out.xls");
    PutThree(FakeImage(true, 20000), FakeImage(false, 3000), out);
    const auto records = Records(ReadStream(out, "Workbook"));

    // The drawing group: the template's drawing keeps its id, sheet 1 gets drawing 2, three BLIPs.
    int continues = 0;
    const auto dgg = DrawingGroup(records, &continues);
    ASSERT_GE(dgg.size(), 8u + 32u);
    EXPECT_EQ(GetU32(dgg.data() + 4), dgg.size() - 8) << "one container, whole";
    // About 26,000 bytes of image (20000 + 3000 + 3000) cannot fit one 8224-byte record, so the
    // group fills its own record and three CONTINUE records.
    EXPECT_EQ(continues, 3) << "past 8224 bytes the group goes on in CONTINUE records";
    EXPECT_EQ(GetU16(dgg.data() + 10), 0xF006);
    const uint8_t *fdgg = dgg.data() + 16;
    // The inner record's words: the count at +4 is one more than the number of clusters; then come
    // shapes saved, drawings, and a drawing id plus ids used for each cluster.
    EXPECT_EQ(GetU32(fdgg + 4), 3u) << "two clusters";
    EXPECT_EQ(GetU32(fdgg + 8), 3u + 2 + 2)
        << "shapes: the template's, two pictures, a patriarch and a picture";
    EXPECT_EQ(GetU32(fdgg + 12), 2u) << "drawings";
    EXPECT_EQ(GetU32(fdgg + 16), 1u);
    // Drawing 1 counts 5 once its two pictures take ids 1027 and 1028.
    EXPECT_EQ(GetU32(fdgg + 20), 5u) << "drawing 1 used 1024..1028";
    EXPECT_EQ(GetU32(fdgg + 24), 2u);
    // The store follows the outer header, the inner header, and the inner body whose length sits
    // at +12.
    const size_t bstore = 8 + 8 + GetU32(dgg.data() + 12);
    ASSERT_LT(bstore + 8, dgg.size());
    EXPECT_EQ(GetU16(dgg.data() + bstore + 2), 0xF001);
    // The store header's first word shifted right by 4 counts its entries: the JPEG and one PNG
    // for each sheet.
    EXPECT_EQ(GetU16(dgg.data() + bstore) >> 4, 3) << "three BLIPs";
    // The first entry starts 8 bytes after the store; the type of its embedded record, 44 bytes
    // further on, is checked.
    EXPECT_EQ(GetU16(dgg.data() + bstore + 8 + 44 + 2), 0xF01D) << "the JPEG first";

    // Identifiers unique beside the text boxes; the picture on sheet 1 in its own cluster.
    auto ids = ShapeIds(records);
    // Sorted, the ids show the pictures at 1027 and 1028 beside the template's 1024 to 1026, and
    // 2048 and 2049 on sheet 1, the start of the second cluster.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1024, 1025, 1026, 1027, 1028, 2048, 2049}));

    const int b = ReadBookEntry(out.c_str());
    ASSERT_GE(b, 0);
    int32_t count = 0;
    int32_t p = GetShapeCntEngine(b, 0, &count);
    EXPECT_EQ(count, 4);
    std::vector<int32_t> types;
    std::vector<ShapeAnchor> anchors;
    // The walk follows the position each call returns and stops at 0 or after six shapes, so a
    // position that never runs out cannot loop forever.
    while (p > 0 && types.size() < 6) {
        int32_t type = -1;
        const int32_t next = GetShapeTypeEngine(b, 0, &type, p);
        types.push_back(type);
        if (type == 8) {
            ShapeRecord s;
            ShapeAnchor a;
            EXPECT_EQ(ReadSheetShapes(b, 0, p, &s, &a), 0);
            EXPECT_EQ(+s.shapeType, 75 << 4 | 2) << "a picture frame";
            anchors.push_back(a);
        }
        p = next;
    }
    EXPECT_EQ(types, (std::vector<int32_t>{6, 6, 8, 8})) << "the text boxes stay, the pictures follow";
    ASSERT_EQ(anchors.size(), 2u);
    // Half a column in, half a row down; the end half a row into the row after the tall row 3.
    const ShapeAnchor &a = anchors[0];
    // Column offsets run in 1024ths of a column and row offsets in 256ths of a row: 22.875 of
    // 45.75 points is 512 and 6.75 of 13.5 is 128. A width of 45.75 ends at column 2 offset 512. A
    // height of 40.5 passes 6.75 of row 2 and 27 of row 3, ending 6.75 into row 4 at offset 128.
    EXPECT_EQ((std::array<int, 8>{a.firstColumn, a.firstColumnOffset, a.firstRow, a.firstRowOffset,
                                  a.lastColumn, a.lastColumnOffset, a.lastRow, a.lastRowOffset}),
              (std::array<int, 8>{1, 512, 2, 128, 2, 512, 4, 128}));
    const ShapeAnchor &c = anchors[1];
    // The last three fields are zero on both sides. 91.5 points is two 45.75 columns, so the end
    // is column 10 offset 0; 13.5 points is one row, so the end row is 21.
    EXPECT_EQ((std::array<int, 8>{c.firstColumn, c.firstRow, c.lastColumn, c.lastColumnOffset, c.lastRow}),
              (std::array<int, 8>{8, 20, 10, 0, 21}));
    p = GetShapeCntEngine(b, 1, &count);
    EXPECT_EQ(count, 1) << "sheet 1's own new drawing";
    int32_t type = -1;
    GetShapeTypeEngine(b, 1, &type, p);
    EXPECT_EQ(type, 8);
    ShapeAnchor s1{};
    EXPECT_EQ(ReadSheetShapes(b, 1, p, nullptr, &s1), 0);
    EXPECT_EQ(s1.firstColumn, 0);
    EXPECT_EQ(s1.firstRow, 5);
    EXPECT_EQ(FreeBook(b), 0);
}

TEST_F(Pictures, RefusedPicturesLeaveTheBookUnchanged)
{
    const auto jpeg = FakeImage(true, 100);
    const std::string old = Path("old.xls");
    const int b5 = CreateBookEntry(old.c_str(), 1, 95);
    ASSERT_GE(b5, 0);
    // BIFF5/7 books take no pictures; the written book then holds no drawing record in its Book
    // stream.
    EXPECT_EQ(PutPictureEngine(b5, 0, 0, 0, 0, 0, 10, 10, jpeg.data(), jpeg.size()), -34) << "BIFF5/7";
    ASSERT_EQ(WriteBook(b5), 0);
    EXPECT_EQ(CountOf(Records(ReadStream(old, "Book")), 0xEC), 0);

    const std::string path = Path("new.xls");
    const int b = CreateBookEntry(path.c_str(), 1, 97);
    ASSERT_GE(b, 0);
    const auto gif = std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0};
    struct Case {
        int sheet, column, row;
        double width;
        const std::vector<uint8_t> *bytes;
        int code;
    } cases[] = {
        {0, 0, 0, 10, &gif, -34}, {0, 0, 0, 0, &jpeg, -34},    {0, 0, 0, -1, &jpeg, -34},
        {1, 0, 0, 10, &jpeg, -4}, {0, 256, 0, 10, &jpeg, -32}, {0, 0, 65536, 10, &jpeg, -32},
    };
    for (const Case &k : cases)
        EXPECT_EQ(PutPictureEngine(b, k.sheet, k.column, k.row, 0, 0, k.width, 10, k.bytes->data(),
                                   k.bytes->size()),
                  k.code)
            << k.sheet << " " << k.column << " " << k.row << " " << k.width;
    EXPECT_EQ(PutPictureEngine(b, 0, 0, 0, 0, 0, 10, 10, nullptr, 5), -34);
    EXPECT_EQ(PutPictureEngine(40, 0, 0, 0, 0, 0, 10, 10, jpeg.data(), jpeg.size()), -2);
    ASSERT_EQ(WriteBook(b), 0);
    const auto records = Records(ReadStream(path, "Workbook"));
    // None of the refused calls left a drawing or a group in the written book.
    EXPECT_EQ(CountOf(records, 0xEC) + CountOf(records, 0xEB), 0);
}

// A picture is anchored through columns as wide as the program that draws the book draws them:
// ten characters of a face whose digits are 6.3 points wide hold a 62 point picture that seven
// Windows pixels a character would let reach into the next column.
TEST_F(Pictures, ColumnsAreMeasuredInTheDigitsOfTheFaceThatDrawsThem)
{
    const auto jpeg = FakeImage(true, 100);
    const std::string path = Path("measured.xls");
    const int b = CreateBookEntry(path.c_str(), 1, 97);
    ASSERT_GE(b, 0);
    ASSERT_EQ(PutColWidthEngine(b, 0, 0, 0, 1000), 0);
    struct Case {
        double digitPoints, width;
        int lastColumn;
    } cases[] = {{0, 62, 1}, {6.3, 62, 0}, {6.3, 70, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(
            PutPictureMeasuredEngine(b, 0, 0, 0, 0, 0, c.width, 10, c.digitPoints, jpeg.data(), jpeg.size()),
            0);
    // A negative digit width is refused and adds no shape, so the read-back finds exactly the
    // three cases, in order.
    EXPECT_EQ(PutPictureMeasuredEngine(b, 0, 0, 0, 0, 0, 10, 10, -1, jpeg.data(), jpeg.size()), -34);
    ASSERT_EQ(WriteBook(b), 0);
    const int r = ReadBookEntry(path.c_str());
    ASSERT_GE(r, 0);
    int32_t count = 0;
    std::vector<int> lastColumns;
    for (int32_t p = GetShapeCntEngine(r, 0, &count); p > 0;) {
        int32_t type = -1;
        const int32_t next = GetShapeTypeEngine(r, 0, &type, p);
        ShapeAnchor a{};
        if (type == 8 && ReadSheetShapes(r, 0, p, nullptr, &a) == 0)
            lastColumns.push_back(a.lastColumn);
        p = next;
    }
    EXPECT_EQ(FreeBook(r), 0);
    std::vector<int> wanted;
    for (const Case &c : cases)
        wanted.push_back(c.lastColumn);
    EXPECT_EQ(lastColumns, wanted);
}

TEST_F(Pictures, XlrdAndLibreOfficeShowEachPicture)
{
    bool ok = false;
    coretest::Run("command -v convert pdfimages >/dev/null 2>&1", ok);
    if (!HaveXlrd() || !HaveLibreOffice() || !ok)
        GTEST_SKIP() << "xlrd, LibreOffice, ImageMagick or poppler missing";
    const std::string jpegPath = Path("p.jpg"), pngPath = Path("p.png");
    // A 160 by 120 noise JPEG and a 40 by 30 gradient PNG, the sizes the PDF's image list is
    // matched against below.
    coretest::Run("convert -size 160x120 xc: +noise Random '" + jpegPath +
                      "' && convert -size 40x30 gradient:red-blue '" + pngPath + "'",
                  ok);
    ASSERT_TRUE(ok);
    const std::string out = Path("out.xls");
    PutThree(ReadAll(jpegPath), ReadAll(pngPath), out);

    const std::string cells = XlrdDump(out, ok);
    EXPECT_TRUE(ok) << cells;
    EXPECT_NE(cells.find("0|0|0|2|1.0"), std::string::npos) << cells;

    ASSERT_TRUE(ConvertWithLibreOffice(dir_, {"out.xls"}, "pdf", {.ipaFaces = false}));
    const std::string list = coretest::Run("pdfimages -list '" + Path("out.pdf") + "'", ok);
    ASSERT_TRUE(ok) << list;
    std::map<std::string, int> sizes;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::string page, num, kind, width, height;
        // Each pdfimages -list line begins with page, number, type, width and height; header lines
        // fail the "image" test and are left out.
        if (f >> page >> num >> kind >> width >> height && kind == "image")
            ++sizes[width + "x" + height];
    }
    EXPECT_EQ(sizes["160x120"], 1) << list;
    // PutThree puts the PNG on both sheets, so it is drawn twice and the JPEG once.
    EXPECT_EQ(sizes["40x30"], 2) << list;
}

TEST_F(Pictures, ABookWithoutDrawingsGetsItsOwnGroup)
{
    const std::string path = Path("plain.xls");
    const int b = CreateBookEntry(path.c_str(), 1, 97);
    ASSERT_GE(b, 0);
    const auto png = FakeImage(false, 500);
    ASSERT_EQ(PutPictureEngine(b, 0, 2, 3, 0, 0, 45.75, 13.5, png.data(), png.size()), 0);
    ASSERT_EQ(WriteBook(b), 0);
    const auto records = Records(ReadStream(path, "Workbook"));
    int continues = 0;
    const auto dgg = DrawingGroup(records, &continues);
    ASSERT_GE(dgg.size(), 40u);
    EXPECT_EQ(continues, 0);
    // The count at +4 is one more than the number of clusters, so 2 means one cluster.
    EXPECT_EQ(GetU32(dgg.data() + 16 + 4), 2u) << "one cluster";
    // The new drawing starts at 1024 with its group shape, and the picture takes 1025.
    EXPECT_EQ(ShapeIds(records), (std::vector<uint32_t>{1024, 1025}));

    const int r = ReadBookEntry(path.c_str());
    ASSERT_GE(r, 0);
    int32_t count = 0;
    const int32_t p = GetShapeCntEngine(r, 0, &count);
    EXPECT_EQ(count, 1);
    int32_t type = -1;
    GetShapeTypeEngine(r, 0, &type, p);
    EXPECT_EQ(type, 8);
    ShapeAnchor a{};
    EXPECT_EQ(ReadSheetShapes(r, 0, p, nullptr, &a), 0);
    // A picture 45.75 points wide and 13.5 high, placed at column 2, row 3, ends exactly one
    // column and one row further on.
    EXPECT_EQ((std::array<int, 4>{a.firstColumn, a.firstRow, a.lastColumn, a.lastRow}),
              (std::array<int, 4>{2, 3, 3, 4}));
    EXPECT_EQ(FreeBook(r), 0);
}

// A template's rows whose ROW records say they keep the sheet's default height are that tall
// where a picture is anchored through them.
TEST_F(Pictures, RowsOfTheDefaultHeightAnchorAtTheSheetsDefault)
{
    const std::string tpl = Path("t.xls");
    const int t = CreateBookEntry(tpl.c_str(), 1, 97);
    ASSERT_GE(t, 0);
    for (int row = 0; row < 6; ++row)
        ASSERT_EQ(PutCellLong(t, 0, 0, row, row), 0);
    ASSERT_EQ(WriteBook(t), 0);
    auto records = Records(ReadStream(tpl, "Workbook"));
    for (auto &r : records) {
        // A value of 300 makes the sheet's default row height 15 points. Rows 1 to 3 get only the
        // top bit of their height field, which marks them as rows of that default.
        if (r.opcode == 0x225)
            PutU16(r.body.data() + 2, 300); // 15 points
        if (r.opcode == 0x208 && GetU16(r.body.data()) >= 1 && GetU16(r.body.data()) <= 3)
            PutU16(r.body.data() + 6, 0x8000);
    }
    ASSERT_TRUE(ReplaceStream(tpl, "Workbook", Serialise(records)));
    const std::string out = Path("out.xls");
    const int b = OpenBookEngine(tpl.c_str(), out.c_str());
    ASSERT_GE(b, 0);
    const auto png = FakeImage(false, 500);
    // 37.5 points is two and a half rows of 15, so the picture from row 1 ends half way into row
    // 3, offset 128; at 13.5 a row it would end at a different offset.
    ASSERT_EQ(PutPictureEngine(b, 0, 1, 1, 0, 0, 45.75, 37.5, png.data(), png.size()), 0);
    ASSERT_EQ(CloseBookEngine(b), 0);

    const int r = ReadBookEntry(out.c_str());
    ASSERT_GE(r, 0);
    int32_t count = 0, type = -1;
    const int32_t p = GetShapeCntEngine(r, 0, &count);
    ASSERT_EQ(count, 1);
    GetShapeTypeEngine(r, 0, &type, p);
    ShapeAnchor a{};
    EXPECT_EQ(ReadSheetShapes(r, 0, p, nullptr, &a), 0);
    // Two and a half rows of 15 points down from row 1.
    EXPECT_EQ((std::array<int, 3>{a.firstRow, a.lastRow, a.lastRowOffset}), (std::array<int, 3>{1, 3, 128}));
    EXPECT_EQ(FreeBook(r), 0);
}

TEST_F(Pictures, ADrawingWithoutItsStartIsLeftAsItIs)
{
    const std::string tpl = Path("t.xls");
    const int t = CreateBookEntry(tpl.c_str(), 1, 97);
    ASSERT_GE(t, 0);
    ASSERT_EQ(WriteBook(t), 0);
    auto records = Records(ReadStream(tpl, "Workbook"));
    // The drawing record holds only a shape container, with no drawing container before it.
    records.insert(records.begin() + long(FindIndex(records, 0x23E)),
                   Make(0xEC, TextBoxShape(1025, {0, 0, 0, 0, 1, 0, 1, 0})));
    ASSERT_TRUE(ReplaceStream(tpl, "Workbook", Serialise(records)));
    const std::string out = Path("out.xls");
    const int b = OpenBookEngine(tpl.c_str(), out.c_str());
    ASSERT_GE(b, 0);
    const auto jpeg = FakeImage(true, 100);
    // The engine refuses the picture; the written book keeps that single drawing record and gets
    // no group.
    EXPECT_EQ(PutPictureEngine(b, 0, 0, 0, 0, 0, 10, 10, jpeg.data(), jpeg.size()), -34);
    ASSERT_EQ(CloseBookEngine(b), 0);
    const auto written = Records(ReadStream(out, "Workbook"));
    EXPECT_EQ(CountOf(written, 0xEC), 1);
    EXPECT_EQ(CountOf(written, 0xEB), 0);
}
} // namespace KESMAR_UNITY_ID
