// What moves with a copied sheet besides its cells: the drawing with its shapes and images, and
// the print area and titles; and the BIFF5 stream that joins a BIFF8 file for the dual format.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/DrawingGroup.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/FormulaBookContext.h"
#include "engine/workbook/SheetCopyParts.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/SheetCopy.h"

using namespace wb;
using namespace wb::art;

namespace
{

constexpr uint16_t kConnectorRule = 0xF012, kArcRule = 0xF014, kCalloutRule = 0xF017;
constexpr int kMaxDrawingId = 0xFFF;

// Calls visit(type, at, length) for every atom of an OfficeArt byte run, `at` being the offset
// of its header; containers are entered, since a drawing's containers span several records.
template <typename Visit> void WalkAtoms(std::vector<uint8_t> &b, Visit visit)
{
    size_t at = 0;
    while (at + 8 <= b.size()) {
        const uint16_t versionInstance = GetU16(b.data() + at);
        if ((versionInstance & 0x0F) == 0x0F) {
            at += 8;
            continue;
        }
        const size_t length = std::min<size_t>(GetU32(b.data() + at + 4), b.size() - at - 8);
        visit(GetU16(b.data() + at + 2), at, length);
        at += 8 + length;
    }
}

struct Record {
    uint16_t opcode;
    int mark;
    std::vector<uint8_t> body;
};

// A NOTE ends with its author's name and at most one pad byte; bytes some writers leave behind
// that make readers refuse the whole sheet go.
void TrimNote(Record &r)
{
    if (r.opcode != op::kNote || r.body.size() < 11)
        return;
    const size_t chars = GetU16(r.body.data() + 8);
    const size_t end = 11 + chars * ((r.body[10] & 1) ? 2 : 1);
    if (end <= r.body.size() && r.body.size() - end > 1)
        r.body.resize(end);
}

// The book's drawing group read into `group`, whose buffers are reused: a book assembled from a
// thousand pages reads its growing group once a page, and a fresh buffer each time costs more
// than the reading.
void ReadGroup(const BookData &book, DrawingGroup &group)
{
    group.bytes.clear();
    group.clusters.clear();
    group.fdgg = group.bstore = 0;
    group.spidMax = group.shapesSaved = group.drawingsSaved = 0;
    size_t size = 0;
    for (const RecordEntry *e = book.DrawingGroupList.First(); e; e = e->next)
        size += size_t(e->length);
    // Room for the clusters a copy adds, so that storing them moves nothing.
    if (group.bytes.capacity() < size + 256)
        group.bytes.reserve(std::max(size + 256, 2 * group.bytes.capacity()));
    for (const RecordEntry *e = book.DrawingGroupList.First(); e; e = e->next)
        group.bytes.insert(group.bytes.end(), e->Data(), e->Data() + e->length);
}

} // namespace

int wb::CopyDrawings(BookData &target, int targetSheet, const BookData &source, int sourceSheet)
{
    const SheetData &from = source.sheets[size_t(sourceSheet)];
    SheetData &to = target.sheets[size_t(targetSheet)];
    if (from.DrawingList.Empty())
        return 0;
    std::vector<Record> records;
    for (const RecordEntry *e = from.DrawingList.First(); e; e = e->next)
        records.push_back(
            {e->opcode, e->FirstColumn(), std::vector<uint8_t>(e->Data(), e->Data() + e->length)});

    thread_local DrawingGroup sourceGroup, group;
    // Pictures in a group can make it large: such buffers are not kept after the copy.
    struct Trim {
        ~Trim()
        {
            for (DrawingGroup *g : {&sourceGroup, &group})
                if (g->bytes.capacity() > (size_t(1) << 20))
                    std::vector<uint8_t>().swap(g->bytes);
        }
    } trim;
    ReadGroup(source, sourceGroup);
    ReadGroup(target, group);
    if (!group.Parse())
        return 0;
    std::vector<size_t> blips;
    if (sourceGroup.Parse() && sourceGroup.bstore)
        Children(sourceGroup.bytes, sourceGroup.bstore, blips);

    // The identifiers the source drawing uses, by cluster.
    std::map<uint32_t, uint32_t> clusterUse; // source cluster -> highest offset used + 1
    int shapes = 0;
    for (Record &r : records)
        if (r.opcode == op::kMsoDrawing)
            WalkAtoms(r.body, [&](uint16_t type, size_t at, size_t length) {
                if (type == kFsp && length >= 8) {
                    const uint32_t spid = GetU32(r.body.data() + at + 8);
                    uint32_t &used = clusterUse[spid / kShapesPerCluster];
                    used = std::max(used, spid % kShapesPerCluster + 1);
                    ++shapes;
                }
            });

    // The identifiers the target uses already, on every sheet.
    uint32_t bookMaxId = group.spidMax ? group.spidMax - 1 : 0;
    int maxDgid = int(group.drawingsSaved);
    for (const Cluster &c : group.clusters)
        maxDgid = std::max(maxDgid, int(c.dgid));
    // A drawing that starts with its FDG names its highest identifier there; only a drawing
    // that does not is searched shape by shape (a book of a thousand copied pages is asked this
    // for every page).
    for (const SheetData &sheet : target.sheets) {
        const RecordEntry *e = sheet.DrawingList.First();
        while (e && e->opcode != op::kMsoDrawing)
            e = e->next;
        if (!e)
            continue;
        const uint8_t *d = e->Data();
        const int n = e->RecordLength();
        if (n >= 24 && GetU16(d + 2) == kDgContainer && GetU16(d + 10) == kFdg && GetU32(d + 12) == 8) {
            maxDgid = std::max(maxDgid, GetU16(d + 8) >> 4);
            bookMaxId = std::max(bookMaxId, GetU32(d + 20));
            continue;
        }
        for (; e; e = e->next)
            if (e->opcode == op::kMsoDrawing)
                CollectShapeIds(e->Data(), e->RecordLength(), bookMaxId);
    }
    const int dgid = maxDgid + 1;
    // A book out of drawing numbers keeps the sheet without its drawing.
    if (dgid > kMaxDrawingId)
        return 0;

    std::map<uint32_t, uint32_t> clusterMap;
    size_t block = std::max<size_t>(group.clusters.size() + 1, bookMaxId / kShapesPerCluster + 1);
    for (const auto &[cluster, used] : clusterUse) {
        if (block * kShapesPerCluster + kShapesPerCluster >= 0x03FFD7FF)
            return 0;
        while (group.clusters.size() < block - 1)
            group.clusters.push_back({0, 0});
        group.clusters.push_back({uint32_t(dgid), used});
        clusterMap[cluster] = uint32_t(block++);
    }
    uint32_t highest = 0;
    auto newId = [&](uint32_t spid) {
        const auto it = clusterMap.find(spid / kShapesPerCluster);
        if (it == clusterMap.end())
            return spid;
        const uint32_t id = it->second * kShapesPerCluster + spid % kShapesPerCluster;
        highest = std::max(highest, id);
        return id;
    };
    std::map<uint32_t, uint32_t> blipMap;
    auto newBlip = [&](uint32_t pib) -> uint32_t {
        if (pib == 0 || pib > blips.size())
            return 0;
        if (const auto it = blipMap.find(pib); it != blipMap.end())
            return it->second;
        const size_t at = blips[pib - 1];
        const std::vector<uint8_t> entry(sourceGroup.bytes.begin() + std::ptrdiff_t(at),
                                         sourceGroup.bytes.begin() +
                                             std::ptrdiff_t(at + 8 + RecordLength(sourceGroup.bytes, at)));
        return blipMap[pib] = QueueBlip(target, group, entry);
    };

    for (Record &r : records) {
        if (r.opcode != op::kMsoDrawing)
            continue;
        uint8_t *b = r.body.data();
        WalkAtoms(r.body, [&](uint16_t type, size_t at, size_t length) {
            uint8_t *p = b + at + 8;
            switch (type) {
            case kFdg:
                PutU16(b + at, uint16_t((GetU16(b + at) & 0x0F) | (dgid << 4)));
                if (length >= 8)
                    PutU32(p + 4, newId(GetU32(p + 4)));
                break;
            case kFsp:
                if (length >= 4)
                    PutU32(p, newId(GetU32(p)));
                break;
            case kFopt: {
                const size_t count = std::min<size_t>(GetU16(b + at) >> 4, length / 6);
                for (size_t i = 0; i < count; ++i) {
                    const uint16_t id = GetU16(p + 6 * i);
                    uint8_t *value = p + 6 * i + 2;
                    if ((id & 0x3FFF) == 0x0301)
                        PutU32(value, newId(GetU32(value)));
                    else if ((id & 0xC000) == 0x4000)
                        PutU32(value, newBlip(GetU32(value)));
                }
                break;
            }
            case kConnectorRule:
                for (size_t offset = 4; offset + 4 <= std::min<size_t>(length, 16); offset += 4)
                    PutU32(p + offset, newId(GetU32(p + offset)));
                break;
            case kArcRule:
            case kCalloutRule:
                if (length >= 8)
                    PutU32(p + 4, newId(GetU32(p + 4)));
                break;
            default:
                break;
            }
        });
    }
    group.spidMax = std::max(group.spidMax, highest + 1);
    group.shapesSaved += uint32_t(shapes);
    ++group.drawingsSaved;
    group.Store();
    if (group.bytes.size() > size_t(INT32_MAX / 2))
        return 0;

    for (Record &r : records)
        TrimNote(r);
    RecordWrites writes;
    to.DrawingList.Free();
    int sequence = 0;
    for (const Record &r : records) {
        ++sequence;
        writes.Take(to.DrawingList.PutKeyedRecord(r.opcode, int(r.body.size()), r.body.data(),
                                                  sequence % 65535, r.mark, sequence / 65535, 1,
                                                  int(r.body.size())));
    }
    to.textBoxVariable = from.textBoxVariable;
    writes.Take(StoreGroupRecords(target.DrawingGroupList, group.bytes));
    return writes.Result();
}

namespace
{

// One rectangle of a print area or print titles, 0-based and inclusive.
struct Area {
    uint16_t firstRow, lastRow, firstColumn, lastColumn;
};

// The rectangles a built-in name's formula gives on sheet `sheet` of its own book: 3D areas and
// references, alone or joined by unions inside a memory function. False for anything else, or a
// reference to another sheet.
bool AreasOf(const BookData &book, const uint8_t *f, int length, int sheet, std::vector<Area> &areas)
{
    const bool biff8 = book.Biff8();
    const int entries = std::min<int>(book.externSheetCount, (int(book.externSheet.size()) - 2) / 6);
    auto own = [&](const uint8_t *p) {
        if (!biff8)
            return GetI16(p) < 0 && GetI16(p + 10) == sheet && GetI16(p + 12) == sheet;
        const int ixti = GetU16(p);
        if (ixti >= entries)
            return false;
        const uint8_t *e = book.externSheet.data() + 2 + 6 * ixti;
        return GetU16(e + 2) == sheet && GetU16(e + 4) == sheet;
    };
    const int head = biff8 ? 2 : 14; // sheet fields before the cell fields
    for (int at = 0; at < length;) {
        const uint8_t t = f[at];
        const int base = t & 0x1F;
        const uint8_t *p = f + at + 1;
        if (t == 0x10) {
            at += 1;
        } else if (t >= 0x20 && base == 0x09) {
            at += 3;
        } else if (t >= 0x20 && (base == 0x1B || base == 0x1A)) {
            const bool area = base == 0x1B;
            const int size = 1 + head + (biff8 ? (area ? 8 : 4) : (area ? 6 : 3));
            if (at + size > length || !own(p))
                return false;
            const uint8_t *c = p + head;
            Area a{};
            if (biff8) {
                a.firstRow = GetU16(c);
                a.lastRow = area ? GetU16(c + 2) : a.firstRow;
                a.firstColumn = uint16_t(GetU16(c + (area ? 4 : 2)) & 0xFF);
                a.lastColumn = area ? uint16_t(GetU16(c + 6) & 0xFF) : a.firstColumn;
            } else {
                a.firstRow = uint16_t(GetU16(c) & 0x3FFF);
                a.lastRow = area ? uint16_t(GetU16(c + 2) & 0x3FFF) : a.firstRow;
                a.firstColumn = c[area ? 4 : 2];
                a.lastColumn = area ? c[5] : a.firstColumn;
            }
            areas.push_back(a);
            at += size;
        } else {
            return false;
        }
    }
    return !areas.empty();
}

// The NAME body of built-in name `code` for sheet `sheet` over the rectangles, in BIFF8.
std::vector<uint8_t> BuiltInName(uint8_t code, uint16_t options, int sheet, int ixti,
                                 const std::vector<Area> &areas)
{
    std::vector<uint8_t> formula;
    for (const Area &a : areas) {
        formula.push_back(0x3B);
        AppendU16(formula, uint16_t(ixti));
        AppendU16(formula, a.firstRow);
        AppendU16(formula, a.lastRow);
        AppendU16(formula, a.firstColumn);
        AppendU16(formula, a.lastColumn);
    }
    if (areas.size() > 1) {
        for (size_t i = 1; i < areas.size(); ++i)
            formula.push_back(0x10);
        std::vector<uint8_t> memFunc = {0x29};
        AppendU16(memFunc, uint16_t(formula.size()));
        formula.insert(formula.begin(), memFunc.begin(), memFunc.end());
    }
    std::vector<uint8_t> body;
    AppendU16(body, uint16_t(options | 0x0020));
    body.push_back(0);
    body.push_back(1);
    AppendU16(body, uint16_t(formula.size()));
    AppendU16(body, 0);
    AppendU16(body, uint16_t(sheet + 1));
    body.insert(body.end(), 4, 0);
    body.push_back(0);
    body.push_back(code);
    body.insert(body.end(), formula.begin(), formula.end());
    return body;
}

} // namespace

int wb::CopyPrintNames(BookData &target, int targetSheet, const BookData &source, int sourceSheet)
{
    // A BIFF5/7 book would need references of another form; its copies print their whole sheet.
    if (!target.Biff8())
        return 0;
    RecordWrites writes;
    for (const RecordEntry *e = source.NameList.First(); e; e = e->next) {
        const uint8_t *d = e->Data();
        const int length = e->RecordLength();
        if (e->opcode != op::kName || length < 15 || !(GetU16(d) & 0x0020) || d[3] != 1 ||
            GetU16(d + 8) != sourceSheet + 1)
            continue;
        const int nameStart = source.Biff8() ? 15 : 14;
        const uint8_t code = d[nameStart];
        const int cce = GetU16(d + 4);
        if ((code != 0x06 && code != 0x07) || nameStart + 1 + cce > length)
            continue;
        std::vector<Area> areas;
        if (!AreasOf(source, d + nameStart + 1, cce, sourceSheet, areas))
            continue;
        const int ixti = BookFormulaContext(target, true).ExternSheetEntry(targetSheet, targetSheet);
        if (ixti < 0)
            return 0;
        const std::vector<uint8_t> body = BuiltInName(code, GetU16(d) & 0x0001, targetSheet, ixti, areas);
        writes.Take(target.NameList.Append(op::kName, int(body.size()), body.data()));
    }
    return writes.Result();
}

namespace
{

int AddBiff5StreamUnguarded(const char *biff8Path, const char *biff5Path)
{
    if (!biff8Path || !biff5Path)
        return EngineCode::errDontOpen;
    std::vector<uint8_t> stream;
    {
        CompoundFile five;
        std::unique_ptr<CompoundStream> book;
        if (five.Open(biff5Path, false) != CfbStatus::Ok ||
            five.Root()->OpenStream(kBookStreamName, book) != CfbStatus::Ok)
            return EngineCode::errDontOpen;
        stream.resize(size_t(book->Size()));
        if (book->Read(stream.data(), uint32_t(stream.size())) != stream.size())
            return EngineCode::errDontOpen;
        // The stream must be a BIFF5/7 workbook: its first record a BOF of version 0x0500.
        if (stream.size() < 8 || GetU16(stream.data()) != op::kBof || GetU16(stream.data() + 4) != 0x0500)
            return EngineCode::errDontOpen;
    }
    CompoundFile eight;
    if (eight.Open(biff8Path, true) != CfbStatus::Ok)
        return EngineCode::errDontOpen;
    auto root = eight.Root();
    if (!root->Exists(kWorkbookStreamName))
        return EngineCode::errDontOpen;
    if (root->Exists(kBookStreamName) && root->DestroyElement(kBookStreamName) != CfbStatus::Ok)
        return EngineCode::errWrite;
    std::unique_ptr<CompoundStream> book;
    if (root->CreateStream(kBookStreamName, book) != CfbStatus::Ok ||
        book->Write(stream.data(), uint32_t(stream.size())) != stream.size())
        return EngineCode::errWrite;
    book.reset();
    root.reset();
    return eight.Commit() == CfbStatus::Ok ? 0 : EngineCode::errWrite;
}

} // namespace

int AddBiff5StreamEngine(const char *biff8Path, const char *biff5Path)
{
    return GuardEntry([&] { return AddBiff5StreamUnguarded(biff8Path, biff5Path); });
}
