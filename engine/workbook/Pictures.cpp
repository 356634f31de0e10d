// Putting a picture on a sheet: the image goes into the drawing group's BLIP store, the shape
// into the sheet's drawing (a template's drawing is extended, a sheet without one gets its own),
// and the shape identifiers stay unique beside every shape the template already holds.
#include "engine/workbook/api/Pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/ColumnsRowsParts.h"
#include "engine/workbook/DrawingGroup.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/api/EngineErrors.h"
#include "platform/ThreadEnd.h"

using namespace wb;
using namespace wb::art;

namespace
{

constexpr int kPictureFrame = 75;
constexpr int kObjPicture = 8;
// Far beyond any photograph of a ledger, and small enough that every stream position stays an
// int32 however many pictures a book carries.
constexpr size_t kMaxPictureBytes = 64u << 20;

enum class PictureKind { None, Jpeg, Png };

PictureKind KindOf(const uint8_t *p, size_t n)
{
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return PictureKind::Jpeg;
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::equal(png, png + 8, p))
        return PictureKind::Png;
    return PictureKind::None;
}

// Sixteen bytes that tell one image from another. Readers match the BLIP store by index, so
// these only have to differ between different images.
std::array<uint8_t, 16> ImageId(const uint8_t *p, size_t n)
{
    std::array<uint8_t, 16> id{};
    uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull ^ n;
    for (size_t i = 0; i < n; ++i) {
        h1 = (h1 ^ p[i]) * 1099511628211ull;
        h2 = (h2 + p[i] + 1) * 0xC2B2AE3D27D4EB4Full;
    }
    for (int i = 0; i < 8; ++i) {
        id[size_t(i)] = uint8_t(h1 >> (8 * i));
        id[size_t(8 + i)] = uint8_t(h2 >> (8 * i));
    }
    return id;
}

// The FBSE with the image inside it.
std::vector<uint8_t> BlipStoreEntry(PictureKind kind, const uint8_t *p, size_t n)
{
    const auto id = ImageId(p, n);
    const bool jpeg = kind == PictureKind::Jpeg;
    const uint32_t blipLength = uint32_t(17 + n);
    std::vector<uint8_t> b;
    b.reserve(8 + 36 + 8 + blipLength);
    const int blipType = jpeg ? 5 : 6;
    AddHeader(b, 2, blipType, kFbse, 36 + 8 + blipLength);
    b.push_back(uint8_t(blipType)); // Windows
    b.push_back(uint8_t(blipType)); // Mac OS
    b.insert(b.end(), id.begin(), id.end());
    AppendU16(b, 0xFF);           // tag
    AppendU32(b, 8 + blipLength); // size of the BLIP
    AppendU32(b, 1);              // references
    AppendU32(b, 0);              // the BLIP follows here, not in a delay stream
    b.insert(b.end(), 4, 0);      // unused, no name, unused, unused
    AddHeader(b, 0, jpeg ? 0x46A : 0x6E0, jpeg ? kBlipJpeg : kBlipPng, blipLength);
    b.insert(b.end(), id.begin(), id.end());
    b.push_back(0xFF);
    b.insert(b.end(), p, p + n);
    return b;
}

// A picture frame showing BLIP `pib`, anchored to cells.
std::vector<uint8_t> PictureShape(uint32_t spid, uint32_t pib, const std::array<uint16_t, 8> &anchor)
{
    const std::vector<std::pair<uint16_t, uint32_t>> props = {
        {0x007F, 0x00800080}, // locked against grouping
        {0x4104, pib},        // the BLIP, by its place in the store
        {0x01FF, 0x00080000}, // no line around it
    };
    std::vector<uint8_t> body;
    AddHeader(body, 2, kPictureFrame, kFsp, 8);
    AppendU32(body, spid);
    AppendU32(body, 0x0A00); // has an anchor and a shape type
    AddHeader(body, 3, int(props.size()), kFopt, uint32_t(props.size() * 6));
    for (const auto &[id, value] : props) {
        AppendU16(body, id);
        AppendU32(body, value);
    }
    AddHeader(body, 0, 0, kClientAnchor, 18);
    AppendU16(body, 0); // moves and sizes with its cells
    for (uint16_t w : anchor)
        AppendU16(body, w);
    AddHeader(body, 0, 0, kClientData, 0);
    std::vector<uint8_t> out;
    AddHeader(out, 0x0F, 0, kSpContainer, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The start of a sheet's own drawing: its FDG, the patriarch group and the patriarch's shape.
std::vector<uint8_t> DrawingStart(int dgid, uint32_t patriarch)
{
    std::vector<uint8_t> b;
    AddHeader(b, 0x0F, 0, kDgContainer, 16 + 8 + 48);
    AddHeader(b, 0, dgid, kFdg, 8);
    AppendU32(b, 1);         // shapes
    AppendU32(b, patriarch); // latest identifier
    AddHeader(b, 0x0F, 0, kSpgrContainer, 48);
    AddHeader(b, 0x0F, 0, kSpContainer, 40);
    AddHeader(b, 1, 0, kFspgr, 16);
    b.insert(b.end(), 16, 0);
    AddHeader(b, 2, 0, kFsp, 8);
    AppendU32(b, patriarch);
    AppendU32(b, 0x05); // group, patriarch
    return b;
}

std::vector<uint8_t> PictureObj(int id)
{
    std::vector<uint8_t> b;
    AppendU16(b, 0x15); // common data
    AppendU16(b, 0x12);
    AppendU16(b, kObjPicture);
    AppendU16(b, uint32_t(id));
    AppendU16(b, 0x6011); // locked, printed, automatic fill and line
    b.insert(b.end(), 12, 0);
    AppendU16(b, 0x07); // clipboard format: neither a metafile nor a bitmap
    AppendU16(b, 2);
    AppendU16(b, 0xFFFF);
    AppendU16(b, 0x08); // picture options: keeps its aspect ratio
    AppendU16(b, 2);
    AppendU16(b, 0x0001);
    AppendU32(b, 0); // end
    return b;
}

// Points of a column: `pixelsPerCharacter` pixels (at 96 an inch) a character of the default
// font, hidden columns 0. Without a measured width (0), 7 whole pixels, as Excel draws a 10 point
// Windows face; `characters` holds the COLINFO widths in characters.
double ColumnPoints(const SheetData &s, const std::map<int, double> &characters, int column,
                    double pixelsPerCharacter)
{
    const bool measured = pixelsPerCharacter > 0;
    const double p = measured ? pixelsPerCharacter : 7;
    const auto whole = [&](double pixels) { return measured ? pixels : std::trunc(pixels + 0.5); };
    const auto it = characters.find(column);
    double pixels;
    if (it != characters.end())
        pixels = whole(it->second * p);
    else if (s.standardWidth > 0)
        pixels = whole(s.standardWidth / 256.0 * p);
    else
        pixels = s.defColWidth * p + 5 * p / 7; // the margin grows with the character
    return pixels * 0.75;
}

// The cell a distance (points) from the top left of `first` falls in, and its offset in `unit`ths
// of that cell.
template <typename Size>
std::pair<int, int> Locate(int first, double distance, int limit, int unit, Size size)
{
    int cell = first;
    for (;;) {
        const double s = size(cell);
        if (cell + 1 >= limit || distance < s || (s <= 0 && distance <= 0))
            return {cell, s > 0 ? std::clamp(int(distance / s * unit), 0, unit - 1) : 0};
        distance -= s;
        ++cell;
    }
}

int PutPictureUnguarded(int index, int sheetIndex, int column, int row, double offsetX, double offsetY,
                        double width, double height, double digitPoints, const uint8_t *bytes, size_t size)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (!book->Biff8())
        return EngineCode::errParam;
    if (book->readOnly)
        return EngineCode::errAction;
    if (const int code = CheckSheet(*book, sheetIndex))
        return code;
    if (column < 0 || column > 255 || row < 0 || row >= book->RowLimit())
        return EngineCode::errLocate;
    const PictureKind kind = bytes ? KindOf(bytes, size) : PictureKind::None;
    if (kind == PictureKind::None || size > kMaxPictureBytes || !(width > 0) || !(height > 0) ||
        !(offsetX >= 0) || !(offsetY >= 0) || width > 1e6 || height > 1e6 || offsetX > 1e6 || offsetY > 1e6 ||
        !(digitPoints >= 0) || digitPoints > 1000)
        return EngineCode::errParam;
    SheetData &sheet = book->sheets[size_t(sheetIndex)];

    DrawingGroup group;
    for (RecordEntry *e = book->DrawingGroupList.First(); e; e = e->next)
        group.bytes.insert(group.bytes.end(), e->Data(), e->Data() + e->length);
    if (!group.Parse())
        return EngineCode::errParam;

    // The sheet's drawing as it stands, and the identifiers it and every other sheet use.
    std::vector<Entry> entries;
    int drawingStart = -1, solver = -1;
    bool anyDrawing = false;
    uint32_t sheetMaxId = 0, bookMaxId = group.spidMax ? group.spidMax - 1 : 0;
    int maxDgid = int(group.drawingsSaved);
    for (const Cluster &c : group.clusters)
        maxDgid = std::max(maxDgid, int(c.dgid));
    for (int i = 0; i < book->sheetCount; ++i) {
        for (RecordEntry *e = book->sheets[size_t(i)].DrawingList.First(); e; e = e->next) {
            if (e->opcode != op::kMsoDrawing)
                continue;
            const uint8_t *d = e->Data();
            const int n = e->RecordLength();
            CollectShapeIds(d, n, bookMaxId);
            if (n >= 24 && GetU16(d + 2) == kDgContainer && GetU16(d + 10) == kFdg)
                maxDgid = std::max(maxDgid, GetU16(d + 8) >> 4);
            if (i == sheetIndex)
                CollectShapeIds(d, n, sheetMaxId);
        }
    }
    for (RecordEntry *e = sheet.DrawingList.First(); e; e = e->next) {
        const uint8_t *d = e->Data();
        const int n = e->RecordLength();
        if (e->opcode == op::kMsoDrawing && drawingStart < 0 && n >= 32 && GetU16(d + 2) == kDgContainer &&
            GetU16(d + 10) == kFdg && GetU16(d + 26) == kSpgrContainer)
            drawingStart = int(entries.size());
        if (e->opcode == op::kMsoDrawing && drawingStart >= 0 && n >= 8 && GetU16(d + 2) == kSolverContainer)
            solver = int(entries.size());
        if (e->opcode == op::kMsoDrawing)
            anyDrawing = true;
        entries.push_back({e->opcode, e->FirstColumn(), std::vector<uint8_t>(d, d + e->length)});
    }
    // A drawing whose start cannot be read gets no second drawing beside it.
    if (drawingStart < 0 && anyDrawing)
        return EngineCode::errParam;

    // The drawing's identifier and the shape's, inside a cluster of that drawing.
    const bool newDrawing = drawingStart < 0;
    int dgid = newDrawing ? maxDgid + 1 : GetU16(entries[size_t(drawingStart)].body.data() + 8) >> 4;
    if (newDrawing && dgid > 0xFFF)
        return EngineCode::errParam;
    uint32_t spid = 0, patriarch = 0;
    const uint32_t wanted = sheetMaxId + 1;
    const size_t wantedCluster = wanted / kShapesPerCluster;
    if (!newDrawing && wantedCluster >= 1 && wantedCluster <= group.clusters.size() && wanted > bookMaxId &&
        group.clusters[wantedCluster - 1].dgid == uint32_t(dgid) && wanted % kShapesPerCluster != 0) {
        spid = wanted;
        Cluster &c = group.clusters[wantedCluster - 1];
        c.used = std::max(c.used, wanted % kShapesPerCluster + 1);
    } else {
        // A fresh cluster past every identifier in use.
        size_t block = std::max<size_t>(group.clusters.size() + 1, bookMaxId / kShapesPerCluster + 1);
        if (block * kShapesPerCluster + 2 >= 0x03FFD7FF)
            return EngineCode::errParam;
        while (group.clusters.size() < block - 1)
            group.clusters.push_back({0, 0}); // clusters of no drawing keep the numbering
        group.clusters.push_back({uint32_t(dgid), 2});
        patriarch = uint32_t(block * kShapesPerCluster);
        spid = patriarch + 1;
    }
    group.spidMax = std::max(group.spidMax, spid + 1);
    group.shapesSaved += newDrawing ? 2 : 1;
    if (newDrawing)
        ++group.drawingsSaved;

    // The shape, anchored through the sheet's widths and heights.
    std::map<int, double> characters;
    for (RecordEntry *e = sheet.ColInfoList.First(); e; e = e->next) {
        const uint8_t *d = e->Data();
        if (e->RecordLength() < 10)
            continue;
        const double width = (GetU16(d + 8) & 1) ? 0 : GetU16(d + 4) / 256.0;
        for (int c = GetU16(d); c <= std::min<int>(GetU16(d + 2), 255); ++c)
            characters[c] = width;
    }
    std::map<int, double> heights;
    for (RecordEntry *e = sheet.RowList.First(); e; e = e->next) {
        const uint8_t *d = e->Data();
        if (e->RecordLength() < 16)
            continue;
        heights[GetU16(d)] = RowRecordPoints(d).value_or(sheet.defaultRowHeight / 20.0);
    }
    auto columnSize = [&](int c) { return ColumnPoints(sheet, characters, c, digitPoints / 0.75); };
    auto rowSize = [&](int r) {
        const auto it = heights.find(r);
        return it != heights.end() ? it->second : sheet.defaultRowHeight / 20.0;
    };
    const auto [c1, dx1] = Locate(column, offsetX, 256, 1024, columnSize);
    const auto [c2, dx2] = Locate(column, offsetX + width, 256, 1024, columnSize);
    const auto [r1, dy1] = Locate(row, offsetY, book->RowLimit(), 256, rowSize);
    const auto [r2, dy2] = Locate(row, offsetY + height, book->RowLimit(), 256, rowSize);
    const std::array<uint16_t, 8> anchor = {uint16_t(c1), uint16_t(dx1), uint16_t(r1), uint16_t(dy1),
                                            uint16_t(c2), uint16_t(dx2), uint16_t(r2), uint16_t(dy2)};

    // The image waits beside the store until the book is written (BookSettings::pendingBlips).
    std::vector<uint8_t> blip = BlipStoreEntry(kind, bytes, size);
    const uint32_t pib = (group.bstore ? uint32_t(RecordInstance(group.bytes, group.bstore)) : 0) +
                         uint32_t(book->pendingBlips.size()) + 1;
    group.Store();
    size_t groupBytes = group.bytes.size() + blip.size();
    for (const auto &pending : book->pendingBlips)
        groupBytes += pending.size();
    if (groupBytes > size_t(INT32_MAX / 2))
        return EngineCode::errParam;

    const std::vector<uint8_t> shape = PictureShape(spid, pib, anchor);
    std::vector<uint8_t> first;
    if (newDrawing) {
        first = DrawingStart(dgid, patriarch);
        GrowLength(first, 0, uint32_t(shape.size()));
        GrowLength(first, 24, uint32_t(shape.size()));
        PutU32(first.data() + 16, 2);
        PutU32(first.data() + 20, spid);
        first.insert(first.end(), shape.begin(), shape.end());
    } else {
        std::vector<uint8_t> &start = entries[size_t(drawingStart)].body;
        GrowLength(start, 0, uint32_t(shape.size()));
        GrowLength(start, 24, uint32_t(shape.size()));
        PutU32(start.data() + 16, GetU32(start.data() + 16) + 1);
        PutU32(start.data() + 20, std::max(GetU32(start.data() + 20), spid));
        first = shape;
    }
    if (first.size() > size_t(kMaxRecordBody))
        return EngineCode::errParam;
    // The OBJ's number follows every object number of the sheet.
    int objectId = 0;
    for (const Entry &e : entries)
        if (e.opcode == op::kObj && e.body.size() >= 8 && GetU16(e.body.data()) == 0x15)
            objectId = std::max<int>(objectId, GetU16(e.body.data() + 6));
    if (++objectId > 0xFFFF)
        return EngineCode::errParam;
    const size_t at = solver >= 0 ? size_t(solver) : entries.size();
    entries.insert(entries.begin() + std::ptrdiff_t(at),
                   {Entry{op::kMsoDrawing, 0, first}, Entry{op::kObj, 0, PictureObj(objectId)}});

    // Everything is known: the book changes now, all at once.
    book->pendingBlips.push_back(std::move(blip));
    RecordWrites writes;
    sheet.DrawingList.Free();
    int sequence = 0;
    for (const Entry &e : entries) {
        ++sequence;
        writes.Take(sheet.DrawingList.PutKeyedRecord(e.opcode, int(e.body.size()), e.body.data(),
                                                     sequence % 65535, e.mark, sequence / 65535, 1,
                                                     int(e.body.size())));
    }
    writes.Take(StoreGroupRecords(book->DrawingGroupList, group.bytes));
    return writes.Result();
}

} // namespace

int wb::art::AssembleBlipStore(BookData &book)
{
    if (book.pendingBlips.empty())
        return 0;
    DrawingGroup group;
    for (RecordEntry *e = book.DrawingGroupList.First(); e; e = e->next)
        group.bytes.insert(group.bytes.end(), e->Data(), e->Data() + e->length);
    if (!group.Parse())
        return EngineCode::errParam;
    size_t total = group.bytes.size();
    for (const auto &entry : book.pendingBlips)
        total += entry.size();
    if (total > size_t(INT32_MAX / 2))
        return EngineCode::errParam;
    group.bytes.reserve(total + 8);
    for (const auto &entry : book.pendingBlips)
        group.AddBlip(entry);
    book.pendingBlips.clear();
    return StoreGroupRecords(book.DrawingGroupList, group.bytes);
}

int PutPictureEngine(int book, int sheet, int column, int row, double offsetX, double offsetY, double width,
                     double height, const uint8_t *bytes, size_t size)
{
    return PutPictureMeasuredEngine(book, sheet, column, row, offsetX, offsetY, width, height, 0, bytes,
                                    size);
}

int PutPictureMeasuredEngine(int book, int sheet, int column, int row, double offsetX, double offsetY,
                             double width, double height, double digitPoints, const uint8_t *bytes,
                             size_t size)
{
    try {
        return PutPictureUnguarded(book, sheet, column, row, offsetX, offsetY, width, height, digitPoints,
                                   bytes, size);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return EngineCode::errMemory1;
    }
}
