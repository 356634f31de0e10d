/*
 * Reads one sheet's substream of a template file into the book's SheetData, from its BOF to the
 * matching EOF. A first pass (CollectShared) copies every SHRFMLA body so that shared formula
 * cells can be rebuilt from them. The second pass (Run) sends each record through Record, which
 * lets BehindFormula attach STRING, ARRAY and CONTINUE records to the formula being held and then
 * dispatches the rest by opcode. Handlers either store records in the sheet's record lists or turn
 * them into plain settings. Text cells and cached formula strings that are template variables are
 * registered in the book's variable table and, outside in-place mode, emptied. Every list write
 * result goes into writes_, which Run returns.
 */
#include "engine/workbook/SheetReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/FormulaTokenSize.h"
#include "engine/workbook/StringTable.h"
#include "engine/workbook/TemplateReader.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/VariableTable.h"
#include "engine/workbook/WorkbookWriter.h"

using namespace wb;

namespace
{

// ANSI text of `count` UTF-16LE characters (unaligned bytes).
std::string NarrowText(const uint8_t *chars, int count)
{
    // Characters are read as byte pairs through GetU16, so the source needs no 16-bit alignment.
    std::u16string wide(size_t(count), u'\0');
    for (int i = 0; i < count; ++i)
        wide[size_t(i)] = char16_t(GetU16(chars + 2 * i));
    // Room for two output bytes per character, so that each character can take a double-byte ANSI
    // form.
    std::string out(size_t(count) * 2, '\0');
    const int n = NarrowFromWide(out.data(), wide.data(), count);
    // A negative count from the conversion gives an empty string, not a failure.
    out.resize(size_t(std::max(n, 0)));
    return out;
}

} // namespace

// Bit 0 of `flags` selects 16-bit characters, and `available` is the number of body bytes left.
// The count is clipped to what those bytes hold: count 10, flags 1 and available 15 give 7
// characters. Empty or non-positive input gives an empty string.
std::string wb::ReadBiff8Chars(const uint8_t *p, int count, uint8_t flags, int available)
{
    if (available <= 0 || count <= 0)
        return {};
    if (flags & 1)
        return NarrowText(p, std::min(count, available / 2));
    // Eight-bit BIFF8 characters are the low bytes of UTF-16 units (Latin-1), not ANSI bytes.
    const int n = std::min(count, available);
    // Pure ASCII is the same in Latin-1 and ANSI, so it is copied with no conversion.
    if (std::all_of(p, p + n, [](uint8_t b) { return b < 0x80; }))
        return std::string(reinterpret_cast<const char *>(p), size_t(n));
    // Otherwise each byte becomes a UTF-16 unit with a zero high byte, so 0xE9 becomes U+00E9, and
    // that unit is then narrowed.
    std::vector<uint8_t> wide(size_t(n) * 2, 0);
    for (int i = 0; i < n; ++i)
        wide[size_t(2 * i)] = p[i];
    return NarrowText(wide.data(), n);
}

// Rewrites the reference tokens in place so that their relative parts point from the cell at
// (column, row). Only tRef/tRefN (base 0x04/0x0C) and tArea/tAreaN (0x05/0x0D) of any token class
// are touched. The function always returns 0.
int wb::ExpandSharedFormula(int column, int row, uint8_t *tokens, int length, int biff8)
{
    int i = 0;
    while (i < length) {
        const uint8_t t = tokens[i];
        const int size = FormulaTokenSize(tokens + i, length - i, biff8 != 0);
        // A token whose size cannot be found stops the walk, and the tokens after it stay as they
        // are.
        if (size == 0)
            break;
        const int base = t >= 0x20 && t < 0x80 ? (t & 0x1F) : -1;
        const bool ref = base == 0x04 || base == 0x0C;
        const bool area = base == 0x05 || base == 0x0D;
        if (ref || area) {
            // The N forms become the plain forms by clearing bit 0x08: 0x2C (tRefN) becomes 0x24
            // (tRef).
            if (base == 0x0C || base == 0x0D)
                tokens[i] = uint8_t(t & ~0x08);
            uint8_t *p = tokens + i + 1;
            if (biff8) {
                // Rows first (one or two), then the column fields with their relative flags.
                const int corners = area ? 2 : 1;
                for (int c = 0; c < corners; ++c) {
                    // BIFF8 layout: tRef is row then column, and tArea is row1, row2, col1, col2,
                    // each 16 bits. The column fields therefore start after all the row fields.
                    uint8_t *rowField = p + 2 * c;
                    uint8_t *colField = p + 2 * corners + 2 * c;
                    uint16_t col = GetU16(colField);
                    // Bits 12-13 are cleared first. Bit 15 (row relative) and bit 14 (column
                    // relative) are then read from the column field.
                    col &= uint16_t(~0x3000);
                    // The row sum wraps in 16 bits: a stored row of 2 on row 10 gives 12.
                    if (col & 0x8000)
                        PutU16(rowField, uint16_t(GetU16(rowField) + row));
                    // The relative column is an 8-bit offset: the sum wraps within 256 columns.
                    if (col & 0x4000)
                        col = uint16_t((col & 0xC000) | (((col & 0x00FF) + column) & 0xFF));
                    PutU16(colField, col);
                }
            } else {
                // BIFF5 layout: 16-bit row fields carry the flags in bits 15 (row) and 14
                // (column), and each column is one byte after all the rows.
                const int corners = area ? 2 : 1;
                for (int c = 0; c < corners; ++c) {
                    uint8_t *rowField = p + 2 * c;
                    uint8_t *colField = p + 2 * corners + c;
                    uint16_t r = GetU16(rowField);
                    // The column byte wraps within 256.
                    if (r & 0x4000)
                        *colField = uint8_t(*colField + column);
                    if (r & 0x8000)
                        r = uint16_t((r & 0xC000) | (((r & 0x3FFF) + row) & 0x3FFF));
                    PutU16(rowField, r);
                }
            }
        }
        i += size;
    }
    return 0;
}

// `sheetIndex` must name an existing entry of book.sheets, which sheet_ refers to for the reader's
// lifetime. BIFF8 sheets have 65536 rows and BIFF5 sheets 16384.
SheetReader::SheetReader(BookData &book, CompoundBookFile &tpl, int sheetIndex)
    : book_(book), tpl_(tpl), sheet_(book.sheets[size_t(sheetIndex)]), index_(sheetIndex),
      biff8_(tpl.biff8 != 0), rowLimit_(tpl.biff8 ? 65536 : 16384)
{
}

// Counts nested BOF/EOF pairs so that an embedded chart's EOF does not end the walk; SHRFMLA
// records inside a chart are collected too. If the seek fails, shared_ stays empty and shared
// formulas keep their tExp tokens.
void SheetReader::CollectShared(uint32_t bofOffset)
{
    if (tpl_.Seek(int32_t(bofOffset)) < 0)
        return;
    uint16_t opcode = 0, length = 0;
    int depth = 0;
    while (tpl_.ReadRecord(opcode, length) == Result::Ok) {
        if (opcode == op::kBof)
            ++depth;
        if (opcode == op::kEof && --depth <= 0)
            break;
        if (opcode == op::kShrFmla)
            shared_.emplace_back(tpl_.recordBuffer.data(), tpl_.recordBuffer.data() + length);
    }
}

// CollectShared moves the stream, so the sheet's BOF is sought again before the main pass. A
// failed seek returns 0 with nothing read.
int SheetReader::Run(uint32_t bofOffset)
{
    CollectShared(bofOffset);
    if (tpl_.Seek(int32_t(bofOffset)) < 0)
        return 0;
    uint16_t opcode = 0, length = 0;
    bool first = true;
    while (tpl_.ReadRecord(opcode, length) == Result::Ok) {
        const uint8_t *body = tpl_.recordBuffer.data();
        // The sheet's own BOF is skipped only when it is the first record; any later BOF opens a
        // substream.
        if (first) {
            first = false;
            if (opcode == op::kBof)
                continue;
        }
        // In chart mode every record goes to Drawing. After a chart OBJ, chartDepth_ is 0, so the
        // chart's BOF makes it 1 and its EOF brings it back to 0, which ends chart mode.
        if (inChart_) {
            Drawing(opcode, length, body);
            if (opcode == op::kBof)
                ++chartDepth_;
            if (opcode == op::kEof && --chartDepth_ <= 0)
                inChart_ = false;
            continue;
        }
        // Outside a substream, the first EOF ends the sheet.
        if (opcode == op::kEof)
            break;
        if (opcode == op::kBof) {
            // A substream inside the sheet that no OBJ announced: keep it whole with the drawings.
            inChart_ = true;
            chartDepth_ = 1;
            Drawing(opcode, length, body);
            continue;
        }
        Record(opcode, length, body);
    }
    // A formula still held when the sheet ends has seen all its trailing records.
    FlushFormula();
    // Text box flags beyond kMaxTextBoxes are dropped.
    if (sheet_.textBoxVariable.size() > size_t(kMaxTextBoxes))
        sheet_.textBoxVariable.resize(kMaxTextBoxes);
    // Cells that fell outside the row or column limit are reported once, with the file path and
    // the sheet's directory name.
    cellsBeyond_.Note(tpl_.Storage().Path(), tpl_.sheetDirectory[size_t(index_)].name, rowLimit_);
    return writes_.Result();
}

// Returns true only when the text is a variable marker and the table accepts it. Otherwise the
// caller keeps the cell as read.
bool SheetReader::AddVariable(const std::string &text, int column, int row, int xf)
{
    // A marker the table cannot take (a name of 256 bytes or more) stays the text it is.
    return IsVariableText(text) && book_.variables->Add(text, column, row, index_, xf) == 0;
}

// Handles single-cell records (BLANK, NUMBER, LABEL, BOOLERR, RK, RSTRING, LABELSST). Records
// shorter than the cell header are dropped.
void SheetReader::Cell(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    if (length < field::kCellHeader)
        return;
    const int row = GetU16(body + field::kCellRow);
    const int column = GetU16(body + field::kCellColumn);
    const int xf = GetU16(body + field::kCellXf);
    // Cells outside the sheet are counted, not stored.
    if (CellsBeyondSheet::Outside(column, row, rowLimit_)) {
        cellsBeyond_.Add(column, row);
        return;
    }
    std::string text;
    bool textCell = false;
    if (opcode == op::kLabelSst && length >= 10) {
        // Only a marker text is needed; the rest are left unconverted.
        const int index = int(GetU32(body + field::kCellValue));
        char buffer[255];
        int copied = 0;
        if (tpl_.strings && tpl_.strings->StartsWith(index, u"**") &&
            tpl_.strings->GetText(index, buffer, sizeof buffer, copied) == Result::Ok)
            text = buffer;
        // SST strings without the "**" prefix leave `text` empty, so AddVariable rejects them and
        // the record is stored unchanged.
        textCell = true;
    } else if ((opcode == op::kLabel || opcode == op::kRString) && length >= 8) {
        const int count = GetU16(body + field::kLabelCount);
        // A BIFF8 label has an options byte before its characters. A BIFF5 label is raw 8-bit
        // text, clipped to the bytes the record holds.
        if (biff8_) {
            if (length >= field::kLabelBiff8Chars)
                text = ReadBiff8Chars(body + field::kLabelBiff8Chars, count, body[field::kLabelBiff8Options],
                                      length - field::kLabelBiff8Chars);
        } else {
            text.assign(reinterpret_cast<const char *>(body + field::kLabelBiff5Chars),
                        size_t(std::min(count, length - field::kLabelBiff5Chars)));
        }
        textCell = true;
    }
    // The used range grows for every stored cell, including one emptied because it held a
    // variable.
    sheet_.WidenUsedRange(row, column);
    // AddVariable runs before the mode check, so in in-place mode the variable is registered but
    // the record is kept. Otherwise the cell becomes a BLANK built from the header alone (row,
    // column, xf), so its format stays.
    if (textCell && AddVariable(text, column, row, xf) && !InPlaceMode()) {
        writes_.Take(sheet_.CellList.PutCellRecord(op::kBlank, field::kCellHeader, body, row, column, column,
                                                   0, field::kCellHeader));
        return;
    }
    writes_.Take(sheet_.CellList.PutCellRecord(opcode, length, body, row, column, column, 0, length));
}

// Handles MULRK (six bytes per entry: xf and RK value) and MULBLANK (two bytes per entry: xf). The
// last column is read from the record's final two bytes.
void SheetReader::CellRun(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    if (length < field::kCellHeader)
        return;
    const int row = GetU16(body + field::kMultipleRow);
    const int first = GetU16(body + field::kMultipleFirstColumn);
    int last = GetU16(body + length - 2);
    const int width = opcode == op::kMulRk ? 6 : 2;
    // The count is the smaller of the claimed column span and the entries that fit in the body, so
    // a short record cannot be read past its end.
    const int held = std::min(last - first + 1, (length - field::kMultipleEntries - 2) / width);
    if (held <= 0)
        return;
    // KeptOfRun gives how many leading cells lie inside the sheet; zero drops the whole run.
    const int kept = cellsBeyond_.KeptOfRun(first, row, held, rowLimit_);
    if (kept == 0)
        return;
    // A run cut short keeps the cells before the last column.
    std::vector<uint8_t> cut;
    // A run crossing column 255 is copied, cut to `kept` entries, and given a new last column.
    // With first 250 and kept 6, the last column becomes 255.
    if (last > 255) {
        last = first + kept - 1;
        length = uint16_t(field::kMultipleEntries + kept * width + 2);
        cut.assign(body, body + length);
        PutU16(cut.data() + length - 2, uint16_t(last));
        body = cut.data();
    }
    writes_.Take(sheet_.CellList.PutCellRecord(opcode, length, body, row, first, last, 0, length));
    sheet_.WidenUsedRange(row, first);
    sheet_.WidenUsedRange(row, last);
}

// Any formula already held is stored first. This one is then held until the next record shows
// whether STRING, ARRAY or CONTINUE records follow it.
void SheetReader::Formula(uint16_t, uint16_t length, const uint8_t *body)
{
    FlushFormula();
    if (length < field::kFormulaHeader)
        return;
    formula_.assign(body, body + length);
    formulaRow_ = GetU16(body + field::kCellRow);
    formulaColumn_ = GetU16(body + field::kCellColumn);
    formulaHeld_ = true;
    // A result word of 0xFFFF with result byte 0 means the cached result is a string, which comes
    // in the next STRING record.
    waitingForString_ = GetU16(body + field::kFormulaResultMarker) == 0xFFFF && body[field::kCellValue] == 0;
    trailer_.clear();
    // A formula outside the sheet is still held so that its STRING and CONTINUE records are taken
    // up and dropped with it at flush.
    formulaOutside_ = CellsBeyondSheet::Outside(formulaColumn_, formulaRow_, rowLimit_);
    if (formulaOutside_) {
        cellsBeyond_.Add(formulaColumn_, formulaRow_);
        return;
    }
    const int cce = GetU16(body + field::kFormulaTokenLength);
    // A shared formula's own tokens are one tExp naming the base cell of its SHRFMLA.
    const uint8_t *tokens = body + field::kFormulaTokens;
    // Shared formula cell: the shared bit is set and the tokens start with tExp (0x01), holding
    // the base row and column.
    if ((body[field::kFormulaOptions] & field::kFormulaSharedBit) && cce >= 5 &&
        length >= field::kFormulaTokens + 5 && tokens[0] == 0x01) {
        const int baseRow = GetU16(tokens + 1);
        const int baseColumn = GetU16(tokens + 3);
        // The base cell is the first cell of its shared range; a range that merely covers it
        // (ranges may overlap) is taken only when none starts there.
        const std::vector<uint8_t> *match = nullptr;
        // Example: base (row 5, column 2), range A covering rows 0-9 and columns 0-3, range B
        // starting at (5, 2). B is taken wherever it lies in the list. A is taken only if no range
        // starts at the base.
        for (const auto &s : shared_) {
            if (s.size() < field::kSharedTokens)
                continue;
            const int firstRow = GetU16(s.data() + field::kSharedFirstRow);
            const int firstColumn = s[field::kSharedFirstColumn];
            if (baseRow < firstRow || baseRow > GetU16(s.data() + field::kSharedLastRow))
                continue;
            // The byte after the first column is the range's last column.
            if (baseColumn < firstColumn || baseColumn > s[field::kSharedFirstColumn + 1])
                continue;
            if (firstRow == baseRow && firstColumn == baseColumn) {
                match = &s;
                break;
            }
            if (!match)
                match = &s;
        }
        const int sharedCce = match ? GetU16(match->data() + field::kSharedTokenLength) : 0;
        // The shared tokens are used only when they lie within the SHRFMLA body and the new
        // formula fits in one record body. Otherwise the tExp formula is kept as read.
        if (match && field::kSharedTokens + sharedCce <= int(match->size()) &&
            field::kFormulaTokens + sharedCce <= kMaxRecordBody) {
            const auto &s = *match;
            // The formula body becomes the header plus the shared tokens, so anything after the
            // original tokens is dropped.
            formula_.resize(size_t(field::kFormulaTokens + sharedCce));
            // Options 3 set always-calc and calc-on-load and clear the shared bit. The chain field
            // is zeroed, and the tokens are copied and made absolute for this cell.
            formula_[field::kFormulaOptions] = 3;
            formula_[field::kFormulaOptions + 1] = 0;
            PutU32(formula_.data() + field::kFormulaChain, 0);
            PutU16(formula_.data() + field::kFormulaTokenLength, uint16_t(sharedCce));
            std::memcpy(formula_.data() + field::kFormulaTokens, s.data() + field::kSharedTokens,
                        size_t(sharedCce));
            ExpandSharedFormula(formulaColumn_, formulaRow_, formula_.data() + field::kFormulaTokens,
                                sharedCce, biff8_);
        }
    }
    // Every held formula gets the always-calc bit, shared or not.
    formula_[field::kFormulaOptions] |= 0x01;
}

// Takes the STRING record with a held formula's cached string result. Once its fate is set, the
// CONTINUE records after it follow that fate (see BehindFormula).
void SheetReader::StringAfterFormula(uint16_t length, const uint8_t *body)
{
    waitingForString_ = false;
    if (formulaOutside_) {
        stringTail_ = StringTail::Dropped;
        return;
    }
    std::string text;
    if (length >= 2) {
        const int count = GetU16(body + field::kStringCount);
        if (biff8_) {
            if (length >= field::kStringBiff8Chars)
                text = ReadBiff8Chars(body + field::kStringBiff8Chars, count,
                                      body[field::kStringBiff8Options], length - field::kStringBiff8Chars);
        } else {
            text.assign(reinterpret_cast<const char *>(body + field::kStringBiff5Chars),
                        size_t(std::min(count, length - field::kStringBiff5Chars)));
        }
    }
    const int xf = GetU16(formula_.data() + field::kCellXf);
    // Outside in-place mode, a variable string zeroes the formula's eight-byte cached result and
    // the STRING record is dropped. Its CONTINUEs are dropped with it.
    if (!InPlaceMode() && AddVariable(text, formulaColumn_, formulaRow_, xf)) {
        std::memset(formula_.data() + field::kCellValue, 0, 8);
        stringTail_ = StringTail::Dropped;
        return;
    }
    stringTail_ = StringTail::Kept;
    // In in-place mode the variable is registered, and the STRING stays with the formula.
    if (InPlaceMode())
        AddVariable(text, formulaColumn_, formulaRow_, xf);
    // The STRING is appended with its four-byte record header, so the trailer is a run of whole
    // records stored after the formula body.
    uint8_t header[4];
    PutU16(header, op::kString);
    PutU16(header + 2, length);
    trailer_.insert(trailer_.end(), header, header + 4);
    trailer_.insert(trailer_.end(), body, body + length);
}

// Stores the held formula as one CellList entry. The record length is the formula body alone, and
// the stored bytes include the trailer records after it.
void SheetReader::FlushFormula()
{
    if (!formulaHeld_)
        return;
    formulaHeld_ = false;
    waitingForString_ = false;
    // A formula outside the sheet is discarded, and the flag is reset for the next one.
    if (std::exchange(formulaOutside_, false))
        return;
    std::vector<uint8_t> stored = formula_;
    stored.insert(stored.end(), trailer_.begin(), trailer_.end());
    // If the trailer would push the entry past 0xFFFF bytes, the whole trailer is dropped and only
    // the formula is stored.
    if (stored.size() > 0xFFFF)
        stored.resize(formula_.size());
    writes_.Take(sheet_.CellList.PutCellRecord(op::kFormula, int(formula_.size()), stored.data(), formulaRow_,
                                               formulaColumn_, formulaColumn_, 0, int(stored.size())));
    sheet_.WidenUsedRange(formulaRow_, formulaColumn_);
}

// Stores a drawing record in arrival order. The sequence number is split over two key fields so
// that order holds past 65535 records: n = 70000 gives 4465 and 1.
void SheetReader::Drawing(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    ++drawingSequence_;
    int mark = 0;
    if (!inChart_) {
        // A sheet TXO and up to two CONTINUE records after it (its text and its formatting runs)
        // get mark 1, which IsSheetTextBox relies on. Records inside a chart are never marked.
        if (opcode == op::kTxo) {
            mark = 1;
            continuesAfterTxo_ = 0;
            txoTextPending_ = true;
            sheet_.textBoxVariable.push_back(0);
        } else if (opcode == op::kContinue && continuesAfterTxo_ < 2) {
            mark = 1;
            if (continuesAfterTxo_ == 0 && txoTextPending_) {
                // The first CONTINUE after a TXO holds its text, which decides the text box's
                // variable flag.
                sheet_.textBoxVariable.back() = IsVariableTextBox(body, int(length) - 1);
                txoTextPending_ = false;
            }
            ++continuesAfterTxo_;
        } else if (opcode == op::kMsoDrawing) {
            txoTextPending_ = false;
            continuesAfterTxo_ = 2;
        }
        // An OBJ whose object type word (after the ft and cb fields) is 5 announces a chart. Depth
        // 0 makes the chart's coming BOF raise it to 1.
        if (opcode == op::kObj && length >= 6 && GetU16(body + 4) == 5) {
            inChart_ = true;
            chartDepth_ = 0;
        }
    }
    const int n = drawingSequence_;
    writes_.Take(
        sheet_.DrawingList.PutKeyedRecord(opcode, length, body, n % 65535, mark, n / 65535, 1, length));
}

// Only the latest MERGEDCELLS record is held in mergeBuffer; the one held before it is written to
// MergeList first. The count is clipped to the eight-byte ranges present and written back into the
// held body.
void SheetReader::Merged(uint16_t, uint16_t length, const uint8_t *body)
{
    if (length < 2)
        return;
    const int count = std::min<int>(GetU16(body), (length - 2) / 8);
    if (sheet_.mergeCount > 0) {
        PutU16(sheet_.mergeBuffer.data(), uint16_t(sheet_.mergeCount));
        writes_.Take(
            sheet_.MergeList.Append(op::kMergedCells, sheet_.mergeCount * 8 + 2, sheet_.mergeBuffer.data()));
        sheet_.mergeBuffer.clear();
        sheet_.mergeCount = 0;
    }
    sheet_.mergeBuffer.assign(body, body + 2 + count * 8);
    PutU16(sheet_.mergeBuffer.data(), uint16_t(count));
    sheet_.mergeCount = count;
}

// BIFF8 break entries are six bytes and BIFF5 entries two. Only each entry's first field (the
// break position) is kept, and a later record replaces the earlier list.
void SheetReader::Breaks(std::vector<int32_t> &positions, uint16_t length, const uint8_t *body)
{
    if (length < 2)
        return;
    const int width = biff8_ ? 6 : 2;
    const int count = std::min<int>(GetU16(body), (length - 2) / width);
    positions.clear();
    for (int i = 0; i < count; ++i)
        positions.push_back(GetU16(body + 2 + i * width));
}

// Returns true when the record belongs to the held formula or is dropped. A record taken here does
// not flush the held formula, so it stays held across SHRFMLA and TABLE records.
bool SheetReader::BehindFormula(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    // This is checked before stringTail_ is reset, so only CONTINUE records directly after a
    // STRING follow it. Any other record ends that tail.
    if (opcode == op::kContinue && formulaHeld_ && stringTail_ != StringTail::None) {
        if (stringTail_ == StringTail::Kept)
            Trail(opcode, length, body);
        return true;
    }
    stringTail_ = StringTail::None;
    if (opcode == op::kString && waitingForString_) {
        StringAfterFormula(length, body);
        return true;
    }
    // An ARRAY is copied with its 16-bit word at offset 6 set to 2 and then appended to the
    // trailer.
    if (opcode == op::kArray && formulaHeld_) {
        std::vector<uint8_t> array(body, body + length);
        if (length >= 8)
            PutU16(array.data() + 6, 2);
        Trail(opcode, length, array.data());
        return true;
    }
    // SHRFMLA bodies were already collected by CollectShared, so these records are not stored
    // again here.
    return opcode == op::kShrFmla || opcode == op::kTable; // SHRFMLA and TABLE stay with nothing
}

// Appends a whole record, four-byte header included, to the held formula's trailer.
void SheetReader::Trail(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    uint8_t header[4];
    PutU16(header, opcode);
    PutU16(header + 2, length);
    trailer_.insert(trailer_.end(), header, header + 4);
    trailer_.insert(trailer_.end(), body, body + length);
}

// The table is sorted at compile time and checked for duplicate opcodes; lookup is a binary
// search. An opcode missing from the table returns nullptr, and Record then drops that record.
SheetReader::Handler SheetReader::HandlerFor(uint16_t opcode)
{
    struct Entry {
        uint16_t opcode;
        Handler handler;
    };
    static constexpr auto kTable = [] {
        auto t = std::to_array<Entry>({
            {op::kBlank, &SheetReader::Cell},
            {op::kNumber, &SheetReader::Cell},
            {op::kLabel, &SheetReader::Cell},
            {op::kBoolErr, &SheetReader::Cell},
            {op::kRk, &SheetReader::Cell},
            {op::kRString, &SheetReader::Cell},
            {op::kLabelSst, &SheetReader::Cell},
            {op::kMulRk, &SheetReader::CellRun},
            {op::kMulBlank, &SheetReader::CellRun},
            {op::kFormula, &SheetReader::Formula},
            {op::kOldFormula, &SheetReader::Formula}, // some writers leave it in BIFF5/8 streams
            {op::kObj, &SheetReader::Drawing},
            {op::kTxo, &SheetReader::Drawing},
            {op::kMsoDrawing, &SheetReader::Drawing},
            {op::kMsoDrawingSelection, &SheetReader::Drawing},
            {op::kNote, &SheetReader::Drawing},
            {op::kImData, &SheetReader::Drawing},
            {op::kBitmap, &SheetReader::Drawing},
            {op::kCoordList, &SheetReader::Drawing},
            {op::kContinue, &SheetReader::Drawing},
            {op::kProtect, &SheetReader::Protection},
            {op::kPassword, &SheetReader::Protection},
            {op::kObjProtect, &SheetReader::Protection},
            {op::kScenProtect, &SheetReader::Protection},
            {op::kExternCount, &SheetReader::External},
            {op::kExternSheet, &SheetReader::External},
            {op::kExternName, &SheetReader::External},
            {op::kRow, &SheetReader::Row},
            {op::kColInfo, &SheetReader::ColInfo},
            {op::kSort, &SheetReader::Sorting},
            {op::kAutoFilterInfo, &SheetReader::Sorting},
            {op::kLhRecord, &SheetReader::Link},
            {op::kLabelRanges, &SheetReader::Link},
            {op::kHLink, &SheetReader::Link},
            {op::kDVal, &SheetReader::Validation},
            {op::kDv, &SheetReader::Validation},
            {op::kMergedCells, &SheetReader::Merged},
            {op::kDefColWidth, &SheetReader::SheetWord},
            {op::kStandardWidth, &SheetReader::SheetWord},
            {op::kPrintHeaders, &SheetReader::SheetWord},
            {op::kPrintGridlines, &SheetReader::SheetWord},
            {op::kHCenter, &SheetReader::SheetWord},
            {op::kVCenter, &SheetReader::SheetWord},
            {op::kWsBool, &SheetReader::SheetWord},
            {op::kWindow2, &SheetReader::SheetWord},
            {op::kDefaultRowHeight, &SheetReader::DefaultRowHeight},
            {op::kPane, &SheetReader::Pane},
            {op::kLeftMargin, &SheetReader::Margin},
            {op::kRightMargin, &SheetReader::Margin},
            {op::kTopMargin, &SheetReader::Margin},
            {op::kBottomMargin, &SheetReader::Margin},
            {op::kSetup, &SheetReader::Setup},
            {op::kHeader, &SheetReader::KeptWhole},
            {op::kFooter, &SheetReader::KeptWhole},
            {op::kPls, &SheetReader::KeptWhole},
            {op::kSelection, &SheetReader::KeptWhole},
            {op::kCodeName, &SheetReader::KeptWhole},
            {op::kGcw, &SheetReader::Gcw},
            {op::kVerticalPageBreaks, &SheetReader::PageBreaks},
            {op::kHorizontalPageBreaks, &SheetReader::PageBreaks},
        });
        std::sort(t.begin(), t.end(), [](const Entry &x, const Entry &y) { return x.opcode < y.opcode; });
        return t;
    }();
    static_assert(std::adjacent_find(kTable.begin(), kTable.end(),
                                     [](const Entry &x, const Entry &y) { return x.opcode == y.opcode; }) ==
                      kTable.end(),
                  "one handler per record type");
    const auto *e = std::lower_bound(kTable.begin(), kTable.end(), opcode,
                                     [](const Entry &x, uint16_t o) { return x.opcode < o; });
    return e != kTable.end() && e->opcode == opcode ? e->handler : nullptr;
}

// Order matters: records that trail a formula are taken first, and any other record ends the held
// formula before its own handler runs.
void SheetReader::Record(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    if (BehindFormula(opcode, length, body))
        return;
    FlushFormula();
    if (const Handler handler = HandlerFor(opcode))
        (this->*handler)(opcode, length, body);
}

void SheetReader::Protection(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    writes_.Take(sheet_.ProtectionList.Append(opcode, length, body));
}

// A BIFF5 EXTERNSHEET is counted in the book, and its records are kept in ProtectionList.
void SheetReader::External(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    // BIFF8 keeps its references in the book's globals; a BIFF5 sheet carries its own.
    if (biff8_)
        return;
    if (opcode == op::kExternSheet)
        ++book_.externSheetCount;
    writes_.Take(sheet_.ProtectionList.Append(opcode, length, body));
}

// ROW records shorter than 16 bytes are dropped. The stored field is one past the last column, and
// an empty row (0) gives last column 0.
void SheetReader::Row(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    if (length < 16)
        return;
    const int last = std::max(0, GetU16(body + field::kRowLastColumnPlusOne) - 1);
    writes_.Take(sheet_.RowList.PutCellRecord(opcode, length, body, GetU16(body + field::kRowNumber),
                                              GetU16(body + field::kRowFirstColumn), last, 1, length));
}

void SheetReader::ColInfo(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    if (length >= 4)
        writes_.Take(sheet_.ColInfoList.PutCellRecord(opcode, length, body, 0,
                                                      GetU16(body + field::kColFirst),
                                                      GetU16(body + field::kColLast), 1, length));
}

void SheetReader::Sorting(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    writes_.Take(sheet_.SortList.Append(opcode, length, body));
}

void SheetReader::Link(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    writes_.Take(sheet_.LinkList.Append(opcode, length, body));
}

void SheetReader::Validation(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    writes_.Take(sheet_.ValidationList.Append(opcode, length, body));
}

// Each of these records carries a single 16-bit word, read as signed and stored in the matching
// setting.
void SheetReader::SheetWord(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    if (length < 2)
        return;
    const int16_t value = GetI16(body);
    switch (opcode) {
    case op::kDefColWidth:
        sheet_.defColWidth = value;
        return;
    case op::kStandardWidth:
        sheet_.standardWidth = value;
        return;
    case op::kPrintHeaders:
        sheet_.printHeaders = value;
        return;
    case op::kPrintGridlines:
        sheet_.printGridlines = value;
        return;
    case op::kHCenter:
        sheet_.hCenter = value;
        return;
    case op::kVCenter:
        sheet_.vCenter = value;
        return;
    case op::kWsBool:
        sheet_.wsBool = uint16_t(value);
        // WSBOOL bit 0x100 is fit-to-page.
        sheet_.fitToPage = (value & 0x100) ? 1 : 0;
        return;
    case op::kWindow2:
        sheet_.windowOptions = uint16_t(value);
        // WINDOW2 bit 0x02 is the gridline display flag.
        sheet_.gridShown = (value & 0x02) ? 1 : 0;
        return;
    default:
        return;
    }
}

void SheetReader::DefaultRowHeight(uint16_t, uint16_t length, const uint8_t *body)
{
    if (length >= 4) {
        sheet_.defaultRowOptions = GetU16(body + field::kDefaultRowOptions);
        sheet_.defaultRowHeight = GetU16(body + field::kDefaultRowHeightTwips);
    }
}

void SheetReader::Pane(uint16_t, uint16_t length, const uint8_t *body)
{
    // Only the first ten bytes are kept.
    if (length >= 10)
        std::memcpy(sheet_.pane.data(), body, 10);
}

void SheetReader::Margin(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    // The four margin opcodes are consecutive (left, right, top, bottom), so the offset from
    // LEFTMARGIN indexes margins in that order.
    if (length >= 8)
        sheet_.margins[size_t(opcode - op::kLeftMargin)] = GetDouble(body);
}

// Splits the SETUP option word into printOptions. The stored body keeps only bits 0x44 of that
// word, and the rest is rebuilt from printOptions when written.
void SheetReader::Setup(uint16_t, uint16_t length, const uint8_t *body)
{
    if (length < 34)
        return;
    std::memcpy(sheet_.setup.data(), body, 34);
    const uint16_t o = GetU16(body + field::kSetupOptions);
    PrintOptions &p = sheet_.printOptions;
    p.pageOrder = o & 1;
    // Bit 1 set (portrait) gives 2, and clear gives 0 (landscape).
    p.orientation = (o & 2) ? 2 : 0;
    p.blackAndWhite = (o >> 3) & 1;
    p.draft = (o >> 4) & 1;
    p.notesOn = (o >> 5) & 1;
    p.useFirstPageNumber = (o >> 7) & 1;
    // Bit 9 gives notes at the end of the sheet; this reader never sets mode 2.
    p.notesMode = (o & 0x200) ? 1 : 0;
    PutU16(sheet_.setup.data() + field::kSetupOptions, uint16_t(o & 0x44));
}

void SheetReader::KeptWhole(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    switch (opcode) {
    case op::kHeader:
        sheet_.header.assign(body, body + length);
        return;
    case op::kFooter:
        sheet_.footer.assign(body, body + length);
        return;
    case op::kPls:
        sheet_.printerSettings.assign(body, body + length);
        sheet_.hasPrinterSettings = true;
        return;
    case op::kSelection:
        sheet_.selection.assign(body, body + length);
        sheet_.hasSelection = true;
        return;
    case op::kCodeName:
        // A CODENAME body is kept up to 256 bytes.
        sheet_.codeName.assign(body, body + std::min<int>(length, 256));
        return;
    default:
        return;
    }
}

// GCW is a count word and 32 bytes of bits: bit j of byte k flags column 8k + j, so byte 2 bit 3
// is column 19. Entry 256 records that a GCW was read.
void SheetReader::Gcw(uint16_t, uint16_t length, const uint8_t *body)
{
    if (length < 34)
        return;
    std::memcpy(sheet_.gcw.data(), body, 34);
    for (int k = 0; k < 32; ++k)
        for (int j = 0; j < 8; ++j)
            sheet_.standardWidthColumns[size_t(8 * k + j)] = (body[2 + k] >> j) & 1;
    sheet_.standardWidthColumns[256] = 1;
}

void SheetReader::PageBreaks(uint16_t opcode, uint16_t length, const uint8_t *body)
{
    Breaks(opcode == op::kVerticalPageBreaks ? sheet_.verticalBreaks : sheet_.horizontalBreaks, length, body);
}
