// The cell read-back iterator: one cell per call, in file order, straight from the stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/ReadBackWalk.h"
#include "engine/workbook/SheetReader.h"
#include "engine/workbook/StringTable.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/ReadBack.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

using op::kArray;
using op::kBlank;
using op::kFormula;
using op::kLabel;
using op::kNumber;
using op::kOldFormula;
using op::kRk;
using op::kRString;
using op::kShrFmla;
using op::kTable;

const char *BooleanText(int value)
{
    // Both texts are five characters wide; "TRUE " is padded to the width of "FALSE".
    return value ? "TRUE " : "FALSE";
}

const char *ErrorText(int code)
{
    // Every text is padded to seven characters; any code not listed reads as "#NULL! ".
    switch (code) {
    case 7:
        return "#DIV/0!";
    case 15:
        return "#VALUE!";
    case 23:
        return "#REF!  ";
    case 29:
        return "#NAME? ";
    case 36:
        return "#NUM!  ";
    case 42:
        return "#N/A   ";
    default:
        return "#NULL! ";
    }
}

// Copies ANSI text into the caller's buffer, cut so that no double-byte character is split.
void CopyCut(const char *text, size_t length, char *buffer, int size)
{
    // A null buffer or a size of 0 or less gets nothing. The prefix keeps one byte for the
    // terminator and never splits a double-byte character. With size 4, "ab" followed by a
    // two-byte character copies only "ab".
    if (!buffer || size <= 0)
        return;
    const size_t n = text::cp932Prefix(std::string_view(text, length), size_t(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

void CopyCut(const std::string &text, char *buffer, int size)
{
    CopyCut(text.data(), text.size(), buffer, size);
}

// Every output is optional; a null pointer is skipped, and text is cut to `size` bytes including
// the terminator.
struct Outputs {
    int32_t *column, *row, *xf, *type;
    double *number;
    char *text;
    int size;
    void Cell(int c, int r, int x, int t) const
    {
        if (column)
            *column = c;
        if (row)
            *row = r;
        if (xf)
            *xf = x;
        if (type)
            *type = t;
    }
    void Number(double v) const
    {
        if (number)
            *number = v;
    }
    void Text(const char *s) const { CopyCut(s, std::strlen(s), text, size); }
};

// The text of a formula's STRING record and the CONTINUE records behind it; moves `position`
// past what it took.
std::string FormulaText(CompoundBookFile &file, bool biff8, const uint8_t *body, uint16_t length,
                        int32_t &position)
{
    std::string text;
    if (length < 2)
        return text;
    const int count = GetU16(body);
    // BIFF5/7 keeps one byte per character right after the 2-byte count, capped by the record.
    if (!biff8) {
        text.assign(reinterpret_cast<const char *>(body + 2), size_t(std::min<int>(count, length - 2)));
        return text;
    }
    if (length < 3)
        return text;
    text = ReadBiff8Chars(body + 3, count, body[2], length - 3);
    // `left` is the number of characters this record cannot hold. The option byte's bit 0 means
    // two bytes per character, so count 100 in a 53-byte compressed body gives 50 characters here
    // and leaves 50.
    int left = count - std::min(count, (body[2] & 1) ? (length - 3) / 2 : length - 3);
    uint16_t opcode = 0, next = 0;
    // `position` must already point past the STRING record. Each CONTINUE starts with its own
    // option byte, and the loop ends at the first record that is no CONTINUE.
    while (left > 0 && file.Seek(position) >= 0 && file.ReadRecord(opcode, next) == Result::Ok &&
           opcode == op::kContinue && next >= 1) {
        const uint8_t *more = file.recordBuffer.data();
        const int chars = (more[0] & 1) ? (next - 1) / 2 : next - 1;
        text += ReadBiff8Chars(more + 1, std::min(chars, left), more[0], next - 1);
        left -= chars;
        position += 4 + next;
    }
    return text;
}

// Hands out entry `next` of the held run. While entries remain, it answers the MUL record's own
// offset, so the caller's next call with that position resumes the run; after the last entry it
// answers the record behind it. A run of 3 at offset `at` answers at, at, then nextRecord.
int AnswerRun(CellRun &run, const Outputs &out)
{
    const int i = run.next++;
    out.Cell(run.firstColumn + i, run.row, run.xf[size_t(i)], run.numbers ? kCellNumber : kCellBlank);
    if (run.numbers)
        out.Number(DecodeRk(run.rk[size_t(i)]));
    return run.next < run.count ? run.position : run.nextRecord;
}

// Answers the position to pass back for the next cell, 0 at the sheet's own EOF, or -1 when the
// stream cannot be read. A position below the sheet's BOF is taken as relative to it.
int ReadCell(BookData &book, int sheet, const Outputs &out, int32_t position)
{
    CompoundBookFile &file = *book.file;
    CellRun &run = book.ReadBack().run;
    CellsBeyondSheet &beyond = book.ReadBack().cellsBeyond;
    const SheetDirEntry &entry = file.sheetDirectory[size_t(sheet)];
    const int32_t bof = int32_t(entry.offset);
    if (position < bof)
        position += bof;
    // Starting at the sheet's BOF begins the walk over, so cells beyond the sheet are gathered
    // afresh.
    if (position == bof)
        beyond.Clear();
    // Only the same sheet and the same position resume a held run; any other call discards it.
    if (run.sheet == sheet && run.position == position && run.next < run.count)
        return AnswerRun(run, out);
    run = CellRun{};
    const int rowLimit = book.RowLimit();
    // The walk's end: what it left out is said once for the sheet.
    const auto end = [&](int answer) {
        beyond.Note(book.path, entry.name, rowLimit);
        return answer;
    };
    if (file.Seek(position) < 0)
        return end(-1);
    const bool biff8 = book.Biff8();
    uint16_t opcode = 0, length = 0;
    int depth = 0;
    while (file.ReadRecord(opcode, length) == Result::Ok) {
        const uint8_t *b = file.recordBuffer.data();
        const int32_t at = position;
        position += 4 + length;
        // `depth` counts nested substreams, so their cells and EOFs are not taken for the sheet's.
        if (opcode == op::kBof) {
            // The sheet's own BOF, or an embedded substream (chart) passed over whole.
            if (at != bof)
                ++depth;
            continue;
        }
        if (opcode == op::kEof) {
            if (depth == 0)
                return end(0);
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        const bool cell = opcode == kBlank || opcode == kNumber || opcode == kLabel || opcode == kRString ||
                          opcode == op::kBoolErr || opcode == kRk || opcode == op::kLabelSst ||
                          opcode == kFormula || opcode == kOldFormula;
        // A cell record too short for row, column and XF is skipped as though absent.
        if (cell && length < field::kCellHeader)
            continue;
        const int row = cell ? GetU16(b + field::kCellRow) : 0,
                  column = cell ? GetU16(b + field::kCellColumn) : 0,
                  xf = cell ? GetU16(b + field::kCellXf) : 0;
        // A cell beyond the sheet is left out; a formula's STRING behind it, no cell itself, is
        // passed over on its own.
        if (cell && CellsBeyondSheet::Outside(column, row, rowLimit)) {
            beyond.Add(column, row);
            continue;
        }
        switch (opcode) {
        case kBlank:
            out.Cell(column, row, xf, kCellBlank);
            return position;
        case kNumber:
            // Each kind checks the length its value needs before reading it; a short record is
            // passed over.
            if (length < 14)
                continue;
            out.Cell(column, row, xf, kCellNumber);
            out.Number(GetDouble(b + field::kCellValue));
            return position;
        case kRk:
            if (length < 10)
                continue;
            out.Cell(column, row, xf, kCellNumber);
            out.Number(DecodeRk(GetU32(b + field::kCellValue)));
            return position;
        case kLabel:
        case kRString: {
            if (length < 8)
                continue;
            const int count = GetU16(b + field::kLabelCount);
            std::string text;
            if (biff8 && length >= field::kLabelBiff8Chars)
                text = ReadBiff8Chars(b + field::kLabelBiff8Chars, count, b[field::kLabelBiff8Options],
                                      length - field::kLabelBiff8Chars);
            else if (!biff8)
                text.assign(reinterpret_cast<const char *>(b + field::kLabelBiff5Chars),
                            size_t(std::min(count, length - field::kLabelBiff5Chars)));
            out.Cell(column, row, xf, kCellText);
            CopyCut(text, out.text, out.size);
            return position;
        }
        case op::kLabelSst: {
            if (length < 10)
                continue;
            out.Cell(column, row, xf, kCellText);
            // A string the table does not hold reads as an empty text.
            if (file.strings && out.text && out.size > 0) {
                int copied = 0;
                static_cast<void>(file.strings->GetText(int(GetU32(b + field::kCellValue) & 0x7FFFFFFF),
                                                        out.text, out.size, copied));
            }
            return position;
        }
        case op::kBoolErr:
            if (length < 8)
                continue;
            out.Cell(column, row, xf, kCellText);
            // Byte 7 picks a boolean (0) or an error code in byte 6.
            out.Text(b[7] == 0 ? BooleanText(b[6]) : ErrorText(b[6]));
            return position;
        case kFormula:
        case kOldFormula: {
            if (length < 16)
                continue;
            // A marker of 0xFFFF means no number was stored: byte 6 holds the kind, 0 text, 1
            // boolean, 2 error, anything else empty.
            if (GetU16(b + field::kFormulaResultMarker) != 0xFFFF) {
                out.Cell(column, row, xf, kCellNumber);
                out.Number(GetDouble(b + field::kCellValue));
                return position;
            }
            out.Cell(column, row, xf, kCellText);
            const uint8_t kind = b[6], value = b[8];
            if (kind == 1) {
                out.Text(BooleanText(value));
                return position;
            }
            if (kind == 2) {
                out.Text(ErrorText(value));
                return position;
            }
            if (kind != 0) {
                out.Text(""); // an empty text result
                return position;
            }
            // A text result: its STRING follows, perhaps behind the formula's ARRAY or SHRFMLA.
            uint16_t nextOpcode = 0, nextLength = 0;
            bool nextRead = false;
            // Only the skipped ARRAY, SHRFMLA and TABLE records move `position`. When no STRING
            // follows, the position is left at that record so the next call reads it as usual.
            while ((nextRead =
                        file.Seek(position) >= 0 && file.ReadRecord(nextOpcode, nextLength) == Result::Ok) &&
                   (nextOpcode == kArray || nextOpcode == kShrFmla || nextOpcode == kTable))
                position += 4 + nextLength;
            // A record that could not be read whole (cut short, or longer than a record may be)
            // is no STRING: its header's length says nothing about the buffer.
            if (nextRead && nextOpcode == op::kString) {
                // Copied out because FormulaText reads CONTINUE records into the same record
                // buffer.
                std::vector<uint8_t> body(file.recordBuffer.begin(), file.recordBuffer.begin() + nextLength);
                position += 4 + nextLength;
                CopyCut(FormulaText(file, biff8, body.data(), nextLength, position), out.text, out.size);
            } else {
                out.Text("");
            }
            return position;
        }
        case op::kMulRk:
        case op::kMulBlank: {
            if (length < 6)
                continue;
            const bool numbers = opcode == op::kMulRk;
            // The last column sits in the record's final two bytes. `held` is capped by the stated
            // span, the entries the body holds and 256; a MULRK of 24 bytes holds (24 - 6) / 6 =
            // 3.
            const int first = GetU16(b + field::kMultipleFirstColumn), last = GetU16(b + length - 2);
            const int runRow = GetU16(b + field::kMultipleRow);
            const int width = numbers ? 6 : 2;
            const int held = std::min({last - first + 1, (length - 6) / width, 256});
            if (held <= 0)
                continue;
            // Entries the sheet keeps; when none are kept the record is skipped.
            const int count = beyond.KeptOfRun(first, runRow, held, rowLimit);
            if (count == 0)
                continue;
            run.sheet = sheet;
            run.position = at;
            run.nextRecord = position;
            run.row = runRow;
            run.firstColumn = first;
            run.count = count;
            run.numbers = numbers;
            for (int i = 0; i < count; ++i) {
                const uint8_t *entry = b + field::kMultipleEntries + width * i;
                run.xf[size_t(i)] = GetU16(entry);
                if (numbers)
                    run.rk[size_t(i)] = GetU32(entry + 2);
            }
            return AnswerRun(run, out);
        }
        default:
            continue;
        }
    }
    return end(-1);
}

} // namespace

// With bit 1 set, the upper 30 bits are a signed integer: 0x0000000E gives 3. Otherwise they
// become the top bits of a double. Bit 0 divides by 100, so 0x0000000F gives 0.03.
double DecodeRk(uint32_t rk)
{
    double value;
    if (rk & 2) {
        value = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return (rk & 1) ? value / 100 : value;
}

// Read-back needs a readOnly book with a stored file. A sheet past either count answers 1; a
// negative sheet passes through.
int wb::LookupReadSheet(int index, int sheet, BookData *&book)
{
    if (const int rc = LookupBook(index, book))
        return rc;
    if (!book->readOnly || !book->file)
        return EngineCode::errAction;
    if (sheet >= book->sheetCount || sheet >= int(book->file->sheetDirectory.size()))
        return 1;
    return 0;
}

int GetReadBinEngine(int index, int sheet, int32_t *column, int32_t *row, int32_t *xf, char *text, int size,
                     int32_t *type, double *number, int32_t position)
{
    return GuardEntry(
        [&] {
            BookData *book = nullptr;
            if (const int rc = LookupReadSheet(index, sheet, book))
                return rc;
            // The text is cleared first, so an answer that writes no text still leaves an empty,
            // terminated buffer.
            if (text && size > 0)
                text[0] = '\0';
            // A negative sheet only drops the held run and answers 0.
            if (sheet < 0) {
                book->ReadBack().run = CellRun{};
                return 0;
            }
            return ReadCell(*book, sheet, Outputs{column, row, xf, type, number, text, size}, position);
        },
        -1);
}
