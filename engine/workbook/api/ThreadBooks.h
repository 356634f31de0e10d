// The tables of open books as their threads and the controls made on them hold them. Each thread
// has a table of its own (Workbook.h's thread rule), made at its first use; a control made on the
// thread keeps the table, so the table outlives its thread while a control holds it, and a
// control finds its books there whichever thread lets it go.
// Like PrinterHooks.h this entry header is C++: only the control, a C++ layer of this program,
// keeps tables.
#pragma once

#include <atomic>
#include <memory>

namespace wb
{

// The calling thread's own pointer: the same for the thread's whole life and never that of another
// live thread (a thread made after it ended may be given it again).
inline const void *CallingThread() noexcept
{
    return __builtin_thread_pointer();
}

class BookTable
{
  public:
    BookTable(const BookTable &) = delete;
    BookTable &operator=(const BookTable &) = delete;

    // Whether the calling thread is the table's own thread, still running: a compare, no lock.
    // A thread that was given an ended thread's pointer again is not its table's thread, as the
    // table forgets its thread when the thread ends.
    bool IsCallersOwn() const noexcept { return thread_.load(std::memory_order_relaxed) == CallingThread(); }

  protected:
    BookTable() = default;
    ~BookTable() = default;
    std::atomic<const void *> thread_{nullptr}; // null once the thread has ended
};

// The calling thread's own table, made at the thread's first use of the engine.
std::shared_ptr<BookTable> ThisThreadsBooks();
// The same without making one: null while the calling thread has none.
const BookTable *ThisThreadsBooksIfAny();

// Lets go of book `index` of `table` unwritten (DropBookEngine, Workbook.h), from any thread, and
// touches no other book: at once on the table's own thread, and when that thread has ended (the
// table taken as the caller's for the work, one such caller at a time); while it runs, the book is
// handed to it, which lets go of it before it next opens a book, or as it ends.
void DropBookOf(const std::shared_ptr<BookTable> &table, int index);

} // namespace wb
