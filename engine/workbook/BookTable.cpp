#include "engine/workbook/BookTable.h"

#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/ThreadBooks.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/fork/fork.h"

#include <mutex>
#include <utility>
#include <vector>

using namespace wb;

namespace
{

struct Modes {
    bool inPlace = false;
    bool templateFill = false;
    int writeRefusal = 0;
};

// A thread's books, the paths they were opened with and the modes they set: a lookup takes no
// lock, since only the table's thread works on them while it runs. Another thread that lets go of
// a control made on it hands the control's book over (`waiting`), or, once the thread has ended,
// works on the table itself, holding `guard`.
struct Table final : BookTable {
    std::array<std::unique_ptr<BookData>, wb::kBookSlots> slots;
    std::array<BookFileNames, wb::kBookSlots> names;
    Modes modes;

    std::mutex guard; // guards the fields below, and the books once the thread has ended
    forks::HeldAcrossForks<std::mutex> guardAcrossForks{guard, forks::Rank::bookTables};
    std::vector<int> waiting;
    std::atomic<bool> anyWaiting{false};

    explicit Table(const void *thread) { thread_.store(thread, std::memory_order_relaxed); }
    bool ThreadEnded() const { return thread_.load(std::memory_order_relaxed) == nullptr; }
    void EndThread()
    {
        const std::lock_guard hold(guard);
        LetGoOfWaiting();
        thread_.store(nullptr, std::memory_order_relaxed);
    }
    // On the table's thread, or with `guard` held once it has ended.
    void LetGoOfWaiting()
    {
        anyWaiting.store(false, std::memory_order_relaxed);
        for (const int index : std::exchange(waiting, {}))
            DropBookEngine(index);
    }
};

// The table the calling thread's operations reach: its own, or, while the thread works on a
// control of an ended thread's, that thread's (Bound).
thread_local Table *current = nullptr;

// The thread's own table, let go of as the thread ends: the books no control keeps go then, and a
// control that keeps the table finds it forgotten by its thread.
struct OwnTable {
    std::shared_ptr<Table> table;
    ~OwnTable()
    {
        if (!table)
            return;
        current = table.get();
        table->EndThread();
        current = nullptr;
    }
};
thread_local OwnTable own;

Table &MakeOwnTable()
{
    if (!own.table)
        own.table = std::make_shared<Table>(CallingThread());
    return *own.table;
}

Table &Books()
{
    if (Table *table = current) [[likely]]
        return *table;
    current = &MakeOwnTable();
    return *current;
}

// Makes another thread's table the calling thread's for a scope.
class Bound
{
  public:
    explicit Bound(Table &table) : previous_(std::exchange(current, &table)) {}
    ~Bound() { current = previous_; }
    Bound(const Bound &) = delete;
    Bound &operator=(const Bound &) = delete;

  private:
    Table *previous_;
};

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

std::shared_ptr<BookTable> wb::ThisThreadsBooks()
{
    Table &table = MakeOwnTable();
    if (!current)
        current = &table;
    return own.table;
}

const BookTable *wb::ThisThreadsBooksIfAny()
{
    return own.table.get();
}

void wb::DropBookOf(const std::shared_ptr<BookTable> &shared, int index)
{
    Table &table = static_cast<Table &>(*shared);
    if (table.IsCallersOwn()) {
        const Bound bound(table);
        DropBookEngine(index);
        return;
    }
    const std::lock_guard hold(table.guard);
    if (table.ThreadEnded()) {
        const Bound bound(table);
        DropBookEngine(index);
        return;
    }
    table.waiting.push_back(index);
    table.anyWaiting.store(true, std::memory_order_release);
}

void wb::LetGoOfWaitingBooks()
{
    Table &table = Books();
    if (!table.anyWaiting.load(std::memory_order_acquire)) [[likely]]
        return;
    std::vector<int> waiting;
    {
        const std::lock_guard hold(table.guard);
        table.anyWaiting.store(false, std::memory_order_relaxed);
        waiting = std::exchange(table.waiting, {});
    }
    for (const int index : waiting)
        DropBookEngine(index);
}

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

int wb::WriteRefusal()
{
    return EngineModes().writeRefusal;
}

void wb::NoteWriteRefusal(int error)
{
    EngineModes().writeRefusal = error;
}
