// What a fork does with the locks of the engine and of the layers it loads. A fork copies one thread,
// and every lock as the process's threads left it: a lock another thread held at that moment stays
// held in the child for good, and what it guarded may be half changed. So every lock a thread may
// hold while another forks is known here, and each is a short lock (held for a few steps that wait
// for nothing outside the process), held across the fork (HeldAcrossForks): the fork takes it, so
// nothing it guards is half changed, and the child makes it afresh (its one thread holds it then; a
// recursive lock's owner is a thread of the parent's, which the child cannot let go of it for). No
// lock is held across a wait for something outside the process (a question to the print service):
// such a wait is made inside a library's door (below), holding none.
//
// One registration with the C library runs every hook (the C library runs prepare handlers in the
// reverse order of their registration, and the static libraries linked into the engine register
// theirs in the order of the link), so the order is Rank's whatever order libraries load in. A
// host's own handlers are outside that order: one registered before this library loaded prepares
// after all of these, when a host thread inside the engine may be waiting at a lock or door the
// fork holds; if it then takes a lock of the host's that such a thread holds, neither goes on. The
// plain functions' header tells hosts so (register after loading, or hold no such lock across a call).
// The fork takes its short locks in the order of Rank, and the hooks of one rank in any order: a lock
// taken while another is held comes after it, so a fork that waits for one never waits for a thread
// that waits for one taken before. Locks of one rank never nest. The order, outer to inner:
//
//   bookTables     a thread's table of books: held while the books of an ended thread are dropped,
//                  which reaches every layer below.
//   pageFiles      the files controls hold between their calls, named and let go under it.
//   handleTable, givenPictures (the plain functions' tables of handles and pictures), canvasPictures,
//   hostResources, sharedHooks, rowFactors: tables of the engine, each held for a look or a change
//                  and taking nothing else.
//   saveJournals, engineMutexes (their list, each one's state, then the engine's users), comLibraries,
//   windowHandles, ddeTable: the kernel-like layers' tables, each a leaf.
//   handedWidgets  the windows other threads hand to the application's thread to delete (platform/ui):
//                  a leaf, held while the call that deletes them is queued there.
//   fontTable      the fonts kept for drawing: a font is made under it, and its face looked up.
//   glyphs         each font's glyphs (a font registers its lock as it is made under fontTable).
//   installedFonts, gdiObjects, checkedJpegs: leaves of the drawing layers.
//   codePage       the CP932 table, the opening and closing of conversion descriptors, and the
//                  clock's local time: text is converted under most of the above.
//   libraries      the doors of the libraries with locks of their own (InsideLibrary, below): a call
//                  into one of them is made holding any of the above, and inside it takes none of
//                  them.
//   printConnections  the print service's few connections and the watch over its questions' deadlines
//                  (platform/print): taken inside the print service's door, each a leaf, so a fork
//                  takes them once no thread asks the service.
//   afterLocks     hooks that take no lock and only put the child's own state right.
//
// A lock joins the fork's hooks as it is made and leaves them as it goes; joining or leaving takes the
// hooks of its rank, so a lock may be made (or go) while locks of earlier ranks are held, never of
// later ones. Every hook is noexcept and throws nothing: a fork goes through whatever the hooks meet,
// and where a hook cannot do its part the child gets the weaker outcome its owner documents, never an
// exception in fork. What the hooks do besides taking and making locks afresh: the libraries' doors
// wait for the threads inside them (below); the page files' hooks look at the status of the forking
// thread's files before the fork, and in the child close the lock files it does not carry and free
// what it kept of them (the C library's allocator is whole in a fork's child: it takes its own locks
// across the fork); the print service's connections are closed in the child without a word on them
// (they are the parent's); the other hooks only read, write or close what is theirs. No hook calls a
// library with locks of its own: a child's first call through a library's door makes what it needs
// afresh (a connection to the print service, the watch over its questions).
#pragma once

#include <pthread.h>

#include <concepts>
#include <mutex>
#include <new>

namespace forks
{

enum class Rank : unsigned char {
    bookTables,
    pageFiles,
    handleTable,
    givenPictures,
    canvasPictures,
    hostResources,
    sharedHooks,
    rowFactors,
    saveJournals,
    engineMutexes,
    comLibraries,
    windowHandles,
    ddeTable,
    handedWidgets,
    fontTable,
    glyphs,
    installedFonts,
    gdiObjects,
    checkedJpegs,
    codePage,
    libraries,
    printConnections,
    afterLocks,
};
inline constexpr unsigned kRanks = unsigned(Rank::afterLocks) + 1;

using Hook = void (*)() noexcept;

namespace detail
{

// One member of the fork's hooks; `self` is the member itself.
struct Entry {
    Rank rank;
    void (*prepare)(Entry &self) noexcept;
    void (*parent)(Entry &self) noexcept;
    void (*child)(Entry &self) noexcept;
    Entry *previous = nullptr, *next = nullptr;
};

void Join(Entry &entry) noexcept;
void Leave(Entry &entry) noexcept;

} // namespace detail

// A lock taken and let go in a hook: a standard mutex through its native handle, whose lock reports
// a failure instead of throwing it; any other lock's own lock() must be noexcept.
template <class Lock> void Take(Lock &lock) noexcept
{
    if constexpr (requires { lock.native_handle(); }) {
        ::pthread_mutex_lock(lock.native_handle());
    } else {
        static_assert(noexcept(lock.lock()), "a lock held across forks is taken without throwing");
        lock.lock();
    }
}
template <class Lock> void Give(Lock &lock) noexcept
{
    if constexpr (requires { lock.native_handle(); })
        ::pthread_mutex_unlock(lock.native_handle());
    else
        lock.unlock();
}

// Hooks of one's own, for state a lock alone does not cover: `prepare` runs before the fork in the
// forking thread, then `parent` in the parent and `child` in the child (either may be null). Made as
// a library loads (at namespace scope), so that no fork of a process that has it is missed.
class Hooks : detail::Entry
{
  public:
    Hooks(Rank rank, Hook prepare, Hook parent, Hook child) noexcept;
    ~Hooks();
    Hooks(const Hooks &) = delete;
    Hooks &operator=(const Hooks &) = delete;

  private:
    static void Prepare(Entry &self) noexcept;
    static void Parent(Entry &self) noexcept;
    static void Child(Entry &self) noexcept;
    Hook prepare_, parent_, child_;
};

// A short lock held across every fork, for as long as this lives: a member beside the lock it holds
// (after it, so that it goes first), or a static beside a static lock.
//     std::mutex lock_;
//     forks::HeldAcrossForks<std::mutex> lockAcrossForks_{lock_, forks::Rank::gdiObjects};
template <class Lock>
requires std::default_initializable<Lock>
class HeldAcrossForks : detail::Entry
{
  public:
    HeldAcrossForks(Lock &lock, Rank rank) noexcept : Entry{rank, &Before, &InParent, &InChild}, lock_(lock)
    {
        detail::Join(*this);
    }
    ~HeldAcrossForks() { detail::Leave(*this); }
    HeldAcrossForks(const HeldAcrossForks &) = delete;
    HeldAcrossForks &operator=(const HeldAcrossForks &) = delete;

  private:
    static void Before(Entry &self) noexcept { forks::Take(static_cast<HeldAcrossForks &>(self).lock_); }
    static void InParent(Entry &self) noexcept { forks::Give(static_cast<HeldAcrossForks &>(self).lock_); }
    // Let go of first (a checker of locks sees it so), then made afresh: a recursive lock's owner is
    // the parent's thread, which the child's letting go does not match.
    static void InChild(Entry &self) noexcept
    {
        Lock &lock = static_cast<HeldAcrossForks &>(self).lock_;
        forks::Give(lock);
        new (&lock) Lock;
    }
    Lock &lock_;
};

// ---- Libraries with locks of their own ----------------------------------------------------------
//
// The libraries the engine calls keep process-wide locks and state of their own (cairo's font maps and
// caches, fontconfig, FreeType, libcups's string pool), which a fork copies as the parent's threads left
// them: a lock another thread held then is held in the child for good. None of them can be held from here
// across a fork, so a fork waits instead until no thread of the process is inside such a library: every call
// the engine's layers make into one runs inside its door (InsideLibrary), which a fork closes, waits for the
// threads inside to leave, and keeps closed until it is done; a thread at a closed door waits for the fork.
// Inside a door no lock of the engine's is taken but those of the ranks after the doors (a leaf each),
// nor the door of another library, and no code of a host runs: a callback a library makes (a
// document's bytes written) stays within the layer that made the call.
// Calls that do not come through these layers pass no door: Qt's own text and windows (the engine's
// dialogs and preview windows, a host's widgets) reach fontconfig and FreeType on their own, so a
// fork beside a thread that draws them is not waited for; windows are shown on the application's
// thread alone, which a host forks on or while it draws nothing. A call on a thread already
// inside passes at once, so calls nest.
enum class Library : unsigned char {
    // cairo with pixman, fontconfig and FreeType, and Qt's image readers and converters (Qt looks a
    // picture's reader up under a process-wide lock, and its thread pool under another for every
    // conversion): their calls wait on nothing outside the process (a document's bytes go to a file, a
    // picture's are read before), so a fork waits for them however long they take. Beside a thread
    // that reads a 6000 x 4000 picture that is some 0.3 s (BMP) to 1 s (PNG, GIF, TIFF) on one core,
    // and 0.15 s more where the picture becomes a bitmap; JPEG files are decoded and PNG files
    // written outside the door, through libjpeg-turbo and libpng, which keep no such state.
    drawing,
    // libcups: a question can wait for seconds on a print service that takes it and does not answer
    // (platform/print ends every question by its deadline, a few seconds), so a fork waits for them
    // at most kPrintServiceWait. A fork's child forked while a thread was still asking (and the
    // children it forks in turn) would meet the library mid-call: TakenMidCall tells it, and the
    // print layer answers there as with no print service, saying why.
    printService,
};
inline constexpr unsigned kLibraries = unsigned(Library::printService) + 1;
inline constexpr unsigned kPrintServiceWaitMilliseconds = 2000;

class InsideLibrary
{
  public:
    explicit InsideLibrary(Library library) noexcept;
    ~InsideLibrary();
    InsideLibrary(const InsideLibrary &) = delete;
    InsideLibrary &operator=(const InsideLibrary &) = delete;

  private:
    Library library_;
};

// In a fork's child: whether a thread of its parent (or of an earlier parent) was still inside the
// library when the fork stopped waiting for it, so that the library's state may be mid-change here.
bool TakenMidCall(Library library) noexcept;

// ---- Other process-wide state ---------------------------------------------------------------------
//
// Every other library state a host's road reaches that a thread may hold mid-call, and why a child
// cannot find it so (the application's own thread aside: windows, and the application made on the
// main thread with its first control, are that thread's, which a host forks on or while it draws
// nothing):
//   Qt's plugin loaders   picture forms are looked up (and their plugins loaded) by Qt's readers,
//                         inside the drawing door; Qt's print support is not used (platform/print
//                         asks libcups itself); the platform, theme and input plugins load as the
//                         application is made.
//   fonts and text        the engine's text is measured and drawn by cairo, fontconfig and FreeType,
//                         inside the drawing door; Qt's font database and text layout serve windows
//                         alone.
//   codecs and locale     platform/text converts UTF-8 and UTF-16 itself and CP932 through iconv
//                         (below); Qt's UTF-8 conversions take no lock. No road sets or makes a locale (the
//                         application sets the C library's as it is made). The clock's local time is
//                         read under a lock of the codePage rank: the C library takes a lock of its
//                         time zone in localtime_r that it does not make afresh in a child.
//   iconv                 glibc takes a lock of its own in iconv_open and iconv_close, not in the
//                         conversion, and does not make it afresh in a child: platform/text opens and
//                         closes every descriptor under the codePage lock.
//   libdbus               no road of the engine's reaches it: the printers are asked of the print
//                         service alone, never looked for on the network through Avahi (libcups's
//                         own lookups, which talk over libdbus, are not called). Qt's own D-Bus
//                         connection (the accessibility bridge of windows shown on a desktop) runs
//                         on a thread of Qt's outside every door: a child of such a process may find
//                         a lock of libdbus held by it, which nothing of the engine's takes.

} // namespace forks
