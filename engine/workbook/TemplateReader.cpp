/*
 * Reads a BIFF workbook template in two passes. PrescanGlobals walks the globals stream once. It
 * fills the file's sheet directory, encryption flag, BIFF version, row limit and RECALCID copy,
 * and feeds the SST and its CONTINUE records into the file's string table, which it then decodes.
 * ReadGlobals sorts the global records into the book's per-kind record lists, keeping header,
 * font, format, XF, style, palette, name and drawing-group records and dropping the rest.
 * ReadBookRecords relies on the prescan's directory and string table: it copies those strings into
 * a book, reads the globals, then names each sheet and reads each distinct sheet substream.
 */
#include "engine/workbook/TemplateReader.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CellFormatRecord.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/SheetReader.h"
#include "engine/workbook/StringTable.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/VariableTable.h"
#include "engine/workbook/WorkbookWriter.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/Workbook.h"

using namespace wb;

// Returns the number of directory entries found, or 0 when the stream cannot be sought. The
// directory and encryption flag are reset first, so a second prescan does not append to the first
// one's entries.
int wb::PrescanGlobals(CompoundBookFile &file)
{
    file.sheetDirectory.clear();
    file.encrypted = false;
    if (file.Seek(0) < 0)
        return 0;
    // An SST body of exactly 8 bytes holds only the two counts, with its strings in the following
    // CONTINUE. Those bytes are held back and joined to that record, so AddChunk's first call
    // receives one SST body holding both counts and strings.
    uint8_t held[8] = {};
    bool headerHeld = false;
    // A chunk the table cannot take ends it there: the strings before it stay readable, as in a
    // table cut short, and no later chunk is read out of place.
    bool tableEnded = false;
    // The last record other than CONTINUE, so that every CONTINUE in a run after an SST counts as
    // part of the table.
    uint16_t previous = 0;
    uint16_t opcode = 0, length = 0;
    bool first = true;
    while (file.ReadRecord(opcode, length) == Result::Ok) {
        const uint8_t *body = file.recordBuffer.data();
        if (opcode == op::kEof)
            break;
        if (opcode == op::kFilePass)
            file.encrypted = true;
        // The globals BOF tells the record layout; a few writers put BIFF8 records into a
        // stream named "Book".
        if (first && opcode == op::kBof && length >= 2) {
            // Only the first record's BOF is used. A version other than 0x0600 or 0x0500 leaves
            // biff8 and rowLimit as they were.
            const uint16_t biffVersion = GetU16(body);
            if (biffVersion == 0x0600 || biffVersion == 0x0500) {
                file.biff8 = biffVersion == 0x0600 ? 1 : 0;
                file.rowLimit = file.biff8 ? 0x10000 : 0x4000;
            }
        }
        first = false;
        const bool sstPart = opcode == op::kSst || (opcode == op::kContinue && previous == op::kSst);
        if (sstPart && file.strings && !tableEnded) {
            // For example, an 8-byte SST followed by a 100-byte CONTINUE reaches AddChunk as one
            // 108-byte chunk.
            if (opcode == op::kSst && length == 8) {
                std::memcpy(held, body, 8);
                headerHeld = true;
            } else if (headerHeld) {
                std::vector<uint8_t> joined(held, held + 8);
                joined.insert(joined.end(), body, body + length);
                tableEnded = file.strings->AddChunk(joined.data(), int(joined.size())) != Result::Ok;
                headerHeld = false;
            } else {
                // An SST longer than 8 bytes, or a CONTINUE after the joined one, goes to the
                // table as its own chunk.
                tableEnded = file.strings->AddChunk(body, length) != Result::Ok;
            }
        } else if (opcode == op::kExtSst && file.strings) {
            file.strings->ReadExtSst(body, length);
        } else if (opcode == op::kRecalcId && length == 8 && GetU16(body) == op::kRecalcId &&
                   GetU16(body + 2) == 0) {
            // RECALCID's body repeats its own opcode, then a zero, then a 32-bit build. Only the
            // three builds listed set a version; any other leaves file.version and recalcId
            // untouched.
            const uint32_t build = GetU32(body + 4);
            int version = 0;
            if (build == 80000 || build == 101716)
                version = 2002;
            if (build == 92512)
                version = 2000;
            if (version) {
                file.version = int16_t(version);
                file.recalcId = std::make_unique<std::array<uint8_t, 8>>();
                std::memcpy(file.recalcId->data(), body, 8);
            }
        } else if (opcode == op::kBoundSheet && length >= 7) {
            SheetDirEntry entry;
            entry.offset = GetU32(body + field::kBoundSheetOffset);
            entry.options = GetU16(body + field::kBoundSheetOptions);
            const uint8_t *name = body + field::kBoundSheetName;
            const int count = name[0];
            // rawName keeps the bytes from the name's count to the record's end as read. The
            // decoded name goes in entry.name. In BIFF5 that name is cut to the bytes present: a
            // count of 10 in a 12-byte record gives 5 characters.
            entry.rawName.assign(name, body + length);
            if (file.biff8) {
                if (length >= 8)
                    entry.name = ReadBiff8Chars(body + 8, count, body[7] ? 1 : 0, length - 8);
            } else {
                entry.name.assign(reinterpret_cast<const char *>(body + 7),
                                  size_t(std::min(count, length - 7)));
            }
            file.sheetDirectory.push_back(std::move(entry));
        }
        if (opcode != op::kContinue)
            previous = opcode;
    }
    // A damaged table leaves the strings before the damage readable; the book still opens.
    if (file.strings)
        static_cast<void>(file.strings->Decode());
    // sheetCount is capped to fit int16_t, while the return value is the full directory size.
    file.sheetCount = int16_t(std::min<size_t>(file.sheetDirectory.size(), 0x7FFF));
    return int(file.sheetDirectory.size());
}

namespace
{

bool InSet(uint16_t opcode, std::initializer_list<uint16_t> set)
{
    return std::find(set.begin(), set.end(), opcode) != set.end();
}

// The opcodes listed here are copied into the book's HeaderList unchanged.
bool IsHeaderRecord(uint16_t o)
{
    if (o >= 0xBF && o <= 0xC3)
        return true;
    return InSet(o,
                 {op::kBof, 0x0E, 0x12, 0x13, 0x19, 0x22,  0x3D,  0x40,  0x42,  0x5C,  0x8D,  0x9C,  0xA4,
                  0xD3,     0xDA, 0xE1, 0xE2, 0xEA, 0x13D, 0x161, 0x162, 0x1AF, 0x1B7, 0x1BA, 0x1BC, 0x1BD});
}

// Reads the template's globals into the book. 0, or -1.
int ReadGlobals(BookData &book, CompoundBookFile &tpl)
{
    // Returns -1 for an encrypted template, a malformed BIFF8 EXTERNSHEET, or any failed append.
    // It returns 0 when the stream cannot be sought.
    const bool biff8 = tpl.biff8 != 0;
    if (tpl.Seek(0) < 0)
        return 0;
    uint16_t opcode = 0, length = 0;
    bool firstFont = true;
    int xfCount = 0;
    int boundSheets = 0;
    bool continueToDrawingGroup = false;
    // Collects every append's result, so one failed append makes the final result -1 without
    // ending the pass early.
    RecordWrites writes;
    while (tpl.ReadRecord(opcode, length) == Result::Ok) {
        const uint8_t *body = tpl.recordBuffer.data();
        if (opcode == op::kFilePass)
            return -1;
        if (opcode == op::kEof)
            break;
        bool dropped = false;
        if (IsHeaderRecord(opcode)) {
            writes.Take(book.HeaderList.Append(opcode, length, body));
            if (opcode == op::kWindow1 && length >= 12)
                book.activeSheet = GetU16(body + 10);
            // When both OBPROJ and OBNOMACROS appear, the later record decides projectFlag.
            if (opcode == op::kObProj)
                book.projectFlag = 1;
            if (opcode == op::kObNoMacros)
                book.projectFlag = 0;
        } else if (opcode == op::kFont) {
            writes.Take(book.FontList.AppendReserved(opcode, length, body, 47));
            // Font heights are in twentieths of a point: 240 gives a default height of 12.0.
            if (firstFont && length >= 2)
                book.defaultFontHeight = GetU16(body) / 20.0;
            firstFont = false;
        } else if (opcode == op::kFormat) {
            writes.Take(book.FormatList.Append(opcode, length, body));
            // nextFormatNumber ends one past the highest format number read: formats 164 and 170
            // give 171.
            if (length >= 2)
                book.nextFormatNumber = std::max<int32_t>(book.nextFormatNumber, GetU16(body) + 1);
        } else if (opcode == op::kXf) {
            writes.Take(book.XfList.Append(opcode, length, body));
            // The post-increment skips the first kBuiltInXfCount XFs; only the XFs after them get
            // a decoded XfAttr entry.
            if (xfCount++ >= kBuiltInXfCount) {
                XfAttr attr{};
                DecodeXfRecord(body, length, &attr, biff8);
                writes.Take(book.XfAttrList.Append(op::kXf, int(sizeof attr), &attr));
            }
        } else if (opcode == op::kStyle) {
            writes.Take(book.StyleList.Append(opcode, length, body));
        } else if (opcode == op::kPalette || opcode == 0x105C) {
            writes.Take(book.PaletteList.Append(opcode, length, body));
        } else if (InSet(opcode,
                         {op::kExternCount, op::kExternSheet, op::kName, op::kExternName, op::kSupBook})) {
            writes.Take(book.NameList.Append(opcode, length, body));
            if (opcode == op::kExternSheet) {
                if (biff8) {
                    if (length < 2)
                        return -1;
                    // A count followed by 6 bytes per reference: a count of 3 needs 20 bytes,
                    // which must fit both the record and the book's copy buffer. BIFF5 instead
                    // counts the EXTERNSHEET records.
                    const int count = GetU16(body);
                    const int size = 2 + 6 * count;
                    if (size > kExternSheetCopySize || size > length)
                        return -1;
                    book.externSheet.assign(body, body + size);
                    book.externSheetCount = count;
                } else {
                    ++book.externSheetCount;
                }
            }
        } else if (opcode == op::kMsoDrawingGroup) {
            writes.Take(book.DrawingGroupList.Append(opcode, length, body));
            // Only a dropped record clears this flag, so any CONTINUE that follows kept records
            // after the drawing group is added to the drawing group list.
            continueToDrawingGroup = true;
        } else if (opcode == op::kContinue) {
            if (continueToDrawingGroup)
                writes.Take(book.DrawingGroupList.Append(opcode, length, body));
            else
                dropped = true;
        } else if (opcode == op::kBoundSheet) {
            // The options of BOUNDSHEETs beyond the book's sheet count are not stored, though
            // every BOUNDSHEET is still counted.
            if (length >= 6 && boundSheets < book.sheetCount)
                book.sheets[size_t(boundSheets)].sheetOptions = GetU16(body + 4);
            ++boundSheets;
        } else {
            dropped = true;
        }
        if (dropped)
            continueToDrawingGroup = false;
    }
    // A copy missing records would be written damaged.
    return writes.Result() == 0 ? 0 : -1;
}

} // namespace

int wb::ReadGlobalRecords(BookData &book, CompoundBookFile &file)
{
    return ReadGlobals(book, file);
}

int wb::ReadBookRecords(int index, CompoundBookFile &tpl)
{
    // -1 when no book is open at `index`.
    BookData *book = BookAt(index);
    if (!book)
        return -1;
    // In BIFF8, the template's SST and CONTINUE records are added to the book's string table in
    // order, along with its EXTSST bucket size and entries. This way the book starts with the
    // template's strings and indexes.
    if (tpl.biff8 && tpl.strings && book->file && book->file->strings) {
        StringTable &from = *tpl.strings;
        StringTable &to = *book->file->strings;
        for (RecordEntry *e = from.SstList().First(); e; e = e->next)
            if (Failed(to.AddChunk(e->Data(), e->RecordLength())))
                return -1;
        to.SetBucketSize(from.BucketSize());
        for (const auto &bucket : from.Buckets())
            to.AppendBucket(bucket);
    }
    if (ReadGlobals(*book, tpl) != 0)
        return -1;
    // Only sheets present both in the directory and in the book are read.
    const int sheets = std::min<int>(int(tpl.sheetDirectory.size()), book->sheetCount);
    std::set<uint32_t> readOffsets;
    for (int i = 0; i < sheets; ++i) {
        const SheetDirEntry &entry = tpl.sheetDirectory[size_t(i)];
        SheetData &sheet = book->sheets[size_t(i)];
        // Other programs write names beyond the 31 characters Excel allows: a copy keeps every
        // name as read, so only an empty name keeps the sheet's default one.
        if (StoreSheetName(index, i, entry.name.c_str()) == 0 || !entry.name.empty()) {
            sheet.name = entry.name;
            sheet.fileName = entry.rawName;
            sheet.fileNameAnsi = entry.name;
        }
        // A sheet with option bit 0x200 set keeps its name but has no substream read.
        if (entry.options & 0x200)
            continue;
        // Two sheets never share a substream; a file that says so gets it read once, so that
        // repeated offsets cannot multiply the memory a template takes.
        if (!readOffsets.insert(entry.offset).second)
            continue;
        // A failure in any sheet's reader fails the whole copy with -1.
        SheetReader reader(*book, tpl, i);
        if (reader.Run(entry.offset) != 0)
            return -1;
    }
    return 0;
}
