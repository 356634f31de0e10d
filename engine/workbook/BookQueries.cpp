// Small questions about a book: its version, a sheet's used range and stream offset, which sheet
// has a name, which cells a defined name covers, and which font a cell shows.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CellRecords.h"
#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/FontsFormatsParts.h"
#include "engine/workbook/ReadBackWalk.h"
#include "engine/workbook/SheetReader.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/FontsFormats.h"
#include "engine/workbook/api/ReadBack.h"

using namespace wb;

namespace
{

// Opcode of the NAME records that WalkNames passes to its visitor.
constexpr uint16_t kName = 0x0018;

// Only ASCII a to z are raised, so other bytes of an ANSI name are compared unchanged.
std::string Upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The cells a NAME's formula names when it is one 3-D reference or area: 0, or -32.
int NameRange(const uint8_t *body, int length, bool biff8, EngineRect &range)
{
    // body[3] is the name's character count, and the formula's first token follows the name text.
    // For example, with 4 characters a BIFF8 name starts its token at 19 when the flag byte at 14
    // has bit 0 clear, and at 23 when it is set. A BIFF5 name starts its token at 18.
    const int chars = body[3];
    int token = 14;
    if (biff8)
        token = 15 + chars * ((length > 14 && (body[14] & 1)) ? 2 : 1);
    else
        token = 14 + chars;
    if (token >= length)
        return EngineCode::errLocate;
    const uint8_t *t = body + token;
    const int left = length - token;
    // The token's class bits are folded away for tokens from 0x20 up, so 0x5A and 0x7A both become
    // 0x3A. Lower tokens never match.
    const int kind = t[0] >= 0x20 ? (t[0] & 0x1F) | 0x20 : 0;
    // Each `left` bound covers the last byte read, so a BIFF8 reference needs 7 bytes (t+5..t+6)
    // and a BIFF8 area needs 11. A single reference leaves the second corner at -1, -1.
    if (biff8 && kind == 0x3A && left >= 7) {
        range = {GetU16(t + 5) & 0xFF, GetU16(t + 3), -1, -1};
        return 0;
    }
    if (biff8 && kind == 0x3B && left >= 11) {
        range = {GetU16(t + 7) & 0xFF, GetU16(t + 3), GetU16(t + 9) & 0xFF, GetU16(t + 5)};
        return 0;
    }
    if (!biff8 && kind == 0x3A && left >= 18) {
        // BIFF5 values keep only their low 14 bits, and the BIFF5 reference needs 18 bytes for
        // t[17].
        range = {t[17], GetU16(t + 15) & 0x3FFF, -1, -1};
        return 0;
    }
    if (!biff8 && kind == 0x3B && left >= 21) {
        range = {t[19], GetU16(t + 15) & 0x3FFF, t[20], GetU16(t + 17) & 0x3FFF};
        return 0;
    }
    return EngineCode::errLocate;
}

// The NAME's own text in ANSI.
std::string NameText(const uint8_t *body, int length, bool biff8)
{
    const int chars = body[3];
    // A BIFF8 name too short to hold its flag byte reads as empty. A BIFF5 name is clamped to the
    // bytes present, and to zero when the body ends before offset 14.
    if (biff8)
        return length > 15 ? ReadBiff8Chars(body + 15, chars, body[14], length - 15) : std::string();
    return std::string(reinterpret_cast<const char *>(body + 14),
                       size_t(std::max(0, std::min(chars, length - 14))));
}

// Walks the book's NAME records: the kept list of a book being built, the globals of a read one.
template <typename Visit> void WalkNames(BookData &book, Visit visit)
{
    // A book being built is searched in its NameList. A read book is searched in its file's
    // records, where the callback answers true at the first EOF, as it does for a match, so only
    // the globals are visited.
    if (!book.readOnly) {
        for (RecordEntry *e = book.NameList.First(); e; e = e->next)
            if (e->opcode == kName && visit(e->Data(), int(e->RecordLength())))
                return;
        return;
    }
    book.file->WalkRecords([&](uint16_t opcode, uint16_t length, const uint8_t *body) {
        if (opcode == op::kEof)
            return true;
        return opcode == kName && visit(body, int(length));
    });
}

// The FONT record of font number n (font 4 does not exist: the fifth record is font 5).
const RecordEntry *FontRecord(const BookData &book, int n)
{
    if (n < 0 || n == 4)
        return nullptr;
    // Only FONT entries are counted, for example n 5 gives position 4, the fifth FONT record, and
    // n 3 gives the fourth.
    int position = n < 4 ? n : n - 1;
    for (const RecordEntry *e = book.FontList.First(); e; e = e->next)
        if (e->opcode == op::kFont && position-- == 0)
            return e;
    return nullptr;
}

const RecordEntry *XfRecord(const BookData &book, int n)
{
    // Counts only XF entries, answering the n-th from zero or null past the end.
    for (const RecordEntry *e = book.XfList.First(); e; e = e->next)
        if (e->opcode == op::kXf && n-- == 0)
            return e;
    return nullptr;
}

} // namespace

int GetVersionEngine(int index)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    // Answers 1 for a BIFF8 book and 0 otherwise.
    return book->Biff8() ? 1 : 0;
}

int GetDateModeEngine(int index)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupBook(index, book))
            return rc;
        // Stays 0 when the book has no file, or no DATEMODE record of at least two bytes comes
        // before the first EOF. Any nonzero value reads as 1.
        int mode = 0;
        if (book->file)
            book->file->WalkRecords([&](uint16_t opcode, uint16_t length, const uint8_t *body) {
                if (opcode == op::kEof)
                    return true;
                if (opcode != op::kDateMode || length < 2)
                    return false;
                mode = GetU16(body) != 0 ? 1 : 0;
                return true;
            });
        return mode;
    });
}

int GetMaxDataEngine(int index, int sheet, int32_t *column, int32_t *row)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        if (sheet < 0)
            return EngineCode::errSheetNo;
        const bool biff8 = book->Biff8();
        int result = -1;
        WalkReadSheet(*book, sheet, [&](uint16_t opcode, uint16_t length, const uint8_t *b, int32_t) {
            if (opcode != op::kDimensions)
                return false;
            // The first DIMENSIONS record ends the walk even when it is too short. In that case
            // result stays -1 and the outputs are untouched. BIFF8 needs 12 bytes because its
            // column is read at 10..11.
            if (length >= (biff8 ? 12 : 8)) {
                if (row)
                    *row = int32_t(biff8 ? GetU32(b + 4) : GetU16(b + 2));
                if (column)
                    *column = GetU16(b + (biff8 ? 10 : 6));
                result = 0;
            }
            return true;
        });
        return result;
    });
}

int SheetStreamOffset(int index, int sheet)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    // Answers -1, not an engine error, for a book without a file or a sheet outside the directory.
    if (!book->file || sheet < 0 || sheet >= int(book->file->sheetDirectory.size()))
        return -1;
    return int(book->file->sheetDirectory[size_t(sheet)].offset);
}

int GetSheetNoEngine(int index, const char *name)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupBook(index, book))
            return rc;
        if (!name)
            return EngineCode::errParam;
        const size_t length = std::strlen(name);
        const auto &directory = book->file ? book->file->sheetDirectory : std::vector<SheetDirEntry>{};
        // A read book with a directory is searched by directory names. Otherwise the sheets' own
        // names are searched, up to sheetCount. Lengths must match before the case-blind compare.
        const bool read = book->readOnly && !directory.empty();
        const int count = read ? int(directory.size()) : book->sheetCount;
        for (int i = 0; i < count; ++i) {
            const std::string &candidate = read ? directory[size_t(i)].name : book->sheets[size_t(i)].name;
            if (candidate.size() == length && EqualNoCase(candidate.data(), name, length))
                return i;
        }
        return EngineCode::errNoData;
    });
}

int FindDefinedName(int index, int sheet, const char *name, EngineRect *range)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupBook(index, book))
            return rc;
        // The range is zeroed first, so every failure leaves it empty.
        if (range)
            *range = EngineRect{};
        if (!name)
            return EngineCode::errLocate;
        const std::string wanted = Upper(name);
        const bool biff8 = book->Biff8();
        int result = EngineCode::errLocate;
        WalkNames(*book, [&](const uint8_t *body, int length) {
            if (length < 15)
                return false;
            // Owner 0 marks a book-wide name, and owner k is sheet k-1, so sheet 0 accepts owners
            // 0 and 1.
            const int owner = GetU16(body + 8);
            if (owner != 0 && owner != sheet + 1)
                return false;
            if (Upper(NameText(body, length, biff8)) != wanted)
                return false;
            EngineRect found{};
            // The first name that matches decides the answer: its formula not being one reference
            // gives errLocate and still ends the walk.
            result = NameRange(body, length, biff8, found);
            if (result == 0 && range)
                *range = found;
            return true;
        });
        return result;
    });
}

int GetCellFont(int index, int sheet, int column, int row, char *name, int size, double *height,
                int32_t *colour, int32_t *style, int32_t *underline)
{
    return GuardEntry([&] {
        // Outputs are set to empty, -1.0 and -1 before any check, so the early answers of 0 leave
        // them saying nothing is known.
        if (name && size > 0)
            name[0] = '\0';
        if (height)
            *height = -1.0;
        for (int32_t *out : {colour, style, underline})
            if (out)
                *out = -1;
        BookData *book = nullptr;
        if (const int rc = LookupBook(index, book))
            return rc;
        if (CheckSheet(*book, sheet) != 0 || column < 0 || column > 255 || row < 0)
            return 0;
        SheetData &s = book->sheets[size_t(sheet)];
        // The same key as WidenUsedRange, for example row 1 column 0 gives 256. Keys outside the
        // used span answer 0 without a record search.
        const int32_t key = row * 256 + column;
        if (key < s.usedMin || key > s.usedMax)
            return 0;
        const uint8_t *field = FindCellXf(s, column, row);
        // A cell without its own XF, or using XF 15, answers 0 with the outputs still reset.
        if (!field || GetU16(field) == 15)
            return 0;
        // The font of the cell's own XF record (templates give even the first 21 their fonts).
        const RecordEntry *xf = XfRecord(*book, GetU16(field));
        if (!xf || xf->RecordLength() < 2)
            return -1;
        // The font number is the first 16 bits of the XF body, mapped through FontRecord's skip
        // over 4.
        const RecordEntry *font = FontRecord(*book, GetU16(xf->Data()));
        if (!font)
            return -1;
        // Colour, style and underline are decoded into locals and copied out only after a
        // successful decode, so a failed decode leaves them at -1.
        int c = -1, st = -1, u = -1;
        if (DecodeFontRecord(font->Data(), font->RecordLength(), book->Biff8(), name, size, height, &c, &st,
                             &u) != 0)
            return -1;
        if (colour)
            *colour = c;
        if (style)
            *style = st;
        if (underline)
            *underline = u;
        return 0;
    });
}
