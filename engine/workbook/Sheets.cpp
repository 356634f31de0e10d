// Sheet-level operations: naming, reading names back, deleting and selecting sheets.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/ThreadEnd.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

// Characters of a CP932 text in a BIFF8 book (a lead byte and its trail byte count as one),
// bytes in a BIFF5/7 book.
int NameLength(const std::string &name, bool biff8)
{
    if (!biff8)
        return int(name.size());
    int count = 0;
    for (size_t i = 0; i < name.size(); i += text::cp932CharLength(name, i))
        ++count;
    return count;
}

int CheckNewName(BookData *book, int sheet, const char *name)
{
    if (book->readOnly)
        return EngineCode::errAction;
    if (!name || !*name)
        return EngineCode::errLength;
    if (NameLength(name, book->Biff8()) > wb::kMaxSheetNameChars)
        return EngineCode::errLength;
    return CheckSheet(*book, sheet);
}

} // namespace

static int StoreSheetNameUnguarded(int index, int sheet, const char *name)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (const int rc = CheckNewName(book, sheet, name))
        return rc;
    book->sheets[size_t(sheet)].name = name;
    return 0;
}

static int PutSheetNameEngineUnguarded(int index, int sheet, const char *name)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (const int rc = CheckNewName(book, sheet, name))
        return rc;
    const size_t length = std::strlen(name);
    for (int i = 0; i < book->sheetCount; ++i) {
        const std::string &other = book->sheets[size_t(i)].name;
        if (i != sheet && other.size() == length && EqualNoCase(other.data(), name, length))
            return EngineCode::errParam;
    }
    book->sheets[size_t(sheet)].name = name;
    return 0;
}

int GetSheetNameEngine(int index, int n, char *buffer, int size)
{
    BookData *book = BookAt(index);
    if (!book)
        return EngineCode::errNotOpen;
    if (n > book->sheetCount)
        return 1;
    if (n < 0 || n == book->sheetCount || !buffer || size <= 0)
        return -1;
    // A read book names its sheets as its directory does; a book being built as it holds them.
    const auto &directory = book->file->sheetDirectory;
    if (book->readOnly && n >= int(directory.size()))
        return -1;
    const std::string &name = book->readOnly ? directory[size_t(n)].name : book->sheets[size_t(n)].name;
    const size_t copied = text::cp932Prefix(name, size_t(size - 1));
    std::memcpy(buffer, name.data(), copied);
    buffer[copied] = '\0';
    return 0;
}

namespace
{

// The index of the SUPBOOK that stands for the book itself among the book's SUPBOOK records,
// or -1 when the book has none.
int SelfSupBookIndex(const BookData &book)
{
    int index = 0;
    for (RecordEntry *e = book.NameList.First(); e; e = e->next) {
        if (e->opcode != wb::op::kSupBook)
            continue;
        if (e->RecordLength() == 4 && wb::GetU16(e->Data() + 2) == 0x0401)
            return index;
        ++index;
    }
    return -1;
}

// A sheet number after the deleted range moves down; one inside it refers to nothing now.
uint16_t RenumberedSheet(uint16_t sheet, int first, int count)
{
    if (sheet >= 0xFFFE || sheet < first)
        return sheet;
    if (sheet < first + count)
        return 0xFFFF;
    return uint16_t(sheet - count);
}

// A stored sheet number that counts from 1 (0 = none): lowered by count when it lies after
// the first deleted sheet, -1 below 0.
void LowerOneBased(uint8_t *p, int first, int count)
{
    const int value = wb::GetU16(p);
    if (value - 1 < first)
        return;
    const int lowered = value - count;
    wb::PutU16(p, uint16_t(lowered < 0 ? 0xFFFF : lowered));
}

} // namespace

// After sheets first .. first + count - 1 were removed: the sheet numbers that the book's
// EXTERNSHEET entries and built-in names hold follow the sheets that moved; a removed sheet's
// built-in names go with it.
static void RenumberSheetRefs(BookData &book, int first, int count)
{
    if (book.externSheetCount <= 0)
        return;
    if (book.Biff8()) {
        const int self = SelfSupBookIndex(book);
        const int entries = std::min<int>(book.externSheetCount, (int(book.externSheet.size()) - 2) / 6);
        for (int i = 0; i < entries; ++i) {
            uint8_t *entry = book.externSheet.data() + 2 + 6 * i;
            // Sheets of other workbooks keep their numbers.
            if (self >= 0 && wb::GetU16(entry) != self)
                continue;
            wb::PutU16(entry + 2, RenumberedSheet(wb::GetU16(entry + 2), first, count));
            wb::PutU16(entry + 4, RenumberedSheet(wb::GetU16(entry + 4), first, count));
        }
    }
    RecordEntry *previous = nullptr;
    for (RecordEntry *e = book.NameList.First(), *next = nullptr; e; e = next) {
        next = e->next;
        const int length = e->RecordLength();
        if (e->opcode != wb::op::kName || length < 10 || e->Data()[3] != 1) {
            previous = e;
            continue;
        }
        uint8_t *body = e->Data();
        // A deleted sheet's print area and titles go with it; lowered, they would land on the
        // sheet before and give it two of each.
        const int owner = wb::GetU16(body + 8) - 1;
        if (owner >= first && owner < first + count) {
            book.NameList.Remove(e, previous);
            continue;
        }
        previous = e;
        LowerOneBased(body + 8, first, count);
        if (book.Biff8() || length < 16)
            continue;
        const int pairs[2][2] = {{29, 31}, {50, 52}};
        if (body[15] == 0x29) {
            for (const auto &pair : pairs)
                for (int offset : pair)
                    if (offset + 2 <= length)
                        LowerOneBased(body + offset, first, count);
        } else {
            for (int offset : {26, 28})
                if (offset + 2 <= length)
                    LowerOneBased(body + offset, first, count);
        }
    }
}

static int DelSheetEngineUnguarded(int index, int first, int count)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (book->readOnly)
        return EngineCode::errAction;
    if (book->projectFlag || first < 0 || first >= book->sheetCount || count <= 0 ||
        count >= book->sheetCount)
        return EngineCode::errParam;
    if (first + count > book->sheetCount)
        count = book->sheetCount - first;
    for (int i = first; i < first + count; ++i)
        if (book->sheets[size_t(i)].sheetOptions & 0x600)
            return EngineCode::errSheetNo;
    book->sheets.erase(book->sheets.begin() + first, book->sheets.begin() + first + count);
    book->sheetCount -= count;
    int active = book->activeSheet;
    if (active >= first && active < first + count)
        active = first - 1;
    else if (active >= first + count)
        active -= count;
    book->activeSheet = uint16_t(std::max(active, 0));
    RenumberSheetRefs(*book, first, count);
    if (book->currentSheet >= book->sheetCount)
        book->currentSheet = 0;
    return 0;
}

int SelectSheetEngine(int index, int sheet)
{
    BookData *book = nullptr;
    if (const int rc = LookupSheet(index, sheet, book))
        return rc;
    book->currentSheet = sheet;
    return 0;
}

int StoreSheetName(int index, int sheet, const char *name)
{
    try {
        return StoreSheetNameUnguarded(index, sheet, name);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return EngineCode::errMemory1;
    }
}

int PutSheetNameEngine(int index, int sheet, const char *name)
{
    try {
        return PutSheetNameEngineUnguarded(index, sheet, name);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return EngineCode::errMemory1;
    }
}

int DelSheetEngine(int index, int first, int count)
{
    try {
        return DelSheetEngineUnguarded(index, first, count);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return EngineCode::errMemory1;
    }
}
