/*
 * Builds and streams the records of a BIFF5 or BIFF8 workbook. The globals-header writers fill a
 * new book's header list. WriteSheetCells, behind the Biff5/Biff8 entry points, merges a sheet's
 * cell list and ROW list into blocks of up to 32 ROW records with one DBCELL each. It derives the
 * INDEX body from the block offsets and then rebuilds the sheet header list around it.
 * WriteRecordLists later streams the book lists, then each sheet's header, protection, cell area
 * and link lists through one RecordSink. WriteCellArea pairs each 32-row block with the next
 * DBCELL, so it relies on RowBlockList and DbCellList coming from the same WriteSheetCells pass.
 */
#include "engine/workbook/WorkbookWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/TextConversion.h"

using namespace wb;

namespace
{

// Fixed author name of WRITEACCESS; ASCII so that both forms store it byte for byte.
constexpr const char *kAuthorName = "Sheltra";

// Opcodes used only by this file's writers; shared ones come from the op namespace.
constexpr uint16_t kOpInterfaceHdr = 0xE1;
constexpr uint16_t kOpMms = 0xC1;
constexpr uint16_t kOpToolbarHdr = 0xBF;
constexpr uint16_t kOpToolbarEnd = 0xC0;
constexpr uint16_t kOpInterfaceEnd = 0xE2;
constexpr uint16_t kOpWriteAccess = 0x5C;
constexpr uint16_t kOpCodePage = 0x42;
constexpr uint16_t kOpDsf = 0x161;
constexpr uint16_t kOpTabId = 0x13D;
constexpr uint16_t kOpTabIdConf = 0xEA;
constexpr uint16_t kOpWindowProtect = 0x19;
constexpr uint16_t kOpProtect = 0x12;
constexpr uint16_t kOpPassword = 0x13;
constexpr uint16_t kOpProt4Rev = 0x1AF;
constexpr uint16_t kOpProt4RevPass = 0x1BC;
constexpr uint16_t kOpBackup = 0x40;
constexpr uint16_t kOpHideObj = 0x8D;
constexpr uint16_t kOp1904 = 0x22;
constexpr uint16_t kOpPrecision = 0x0E;
constexpr uint16_t kOpRefreshAll = 0x1B7;
constexpr uint16_t kOpBookBool = 0xDA;
constexpr uint16_t kOpCalcMode = 0x0D;
constexpr uint16_t kOpCalcCount = 0x0C;
constexpr uint16_t kOpRefMode = 0x0F;
constexpr uint16_t kOpIteration = 0x11;
constexpr uint16_t kOpDelta = 0x10;
constexpr uint16_t kOpSaveRecalc = 0x5F;
constexpr uint16_t kOpGridSet = 0x82;
constexpr uint16_t kOpGuts = 0x80;
constexpr uint16_t kOpCountry = 0x8C;

// The 16-byte BIFF8 form carries version 0x0600 and the 8-byte BIFF5 form 0x0500. The second word
// picks the globals substream (0x0005) or a worksheet (0x0010). Both forms fill the same zeroed
// buffer, and BIFF5 appends only its first 8 bytes.
int AppendBof(RecordList &list, bool biff8, bool globals)
{
    RecordWrites writes;
    uint8_t b[16] = {};
    if (biff8) {
        PutU16(b, 0x0600);
        PutU16(b + 2, globals ? 0x0005 : 0x0010);
        PutU16(b + 4, 0x0E91);
        PutU16(b + 6, 0x07CC);
        PutU32(b + 8, 0x41);
        PutU32(b + 12, 0x06);
        writes.Take(list.Append(op::kBof, 16, b));
    } else {
        PutU16(b, 0x0500);
        PutU16(b + 2, globals ? 0x0005 : 0x0010);
        PutU16(b + 4, 0x0C31);
        PutU16(b + 6, 0x07CA);
        writes.Take(list.Append(op::kBof, 8, b));
    }
    return writes.Result();
}

// Fills the 18-byte WINDOW1 body from one of two tables of nine words, chosen by format. The words
// at offsets 10 and 12 stay 0 here; WriteList replaces them with book.activeSheet each time the
// record is streamed.
int AppendWindow1(RecordList &list, bool biff8)
{
    const uint16_t v5[9] = {480, 60, 12345, 6060, 0x38, 0, 0, 1, 600};
    const uint16_t v8[9] = {240, 45, 14955, 7425, 0x38, 0, 0, 1, 600};
    uint8_t b[18];
    for (int i = 0; i < 9; ++i)
        PutU16(b + 2 * i, biff8 ? v8[i] : v5[i]);
    return list.Append(op::kWindow1, 18, b) == wb::Result::Ok ? 0 : EngineCode::errMemory1;
}

// One 16-bit id per sheet, counting up from first. For example, sheetCount 3 and first 1 give 1,
// 2, 3. A sheetCount of 0 appends an empty body.
int AppendTabId(RecordList &list, int sheetCount, int first)
{
    std::vector<uint8_t> b(size_t(sheetCount) * 2);
    for (int i = 0; i < sheetCount; ++i)
        PutU16(b.data() + 2 * i, uint16_t(first + i));
    return list.Append(kOpTabId, int(b.size()), b.data()) == wb::Result::Ok ? 0 : EngineCode::errMemory1;
}

} // namespace

// Appends the fixed BIFF5 globals header in stream order. The header is meant to be streamed with
// WriteList, which inserts the book's names after FNGROUPCOUNT.
int wb::WriteGlobalsHeaderBiff5(RecordList &list, int sheetCount)
{
    RecordWrites writes;
    writes.Take(AppendBof(list, false, true));
    writes.Take(list.AppendEmpty(kOpInterfaceHdr));
    writes.Take(list.AppendWord(kOpMms, 0));
    writes.Take(list.AppendEmpty(kOpToolbarHdr));
    const uint8_t r164[6] = {0x01, 0x00, 0x10, 0x0F, 0x00, 0x00};
    writes.Take(list.Append(0xA4, 6, r164));
    writes.Take(list.AppendEmpty(kOpToolbarEnd));
    writes.Take(list.AppendEmpty(kOpInterfaceEnd));
    // The BIFF5 body is 54 bytes: a length byte, then the name's 8-bit characters, with the rest
    // left zero.
    uint8_t access[54] = {};
    const size_t n = std::strlen(kAuthorName);
    access[0] = uint8_t(n);
    std::memcpy(access + 1, kAuthorName, n);
    writes.Take(list.Append(kOpWriteAccess, 54, access));
    writes.Take(list.AppendWord(kOpCodePage, 932));
    // Sheet ids start at 0 here, but at 1 in the BIFF8 header.
    writes.Take(AppendTabId(list, sheetCount, 0));
    writes.Take(list.AppendWord(kOpTabIdConf, 0xFFFF));
    // When WriteList streams HeaderList of a BIFF5 book, it emits NameList right after this
    // record. WriteRecordLists checks for this record to avoid writing the names twice.
    writes.Take(list.AppendWord(op::kFnGroupCount, 14));
    writes.Take(list.AppendWord(kOpWindowProtect, 0));
    writes.Take(list.AppendWord(kOpProtect, 0));
    writes.Take(list.AppendWord(kOpPassword, 0));
    writes.Take(AppendWindow1(list, false));
    writes.Take(list.AppendWord(kOpBackup, 0));
    writes.Take(list.AppendWord(kOpHideObj, 0));
    writes.Take(list.AppendWord(kOp1904, 0));
    writes.Take(list.AppendWord(kOpPrecision, 1));
    writes.Take(list.AppendWord(kOpBookBool, 0));
    return writes.Result();
}

// Differs from the BIFF5 header in several ways: INTERFACEHDR carries 1200, there are no toolbar
// records, and WRITEACCESS takes 112 bytes. It also adds DSF instead of TABIDCONF, the two
// PROT4REV records and REFRESHALL.
int wb::WriteGlobalsHeaderBiff8(RecordList &list, int sheetCount)
{
    RecordWrites writes;
    writes.Take(AppendBof(list, true, true));
    writes.Take(list.AppendWord(kOpInterfaceHdr, 1200));
    writes.Take(list.AppendWord(kOpMms, 0));
    writes.Take(list.AppendEmpty(kOpInterfaceEnd));
    uint8_t access[112];
    // The body is padded with spaces after the name. It holds a 16-bit character count, then a
    // flag byte of 0 marking 8-bit characters, then the name.
    std::memset(access, 0x20, sizeof access);
    const size_t n = std::strlen(kAuthorName);
    PutU16(access, uint16_t(n));
    access[2] = 0;
    std::memcpy(access + 3, kAuthorName, n);
    writes.Take(list.Append(kOpWriteAccess, 112, access));
    writes.Take(list.AppendWord(kOpCodePage, 1200));
    writes.Take(list.AppendWord(kOpDsf, 0));
    writes.Take(AppendTabId(list, sheetCount, 1));
    writes.Take(list.AppendWord(op::kFnGroupCount, 14));
    writes.Take(list.AppendWord(kOpWindowProtect, 0));
    writes.Take(list.AppendWord(kOpProtect, 0));
    writes.Take(list.AppendWord(kOpPassword, 0));
    writes.Take(list.AppendWord(kOpProt4Rev, 0));
    writes.Take(list.AppendWord(kOpProt4RevPass, 0));
    writes.Take(AppendWindow1(list, true));
    writes.Take(list.AppendWord(kOpBackup, 0));
    writes.Take(list.AppendWord(kOpHideObj, 0));
    writes.Take(list.AppendWord(kOp1904, 0));
    writes.Take(list.AppendWord(kOpPrecision, 1));
    writes.Take(list.AppendWord(kOpRefreshAll, 0));
    writes.Take(list.AppendWord(kOpBookBool, 0));
    return writes.Result();
}

// Zeroes the stored SETUP body and sets the fields a new sheet starts with. sheet.setup must hold
// at least 34 bytes, since BuildSheetHeader copies 34. The option word at offset 10 is left 0, so
// SetupOptionsForWrite later builds it almost entirely from the reset printOptions.
void wb::SetDefaultPageSetup(SheetData &sheet)
{
    uint8_t *s = sheet.setup.data();
    std::memset(s, 0, sheet.setup.size());
    PutU16(s + 0, 9);   // A4
    PutU16(s + 2, 100); // scale
    PutU16(s + 4, 1);   // first page number
    PutU16(s + 6, 1);   // fit width
    PutU16(s + 8, 1);   // fit height
    // Doubles at offsets 16 and 24 and the word at 32, all inside the 34 bytes BuildSheetHeader
    // copies.
    PutDouble(s + 16, 0.5);
    PutDouble(s + 24, 0.5);
    PutU16(s + 32, 1);
    sheet.printOptions = PrintOptions{};
}

// Keeps only bits 0x04 and 0x40 of the stored word at offset 10 and rebuilds the rest from
// printOptions. Each flag but orientation uses only its low bit, so a value of 2 adds nothing,
// while any nonzero orientation sets 0x02. Example: stored 0x0047 with orientation 1 and draft 1
// gives 0x44 | 0x02 | 0x10 = 0x56.
uint16_t wb::SetupOptionsForWrite(const SheetData &sheet)
{
    const PrintOptions &p = sheet.printOptions;
    uint16_t options = GetU16(sheet.setup.data() + 10) & 0x44;
    options |= uint16_t(p.pageOrder & 1);
    options |= uint16_t(p.orientation ? 2 : 0);
    options |= uint16_t((p.blackAndWhite & 1) * 8);
    options |= uint16_t((p.draft & 1) * 16);
    options |= uint16_t((p.notesOn & 1) * 32);
    options |= uint16_t((p.useFirstPageNumber & 1) * 128);
    if (p.notesMode == 1)
        options |= 512;
    return options;
}

// Converts inches to millimetres and compares within 1e-6 mm. Indices 0 and 1 (left, right in
// BuildSheetHeader's order) use 20 mm; any other index uses 25 mm. Example: 0.75 in is 19.05 mm,
// so a left margin of 0.75 differs and its record is written.
bool wb::MarginDiffers(int which, double inches)
{
    const double standard = which < 2 ? 20.0 : 25.0;
    return std::fabs(inches * 25.4 - standard) > 1e-6;
}

// data[0] is the flag byte, where 1 means 16-bit units. The code reads length bytes after it; in
// the wide form an odd trailing byte is ignored. Units below 33 are skipped, and the next two must
// both be '*'. Example: " **x" gives 1, while "*" or " *a" gives 0.
int wb::IsVariableTextBox(const uint8_t *data, int length)
{
    if (!data || length <= 0)
        return 0;
    const bool wide = data[0] == 1;
    const uint8_t *chars = data + 1;
    // Leading blanks and control characters do not count; "*" is ASCII in both forms.
    std::vector<uint16_t> units;
    if (wide) {
        for (int i = 0; i + 1 < length; i += 2)
            units.push_back(GetU16(chars + i));
    } else {
        for (int i = 0; i < length; ++i)
            units.push_back(chars[i]);
    }
    size_t i = 0;
    while (i < units.size() && units[i] < 33)
        ++i;
    return i + 1 < units.size() && units[i] == '*' && units[i + 1] == '*' ? 1 : 0;
}

namespace
{

// Walks a drawing list the way it is written: a TXO whose text box holds a variable keeps
// its place but drops the two CONTINUE records that follow it.
template <typename Visit>
void WalkDrawingForWrite(const SheetData &sheet, const RecordList &list, Visit visit)
{
    // textBox counts TXO records in list order and indexes sheet.textBoxVariable with that count.
    // The count includes TXOs that are not blanked, so the flags line up with every text box.
    int textBox = 0;
    int skip = 0;
    for (RecordEntry *e = list.First(); e; e = e->next) {
        // Only CONTINUE records are dropped. Any other record resets skip, so a blanked TXO
        // followed by fewer than two CONTINUEs loses just those present.
        if (skip > 0 && e->opcode == op::kContinue) {
            --skip;
            continue;
        }
        skip = 0;
        bool blank = false;
        if (IsSheetTextBox(*e)) {
            const int t = textBox++;
            if (t < int(sheet.textBoxVariable.size()) && sheet.textBoxVariable[size_t(t)] == 1 &&
                e->RecordLength() >= 14) {
                blank = true;
                skip = 2;
            }
        }
        // The blanked TXO itself is still visited, flagged by blank, so it keeps its place and its
        // length.
        visit(e, blank);
    }
}

// The stored block starts with the first record's 4-byte header, and e->length counts every byte
// after it. Example: FORMULA with 22 bytes plus STRING with 5 gives a length of 31, so left is 35.
// The two passes then consume 26 and 9 bytes. A tail of 1 to 3 bytes ends the loop without error.
int EmitKeyed(const RecordEntry *e, const RecordSink &sink)
{
    // A keyed entry may carry complete records behind its first one (FORMULA + STRING).
    const uint8_t *p = e->Stored();
    int left = int(e->length) + 4;
    while (left >= 4) {
        const uint16_t opcode = GetU16(p);
        const uint16_t length = GetU16(p + 2);
        // An inner length that runs past the block stops the entry with -1 before anything beyond
        // it is sent.
        if (int(length) + 4 > left)
            return -1;
        if (sink(opcode, length, p + 4) != 0)
            return -1;
        p += 4 + length;
        left -= 4 + length;
    }
    return 0;
}

// Keyed entries may expand to several records; plain ones are sent as one.
int EmitEntry(const RecordEntry *e, const RecordSink &sink)
{
    if (e->keyed)
        return EmitKeyed(e, sink);
    return sink(e->opcode, e->length, e->Data()) == 0 ? 0 : -1;
}

} // namespace

// Adds length plus the 4-byte header of each record the walk keeps. A blanked TXO counts its full
// length, but its two dropped CONTINUEs are not counted, matching what WriteCellArea sends.
int32_t wb::DrawingSizeForWrite(const SheetData &sheet, const RecordList &drawingList)
{
    int32_t total = 0;
    WalkDrawingForWrite(sheet, drawingList,
                        [&](const RecordEntry *e, bool) { total += int32_t(e->length) + 4; });
    return total;
}

namespace
{

// body is the 16-byte ROW body to be written. cellBytes feeds the DBCELL and block sizes. hasCells
// is false for rows that come only from RowList.
struct RowOut {
    int row;
    uint8_t body[16];
    int cellBytes; // bytes of this row's cells in the cell list
    bool hasCells;
};

// Frees and rebuilds SheetHeaderList in a fixed order. INDEX takes sheet.indexBody and DIMENSIONS
// the passed rows and columns, so this must run after WriteSheetCells has computed both.
int BuildSheetHeader(SheetData &sheet, bool biff8, int firstRow, int lastRowPlusOne, int firstColumn,
                     int lastColumnPlusOne)
{
    RecordWrites writes;
    RecordList &h = sheet.SheetHeaderList;
    h.Free();
    writes.Take(AppendBof(h, biff8, false));
    writes.Take(h.Append(op::kIndex, int(sheet.indexBody.size()), sheet.indexBody.data()));
    writes.Take(h.AppendWord(kOpCalcMode, 1));
    writes.Take(h.AppendWord(kOpCalcCount, 100));
    writes.Take(h.AppendWord(kOpRefMode, 1));
    writes.Take(h.AppendWord(kOpIteration, 0));
    uint8_t delta[8];
    PutDouble(delta, 0.001);
    writes.Take(h.Append(kOpDelta, 8, delta));
    writes.Take(h.AppendWord(kOpSaveRecalc, 1));
    writes.Take(h.AppendWord(op::kPrintHeaders, uint16_t(sheet.printHeaders)));
    writes.Take(h.AppendWord(op::kPrintGridlines, uint16_t(sheet.printGridlines)));
    writes.Take(h.AppendWord(kOpGridSet, 1));
    const uint8_t guts[8] = {};
    writes.Take(h.Append(kOpGuts, 8, guts));
    uint8_t drh[4];
    PutU16(drh, sheet.defaultRowOptions);
    PutU16(drh + 2, sheet.defaultRowHeight);
    writes.Take(h.Append(op::kDefaultRowHeight, 4, drh));
    // COUNTRY is written only in the BIFF5 form.
    if (!biff8) {
        const uint8_t country[4] = {81, 0, 81, 0};
        writes.Take(h.Append(kOpCountry, 4, country));
    }
    // fitToPage adds bit 0x100 to the stored WSBOOL word without changing sheet.wsBool.
    writes.Take(h.AppendWord(op::kWsBool, uint16_t(sheet.fitToPage ? (sheet.wsBool | 0x100) : sheet.wsBool)));

    // No record is written when there are no positions. Entries take 2 bytes in BIFF5, or 6 in
    // BIFF8 (position, 0, span). The count is capped to what fits in kMaxRecordBody, and later
    // positions are dropped. Example: 3 horizontal breaks in BIFF8 give 2 + 18 = 20 bytes, each
    // with span 255.
    auto breaks = [&](uint16_t opcode, const std::vector<int32_t> &positions, uint16_t span) {
        if (positions.empty())
            return;
        const int width = biff8 ? 6 : 2;
        const int count = std::min<int>(int(positions.size()), (kMaxRecordBody - 2) / width);
        std::vector<uint8_t> b(size_t(2 + count * width));
        PutU16(b.data(), uint16_t(count));
        for (int i = 0; i < count; ++i) {
            uint8_t *p = b.data() + 2 + i * width;
            PutU16(p, uint16_t(positions[size_t(i)]));
            if (biff8) {
                PutU16(p + 2, 0);
                PutU16(p + 4, span);
            }
        }
        writes.Take(h.Append(opcode, int(b.size()), b.data()));
    };
    breaks(op::kHorizontalPageBreaks, sheet.horizontalBreaks, 255);
    breaks(op::kVerticalPageBreaks, sheet.verticalBreaks, 0xFFFF);

    // HEADER and FOOTER are written even when their stored bodies are empty, as zero-length
    // records.
    writes.Take(h.Append(op::kHeader, int(sheet.header.size()), sheet.header.data()));
    writes.Take(h.Append(op::kFooter, int(sheet.footer.size()), sheet.footer.data()));
    writes.Take(h.AppendWord(op::kHCenter, uint16_t(sheet.hCenter)));
    writes.Take(h.AppendWord(op::kVCenter, uint16_t(sheet.vCenter)));
    const uint16_t marginOps[4] = {op::kLeftMargin, op::kRightMargin, op::kTopMargin, op::kBottomMargin};
    // Only margins that differ from their default get a record.
    for (int i = 0; i < 4; ++i) {
        if (!MarginDiffers(i, sheet.margins[size_t(i)]))
            continue;
        uint8_t m[8];
        PutDouble(m, sheet.margins[size_t(i)]);
        writes.Take(h.Append(marginOps[i], 8, m));
    }
    if (sheet.hasPrinterSettings)
        writes.Take(h.Append(op::kPls, int(sheet.printerSettings.size()), sheet.printerSettings.data()));
    // The stored SETUP body is copied so its option word can be replaced for writing without
    // changing sheet.setup.
    uint8_t setup[34];
    std::memcpy(setup, sheet.setup.data(), 34);
    PutU16(setup + 10, SetupOptionsForWrite(sheet));
    writes.Take(h.Append(op::kSetup, 34, setup));
    writes.Take(h.AppendWord(op::kDefColWidth, uint16_t(sheet.defColWidth)));
    // COLINFO and SORT entries are copied in list order, using each entry's full record length.
    for (RecordEntry *e = sheet.ColInfoList.First(); e; e = e->next)
        writes.Take(h.Append(e->opcode, e->RecordLength(), e->Data()));
    for (RecordEntry *e = sheet.SortList.First(); e; e = e->next)
        writes.Take(h.Append(e->opcode, e->RecordLength(), e->Data()));
    // BIFF8 uses 32-bit row fields in a 14-byte body; BIFF5 uses 16-bit ones in 10 bytes. The
    // trailing bytes stay zero.
    uint8_t dim[14] = {};
    if (biff8) {
        PutU32(dim, uint32_t(firstRow));
        PutU32(dim + 4, uint32_t(lastRowPlusOne));
        PutU16(dim + 8, uint16_t(firstColumn));
        PutU16(dim + 10, uint16_t(lastColumnPlusOne));
        writes.Take(h.Append(op::kDimensions, 14, dim));
    } else {
        PutU16(dim, uint16_t(firstRow));
        PutU16(dim + 2, uint16_t(lastRowPlusOne));
        PutU16(dim + 4, uint16_t(firstColumn));
        PutU16(dim + 6, uint16_t(lastColumnPlusOne));
        writes.Take(h.Append(op::kDimensions, 10, dim));
    }
    return writes.Result();
}

// Rebuilds RowBlockList and DbCellList from scratch, so repeated calls do not pile up blocks. The
// steps are: collect rows that have cells, collect ROW records, merge the two in row order, cut
// the result into 32-row blocks, fill indexBody, and finally build the header.
int WriteSheetCells(SheetData &sheet, bool biff8)
{
    RecordWrites writes;
    sheet.RowBlockList.Free();
    sheet.DbCellList.Free();
    sheet.blockRows = 0;
    sheet.blockCount = 0;
    // The default ROW options add 0x40 when the sheet's default height exceeds 270.
    const uint16_t defaultOptions = sheet.defaultRowHeight > 270 ? 0x0140 : 0x0100;

    // Rows that hold cells, with their column span and the bytes of their cells.
    struct CellRow {
        // Starts at 256 and -1 so that the first cell's columns replace both through min and max.
        int first = 256, last = -1, bytes = 0;
    };
    // Both lists are in row order as a rule: sorted vectors instead of maps, sorted again only
    // when a row stands out of order.
    std::vector<std::pair<int, CellRow>> cellRows;
    // Room for a page's rows at once, rather than grown a few rows at a time.
    cellRows.reserve(64);
    int sheetFirstColumn = 256, sheetLastColumn = -1;
    bool cellsInOrder = true;
    for (RecordEntry *e = sheet.CellList.First(); e; e = e->next) {
        // Consecutive cells of one row share an entry, so an out-of-order row gets a second entry.
        // Example: cells in rows 3, 5, 3 give entries 3, 5, 3. The sort and merge below turn these
        // into 3 and 5, with row 3's bytes and spans combined.
        if (cellRows.empty() || cellRows.back().first != e->Row()) {
            cellsInOrder = cellsInOrder && (cellRows.empty() || cellRows.back().first < e->Row());
            cellRows.push_back({e->Row(), CellRow{}});
        }
        CellRow &r = cellRows.back().second;
        r.first = std::min(r.first, e->FirstColumn());
        r.last = std::max(r.last, e->LastColumn());
        r.bytes += int(e->length) + 4;
        sheetFirstColumn = std::min(sheetFirstColumn, e->FirstColumn());
        sheetLastColumn = std::max(sheetLastColumn, e->LastColumn());
    }
    if (!cellsInOrder) {
        std::stable_sort(cellRows.begin(), cellRows.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<std::pair<int, CellRow>> merged;
        for (const auto &[row, r] : cellRows) {
            if (merged.empty() || merged.back().first != row) {
                merged.push_back({row, r});
                continue;
            }
            CellRow &m = merged.back().second;
            m.first = std::min(m.first, r.first);
            m.last = std::max(m.last, r.last);
            m.bytes += r.bytes;
        }
        cellRows.swap(merged);
    }
    // A row listed twice is written as its last ROW record says.
    std::vector<std::pair<int, const uint8_t *>> listed;
    listed.reserve(64);
    bool rowsInOrder = true;
    for (RecordEntry *e = sheet.RowList.First(); e; e = e->next) {
        // ROW records shorter than the 16-byte body are ignored.
        if (e->RecordLength() < 16)
            continue;
        const int row = int(GetU16(e->Data()));
        if (!listed.empty() && listed.back().first == row) {
            listed.back().second = e->Data();
            continue;
        }
        rowsInOrder = rowsInOrder && (listed.empty() || listed.back().first < row);
        listed.push_back({row, e->Data()});
    }
    // The sort is stable, so for a repeated row the later record stays later and wins. Example:
    // rows 7a, 2, 7b sort to 2, 7a, 7b, and only 7b is kept for row 7.
    if (!rowsInOrder) {
        std::stable_sort(listed.begin(), listed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<std::pair<int, const uint8_t *>> last;
        for (const auto &entry : listed) {
            if (!last.empty() && last.back().first == entry.first)
                last.back() = entry;
            else
                last.push_back(entry);
        }
        listed.swap(last);
    }

    std::vector<RowOut> rows;
    rows.reserve(cellRows.size() + listed.size());
    // lastCellRow decides which cell-less ROW records are kept; it is -1 when the sheet has no
    // cells.
    const int lastCellRow = cellRows.empty() ? -1 : cellRows.back().first;
    auto rowFromList = [&](int row, const uint8_t *body) {
        RowOut out{row, {}, 0, false};
        std::memcpy(out.body, body, 16);
        rows.push_back(out);
    };
    auto cellIt = cellRows.begin();
    auto listIt = listed.begin();
    // Two-way merge by row; on a tie the cell row is taken and consumes the matching ROW record.
    while (cellIt != cellRows.end() || listIt != listed.end()) {
        const bool takeCells =
            cellIt != cellRows.end() && (listIt == listed.end() || cellIt->first <= listIt->first);
        if (takeCells) {
            const int row = cellIt->first;
            const CellRow &c = cellIt->second;
            RowOut out{row, {}, c.bytes, true};
            // The listed body is kept, but its span widens to cover the cells. Example: listed
            // columns 2 to 5 (last plus one) with cells in 0 to 6 give 0 and 7.
            if (listIt != listed.end() && listIt->first == row) {
                std::memcpy(out.body, listIt->second, 16);
                const int first = std::min<int>(c.first, GetU16(listIt->second + 2));
                const int lastPlusOne = std::max<int>(c.last + 1, GetU16(listIt->second + 4));
                PutU16(out.body + 2, uint16_t(first));
                PutU16(out.body + 4, uint16_t(lastPlusOne));
                ++listIt;
            } else {
                PutU16(out.body + 2, uint16_t(c.first));
                PutU16(out.body + 4, uint16_t(c.last + 1));
                PutU16(out.body + 6, sheet.defaultRowHeight);
                PutU16(out.body + 12, defaultOptions);
            }
            PutU16(out.body, uint16_t(row));
            rows.push_back(out);
            ++cellIt;
            continue;
        }
        const int row = listIt->first;
        const uint8_t *body = listIt->second;
        const bool before = row < lastCellRow;
        // A cell-less ROW record before the last cell row is dropped when its height is 270 and
        // bit 0x20 is clear. Records at or after the last cell row are always kept.
        if (!before || GetU16(body + 6) != 270 || (GetU16(body + 12) & 0x20))
            rowFromList(row, body);
        ++listIt;
    }

    // Blocks of 32 rows: ROW records, their cells, one DBCELL.
    std::vector<uint32_t> dbcellOffsets;
    dbcellOffsets.reserve(rows.size() / 32 + 1);
    uint32_t areaOffset = 0;
    // Each block's ROW records take 20 bytes each with their headers. The first DBCELL dword is
    // therefore count × 20 plus the block's cell bytes.
    for (size_t start = 0; start < rows.size(); start += 32) {
        const size_t end = std::min(rows.size(), start + 32);
        const int count = int(end - start);
        int cells = 0;
        for (size_t i = start; i < end; ++i) {
            writes.Take(sheet.RowBlockList.Append(op::kRow, 16, rows[i].body));
            cells += rows[i].cellBytes;
        }
        uint8_t db[4 + 2 * 32] = {};
        const int dbLength = 4 + 2 * count;
        PutU32(db, uint32_t(count * 20 + cells));
        // The first offset word is 20 × (count − 1). A later row with cells gets the byte count of
        // the previous row that had cells, or 0 when that count reaches 65536. Rows without cells
        // keep 0. Example: cells of 40, none and 30 bytes give words 40, 0 and 40.
        PutU16(db + 4, uint16_t(20 * (count - 1)));
        int previousCells = -1;
        for (size_t i = start; i < end; ++i) {
            if (i > start && rows[i].hasCells && previousCells >= 0)
                PutU16(db + 4 + 2 * (i - start), uint16_t(previousCells >= 65536 ? 0 : previousCells));
            if (rows[i].hasCells)
                previousCells = rows[i].cellBytes;
        }
        // areaOffset is measured from the first ROW record. Each entry is where that block's
        // DBCELL starts. Example: a 130-byte first block puts its DBCELL at 130, and the next
        // block starts at 144.
        areaOffset += uint32_t(count * 20 + cells);
        dbcellOffsets.push_back(areaOffset);
        writes.Take(sheet.DbCellList.Append(op::kDbCell, dbLength, db));
        areaOffset += uint32_t(dbLength + 4);
    }
    sheet.blockRows = int32_t(rows.size());
    sheet.blockCount = int32_t(dbcellOffsets.size());

    // With cells, the range runs from the first written row to the last plus one. With only ROW
    // records, firstRow is 0 and lastRowPlusOne is the number of rows.
    int firstRow = 0, lastRowPlusOne = 0;
    if (!rows.empty()) {
        if (cellRows.empty()) {
            lastRowPlusOne = int(rows.size());
        } else {
            firstRow = rows.front().row;
            lastRowPlusOne = rows.back().row + 1;
        }
    }
    // The INDEX body is a 16-byte (BIFF8) or 12-byte (BIFF5) head holding the row range, then one
    // dword per DBCELL offset. Other head bytes stay zero.
    const int head = biff8 ? 16 : 12;
    sheet.indexBody.assign(size_t(head) + 4 * dbcellOffsets.size(), 0);
    if (biff8) {
        PutU32(sheet.indexBody.data() + 4, uint32_t(firstRow));
        PutU32(sheet.indexBody.data() + 8, uint32_t(lastRowPlusOne));
    } else {
        PutU16(sheet.indexBody.data() + 4, uint16_t(firstRow));
        PutU16(sheet.indexBody.data() + 6, uint16_t(lastRowPlusOne));
    }
    for (size_t i = 0; i < dbcellOffsets.size(); ++i)
        PutU32(sheet.indexBody.data() + head + 4 * i, dbcellOffsets[i]);

    // A sheet without cells reports columns 0 and 0.
    const int firstColumn = sheetLastColumn < 0 ? 0 : sheetFirstColumn;
    const int lastColumnPlusOne = sheetLastColumn < 0 ? 0 : sheetLastColumn + 1;
    writes.Take(BuildSheetHeader(sheet, biff8, firstRow, lastRowPlusOne, firstColumn, lastColumnPlusOne));
    return writes.Result();
}

} // namespace

int wb::WriteSheetCellsBiff5(SheetData &sheet)
{
    return WriteSheetCells(sheet, false);
}

int wb::WriteSheetCellsBiff8(SheetData &sheet)
{
    return WriteSheetCells(sheet, true);
}

// Stops at the first record the sink refuses and returns errWrite. Records are otherwise streamed
// unchanged from their stored bodies.
int wb::WriteList(const RecordList &list, BookData &book, const RecordSink &sink)
{
    for (RecordEntry *e = list.First(); e; e = e->next) {
        if (e->keyed) {
            if (EmitKeyed(e, sink) != 0)
                return EngineCode::errWrite;
            continue;
        }
        if (e->opcode == op::kWindow1 && e->length >= 14) {
            // The copy lets each stream carry the current active sheet while the stored WINDOW1
            // stays as built.
            std::vector<uint8_t> body(e->Data(), e->Data() + e->length);
            PutU16(body.data() + 10, book.activeSheet);
            PutU16(body.data() + 12, book.activeSheet);
            if (sink(e->opcode, e->length, body.data()) != 0)
                return EngineCode::errWrite;
            continue;
        }
        if (sink(e->opcode, e->length, e->Data()) != 0)
            return EngineCode::errWrite;
        // The address comparison restricts this to the book's own header list in BIFF5, matching
        // the namesWritten check in WriteRecordLists.
        if (!book.Biff8() && e->opcode == op::kFnGroupCount && &list == &book.HeaderList) {
            for (RecordEntry *n = book.NameList.First(); n; n = n->next)
                if (EmitEntry(n, sink) != 0)
                    return EngineCode::errWrite;
        }
    }
    return 0;
}

// Mirrors WriteSheetCells' layout. Each block sends up to 32 ROW records, then cells up to the
// last ROW's row number, then the next DBCELL. Running out of DBCELLs before ROW records gives
// errWrite.
int wb::WriteCellArea(BookData & /*book*/, SheetData &sheet, const RecordSink &sink)
{
    RecordEntry *row = sheet.RowBlockList.First();
    RecordEntry *cell = sheet.CellList.First();
    RecordEntry *dbcell = sheet.DbCellList.First();
    while (row) {
        int lastRow = -1;
        for (int i = 0; i < 32 && row; ++i, row = row->next) {
            if (EmitEntry(row, sink) != 0)
                return EngineCode::errWrite;
            // The row number is read from the first word of the ROW body.
            lastRow = GetU16(row->Data());
        }
        // The last block takes whatever is left, so that every cell the sizes counted is
        // written even if one stands out of row order.
        for (; cell && (cell->Row() <= lastRow || !row); cell = cell->next)
            if (EmitEntry(cell, sink) != 0)
                return EngineCode::errWrite;
        if (!dbcell)
            return EngineCode::errWrite;
        if (EmitEntry(dbcell, sink) != 0)
            return EngineCode::errWrite;
        dbcell = dbcell->next;
    }
    int result = 0;
    // After the first failure, the walk keeps going but sends nothing more.
    WalkDrawingForWrite(sheet, sheet.DrawingList, [&](const RecordEntry *e, bool blank) {
        if (result != 0)
            return;
        if (!blank) {
            result = EmitEntry(e, sink);
            return;
        }
        // A blanked TXO keeps its length but has the words at 10 and 12 zeroed; the walk drops its
        // two CONTINUE records.
        std::vector<uint8_t> body(e->Data(), e->Data() + e->RecordLength());
        PutU16(body.data() + 10, 0);
        PutU16(body.data() + 12, 0);
        result = sink(e->opcode, uint16_t(body.size()), body.data()) == 0 ? 0 : -1;
    });
    return result == 0 ? 0 : EngineCode::errWrite;
}

int wb::WriteRecordLists(BookData &book, const RecordList *sst, const RecordSink &sink)
{
    const bool biff8 = book.Biff8();
    // BIFF8 names go in their own later slot. BIFF5 names ride after FNGROUPCOUNT in HeaderList,
    // so they are written separately only when the header lacks that record.
    bool namesWritten = biff8;
    for (RecordEntry *e = book.HeaderList.First(); e && !namesWritten; e = e->next)
        namesWritten = e->opcode == op::kFnGroupCount;
    if (WriteList(book.HeaderList, book, sink) != 0)
        return EngineCode::errWrite;
    // A BIFF5/7 book without FNGROUPCOUNT still needs its names right after the header.
    if (!namesWritten && WriteList(book.NameList, book, sink) != 0)
        return EngineCode::errWrite;
    // Fonts, formats, XFs, styles and palette follow the header in this order in both formats.
    const RecordList *globals[] = {&book.FontList, &book.FormatList, &book.XfList, &book.StyleList,
                                   &book.PaletteList};
    for (const RecordList *l : globals)
        if (WriteList(*l, book, sink) != 0)
            return EngineCode::errWrite;
    if (biff8 && WriteList(book.UseSelfsList, book, sink) != 0)
        return EngineCode::errWrite;
    if (WriteList(book.BoundSheetList, book, sink) != 0)
        return EngineCode::errWrite;
    if (WriteList(book.CountryList, book, sink) != 0)
        return EngineCode::errWrite;
    if (biff8 && WriteList(book.NameList, book, sink) != 0)
        return EngineCode::errWrite;
    if (WriteList(book.DrawingGroupList, book, sink) != 0)
        return EngineCode::errWrite;
    // The SST and EXTSST lists are written only for BIFF8, and the SST only when the caller passes
    // one.
    if (biff8 && sst && WriteList(*sst, book, sink) != 0)
        return EngineCode::errWrite;
    if (biff8 && WriteList(book.ExtSstList, book, sink) != 0)
        return EngineCode::errWrite;
    // The EOF list closes the globals before any sheet is written.
    if (WriteList(book.EofList, book, sink) != 0)
        return EngineCode::errWrite;
    // Each sheet is written as its header (BOF through DIMENSIONS), then protection, cell area and
    // drawing, then links.
    for (int i = 0; i < book.sheetCount; ++i) {
        SheetData &sheet = book.sheets[size_t(i)];
        if (WriteList(sheet.SheetHeaderList, book, sink) != 0)
            return EngineCode::errWrite;
        if (WriteList(sheet.ProtectionList, book, sink) != 0)
            return EngineCode::errWrite;
        if (WriteCellArea(book, sheet, sink) != 0)
            return EngineCode::errWrite;
        if (WriteList(sheet.LinkList, book, sink) != 0)
            return EngineCode::errWrite;
    }
    return 0;
}
