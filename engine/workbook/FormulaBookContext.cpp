#include "engine/workbook/FormulaBookContext.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "engine/workbook/BookData.h"
#include "engine/workbook/EngineTypes.h"
#include "platform/ThreadEnd.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

constexpr int kMaxExternSheetEntries = (wb::kExternSheetCopySize - 2) / 6;

// Equal without regard to the case of ASCII letters; the second byte of a double-byte
// character is compared exactly, as it may look like a letter.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (text::isCp932LeadByte(x)) {
            if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (x >= 'a' && x <= 'z')
            x = uint8_t(x - 32);
        if (y >= 'a' && y <= 'z')
            y = uint8_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The name of a NAME record as CP932 bytes; false when the record is too short for it.
bool NameOfRecord(const RecordEntry &r, bool biff8, std::string &name)
{
    const uint8_t *d = r.Data();
    int length = r.RecordLength();
    if (length < 15)
        return false;
    int chars = d[3];
    if (!biff8) {
        if (14 + chars > length)
            return false;
        name.assign(reinterpret_cast<const char *>(d + 14), std::size_t(chars));
        return true;
    }
    bool wide = (d[14] & 1) != 0;
    if (15 + chars * (wide ? 2 : 1) > length)
        return false;
    if (!wide) {
        name.assign(reinterpret_cast<const char *>(d + 15), std::size_t(chars));
        return true;
    }
    std::u16string units;
    for (int k = 0; k < chars; ++k)
        units += char16_t(wb::GetU16(d + 15 + 2 * k));
    try {
        name = text::toCp932(text::fromUtf16(units, true), true);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return false;
    }
    return true;
}

constexpr int kNoSupBook = -2;

// Position of the SUPBOOK that stands for the book itself (sheet count, then 01 04); -1 when
// the book has other SUPBOOK records but not that one, kNoSupBook when it has none.
int FindSelfSupBook(const BookData &book)
{
    int index = 0;
    for (const RecordEntry *r = book.NameList.First(); r != nullptr; r = r->next) {
        if (r->opcode != wb::op::kSupBook)
            continue;
        const uint8_t *d = r->Data();
        if (r->RecordLength() == 4 && d[2] == 0x01 && d[3] == 0x04)
            return index;
        ++index;
    }
    return index > 0 ? -1 : kNoSupBook;
}

// Puts the self SUPBOOK in front of the book's names, where readers expect it before the
// EXTERNSHEET that points at it. Answers its position (0) or -1.
int AddSelfSupBook(BookData &book)
{
    auto *self = new (std::nothrow) RecordEntry;
    if (self == nullptr)
        return -1;
    try {
        self->bytes.assign(4, 0);
    } catch (const std::bad_alloc &) {
        delete self;
        return -1;
    }
    self->opcode = wb::op::kSupBook;
    self->length = 4;
    wb::PutU16(self->bytes.data(), uint16_t(book.sheetCount));
    self->bytes[2] = 0x01;
    self->bytes[3] = 0x04;
    book.NameList.InsertAfter(nullptr, self);
    return 0;
}

} // namespace

int BookFormulaContext::FindSheet(const std::string &name) const
{
    for (int i = 0; i < book_.sheetCount && i < int(book_.sheets.size()); ++i)
        if (SameName(book_.sheets[std::size_t(i)].name, name))
            return i;
    return -1;
}

int BookFormulaContext::FindDefinedName(const std::string &name) const
{
    int index = 0;
    for (const RecordEntry *r = book_.NameList.First(); r != nullptr; r = r->next) {
        if (r->opcode != wb::op::kName)
            continue;
        ++index;
        std::string recordName;
        bool builtIn = r->RecordLength() >= 1 && (r->Data()[0] & 0x20) != 0;
        if (!builtIn && NameOfRecord(*r, biff8_, recordName) && SameName(recordName, name))
            return index;
    }
    return 0;
}

int BookFormulaContext::ExternSheetEntry(int firstSheet, int lastSheet)
{
    std::vector<uint8_t> &list = book_.externSheet;
    int count = book_.externSheetCount;
    if (count < 0 || count > kMaxExternSheetEntries)
        return -1;
    if (count > 0 && list.size() < std::size_t(2 + 6 * count))
        return -1;
    int supBook = FindSelfSupBook(book_);
    if (supBook == -1)
        return -1;
    for (int i = 0; supBook >= 0 && i < count; ++i) {
        const uint8_t *e = list.data() + 2 + 6 * i;
        if (wb::GetU16(e) == supBook && wb::GetU16(e + 2) == firstSheet && wb::GetU16(e + 4) == lastSheet)
            return i;
    }
    if (count >= kMaxExternSheetEntries)
        return -1;
    if (supBook == kNoSupBook)
        supBook = AddSelfSupBook(book_);
    if (supBook < 0)
        return -1;
    list.resize(std::max(list.size(), std::size_t(2 + 6 * (count + 1))), 0);
    uint8_t *e = list.data() + 2 + 6 * count;
    wb::PutU16(e, uint16_t(supBook));
    wb::PutU16(e + 2, uint16_t(firstSheet));
    wb::PutU16(e + 4, uint16_t(lastSheet));
    book_.externSheetCount = count + 1;
    wb::PutU16(list.data(), uint16_t(count + 1));
    return count;
}
