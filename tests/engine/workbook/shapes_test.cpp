// Read-back of drawings on a sheet made of OfficeArt records: the count and walk, a shape's
// properties and anchor, a text box's text and runs, and embedded objects.
#include "tests/engine/workbook/core_test_support.h"

#include <optional>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/Workbook.h"

namespace KESMAR_UNITY_ID
{
using namespace wb;

using namespace coretest;
using wb::PutU16;
using wb::PutU32;

namespace
{

std::vector<uint8_t> CellAnchor(const std::array<uint16_t, 8> &words)
{
    std::vector<uint8_t> b;
    Header(b, 0, 0xF010, 18);
    Add16(b, 0);
    for (uint16_t w : words)
        Add16(b, w);
    return b;
}

std::vector<uint8_t> ChildAnchor(const std::array<uint32_t, 4> &rect)
{
    std::vector<uint8_t> b;
    Header(b, 0, 0xF00F, 16);
    for (uint32_t v : rect)
        Add32(b, v);
    return b;
}

// A shape container: FSP of the type, identifier and flags, the properties, the anchor record
// and client data.
std::vector<uint8_t> AnchoredShape(int type, uint32_t spid, uint32_t flags,
                                   const std::vector<std::pair<int, uint32_t>> &props,
                                   const std::vector<uint8_t> &anchor)
{
    std::vector<uint8_t> body;
    Header(body, type * 16 + 2, 0xF00A, 8);
    Add32(body, spid);
    Add32(body, flags);
    Header(body, int(props.size()) * 16 + 3, 0xF00B, uint32_t(props.size() * 6));
    for (const auto &[id, value] : props) {
        Add16(body, uint32_t(id));
        Add32(body, value);
    }
    body.insert(body.end(), anchor.begin(), anchor.end());
    Header(body, 0, 0xF011, 0);
    std::vector<uint8_t> out;
    Header(out, 0x0F, 0xF004, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A shape on the sheet at the cells of the anchor words.
std::vector<uint8_t> ShapeContainer(int type, uint32_t flags,
                                    const std::vector<std::pair<int, uint32_t>> &props,
                                    const std::array<uint16_t, 8> &anchor)
{
    return AnchoredShape(type, 1025, flags, props, CellAnchor(anchor));
}

// A rectangle inside a group at the rectangle of the group's space.
std::vector<uint8_t> MemberShape(const std::array<uint32_t, 4> &rect)
{
    return AnchoredShape(1, 1027, 0x0A02, {}, ChildAnchor(rect));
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

// A BLIP store entry of the kind (2 EMF, 3 WMF, 5 JPEG, 6 PNG, 7 DIB) whose picture's tag byte
// (entry offset 68) is `tag`, with `data` picture bytes after it.
std::vector<uint8_t> BlipEntry(int kind, uint8_t tag, size_t data)
{
    std::vector<uint8_t> picture;
    Header(picture, 0x46A * 16, 0xF018 + kind, uint32_t(16 + 1 + data));
    picture.resize(picture.size() + 16, 0xAB);
    picture.push_back(tag);
    picture.resize(picture.size() + data, 0x5A);
    std::vector<uint8_t> entry;
    Header(entry, kind * 16 + 2, 0xF007, uint32_t(36 + picture.size()));
    entry.push_back(uint8_t(kind));
    entry.push_back(uint8_t(kind));
    entry.resize(entry.size() + 34, 0);
    entry.insert(entry.end(), picture.begin(), picture.end());
    return entry;
}

// A drawing group (FDGG, then a BLIP store of the entries) cut into an MSODRAWINGGROUP and
// CONTINUE records at the given offsets.
std::vector<Record> DrawingGroupRecords(const std::vector<std::vector<uint8_t>> &entries,
                                        std::vector<size_t> cuts)
{
    std::vector<uint8_t> store;
    for (const auto &e : entries)
        store.insert(store.end(), e.begin(), e.end());
    std::vector<uint8_t> group;
    Header(group, 0x0F, 0xF000, uint32_t(8 + 24 + 8 + store.size()));
    Header(group, 0, 0xF006, 24);
    for (uint32_t v : {3074u, 2u, 2u, 1u, 1u, 2u})
        Add32(group, v);
    Header(group, int(entries.size()) * 16 + 0x0F, 0xF001, uint32_t(store.size()));
    group.insert(group.end(), store.begin(), store.end());
    cuts.push_back(group.size());
    std::vector<Record> out;
    size_t from = 0;
    for (size_t cut : cuts) {
        out.push_back(Make(out.empty() ? 0xEB : 0x3C,
                           std::vector<uint8_t>(group.begin() + long(from), group.begin() + long(cut))));
        from = cut;
    }
    return out;
}

// A group's own shape container: its rectangle in its own space, then its anchor record (a cell
// anchor for a group on the sheet, a child anchor for one inside another group).
std::vector<uint8_t> GroupOwnShape(const std::array<uint32_t, 4> &rect, const std::vector<uint8_t> &anchor)
{
    std::vector<uint8_t> own;
    Header(own, 1, 0xF009, 16);
    for (uint32_t v : rect)
        Add32(own, v);
    Header(own, 2, 0xF00A, 8);
    Add32(own, 1026);
    Add32(own, 0x0A01);
    own.insert(own.end(), anchor.begin(), anchor.end());
    Header(own, 0, 0xF011, 0);
    std::vector<uint8_t> out;
    Header(out, 0x0F, 0xF004, uint32_t(own.size()));
    out.insert(out.end(), own.begin(), own.end());
    return out;
}

std::vector<uint8_t> GroupHead(size_t content)
{
    std::vector<uint8_t> b;
    Header(b, 0x0F, 0xF003, uint32_t(content));
    return b;
}

template <typename... Parts> std::vector<uint8_t> Join(const Parts &...parts)
{
    std::vector<uint8_t> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

// The shapes of sheet 0 in the view's order: each one's object type, record and anchor.
struct ReadShape {
    int32_t type;
    ShapeRecord shape;
    ShapeAnchor anchor;
};
std::vector<ReadShape> ReadAllShapes(int book)
{
    std::vector<ReadShape> out;
    int32_t count = 0;
    for (int32_t p = GetShapeCntEngine(book, 0, &count); p > 0 && out.size() < 16;) {
        ReadShape r{};
        const int32_t next = GetShapeTypeEngine(book, 0, &r.type, p);
        EXPECT_EQ(ReadSheetShapes(book, 0, p, &r.shape, &r.anchor), 0);
        out.push_back(r);
        p = next;
    }
    return out;
}

std::array<uint16_t, 8> Words(const ShapeAnchor &a)
{
    return {a.firstColumn, a.firstColumnOffset, a.firstRow, a.firstRowOffset,
            a.lastColumn,  a.lastColumnOffset,  a.lastRow,  a.lastRowOffset};
}

// The records of a book of `sheets` sheets holding one number in A1, written at `path`.
std::vector<Record> OneCellBook(const std::string &path, int sheets)
{
    const int made = CreateBookEntry(path.c_str(), sheets, 97);
    EXPECT_GE(made, 0);
    if (made < 0)
        return {};
    EXPECT_EQ(PutCellLong(made, 0, 0, 0, 1), 0);
    EXPECT_EQ(WriteBook(made), 0);
    return Records(ReadStream(path, "Workbook"));
}

// Puts the shapes (each followed by an OBJ record of its kind) into the sheet's records as its
// drawing, the first behind the drawing's own start.
void InsertDrawing(std::vector<Record> &records, const std::vector<std::vector<uint8_t>> &shapes,
                   const std::vector<int> &kinds)
{
    std::vector<Record> drawing;
    size_t total = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
        total += shapes[i].size();
        drawing.push_back(Make(0xEC, shapes[i]));
        drawing.push_back(Make(0x5D, Obj(kinds[i], int(i + 1))));
    }
    auto first = DrawingStart(uint32_t(72 + total));
    first.insert(first.end(), drawing[0].body.begin(), drawing[0].body.end());
    drawing[0].body = first;
    records.insert(records.begin() + long(FindIndex(records, 0x23E)), drawing.begin(), drawing.end());
}

// A book whose sheet holds one shape of the type per property table (each on its own rows, with
// an OBJ record of the kind), read back in the view's order.
std::vector<ReadShape> ShapesReadBack(const std::string &path, int type, int kind,
                                      const std::vector<std::vector<std::pair<int, uint32_t>>> &tables)
{
    auto records = OneCellBook(path, 1);
    EXPECT_FALSE(records.empty());
    std::vector<std::vector<uint8_t>> shapes;
    for (size_t i = 0; i < tables.size(); ++i)
        shapes.push_back(
            ShapeContainer(type, 0x0A00, tables[i], {0, 0, uint16_t(i), 0, 1, 0, uint16_t(i + 1), 0}));
    InsertDrawing(records, shapes, std::vector<int>(shapes.size(), kind));
    EXPECT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));
    const int b = ReadBookEntry(path.c_str());
    EXPECT_GE(b, 0);
    if (b < 0)
        return {};
    auto read = ReadAllShapes(b);
    EXPECT_EQ(FreeBook(b), 0);
    return read;
}

} // namespace

class Shapes : public BookTest
{
};

TEST_F(Shapes, ShapesTextBoxesAndObjectsReadBack)
{
    const std::string path = Path("s.xls");
    auto records = OneCellBook(path, 2);
    ASSERT_FALSE(records.empty());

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
            CompoundStorage *storage = nullptr;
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
    auto records = OneCellBook(path, 1);
    ASSERT_FALSE(records.empty());

    // The group over columns 1..2 and rows 2..3, its own space 1000 x 1000.
    const auto own = GroupOwnShape({0, 0, 1000, 1000}, CellAnchor({1, 0, 2, 0, 3, 0, 4, 0}));
    const auto memberContainer = MemberShape({500, 250, 1000, 1000});
    const auto first = Join(DrawingStart(uint32_t(72 + 8 + own.size())),
                            GroupHead(own.size() + memberContainer.size()), own);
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

TEST_F(Shapes, FillsTakeTheirCodesFromThePictureStoreAndTheirPictureName)
{
    // Store: EMF (passed), JPEG tag 0x7A, DIB tag 200, DIB tag 100 (not a pattern), PNG, a WMF that
    // ends the filling, then a JPEG that keeps -1. The JPEG is long enough that the store runs on
    // in CONTINUE records; the cuts also fall inside an entry's header and just before a tag.
    const std::vector<std::vector<uint8_t>> entries = {
        BlipEntry(2, 0x11, 10), BlipEntry(5, 0x7A, 9000), BlipEntry(7, 200, 4), BlipEntry(7, 100, 4),
        BlipEntry(6, 0x33, 4),  BlipEntry(3, 0x44, 4),    BlipEntry(5, 0x55, 4)};
    const size_t storeStart = 8 + 32 + 8;
    const size_t dibTag = storeStart + entries[0].size() + entries[1].size() + 68;
    const std::vector<size_t> cuts = {13, storeStart + 3, 8224, dibTag, dibTag + 1};

    // Properties of each shape in table order: fill type, picture numbers, and for the picture
    // fill an earlier complex value and the name among the complex data. The first shape is a
    // picture object, the others rectangles.
    const std::u16string name = u"写真.jpg";
    std::vector<uint8_t> complexData = {1, 2, 3, 4};
    for (char16_t ch : name)
        Add16(complexData, ch);
    Add16(complexData, 0);
    struct Case {
        std::vector<std::pair<int, uint32_t>> props;
        int32_t texture, pattern, linePattern;
        std::string picture;
        int32_t gradient2 = 0x01000040;
    };
    const std::vector<Case> cases = {
        {{{0x180, 1}, {0x4186, 3}, {0x41C5, 4}}, 0, 200, -1, ""},
        {{{0x180, 2}, {0x4186, 2}, {0x41C5, 3}}, 0x7A, 0, 200, ""},
        {{{0x180, 2}, {0x4186, 7}}, -1, 0, 0, ""},
        {{{0x180, 2}, {0x4186, 8}, {0x41C5, 0}}, 0, 0, 0, ""}, // outside the tables: unchanged
        {{{0x180, 1}, {0x4186, 1}}, 0, -1, 0, ""},             // the EMF gives no code
        {{{0xC145, 4}, {0x180, 3}, {0xC187, uint32_t(2 * name.size() + 2)}, {0x3BF, 0x00100010}},
         0,
         0,
         0,
         Utf8ToAnsi("写真.jpg")},
        {{{0x180, 1}, {0xC187, 6}, {0x3BF, 0}}, 0, 0, 0, ""}, // a name only for a picture fill
        // A gradient from a colour of its own ends in the system background; from the system
        // background (a scheme colour as stored) it keeps its second colour.
        {{{0x180, 4}, {0x181, 0x000000FF}}, 0, 0, 0, "", 0x01000041},
        {{{0x180, 4}, {0x181, 0x08000041}}, 0, 0, 0, "", 0x01000040},
    };

    const std::string path = Path("blip.xls");
    const auto plain = OneCellBook(path, 1);
    ASSERT_FALSE(plain.empty());

    for (bool groupAfterSst : {false, true}) {
        SCOPED_TRACE(groupAfterSst ? "drawing group after the SST" : "drawing group before the SST");
        auto records = plain;
        const auto group = DrawingGroupRecords(entries, cuts);
        size_t at = FindIndex(records, 0xFC);
        ASSERT_LT(at, records.size());
        records.insert(records.begin() + long(at + (groupAfterSst ? 1 : 0)), group.begin(), group.end());
        std::vector<std::vector<uint8_t>> shapes;
        std::vector<int> kinds;
        for (size_t i = 0; i < cases.size(); ++i) {
            auto shape =
                ShapeContainer(1, 0x0A00, cases[i].props, {0, 0, uint16_t(i), 0, 1, 0, uint16_t(i + 1), 0});
            if (cases[i].props.front().first == 0xC145) // complex data behind the table
                shape.insert(shape.begin() + 8 + 16 + 8 + long(cases[i].props.size() * 6),
                             complexData.begin(), complexData.end());
            PutU32(shape.data() + 4, uint32_t(shape.size() - 8));
            PutU32(shape.data() + 8 + 16 + 4,
                   uint32_t(cases[i].props.size() * 6 +
                            (cases[i].props.front().first == 0xC145 ? complexData.size() : 0)));
            shapes.push_back(shape);
            kinds.push_back(i == 0 ? 8 : 2);
        }
        InsertDrawing(records, shapes, kinds);
        ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));

        const int b = ReadBookEntry(path.c_str());
        ASSERT_GE(b, 0);
        const auto read = ReadAllShapes(b);
        ASSERT_EQ(read.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE("shape " + std::to_string(i));
            const ShapeRecord &s = read[i].shape;
            const bool codes = !groupAfterSst; // a group after the SST is not the book's
            EXPECT_EQ(+s.texture, codes ? cases[i].texture : 0);
            EXPECT_EQ(+s.fillPattern, codes ? cases[i].pattern : 0);
            EXPECT_EQ(+s.linePattern, codes ? cases[i].linePattern : 0);
            EXPECT_EQ(std::string(s.fillPicture), cases[i].picture);
            EXPECT_EQ(+s.lineColour, i == 0 ? -1 : 0x01000040) << "a picture has no line unless asked";
            EXPECT_EQ(+s.lineColour2, 0x01000040);
            EXPECT_EQ(+s.gradientColour2, cases[i].gradient2);
            EXPECT_EQ(read[i].anchor.firstRow, i) << "the anchor still read from the record's end";
        }
        EXPECT_EQ(FreeBook(b), 0);
    }
}

// The line's dashing is its own property; a cap style makes a dashed line round-dotted (3) but
// leaves a solid line solid, as LibreOffice writes a cap for every line it saves.
TEST_F(Shapes, LineDashingTakesTheCapStyleOnlyForDashedLines)
{
    struct Case {
        std::vector<std::pair<int, uint32_t>> props;
        int32_t dashing;
    };
    const std::vector<Case> cases = {
        {{{0x1C0, 0}}, 0},
        {{{0x1C0, 0}, {0x1D7, 2}}, 0},
        {{{0x1CE, 2}}, 2},
        {{{0x1CE, 2}, {0x1D7, 0}}, 3},
        {{{0x1D7, 0}, {0x1CE, 6}}, 3},
        {{{0x1CE, 0}, {0x1D7, 1}}, 0},
    };
    std::vector<std::vector<std::pair<int, uint32_t>>> tables;
    for (const Case &c : cases)
        tables.push_back(c.props);
    const auto read = ShapesReadBack(Path("dash.xls"), 1, 2, tables);
    ASSERT_EQ(read.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(+read[i].shape.lineDashing, cases[i].dashing) << "shape " << i;
}

// A colour comes back as the colour it names: RGB, a palette index (Excel's scheme colours), or
// one of the system's colours, which Excel writes for a text box's window-white fill. What the
// reader cannot name is none, never black; only a gradient's second colour is a brightness.
TEST_F(Shapes, ColoursReadAsTheColoursTheyName)
{
    struct Case {
        const char *what;
        std::vector<std::pair<int, uint32_t>> props;
        int32_t fill = 0x01000041, line = 0x01000040, gradient1 = 0x01000041, gradient2 = 0x01000040;
    };
    const std::vector<Case> cases = {
        {"system: window", {{0x181, 0x10000011}}, 0xFFFFFF},
        {"system: window text", {{0x181, 0x10000001}}, 0x000000},
        {"system: tooltip background", {{0x181, 0x1000000D}}, 0xE1FFFF},
        {"system: window darkened by 128", {{0x181, 0x10800111}}, 0x808080},
        {"system: window text lightened by 128", {{0x181, 0x10800201}}, 0x7F7F7F},
        {"system: the shape's line colour", {{0x181, 0x100000F2}}, -1},
        {"system: a grey level added", {{0x181, 0x10800311}}, -1},
        {"scheme: system background", {{0x181, 0x08000041}}, 0x01000041},
        {"scheme: palette entry 10", {{0x181, 0x0800000A}}, 0x0100000A},
        {"scheme: chart background", {{0x181, 0x0800004E}}, 0xFFFFFF},
        {"scheme: tooltip background", {{0x181, 0x08000050}}, 0xE1FFFF},
        {"RGB", {{0x181, 0x0000FF00}}, 0x00FF00},
        {"line: window", {{0x1C0, 0x10000011}}, 0x01000041, 0xFFFFFF},
        {"line: the shape's fill colour", {{0x1C0, 0x100000F0}}, 0x01000041, -1},
        {"one-colour gradient from window white, lightened",
         {{0x180, 4}, {0x181, 0x10000011}, {0x183, 0x10400201}},
         0x01000041,
         0x01000040,
         0xFFFFFF,
         (510 - 0x40) * 1000 / 510},
    };
    std::vector<std::vector<std::pair<int, uint32_t>>> tables;
    for (const Case &c : cases)
        tables.push_back(c.props);
    const auto read = ShapesReadBack(Path("colours.xls"), 202, 6, tables); // text boxes
    ASSERT_EQ(read.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const ShapeRecord &s = read[i].shape;
        EXPECT_EQ(+s.fillColour, cases[i].fill);
        EXPECT_EQ(+s.lineColour, cases[i].line);
        EXPECT_EQ(+s.lineColour2, cases[i].line);
        EXPECT_EQ(+s.gradientColour1, cases[i].gradient1);
        EXPECT_EQ(+s.gradientColour2, cases[i].gradient2);
    }
}

TEST_F(Shapes, MembersOfAGroupInsideAGroupAreAnchoredThroughEachLevel)
{
    // The outer group over columns 1..2 and rows 2..3, its space 1000 x 1000. Inside it a group
    // holding member A; then member B of the outer group; then a shape on the sheet after both.
    using W = std::array<uint16_t, 8>;
    struct Case {
        const char *what;
        std::array<uint32_t, 4> innerSpace, innerAnchor, memberA;
        std::optional<W> anchorA;
    };
    const uint32_t min = 0x80000000, max = 0x7FFFFFFF;
    const std::vector<Case> cases = {
        // A: (150, 100)-(200, 200) of the inner space is (500, 500)-(1000, 1000) of the outer
        // one: from the middle of the group's columns and rows to its end.
        {"an inner group over the outer's lower half",
         {100, 100, 200, 200},
         {0, 500, 1000, 1000},
         {150, 100, 200, 200},
         W{2, 0, 3, 0, 3, 0, 4, 0}},
        // Where A lands matters less than that nothing overflows on the way and the groups end.
        {"values at the ends of the 32-bit range",
         {max, max, 0, 0},
         {min, min, max, max},
         {min, min, min, min},
         {}},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.what);
        const auto memberA = MemberShape(t.memberA);
        const auto innerOwn = GroupOwnShape(t.innerSpace, ChildAnchor(t.innerAnchor));
        const auto inner = Join(GroupHead(innerOwn.size() + memberA.size()), innerOwn);
        const auto memberB = MemberShape({0, 0, 500, 250});
        const auto outerOwn = GroupOwnShape({0, 0, 1000, 1000}, CellAnchor({1, 0, 2, 0, 3, 0, 4, 0}));
        const auto after = ShapeContainer(1, 0x0A00, {}, {5, 0, 6, 0, 7, 0, 8, 0});
        const size_t outerContent = outerOwn.size() + inner.size() + memberA.size() + memberB.size();
        auto first = DrawingStart(uint32_t(72 + 8 + outerContent + after.size()));
        first = Join(first, GroupHead(outerContent), outerOwn);

        const std::string path = Path("nested.xls");
        auto records = OneCellBook(path, 1);
        ASSERT_FALSE(records.empty());
        std::vector<Record> drawing = {Make(0xEC, first),     Make(0x5D, Obj(0, 1)), Make(0xEC, inner),
                                       Make(0x5D, Obj(0, 2)), Make(0xEC, memberA),   Make(0x5D, Obj(2, 3)),
                                       Make(0xEC, memberB),   Make(0x5D, Obj(2, 4)), Make(0xEC, after),
                                       Make(0x5D, Obj(2, 5))};
        records.insert(records.begin() + long(FindIndex(records, 0x23E)), drawing.begin(), drawing.end());
        ASSERT_TRUE(ReplaceStream(path, "Workbook", Serialise(records)));

        const int b = ReadBookEntry(path.c_str());
        ASSERT_GE(b, 0);
        const auto read = ReadAllShapes(b);
        ASSERT_EQ(read.size(), 5u);
        const W passedOver = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        EXPECT_EQ(Words(read[0].anchor), passedOver) << "the outer group";
        EXPECT_EQ(Words(read[1].anchor), passedOver) << "the inner group";
        if (t.anchorA) {
            EXPECT_EQ(Words(read[2].anchor), *t.anchorA);
        }
        // B: the outer group's upper left quarter, down to the middle of row 2.
        EXPECT_EQ(Words(read[3].anchor), (W{1, 0, 2, 0, 2, 0, 2, 128})) << "the inner group has ended";
        EXPECT_EQ(Words(read[4].anchor), (W{5, 0, 6, 0, 7, 0, 8, 0})) << "both groups have ended";
        EXPECT_EQ(FreeBook(b), 0);
    }
}
} // namespace KESMAR_UNITY_ID
