// Writing a writable book at close: the closing records of each sheet, the BOUNDSHEET records
// and the BIFF8 globals that depend on the whole book, every stream position, then the stream.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/DrawingGroup.h"
#include "engine/workbook/StringTable.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/WorkbookWriter.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/ThreadEnd.h"

using namespace wb;

namespace
{

int AppendWindow2(SheetData &sheet, bool biff8, bool active)
{
    RecordWrites writes;
    uint16_t options = sheet.windowOptions;
    options = sheet.gridShown ? uint16_t(options | 0x0002) : uint16_t(options & ~0x0002);
    options = active ? uint16_t(options | 0x0600) : uint16_t(options & 0x00FF);
    uint8_t b[18] = {};
    PutU16(b, options);
    if (biff8) {
        PutU32(b + 6, 64);
        writes.Take(sheet.LinkList.Append(op::kWindow2, 18, b));
    } else {
        writes.Take(sheet.LinkList.Append(op::kWindow2, 10, b));
    }
    return writes.Result();
}

int AppendDefaultSelection(SheetData &sheet, bool active)
{
    uint8_t b[15] = {};
    b[0] = 3;
    const uint16_t row = active ? 0 : 1;
    PutU16(b + 1, row);
    PutU16(b + 7, 1);
    PutU16(b + 9, row);
    PutU16(b + 11, row);
    return sheet.LinkList.Append(op::kSelection, 15, b) == wb::Result::Ok ? 0 : EngineCode::errMemory1;
}

int AppendClosingRecords(SheetData &sheet, bool biff8, bool active)
{
    RecordWrites writes;
    writes.Take(AppendWindow2(sheet, biff8, active));
    if (GetU16(sheet.pane.data()) != 0 || GetU16(sheet.pane.data() + 2) != 0)
        writes.Take(sheet.LinkList.Append(op::kPane, 10, sheet.pane.data()));
    writes.Take(AppendDefaultSelection(sheet, active));
    // A sheet without a stored selection gets no second, empty SELECTION record.
    if (sheet.hasSelection && !sheet.selection.empty())
        writes.Take(
            sheet.LinkList.Append(op::kSelection, int(sheet.selection.size()), sheet.selection.data()));
    if (biff8) {
        for (RecordEntry *e = sheet.MergeList.First(); e; e = e->next)
            writes.Take(sheet.LinkList.Append(e->opcode, e->RecordLength(), e->Data()));
        if (sheet.mergeCount > 0) {
            PutU16(sheet.mergeBuffer.data(), uint16_t(sheet.mergeCount));
            writes.Take(
                sheet.LinkList.Append(op::kMergedCells, sheet.mergeCount * 8 + 2, sheet.mergeBuffer.data()));
        }
        const uint8_t phonetic[6] = {0x05, 0x00, 0x35, 0x00, 0x00, 0x00};
        writes.Take(sheet.LinkList.Append(0xEF, 6, phonetic));
    }
    for (RecordEntry *e = sheet.ValidationList.First(); e; e = e->next)
        writes.Take(sheet.LinkList.Append(e->opcode, e->RecordLength(), e->Data()));
    if (sheet.codeName.size() >= 3 && GetU16(sheet.codeName.data()) != 0) {
        const int count = GetU16(sheet.codeName.data());
        const int width = (sheet.codeName[2] & 1) ? 2 : 1;
        const int length = std::min<int>(3 + count * width, int(sheet.codeName.size()));
        writes.Take(sheet.LinkList.Append(op::kCodeName, length, sheet.codeName.data()));
    }
    if (GetU16(sheet.gcw.data()) != 0)
        writes.Take(sheet.LinkList.Append(op::kGcw, 34, sheet.gcw.data()));
    if (sheet.standardWidth != 0)
        writes.Take(sheet.LinkList.AppendWord(op::kStandardWidth, uint16_t(sheet.standardWidth)));
    writes.Take(sheet.LinkList.AppendEmpty(op::kEof));
    return writes.Result();
}

int AppendBoundSheet(BookData &book, SheetData &sheet)
{
    uint8_t b[8 + 2 * 255] = {};
    PutU16(b + 4, sheet.sheetOptions);
    int length;
    if (!sheet.fileName.empty() && sheet.name == sheet.fileNameAnsi && sheet.fileName.size() <= 2 * 255 + 2) {
        std::memcpy(b + 6, sheet.fileName.data(), sheet.fileName.size());
        length = int(6 + sheet.fileName.size());
    } else if (book.Biff8()) {
        length = 6 + 2 + MakeShortBiff8Text(b + 6, sheet.name.c_str(), int(sheet.name.size()));
    } else {
        const size_t n = std::min<size_t>(sheet.name.size(), 255);
        b[6] = uint8_t(n);
        std::memcpy(b + 7, sheet.name.data(), n);
        length = int(7 + n);
    }
    return book.BoundSheetList.Append(op::kBoundSheet, length, b) == wb::Result::Ok ? 0
                                                                                    : EngineCode::errMemory1;
}

// Exactly one EXTERNSHEET, rebuilt from the book's copy, where the template had its own (else
// behind the last SUPBOOK): references of NAME records and formulas keep their meaning.
int PlaceExternSheet(BookData &book)
{
    const int count = std::min<int>(book.externSheetCount, (int(book.externSheet.size()) - 2) / 6);
    if (count <= 0)
        return 0;
    std::vector<uint8_t> body(book.externSheet.begin(), book.externSheet.begin() + 2 + 6 * count);
    PutU16(body.data(), uint16_t(count));
    RecordEntry *fresh = RecordList::MakePlainEntry(op::kExternSheet, int(body.size()), body.data());
    if (!fresh)
        return EngineCode::errMemory1;
    RecordEntry *anchor = nullptr; // entry to insert behind; null = front
    bool placed = false;
    RecordEntry *previous = nullptr;
    for (RecordEntry *e = book.NameList.First(); e;) {
        RecordEntry *next = e->next;
        if (e->opcode == op::kExternSheet) {
            const bool first = !placed;
            if (first) {
                book.NameList.InsertAfter(e, fresh);
                placed = true;
            }
            book.NameList.Remove(e, previous);
            if (first)
                previous = fresh;
        } else {
            if (e->opcode == op::kSupBook)
                anchor = e;
            previous = e;
        }
        e = next;
    }
    if (!placed) {
        if (anchor)
            book.NameList.InsertAfter(anchor, fresh);
        else
            book.NameList.InsertAfter(book.NameList.Last(), fresh);
    }
    return 0;
}

int AppendRecalcId(BookData &book)
{
    uint8_t b[8] = {};
    if (book.file->recalcId) {
        std::memcpy(b, book.file->recalcId->data(), 8);
    } else if (book.version == 2000 || book.version == 2002) {
        PutU16(b, op::kRecalcId);
        PutU32(b + 4, book.version == 2000 ? 92512 : 101716);
    } else {
        return 0;
    }
    return book.CountryList.Append(op::kRecalcId, 8, b) == wb::Result::Ok ? 0 : EngineCode::errMemory1;
}

RecordEntry *FindRecord(RecordList &list, uint16_t opcode)
{
    for (RecordEntry *e = list.First(); e; e = e->next)
        if (e->opcode == opcode)
            return e;
    return nullptr;
}

} // namespace

namespace
{

int WriteBookUnguarded(int index)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (book->readOnly)
        return AbandonBook(index);
    const bool biff8 = book->Biff8();

    // The active role passes over hidden sheets; when every sheet from it on is hidden nothing
    // is added or written and the book stays open.
    int active = book->activeSheet;
    while (active < book->sheetCount && (book->sheets[size_t(active)].sheetOptions & 1))
        ++active;
    if (active >= book->sheetCount)
        return EngineCode::errDontOpen;
    book->activeSheet = uint16_t(active);

    RecordWrites writes;
    if (biff8)
        writes.Take(art::AssembleBlipStore(*book));
    StringTable *strings = biff8 && book->file ? book->file->strings.get() : nullptr;
    if (strings) {
        writes.Take(strings->FinishForWrite());
        if (strings->SstList().Empty()) {
            const uint8_t empty[8] = {};
            writes.Take(strings->AddChunk(empty, 8));
        }
    }

    for (int i = 0; i < book->sheetCount; ++i) {
        SheetData &sheet = book->sheets[size_t(i)];
        writes.Take(biff8 ? WriteSheetCellsBiff8(sheet) : WriteSheetCellsBiff5(sheet));
        writes.Take(AppendClosingRecords(sheet, biff8, i == active));
        sheet.DrawingList.SetTotalSize(DrawingSizeForWrite(sheet, sheet.DrawingList));
        sheet.streamSize = sheet.SheetHeaderList.TotalSize() + sheet.ProtectionList.TotalSize() +
                           sheet.CellList.TotalSize() + sheet.LinkList.TotalSize() +
                           sheet.DrawingList.TotalSize();
        writes.Take(AppendBoundSheet(*book, sheet));
    }

    int extSstLength = 0;
    int perBucket = 0;
    if (biff8) {
        writes.Take(book->UseSelfsList.AppendWord(0x160, 1));
        const uint8_t country[4] = {1, 0, 0, 0};
        writes.Take(book->CountryList.Append(0x8C, 4, country));
        writes.Take(AppendRecalcId(*book));
        // The counts come from the template's SST header and may be anything: kept unsigned,
        // and the bucket width found without stepping through every multiple.
        const uint64_t n = strings ? strings->TotalCount() : 0;
        uint64_t b = strings ? strings->BucketSize() : 8;
        if (b == 0)
            b = 8;
        uint64_t c = b;
        if ((n / c) * 8 + 322 >= 2036)
            c = (n / 214 / b + 1) * b;
        while ((n / c) * 8 + 322 >= 2036)
            c += b;
        perBucket = int(std::min<uint64_t>(c, 0x7FFFFFFF));
        extSstLength = int((n / c) * 8 + 322);
        std::vector<uint8_t> placeholder(size_t(extSstLength), 0);
        writes.Take(book->ExtSstList.Append(op::kExtSst, extSstLength, placeholder.data()));
        writes.Take(PlaceExternSheet(*book));
    }
    if (writes.Result() != 0) {
        // A stream missing records would be a damaged workbook: none is written.
        ReleaseBookSlot(index);
        return EngineCode::errWrite;
    }

    // Positions: the globals in the writer's order, then each sheet.
    const RecordList *sst = strings ? &strings->SstList() : nullptr;
    int32_t position = book->HeaderList.TotalSize() + book->FontList.TotalSize() +
                       book->FormatList.TotalSize() + book->XfList.TotalSize() + book->StyleList.TotalSize() +
                       book->PaletteList.TotalSize() + (biff8 ? book->UseSelfsList.TotalSize() : 0) +
                       book->BoundSheetList.TotalSize() + book->CountryList.TotalSize() +
                       book->NameList.TotalSize() + book->DrawingGroupList.TotalSize();
    const int32_t sstPosition = position;
    position +=
        (sst ? sst->TotalSize() : 0) + (biff8 ? book->ExtSstList.TotalSize() : 0) + book->EofList.TotalSize();
    if (strings && book->ExtSstList.Last())
        strings->BuildExtSst(book->ExtSstList.Last()->Data(), extSstLength, perBucket, sstPosition);

    RecordEntry *boundSheet = book->BoundSheetList.First();
    for (int i = 0; i < book->sheetCount && boundSheet; ++i, boundSheet = boundSheet->next) {
        SheetData &sheet = book->sheets[size_t(i)];
        PutU32(boundSheet->Data(), uint32_t(position));
        if (RecordEntry *indexRecord = FindRecord(sheet.SheetHeaderList, op::kIndex)) {
            const int head = biff8 ? 16 : 12;
            const uint32_t base =
                uint32_t(position + sheet.SheetHeaderList.TotalSize() + sheet.ProtectionList.TotalSize());
            for (int k = 0; k < sheet.blockCount && head + 4 * k + 4 <= indexRecord->length; ++k) {
                uint8_t *p = indexRecord->Data() + head + 4 * k;
                PutU32(p, GetU32(p) + base);
            }
        }
        position += sheet.streamSize + sheet.RowBlockList.TotalSize() + sheet.DbCellList.TotalSize();
    }

    // The records are gathered in a buffer and handed to the stream a megabyte at a time (a
    // page's book in one piece) rather than one by one through the stream's page cache.
    constexpr size_t kPiece = 1u << 20;
    CompoundBookFile &file = *book->file;
    // Kept by the thread from one book to the next, as the page books of a report come one
    // after another; it never grows past a piece and a record.
    // Its bytes up to `used` are the records gathered; it only grows, so that a record is copied
    // in place without the buffer being cleared or sized again.
    thread_local std::vector<uint8_t> piece;
    const size_t room = std::min(size_t(std::max<int32_t>(position, 0)), kPiece) + 4 + kMaxRecordBody;
    if (piece.size() < room)
        piece.resize(room);
    size_t used = 0;
    auto handOver = [&file, &used] {
        const bool whole = file.Write(piece.data(), int(used)) == int(used);
        used = 0;
        return whole;
    };
    int written = WriteRecordLists(*book, sst, [&](uint16_t opcode, uint16_t length, const uint8_t *data) {
        // The positions above counted every record, so this is only a safeguard.
        if (used + 4 + length > piece.size()) {
            if (used > 0 && !handOver())
                return -1;
            if (4 + size_t(length) > piece.size())
                piece.resize(4 + size_t(length));
        }
        uint8_t *at = piece.data() + used;
        at[0] = uint8_t(opcode);
        at[1] = uint8_t(opcode >> 8);
        at[2] = uint8_t(length);
        at[3] = uint8_t(length >> 8);
        if (length > 0)
            std::memcpy(at + 4, data, length);
        used += 4 + size_t(length);
        return used < kPiece || handOver() ? 0 : -1;
    });
    if (written == 0 && used > 0 && !handOver())
        written = EngineCode::errWrite;
    // A stream that could not be written leaves no half-written workbook behind.
    if (written == 0)
        book->written = 1;
    const int released = ReleaseBookSlot(index);
    return written == 0 && released == 0 ? 0 : EngineCode::errWrite;
}

} // namespace

int WriteBook(int index)
{
    NoteWriteRefusal(0);
    try {
        return WriteBookUnguarded(index);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // Whatever failed inside, the book goes and its unfinished file with it.
        try {
            ReleaseBookSlot(index);
        } catch (const ThreadEnd &) {
            throw;
        } catch (...) {
            TakeBook(index);
        }
        return EngineCode::errWrite;
    }
}

int WriteRefusalEngine(void)
{
    return WriteRefusal();
}
