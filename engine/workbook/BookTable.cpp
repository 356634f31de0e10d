#include "engine/workbook/BookTable.h"

#include "engine/workbook/api/EngineErrors.h"

using namespace wb;

namespace
{

struct Modes {
    bool inPlace = false;
    bool templateFill = false;
};

// Each thread has a table of its own: the books a thread opens, their paths and the modes they
// set are that thread's alone, so controls on different threads never meet in a slot, and a
// lookup takes no lock. A thread that ends takes its books along.
struct ThreadBooks {
    std::array<std::unique_ptr<BookData>, wb::kBookSlots> slots;
    std::array<BookFileNames, wb::kBookSlots> names;
    Modes modes;
};

ThreadBooks &Books()
{
    thread_local ThreadBooks books;
    return books;
}

std::array<std::unique_ptr<BookData>, wb::kBookSlots> &Slots()
{
    return Books().slots;
}

std::array<BookFileNames, wb::kBookSlots> &Names()
{
    return Books().names;
}

Modes &EngineModes()
{
    return Books().modes;
}

} // namespace

int wb::LookupBook(int index, BookData *&book)
{
    book = nullptr;
    if (index < 0 || index >= wb::kBookSlots)
        return EngineCode::errFileHandle;
    book = Slots()[size_t(index)].get();
    return book ? 0 : EngineCode::errNotOpen;
}

int wb::CheckSheet(const BookData &book, int sheet)
{
    return book.SheetInRange(sheet) && size_t(sheet) < book.sheets.size() ? 0 : EngineCode::errSheetNo;
}

int wb::LookupSheet(int index, int sheet, BookData *&book)
{
    if (const int code = LookupBook(index, book))
        return code;
    return CheckSheet(*book, sheet);
}

BookData *wb::BookAt(int index)
{
    BookData *book = nullptr;
    LookupBook(index, book);
    return book;
}

int wb::FindFreeSlot()
{
    for (int i = 0; i < wb::kBookSlots; ++i)
        if (!Slots()[size_t(i)])
            return i;
    return -1;
}

void wb::PlaceBook(int index, std::unique_ptr<BookData> book)
{
    Slots()[size_t(index)] = std::move(book);
}

std::unique_ptr<BookData> wb::TakeBook(int index)
{
    if (index < 0 || index >= wb::kBookSlots)
        return nullptr;
    return std::move(Slots()[size_t(index)]);
}

BookFileNames &wb::FileNamesAt(int index)
{
    return Names()[size_t(index)];
}

bool wb::InPlaceMode()
{
    return EngineModes().inPlace;
}

void wb::SetInPlaceMode(bool on)
{
    EngineModes().inPlace = on;
}

bool wb::TemplateFillMode()
{
    return EngineModes().templateFill;
}

void wb::SetTemplateFillMode(bool on)
{
    EngineModes().templateFill = on;
}
