// Read-back of drawings: the shape count and walk, one shape's OfficeArt properties and anchor,
// text boxes and embedded objects.
#include "engine/workbook/api/Shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/ReadBackWalk.h"
#include "engine/workbook/ShapeProperties.h"
#include "engine/workbook/SheetReader.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/ReadBack.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

constexpr uint16_t kTxoOpcode = 0x01B6;
constexpr int kMinShapeRecord = 80; // drawing container header .. patriarch shape
constexpr uint32_t kShapeContainer = 0xF004000F;
constexpr uint16_t kChildAnchor = 0xF00F;
constexpr int kObjGroup = 0, kObjTextBox = 6, kObjPicture = 8;

// Reads the sheet's records one by one from a stream position, passing over embedded
// substreams (charts) whole.
class RecordCursor
{
  public:
    RecordCursor(BookData &book, int sheet, int32_t position)
        : file_(*book.file), bof_(int32_t(file_.sheetDirectory[size_t(sheet)].offset)),
          next_(position < 0 ? bof_ : position)
    {
    }
    // The next record of the sheet itself; false at the sheet's EOF or a failed read.
    bool Next()
    {
        for (;;) {
            at_ = next_;
            if (file_.Seek(next_) < 0 || wb::Failed(file_.ReadRecord(opcode, length))) {
                failed_ = true;
                return false;
            }
            next_ += 4 + length;
            if (opcode == op::kBof) {
                if (at_ != bof_)
                    ++depth_;
                continue;
            }
            if (opcode == op::kEof) {
                if (depth_ == 0)
                    return false;
                --depth_;
                continue;
            }
            if (depth_ == 0)
                return true;
        }
    }
    const uint8_t *Body() const { return file_.recordBuffer.data(); }
    int32_t At() const { return at_; }
    int32_t After() const { return next_; }
    bool Failed() const { return failed_; }
    uint16_t opcode = 0, length = 0;

  private:
    CompoundBookFile &file_;
    int32_t bof_;
    int32_t next_;
    int32_t at_ = 0;
    int depth_ = 0;
    bool failed_ = false;
};

bool IsDrawing(const RecordCursor &c, const ShapeContext &context)
{
    return c.opcode == op::kMsoDrawing || (c.opcode == op::kContinue && context.drawingInContinues);
}

void InitShapeRecord(ShapeRecord &s)
{
    std::memset(&s, 0, sizeof s);
    s.lineColour = 0x01000040;
    s.lineWidth = 9525;
    s.lineColour2 = 0x01000040;
    s.lineBackColour = 0x01000041;
    s.fillColour = 0x01000041;
    s.patternForeColour = 0x01000040;
    s.patternBackColour = 0x01000041;
    s.gradientColour1 = 0x01000041;
    s.gradientColour2 = 0x01000040;
    s.marginLeft = 5;
    s.marginRight = 5;
}

// The first shape container of the record that is neither the patriarch nor a group's own.
int FindShapeContainer(const uint8_t *d, int length)
{
    const int start = (length > 3 && d[2] == 0x02 && d[3] == 0xF0) ? kMinShapeRecord : 0;
    for (int at = start; at + 24 <= length; ++at)
        if (GetU32(d + at) == kShapeContainer && GetU16(d + at + 10) == 0xF00A && !(d[at + 20] & 0x05))
            return at;
    return -1;
}

// Widths (1/256 character) of the columns, or heights (twips) of the rows, a group covers: from
// `first` to `last` (the last only when its offset is above 0), the first and last cut by their
// offsets out of `unit`.
std::vector<int32_t> GroupTable(int index, int sheet, int first, int firstOffset, int last, int lastOffset,
                                int unit, bool columns)
{
    std::vector<int32_t> table;
    const int end = lastOffset > 0 ? last : last - 1;
    for (int i = first; i <= end && table.size() < 256; ++i) {
        double size = columns ? GetColWidthEngine(index, sheet, i)
                              : std::trunc(GetRowHeightEngine(index, sheet, i) * 20);
        if (i == first && firstOffset > 0)
            size = size * (unit - firstOffset) / unit;
        if (i == last && lastOffset > 0)
            size = size * lastOffset / unit;
        table.push_back(int32_t(size + 0.5));
    }
    return table;
}

// The last group container of a group's record (before 0x388 or the end), or -1.
int FindGroupContainer(const uint8_t *d, int length)
{
    const int start = (length > 3 && d[2] == 0x02 && d[3] == 0xF0) ? kMinShapeRecord : 0;
    int found = -1;
    for (int at = start; at + 24 <= length - 24; ++at) {
        if (GetU32(d + at) == 0x00000388)
            break;
        if (GetU32(d + at) == 0xF003000F)
            found = at;
    }
    return found >= 0 && found + 40 <= length ? found : -1;
}

// The bytes of a group still to come after the container found at `found` began.
int32_t GroupBytes(const uint8_t *d, int found)
{
    return found + int32_t(std::min<uint32_t>(GetU32(d + found + 4), 0x7FFFFFFF - uint32_t(found)));
}

// A group's rectangle in its own coordinates: its left and top, and its width and height (from
// 0 when left or top is not above 0).
void GroupRectangle(const uint8_t *d, int found, int32_t &left, int32_t &top, int32_t &width, int32_t &height)
{
    const int64_t l = int32_t(GetU32(d + found + 24)), t = int32_t(GetU32(d + found + 28));
    const int64_t r = int32_t(GetU32(d + found + 32)), b = int32_t(GetU32(d + found + 36));
    const auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    left = int32_t(l);
    top = int32_t(t);
    width = fit(l > 0 ? r - l : r);
    height = fit(t > 0 ? b - t : b);
}

// The group's own record: its rectangle (in the last group container of the record) and where it
// stands on the sheet, kept so that its members' anchors can be mapped to cells.
void OpenGroup(int index, int sheet, const uint8_t *d, int length, const ShapeAnchor &a,
               ShapeContext &context)
{
    context.innerGroups.clear();
    context.groupOpen = false;
    const int found = FindGroupContainer(d, length);
    if (found < 0)
        return;
    context.groupOpen = true;
    context.groupBytesLeft = GroupBytes(d, found);
    GroupRectangle(d, found, context.groupLeft, context.groupTop, context.groupWidth, context.groupHeight);
    context.groupFirstColumn = a.firstColumn * 1024 + a.firstColumnOffset;
    context.groupFirstRow = a.firstRow * 256 + a.firstRowOffset;
    context.columnWidths = GroupTable(index, sheet, a.firstColumn, a.firstColumnOffset, a.lastColumn,
                                      a.lastColumnOffset, 1024, true);
    context.rowHeights =
        GroupTable(index, sheet, a.firstRow, a.firstRowOffset, a.lastRow, a.lastRowOffset, 256, false);
}

// A group inside the open group: its rectangle and its child anchor in its parent's space, so that
// its members' anchors are carried out through each level.
void OpenInnerGroup(const uint8_t *d, int length, ShapeContext &context)
{
    const int found = FindGroupContainer(d, length);
    if (found < 0)
        return;
    ShapeContext::InnerGroup g;
    g.bytesLeft = GroupBytes(d, found);
    GroupRectangle(d, found, g.left, g.top, g.width, g.height);
    g.x1 = int32_t(GetU32(d + length - 24));
    g.y1 = int32_t(GetU32(d + length - 20));
    g.x2 = int32_t(GetU32(d + length - 16));
    g.y2 = int32_t(GetU32(d + length - 12));
    context.innerGroups.push_back(g);
}

// A coordinate of an inner group's space in its parent's: scaled from the group's rectangle onto
// its child anchor.
int32_t OutOfInnerGroup(int32_t v, int32_t left, int32_t size, int32_t to1, int32_t to2)
{
    // Both factors held to 32 bits, so that their product stays inside 64.
    const auto fit = [](int64_t x) { return std::clamp<int64_t>(x, INT32_MIN, INT32_MAX); };
    const int64_t from = fit(left > 0 ? int64_t(v) - left : int64_t(v));
    const int64_t out = size != 0 ? to1 + from * fit(int64_t(to2) - to1) / size : to1;
    return int32_t(std::clamp<int64_t>(out, INT32_MIN, INT32_MAX));
}

// A coordinate of the group's own space as (cell x unit + offset) on the sheet.
int32_t ThroughTable(const std::vector<int32_t> &table, int32_t origin, int32_t size, int32_t x, int unit)
{
    int64_t total = 0;
    for (int32_t e : table)
        total += e;
    int64_t b = size > 0 ? total * x / size : 0;
    size_t i = 0;
    while (i + 1 < table.size() && table[i] < b) {
        b -= table[i];
        ++i;
    }
    const int32_t e = i < table.size() ? table[i] : 0;
    const int64_t part = e > 0 ? b * unit / e : 0;
    return int32_t(std::clamp<int64_t>(int64_t(i) * unit + part + origin, 0, int64_t(0xFFFF) * unit));
}

// A member's child anchor (a rectangle in the group's space) as cells.
void MapThroughGroup(const ShapeContext &context, ShapeAnchor &a)
{
    // The child anchor's four 32-bit values were read as the anchor's eight words.
    int32_t x1 = int32_t(a.firstColumn | (uint32_t(a.firstColumnOffset) << 16));
    int32_t y1 = int32_t(a.firstRow | (uint32_t(a.firstRowOffset) << 16));
    int32_t x2 = int32_t(a.lastColumn | (uint32_t(a.lastColumnOffset) << 16));
    int32_t y2 = int32_t(a.lastRow | (uint32_t(a.lastRowOffset) << 16));
    for (auto g = context.innerGroups.rbegin(); g != context.innerGroups.rend(); ++g) {
        x1 = OutOfInnerGroup(x1, g->left, g->width, g->x1, g->x2);
        x2 = OutOfInnerGroup(x2, g->left, g->width, g->x1, g->x2);
        y1 = OutOfInnerGroup(y1, g->top, g->height, g->y1, g->y2);
        y2 = OutOfInnerGroup(y2, g->top, g->height, g->y1, g->y2);
    }
    // Values from the file may sit at the ends of the 32-bit range: shift them without overflow.
    const auto shifted = [](int32_t v, int32_t by) {
        return int32_t(std::clamp<int64_t>(int64_t(v) - by, INT32_MIN, INT32_MAX));
    };
    const ShapeContext &g = context;
    if (g.groupLeft > 0) {
        x1 = shifted(x1, g.groupLeft);
        x2 = shifted(x2, g.groupLeft);
    }
    if (g.groupTop > 0) {
        y1 = shifted(y1, g.groupTop);
        y2 = shifted(y2, g.groupTop);
    }
    const int32_t c1 = ThroughTable(g.columnWidths, g.groupFirstColumn, g.groupWidth, x1, 1024);
    const int32_t c2 = ThroughTable(g.columnWidths, g.groupFirstColumn, g.groupWidth, x2, 1024);
    const int32_t r1 = ThroughTable(g.rowHeights, g.groupFirstRow, g.groupHeight, y1, 256);
    const int32_t r2 = ThroughTable(g.rowHeights, g.groupFirstRow, g.groupHeight, y2, 256);
    a = {uint16_t(c1 / 1024), uint16_t(c1 % 1024), uint16_t(r1 / 256), uint16_t(r1 % 256),
         uint16_t(c2 / 1024), uint16_t(c2 % 1024), uint16_t(r2 / 256), uint16_t(r2 % 256)};
}

} // namespace

int GetShapeCntEngine(int index, int sheet, int32_t *count)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc < 0 ? rc : -1;
        if (count)
            *count = 0;
        ShapeContext &context = book->ReadBack().shapes;
        context = ShapeContext{};
        context.sheet = sheet;
        context.blips = ReadBlipTables(*book->file);
        int shapes = 0;
        int32_t first = -1;
        RecordCursor c(*book, sheet, -1);
        while (c.Next()) {
            if (!IsDrawing(c, context))
                continue;
            if (shapes == 0 && c.length >= 8 && GetU32(c.Body() + 4) > uint32_t(kMaxRecordBody))
                context.drawingInContinues = true;
            if (c.length >= kMinShapeRecord) {
                if (shapes++ == 0)
                    first = c.At();
            }
        }
        if (count)
            *count = shapes;
        return first;
    });
}

int GetShapeTypeEngine(int index, int sheet, int32_t *type, int32_t position)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc < 0 ? rc : -1;
        if (type)
            *type = -1;
        ShapeContext &context = book->ReadBack().shapes;
        RecordCursor c(*book, sheet, position);
        bool objectMet = false;
        int32_t reached = c.After();
        while (c.Next()) {
            reached = c.After();
            if (c.opcode == op::kObj) {
                const int kind = c.length >= 6 ? GetU16(c.Body() + 4) : -1;
                if (type)
                    *type = kind;
                context.lastObjectType = kind;
                objectMet = true;
                continue;
            }
            if (c.opcode == kTxoOpcode) {
                if (c.length < 12 || GetU16(c.Body() + 10) == 0)
                    return c.After();
                // The text and its runs follow in two CONTINUE records.
                for (int k = 0; k < 2 && c.Next(); ++k)
                    reached = c.After();
                return reached;
            }
            if (objectMet && (c.opcode == op::kMsoDrawing || c.opcode == op::kContinue) && c.length != 8)
                return c.At();
        }
        return c.Failed() ? reached : -1;
    });
}

int ReadSheetShapes(int index, int sheet, int32_t position, ShapeRecord *shape, ShapeAnchor *anchor)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc < 0 ? rc : 0;
        ShapeRecord s;
        InitShapeRecord(s);
        ShapeAnchor a{};
        ShapeContext &context = book->ReadBack().shapes;
        if (context.lastObjectType == kObjPicture)
            s.lineColour = -1; // a picture is framed only when its properties ask for a line
        RecordCursor c(*book, sheet, position);
        while (c.Next()) {
            if (c.opcode == op::kObj)
                break;
            if (!IsDrawing(c, context) && c.opcode != op::kMsoDrawing)
                continue;
            const uint8_t *d = c.Body();
            const int length = c.length;
            const bool group = context.lastObjectType == kObjGroup;
            const int container = group ? -1 : FindShapeContainer(d, length);
            if (container >= 0)
                DecodeProperties(d, length, container, context.blips, s);
            // A member of a group carries a child anchor: a rectangle in the group's own space.
            const bool child = length >= 30 && GetU16(d + length - 30) == kChildAnchor;
            if (length >= 24) {
                uint16_t words[8];
                for (int i = 0; i < 8; ++i)
                    words[i] = GetU16(d + length - 24 + 2 * i);
                if (!child) {
                    words[1] = std::min<uint16_t>(words[1], 1024);
                    words[5] = std::min<uint16_t>(words[5], 1024);
                    words[3] = std::min<uint16_t>(words[3], 255);
                    words[7] = std::min<uint16_t>(words[7], 255);
                }
                a = {words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]};
            }
            if (s.flips & 1) {
                std::swap(a.firstColumn, a.lastColumn);
                std::swap(a.firstColumnOffset, a.lastColumnOffset);
            }
            if (s.flips & 2) {
                std::swap(a.firstRow, a.lastRow);
                std::swap(a.firstRowOffset, a.lastRowOffset);
            }
            // A group with a cell anchor stands on the sheet (whatever group was open has ended);
            // one with a child anchor lies inside the open group.
            if (group && (!context.groupOpen || !child))
                OpenGroup(index, sheet, d, length, a, context);
            else if (group && child)
                OpenInnerGroup(d, length, context);
            else if (child && context.groupOpen)
                MapThroughGroup(context, a);
            else if (child)
                std::memset(&a, 0xFF, sizeof a); // a member of a group never opened: not placeable
            if (group)
                std::memset(&a, 0xFF, sizeof a);
            if (context.groupOpen) {
                const int32_t used = length + (context.lastObjectType == kObjTextBox ? 8 : 0);
                context.groupBytesLeft -= used;
                auto &inner = context.innerGroups;
                for (auto &g : inner)
                    g.bytesLeft -= used;
                // A level that has ended takes the levels inside it along.
                inner.erase(std::find_if(inner.begin(), inner.end(),
                                         [](const ShapeContext::InnerGroup &g) { return g.bytesLeft <= 0; }),
                            inner.end());
                if (context.groupBytesLeft <= 0) {
                    context.groupOpen = false;
                    inner.clear();
                }
            }
            break;
        }
        if (shape)
            *shape = s;
        if (anchor)
            *anchor = a;
        return 0;
    });
}

int GetTextBoxEngine(int index, int sheet, int32_t start, int32_t end, TextBoxInfo *info)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc < 0 ? rc : -1;
        TextBoxInfo t{1, 1, 0, 0, 0, 0};
        int result = -1;
        RecordCursor c(*book, sheet, start);
        while (c.Next() && (end < 0 || c.At() < end)) {
            if (c.opcode != kTxoOpcode)
                continue;
            if (c.length >= 14) {
                const int options = GetU16(c.Body());
                t.hAlign = int16_t((options >> 1) & 7);
                t.vAlign = int16_t((options >> 4) & 7);
                t.justifyLast = (options >> 14) & 1;
                t.rotation = GetI16(c.Body() + 2);
                const int chars = GetU16(c.Body() + 10);
                t.textSize = int16_t(std::min(chars * 2, 0x7FFF));
                t.runs = int16_t(GetU16(c.Body() + 12) / 8);
                result = chars == 0 ? -1 : 0;
            }
            break;
        }
        if (info)
            *info = t;
        return result;
    });
}

int GetTextDataEngine(int index, int sheet, int32_t position, TextBoxData *data)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc < 0 ? rc : 0;
        if (!data)
            return 0;
        if (data->text && data->textSize > 0)
            data->text[0] = '\0';
        RecordCursor c(*book, sheet, position);
        while (c.Next() && c.opcode != kTxoOpcode) {
        }
        if (c.opcode != kTxoOpcode || c.length < 14)
            return 0;
        int left = GetU16(c.Body() + 10);
        std::string text;
        std::vector<int> charStarts; // byte position of each character in the ANSI text
        while (left > 0 && c.Next() && c.opcode == op::kContinue && c.length >= 1) {
            const uint8_t *b = c.Body();
            const bool wide = b[0] & 1;
            const int chars = std::min(left, wide ? (c.length - 1) / 2 : c.length - 1);
            for (int i = 0; i < chars; ++i) {
                charStarts.push_back(int(text.size()));
                text += ReadBiff8Chars(b + 1 + (wide ? 2 * i : i), 1, b[0], wide ? 2 : 1);
            }
            left -= chars;
        }
        if (data->text && data->textSize > 0) {
            const size_t n = text::cp932Prefix(text, size_t(data->textSize - 1));
            std::memcpy(data->text, text.data(), n);
            data->text[n] = '\0';
        }
        if (c.Next() && c.opcode == op::kContinue) {
            const int runs = std::min(int(c.length) / 8, data->runCount);
            for (int i = 0; i < runs; ++i) {
                const int at = GetU16(c.Body() + 8 * i);
                const int bytes = at < int(charStarts.size()) ? charStarts[size_t(at)] : int(text.size());
                if (data->runPositions)
                    data->runPositions[i] = uint16_t(i == runs - 1 ? int(text.size()) : bytes);
                if (data->runFonts)
                    data->runFonts[i] = GetU16(c.Body() + 8 * i + 2);
            }
        }
        return 0;
    });
}

int GetObjectDataEngine(int index, int sheet, int32_t position, CompoundStorage **storage, int oleFlag)
{
    if (storage)
        *storage = nullptr;
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc < 0 ? rc : -1;
        if (oleFlag != 1)
            return -1;
        RecordCursor c(*book, sheet, position);
        while (c.Next() && c.opcode != op::kObj) {
        }
        if (c.opcode != op::kObj || c.length < 8)
            return -1;
        char name[16];
        std::snprintf(name, sizeof name, "MBD%08x", unsigned(GetU32(c.Body() + c.length - 8)));
        auto root = book->file->Storage().Root();
        std::unique_ptr<CompoundStorage> opened;
        if (!root || root->OpenStorage(name, opened) != CfbStatus::Ok || !opened)
            return int(EngineCode::errNoData);
        if (storage)
            *storage = opened.release();
        return 0;
    });
}

void ReleaseObjectStorage(CompoundStorage *storage)
{
    delete storage;
}
