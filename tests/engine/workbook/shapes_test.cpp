// Read-back of drawings on a sheet made of OfficeArt records: the count and walk, a shape's
// properties and anchor, a text box's text and runs, and embedded objects.
#include "tests/engine/workbook/core_test_support.h"

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/Workbook.h"

using namespace coretest;
using wb::PutU16;
using wb::PutU32;

namespace
{

void Add16(std::vector<uint8_t> &b, int v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Add32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Header(std::vector<uint8_t> &b, int verInst, int type, uint32_t length)
{
    Add16(b, verInst);
    Add16(b, type);
    Add32(b, length);
}

// A shape container: FSP of the type and flags, the properties, a client anchor and client data.
std::vector<uint8_t> ShapeContainer(int type, uint32_t flags,
                                    const std::vector<std::pair<int, uint32_t>> &props,
                                    const std::array<uint16_t, 8> &anchor)
{
    std::vector<uint8_t> body;
    Header(body, type * 16 + 2, 0xF00A, 8);
    Add32(body, 1025);
    Add32(body, flags);
    Header(body, int(props.size()) * 16 + 3, 0xF00B, uint32_t(props.size() * 6));
    for (const auto &[id, value] : props) {
        Add16(body, id);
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

// The sheet's first drawing record: drawing container, drawing, patriarch group and shape.
std::vector<uint8_t> DrawingStart(uint32_t total)
{
    std::vector<uint8_t> b;
    Header(b, 0x0F, 0xF002, total);
    Header(b, 0x10, 0xF008, 8);
    Add32(b, 2);
    Add32(b, 1025);
    Header(b, 0x0F, 0xF003, total - 24);
    Header(b, 0x0F, 0xF004, 40);
    Header(b, 1, 0xF009, 16);
    for (int i = 0; i < 4; ++i)
        Add32(b, 0);
    Header(b, 2, 0xF00A, 8);
    Add32(b, 1024);
    Add32(b, 0x05); // group, patriarch
    return b;
}

std::vector<uint8_t> Obj(int kind, int id, uint32_t storage = 0)
{
    std::vector<uint8_t> b = {0x15, 0, 0x12, 0};
    Add16(b, kind);
    Add16(b, id);
    b.resize(22, 0);
    if (storage) {
        b.resize(30, 0);
        PutU32(b.data() + 22, storage);
    }
    return b;
}

} // namespace

class Shapes : public BookTest
{
};

TEST_F(Shapes, ShapesTextBoxesAndObjectsReadBack)
{
    const std::string path = Path("s.xls");
    const int made = CreateBookEntry(path.c_str(), 2, 97);
    ASSERT_GE(made, 0);
    ASSERT_EQ(PutCellLong(made, 0, 0, 0, 1), 0);
    ASSERT_EQ(WriteBook(made), 0);
    auto records = Records(ReadStream(path, "Workbook"));

    const auto rectangle =
        ShapeContainer(1, 0x0A40, // flipped horizontally
                       {{0x004, 0x002D0000}, {0x081, 360000}, {0x181, 0x0000FF}, {0x1C0, 0x08000005}},
                       {1, 100, 2, 50, 4, 200, 6, 10});
    auto first = DrawingStart(uint32_t(80 - 8 + rectangle.size() + 200));
    first.insert(first.end(), rectangle.begin(), rectangle.end());
    const auto textBox =
        ShapeContainer(202, 0x0A00, {{0x080, 0}, {0x085, 1}, {0x0BF, 0x00080008}, {0x1FF, 0x00080000}},
                       {0, 0, 10, 0, 2, 0, 12, 0});
    const std::string text = Utf8ToAnsi("写真 A");
    std::vector<uint8_t> chars = {1};
    for (char16_t ch : std::u16string(u"写真 A"))
        Add16(chars, ch);
    std::vector<uint8_t> txo(18, 0);
    PutU16(txo.data(), 2 << 1 | 1 << 4); // centred, middle
    PutU16(txo.data() + 10, 4);
    PutU16(txo.data() + 12, 24);
    std::vector<uint8_t> runs(24, 0);
    PutU16(runs.data(), 0);
    PutU16(runs.data() + 2, 5);
    PutU16(runs.data() + 8, 2);
    PutU16(runs.data() + 10, 6);
    PutU16(runs.data() + 16, 4);
    std::vector<Record> drawing = {
        Make(0xEC, first),     Make(0x5D, Obj(2, 1)), Make(0xEC, textBox),
        Make(0x5D, Obj(6, 2)), Make(0x1B6, txo),      Make(0x3C, chars),
        Make(0x3C, runs),      Make(0xEC, rectangle), Make(0x5D, Obj(8, 3, 0x12AB))};
    records.insert(records.begin() + long(FindIndex(records, 0x23E)), drawing.begin(), drawing.end());
    ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));

    const int b = ReadBookEntry(path.c_str());
    ASSERT_GE(b, 0);
    int32_t count = -1;
    EXPECT_EQ(GetShapeCntEngine(b, 1, &count), -1) << "no drawings";
    EXPECT_EQ(count, 0);
    const int32_t start = GetShapeCntEngine(b, 0, &count);
    ASSERT_GT(start, 0);
    EXPECT_EQ(count, 3);

    // The view's walk: remember p, ask the type (and the next position), read the shape at p.
    std::vector<int32_t> types, positions;
    for (int32_t p = start; p > 0 && types.size() < 5;) {
        int32_t type = 0;
        const int32_t next = GetShapeTypeEngine(b, 0, &type, p);
        types.push_back(type);
        positions.push_back(p);
        if (type == 2) {
            ShapeRecord s;
            ShapeAnchor a;
            EXPECT_EQ(ReadSheetShapes(b, 0, p, &s, &a), 0);
            EXPECT_EQ(+s.shapeType, 18) << "rectangle";
            EXPECT_EQ(+s.rotation, 45);
            EXPECT_EQ(+s.flips, 1);
            EXPECT_EQ(+s.marginLeft, 100);
            EXPECT_EQ(+s.fillColour, 0xFF);
            EXPECT_EQ(+s.lineColour, 0x01000005);
            EXPECT_EQ(+s.lineWidth, 9525);
            EXPECT_EQ(a.firstColumn, 4) << "flipped: first and last column exchanged";
            EXPECT_EQ(a.firstColumnOffset, 200);
            EXPECT_EQ(a.lastColumn, 1);
            EXPECT_EQ(a.firstRow, 2);
            EXPECT_EQ(a.lastRow, 6);
        }
        if (type == 6) {
            TextBoxInfo info;
            EXPECT_EQ(GetTextBoxEngine(b, 0, p, next, &info), 0);
            EXPECT_EQ(info.hAlign, 2);
            EXPECT_EQ(info.vAlign, 1);
            EXPECT_EQ(info.textSize, 8);
            EXPECT_EQ(info.runs, 3);
            char buffer[16];
            uint16_t at[3] = {}, fonts[3] = {};
            TextBoxData data{buffer, sizeof buffer, at, fonts, 3};
            EXPECT_EQ(GetTextDataEngine(b, 0, p, &data), 0);
            EXPECT_EQ(std::string(buffer), text);
            EXPECT_EQ(at[1], 4) << "character 2 starts at byte 4";
            EXPECT_EQ(at[2], text.size());
            EXPECT_EQ(fonts[1], 6);
            char small[4];
            TextBoxData cut{small, sizeof small, nullptr, nullptr, 0};
            EXPECT_EQ(GetTextDataEngine(b, 0, p, &cut), 0);
            EXPECT_EQ(AnsiToUtf8(small), "写") << "never half a character";
        }
        if (type == 8) {
            std::unique_ptr<CompoundStorage> storage;
            EXPECT_EQ(GetObjectDataEngine(b, 0, p, &storage, 0), -1);
            EXPECT_EQ(GetObjectDataEngine(b, 0, p, &storage, 1), EngineCode::errNoData) << "no MBD000012ab";
            EXPECT_EQ(storage, nullptr);
        }
        p = next;
    }
    EXPECT_EQ(types, (std::vector<int32_t>{2, 6, 8}));
    EXPECT_EQ(FreeBook(b), 0);
}

TEST_F(Shapes, MembersOfAGroupAreAnchoredThroughTheGroupsCells)
{
    const std::string path = Path("g.xls");
    const int made = CreateBookEntry(path.c_str(), 1, 97);
    ASSERT_GE(made, 0);
    ASSERT_EQ(PutCellLong(made, 0, 0, 0, 1), 0);
    ASSERT_EQ(WriteBook(made), 0);
    auto records = Records(ReadStream(path, "Workbook"));

    // The group over columns 1..2 and rows 2..3, its own space 1000 x 1000.
    std::vector<uint8_t> own;
    Header(own, 1, 0xF009, 16);
    for (uint32_t v : {0u, 0u, 1000u, 1000u})
        Add32(own, v);
    Header(own, 2, 0xF00A, 8);
    Add32(own, 1026);
    Add32(own, 0x0A01); // group, has an anchor
    Header(own, 0, 0xF010, 18);
    Add16(own, 0);
    for (uint16_t w : {1, 0, 2, 0, 3, 0, 4, 0})
        Add16(own, w);
    Header(own, 0, 0xF011, 0);
    std::vector<uint8_t> member;
    Header(member, 1 * 16 + 2, 0xF00A, 8);
    Add32(member, 1027);
    Add32(member, 0x0A02); // child
    Header(member, 3, 0xF00B, 0);
    Header(member, 0, 0xF00F, 16);
    for (uint32_t v : {500u, 250u, 1000u, 1000u})
        Add32(member, v);
    Header(member, 0, 0xF011, 0);
    std::vector<uint8_t> memberContainer;
    Header(memberContainer, 0x0F, 0xF004, uint32_t(member.size()));
    memberContainer.insert(memberContainer.end(), member.begin(), member.end());
    std::vector<uint8_t> group;
    Header(group, 0x0F, 0xF003, uint32_t(8 + own.size() + memberContainer.size()));
    Header(group, 0x0F, 0xF004, uint32_t(own.size()));
    group.insert(group.end(), own.begin(), own.end());
    auto first = DrawingStart(uint32_t(72 + group.size()));
    first.insert(first.end(), group.begin(), group.end());
    std::vector<Record> drawing = {Make(0xEC, first), Make(0x5D, Obj(0, 1)), Make(0xEC, memberContainer),
                                   Make(0x5D, Obj(2, 2))};
    records.insert(records.begin() + long(FindIndex(records, 0x23E)), drawing.begin(), drawing.end());
    ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));

    const int b = ReadBookEntry(path.c_str());
    ASSERT_GE(b, 0);
    int32_t count = 0;
    int32_t p = GetShapeCntEngine(b, 0, &count);
    ASSERT_GT(p, 0);
    int32_t type = 0;
    int32_t next = GetShapeTypeEngine(b, 0, &type, p);
    EXPECT_EQ(type, 0);
    ShapeRecord s;
    ShapeAnchor a;
    EXPECT_EQ(ReadSheetShapes(b, 0, p, &s, &a), 0);
    EXPECT_EQ(a.firstColumn, 0xFFFF) << "the group itself is passed over";
    p = next;
    next = GetShapeTypeEngine(b, 0, &type, p);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(ReadSheetShapes(b, 0, p, &s, &a), 0);
    // Half way across two equal columns from column 1: column 2; a quarter down two equal rows
    // from row 2: half of row 2 (offset 128 of 256).
    EXPECT_EQ(a.firstColumn, 2);
    EXPECT_EQ(a.firstColumnOffset, 0);
    EXPECT_EQ(a.firstRow, 2);
    EXPECT_EQ(a.firstRowOffset, 128);
    EXPECT_EQ(a.lastColumn, 3);
    EXPECT_EQ(a.lastColumnOffset, 0);
    EXPECT_EQ(a.lastRow, 4);
    EXPECT_EQ(a.lastRowOffset, 0);
    EXPECT_EQ(FreeBook(b), 0);
}
