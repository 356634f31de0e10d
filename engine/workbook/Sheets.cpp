// Sheet-level operations: naming, reading names back, deleting and selecting sheets.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/workbook/BlockList.h"
#include "engine/workbook/BookTable.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/EngineErrors.h"
#include "engine/workbook/Workbook.h"
#include "platform/text/text.h"

namespace
{

// Characters of a CP932 text in a BIFF8 book (a lead byte and its trail byte count as one),
// bytes in a BIFF5/7 book.
int NameLength(const std::string &name, bool biff8)
{
    if (!biff8)
        return int(name.size());
    int count = 0;
    for (size_t i = 0; i < name.size(); ++i, ++count)
        if (text::isCp932LeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size())
            ++i;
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
    if (!book->SheetInRange(sheet))
        return EngineCode::errSheetNo;
    return 0;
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
    const auto &directory = book->file->sheetDirectory;
    if (n < 0 || n == book->sheetCount || n >= int(directory.size()))
        return -1;
    if (!buffer || size <= 0)
        return -1;
    const std::string &name = directory[size_t(n)].name;
    const size_t copied = std::min<size_t>(name.size(), size_t(size - 1));
    std::memcpy(buffer, name.data(), copied);
    buffer[copied] = '\0';
    buffer[size - 1] = '\0';
    return 0;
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
    if (book->currentSheet >= book->sheetCount)
        book->currentSheet = 0;
    return 0;
}

int SelectSheetEngine(int index, int sheet)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (!book->SheetInRange(sheet))
        return EngineCode::errSheetNo;
    book->currentSheet = sheet;
    return 0;
}

int StoreSheetName(int index, int sheet, const char *name)
{
    try {
        return StoreSheetNameUnguarded(index, sheet, name);
    } catch (...) {
        return EngineCode::errMemory1;
    }
}

int PutSheetNameEngine(int index, int sheet, const char *name)
{
    try {
        return PutSheetNameEngineUnguarded(index, sheet, name);
    } catch (...) {
        return EngineCode::errMemory1;
    }
}

int DelSheetEngine(int index, int first, int count)
{
    try {
        return DelSheetEngineUnguarded(index, first, count);
    } catch (...) {
        return EngineCode::errMemory1;
    }
}
