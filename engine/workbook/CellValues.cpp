/*
 * Writes one value into a cell of a book being built and finds the XF fields of the cell records
 * already there. Each public writer runs its unguarded twin through GuardEntry; that twin builds a
 * record body with row, column and XF first, and most bodies end in StoreCellRecord, which checks
 * the target, settles the XF and puts the record in the sheet's cell list. A marker text in a
 * template fill is the one path that puts its blank record without StoreCellRecord. The XF lookups
 * walk only the records of one row, using the list's last-row shortcut when the row asked for is
 * the last one.
 */
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/EntryGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CellRecords.h"
#include "engine/workbook/ColumnsRowsParts.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/FormulaBookContext.h"
#include "engine/workbook/FormulaCompiler.h"
#include "engine/workbook/StringTable.h"
#include "engine/workbook/XfTable.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/ColumnsRows.h"
#include "engine/workbook/api/EngineErrors.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

constexpr int kFormulaHeader = wb::field::kFormulaHeader;
constexpr int kMaxLabelBytes = 255;

// Every cell record carries row, column and XF in its first 6 bytes.
bool isSingleCell(uint16_t opcode)
{
    switch (opcode) {
    case wb::op::kBlank:
    case wb::op::kNumber:
    case wb::op::kLabel:
    case wb::op::kBoolErr:
    case wb::op::kRk:
    case wb::op::kRString:
    case wb::op::kLabelSst:
    case wb::op::kFormula:
        return true;
    default:
        return false;
    }
}

// Calls `visit(column, xfField)` for every cell of `row` that has a record, in list order.
template <typename Visit> void forEachCellOfRow(SheetData &sheet, int row, Visit visit)
{
    // Cells are mostly written row by row: the row asked for is then the last one, found without
    // walking the rows before it.
    RecordEntry *start = sheet.CellList.First();
    // A list whose last row lies above `row` holds no cell of it, so nothing is visited; an empty
    // list skips this block and walks from the first entry.
    if (const RecordEntry *last = sheet.CellList.Last()) {
        if (last->Row() < row)
            return;
        if (last->Row() == row && sheet.CellList.LastRowStart())
            start = sheet.CellList.LastRowStart();
        else if (RecordEntry *above = sheet.CellList.WalkStartFor(row))
            start = above;
    }
    // The walk relies on the list being ordered by row: earlier rows are skipped and the first
    // later row ends it.
    for (RecordEntry *e = start; e != nullptr; e = e->next) {
        if (e->Row() < row)
            continue;
        if (e->Row() > row)
            break;
        const int length = e->RecordLength();
        uint8_t *data = e->Data();
        // A record shorter than row, column and XF has no XF field to hand out and is passed over.
        if (length < 6)
            continue;
        if (isSingleCell(e->opcode)) {
            visit(wb::GetU16(data + 2), data + 4);
        } else if (e->opcode == wb::op::kMulBlank || e->opcode == wb::op::kMulRk) {
            // A MULBLANK holds one 2-byte XF per cell and a MULRK one 6-byte XF-plus-RK pair, both
            // after row and first column and before a 2-byte last column; the 6 subtracted counts
            // those head and tail bytes. For example a MULBLANK of 12 bytes gives (12 - 6) / 2 = 3
            // cells, columns first to first + 2, with XF fields at data + 4, + 6 and + 8.
            const int width = e->opcode == wb::op::kMulBlank ? 2 : 6;
            const int first = wb::GetU16(data + 2);
            const int count = (length - 6) / width;
            for (int i = 0; i < count; ++i)
                visit(first + i, data + 4 + width * i);
        }
    }
}

struct Target {
    BookData *book = nullptr;
    SheetData *sheet = nullptr;
};

// Book, row, column and sheet checks shared by the writers, in the order the codes are given.
int checkTarget(int index, int sheet, int column, int row, Target &target)
{
    // The error of the first failing check is returned: book, then position against the book's row
    // limit and 256 columns, then sheet, then read-only.
    if (const int code = LookupBook(index, target.book); code != 0)
        return code;
    if (row < 0 || row >= target.book->RowLimit() || column < 0 || column > 255)
        return EngineCode::errLocate;
    if (const int code = CheckSheet(*target.book, sheet))
        return code;
    if (target.book->readOnly)
        return EngineCode::errAction;
    // Every successful check also makes `sheet` the book's current sheet, before any record is
    // written.
    target.book->currentSheet = sheet;
    target.sheet = &target.book->sheets[sheet];
    return 0;
}

void putCellHead(uint8_t *body, int row, int column, int xf)
{
    wb::PutU16(body + wb::field::kCellRow, static_cast<uint16_t>(row));
    wb::PutU16(body + wb::field::kCellColumn, static_cast<uint16_t>(column));
    wb::PutU16(body + wb::field::kCellXf, static_cast<uint16_t>(xf));
}

// A marker text is blanked only in a book being filled from a template; other books open at the
// same time keep texts beginning with "**" as values.
bool fillsTemplate(int index)
{
    if (!TemplateFillMode())
        return false;
    const BookFileNames &names = FileNamesAt(index);
    return names.used && names.temporary == 0;
}

} // namespace

void wb::CollectRowXfFields(SheetData &sheet, int row, RowXfFields &fields)
{
    // Cleared first so every column without a record reads null; the bound check keeps a stray
    // column number out of the array.
    fields.fill(nullptr);
    forEachCellOfRow(sheet, row, [&](int column, uint8_t *xf) {
        if (column >= 0 && column < 256)
            fields[column] = xf;
    });
}

uint8_t *wb::FindCellXf(SheetData &sheet, int column, int row)
{
    uint8_t *found = nullptr;
    // Every record of the row is visited, so when two records name the same column the later one
    // in list order is returned.
    forEachCellOfRow(sheet, row, [&](int c, uint8_t *xf) {
        if (c == column)
            found = xf;
    });
    return found;
}

uint8_t *wb::FindCellXf(int index, int sheet, int column, int row)
{
    BookData *book = nullptr;
    // An unknown book or sheet reads as a cell without a record.
    if (LookupSheet(index, sheet, book) != 0)
        return nullptr;
    return FindCellXf(book->sheets[sheet], column, row);
}

int wb::StoreCellRecord(int index, int sheetNo, int column, int row, uint16_t opcode, int length,
                        uint8_t *body, bool keepFormat)
{
    Target t;
    if (const int code = checkTarget(index, sheetNo, column, row, t); code != 0)
        return code;
    SheetData &sheet = *t.sheet;
    int xf = wb::GetU16(body + wb::field::kCellXf);

    // A cell's key orders cells row by row, e.g. column 3 of row 2 is 3 + 512 = 515; usedMin and
    // usedMax hold the smallest and largest key written so far.
    const int32_t key = column + 256 * row;
    bool isNew = false;
    bool append = false;
    if (key < sheet.usedMin) {
        sheet.usedMin = key;
        isNew = true;
    }
    // Only a key past the largest one yet may be appended at the list's end; any other key goes to
    // its place in the list.
    if (key > sheet.usedMax) {
        sheet.usedMax = key;
        isNew = true;
        append = true;
    }
    // A key inside the used range may still have no record; FindCellXf then gives null and the XF
    // is left as asked.
    if (!isNew && keepFormat) {
        if (const uint8_t *field = FindCellXf(sheet, column, row)) {
            const int cellXf = wb::GetU16(field);
            // A requested XF other than the default is merged with the cell's own attributes; a
            // negative result is an error code and returned as it is. A default request keeps the
            // cell's own XF.
            if (xf != kDefaultCellXf && xf != cellXf) {
                const int merged =
                    MergeXfRequest(*t.book, GetXfAttrOf(*t.book, cellXf), GetXfAttrOf(*t.book, xf), 1);
                if (merged < 0)
                    return merged;
                xf = merged;
            } else if (xf == kDefaultCellXf) {
                xf = cellXf;
            }
        }
    }
    // Reached with the default XF when the cell had no record, when its own XF is the default, or
    // when keepFormat is false and the default was asked for; the row's, then the column's format
    // is then taken.
    if (xf == kDefaultCellXf)
        xf = DefaultCellXf(sheet, kDefaultCellXf, column, row);
    wb::PutU16(body + wb::field::kCellXf, static_cast<uint16_t>(xf));
    if (sheet.CellList.PutCellRecord(opcode, length, body, row, column, column, append ? 1 : 0, length) !=
        wb::Result::Ok)
        return EngineCode::errMemory1;
    // The cell just right of this one is recorded as the next position of the sheet.
    sheet.nextColumn = column + 1;
    sheet.nextRow = row;
    return 0;
}

static int PutStringCellUnguarded(int index, int sheetNo, int column, int row, const char *text, int xf)
{
    // A negative XF -x asks for XF x stored without merging; zero and positive XFs keep the cell's
    // format.
    const bool keep = xf >= 0;
    const int xfValue = keep ? xf : -xf;
    // An empty text is a blank cell, as Excel shows a cell given an empty value.
    if (text == nullptr || *text == '\0') {
        uint8_t body[6];
        putCellHead(body, row, column, xfValue);
        return StoreCellRecord(index, sheetNo, column, row, wb::op::kBlank, 6, body, keep);
    }
    Target t;
    if (const int code = checkTarget(index, sheetNo, column, row, t); code != 0)
        return code;

    // A text starting with two asterisks in a template fill becomes a blank that keeps the cell's
    // own XF when the default was asked for, and it is put straight into the cell list without XF
    // merging or row and column defaults.
    if (text[0] == '*' && text[1] == '*' && fillsTemplate(index)) {
        const uint8_t *field = FindCellXf(*t.sheet, column, row);
        const int blankXf = (field != nullptr && xf == kDefaultCellXf) ? wb::GetU16(field) : xfValue;
        uint8_t body[6];
        putCellHead(body, row, column, blankXf);
        if (t.sheet->CellList.PutCellRecord(wb::op::kBlank, 6, body, row, column, column, 0, 6) !=
            wb::Result::Ok)
            return EngineCode::errMemory1;
        // The used range must know the cell, or a later write would be appended out of order.
        const int32_t key = column + 256 * row;
        t.sheet->usedMin = std::min(t.sheet->usedMin, key);
        t.sheet->usedMax = std::max(t.sheet->usedMax, key);
        return 0;
    }
    // A leading apostrophe is dropped, so "'123" stores the text "123".
    if (text[0] == '\'')
        ++text;
    const size_t length = std::strlen(text);

    // BIFF8 books keep texts in the shared string table; the record carries only the index of the
    // string just added.
    if (t.book->Biff8()) {
        StringTable *strings = t.book->file ? t.book->file->strings.get() : nullptr;
        if (strings == nullptr)
            return EngineCode::errMemory1;
        if (Failed(strings->Add(std::string_view(text, length))))
            return EngineCode::errMemory1;
        uint8_t body[10];
        putCellHead(body, row, column, xfValue);
        wb::PutU32(body + wb::field::kCellValue, static_cast<uint32_t>(strings->LastIndex()));
        return StoreCellRecord(index, sheetNo, column, row, wb::op::kLabelSst, 10, body, keep);
    }
    // Older books store the text in the LABEL itself, cut to the byte count text::cp932Prefix
    // gives for at most 255 bytes; the record is 8 head bytes plus those bytes.
    const size_t n = text::cp932Prefix(std::string_view(text, length), kMaxLabelBytes);
    uint8_t body[8 + kMaxLabelBytes];
    putCellHead(body, row, column, xfValue);
    wb::PutU16(body + wb::field::kLabelCount, static_cast<uint16_t>(n));
    std::memcpy(body + wb::field::kLabelBiff5Chars, text, n);
    return StoreCellRecord(index, sheetNo, column, row, wb::op::kLabel, static_cast<int>(8 + n), body, keep);
}

int PutStringCell(int index, int sheetNo, int column, int row, const char *text, int xf)
{
    return GuardEntry([&] { return PutStringCellUnguarded(index, sheetNo, column, row, text, xf); });
}

static int PutLongCellUnguarded(int index, int sheetNo, int column, int row, int32_t value, int xf)
{
    // Values outside the 30-bit RK range are written as doubles with the same XF argument.
    if (value > kMaxRkInteger || value < kMinRkInteger)
        return PutDoubleCell(index, sheetNo, column, row, static_cast<double>(value), xf);
    const bool keep = xf >= 0;
    uint8_t body[10];
    putCellHead(body, row, column, keep ? xf : -xf);
    // The integer is shifted left by two with the integer flag bit set and the divide-by-100 bit
    // clear, e.g. 5 is stored as 22; the 64-bit product keeps -536870912 from overflowing.
    wb::PutU32(body + wb::field::kCellValue, static_cast<uint32_t>(static_cast<int64_t>(value) * 4 + 2));
    return StoreCellRecord(index, sheetNo, column, row, wb::op::kRk, 10, body, keep);
}

int PutLongCell(int index, int sheetNo, int column, int row, int32_t value, int xf)
{
    return GuardEntry([&] { return PutLongCellUnguarded(index, sheetNo, column, row, value, xf); });
}

static int PutDoubleCellUnguarded(int index, int sheetNo, int column, int row, double value, int xf)
{
    // Negative zero compares equal to 0, so it and NaN are both stored as +0.0.
    if (value == 0 || std::isnan(value))
        value = 0.0;
    const bool keep = xf >= 0;
    uint8_t body[14];
    putCellHead(body, row, column, keep ? xf : -xf);
    wb::PutDouble(body + wb::field::kCellValue, value);
    return StoreCellRecord(index, sheetNo, column, row, wb::op::kNumber, 14, body, keep);
}

int PutDoubleCell(int index, int sheetNo, int column, int row, double value, int xf)
{
    return GuardEntry([&] { return PutDoubleCellUnguarded(index, sheetNo, column, row, value, xf); });
}

static int PutFormulaCellUnguarded(int index, int sheetNo, int column, int row, const char *formula, int xf)
{
    Target t;
    if (const int code = checkTarget(index, sheetNo, column, row, t); code != 0)
        return code;
    const bool keep = xf >= 0;
    std::vector<uint8_t> &buffer = t.book->recordBuffer;
    // The book's shared buffer is grown to the record buffer size once; the compiled tokens go
    // after the formula header and may use all the rest.
    if (buffer.size() < static_cast<size_t>(wb::kBookRecordBuffer))
        buffer.resize(wb::kBookRecordBuffer, 0);
    FormulaCompiler compiler;
    BookFormulaContext context(*t.book, t.book->Biff8());
    const int bytes =
        compiler.CompileFormula(formula ? formula : "", buffer.data() + kFormulaHeader,
                                static_cast<int>(buffer.size()) - kFormulaHeader, t.book->Biff8(), &context);
    // Any compile failure is reported as errFunction, whatever the compiler returned.
    if (bytes < 0)
        return EngineCode::errFunction;
    uint8_t *body = buffer.data();
    // The header is zeroed before row, column, XF, options 3 and the token length are put in, so
    // its cached-result bytes start out as zero.
    std::memset(body, 0, kFormulaHeader);
    putCellHead(body, row, column, keep ? xf : -xf);
    wb::PutU16(body + wb::field::kFormulaOptions, 3);
    wb::PutU16(body + wb::field::kFormulaTokenLength, static_cast<uint16_t>(compiler.TokenLength()));
    // The record length is the header plus the bytes the compiler returned.
    return StoreCellRecord(index, sheetNo, column, row, wb::op::kFormula, kFormulaHeader + bytes, body, keep);
}

int PutFormulaCell(int index, int sheetNo, int column, int row, const char *formula, int xf)
{
    return GuardEntry([&] { return PutFormulaCellUnguarded(index, sheetNo, column, row, formula, xf); });
}

int PutCellString(int book, int sheet, int column, int row, const char *text)
{
    return PutStringCell(book, sheet, column, row, text, kDefaultCellXf);
}

int PutCellLong(int book, int sheet, int column, int row, int32_t value)
{
    return PutLongCell(book, sheet, column, row, value, kDefaultCellXf);
}

int PutCellDouble(int book, int sheet, int column, int row, double value)
{
    return PutDoubleCell(book, sheet, column, row, value, kDefaultCellXf);
}

int PutCellFormula(int book, int sheet, int column, int row, const char *formula)
{
    return PutFormulaCell(book, sheet, column, row, formula, kDefaultCellXf);
}
