// N threads at once, each with a control of its own, doing the same work through the library's
// plain functions or through the COM vtables (the control made by the library's class factory):
//   cells   the cell loop of bench/flat_calls: a cell named and given a number, over and over, on
//           an open page of the template (two calls an iteration)
//   page    a ledger page filled cell by cell as Kesmar fills one: page begin, the header's two
//           cells and the eight items (caption and value) of each of the three photographs, page
//           end; every 16 pages a new output lets the pages made go (one page an iteration)
//   getter  a bare getter (the option's view page)
//   print   a control made, a page filled and printed on the queue BENCH_QUEUE, the control let go
//           (plain face only): pages a second
//   reprint the page of one control printed again and again on that queue (plain face only)
// The library is loaded from the path given and nothing of this tree is linked in, so the same
// program measures older builds. Prints one line:
//   threads face=F work=W threads=T rate=R failures=F wait=S hold=S busy=S
// rate: calls (cells, getter) or pages (page) a second, each thread's count over its own time,
// summed; wait and hold: the share of the threads' time spent in page begin and end waiting for
// the engine mutex and holding it, busy: the share of the time some thread held it (page only).
//   threads_bench LIBRARY TEMPLATE plain|vtable cells|page|getter THREADS LENGTH
// LENGTH: "2s" runs for two seconds; a plain number is the iterations of each thread (for counting
// instructions: the difference of two numbers is what the iterations cost).
#include "engine/control/typelib/Sheltra.h"
#include "engine/flat/sheltra_flat.h"
#include "platform/com/Variant.h"

#include <dlfcn.h>
#include <iconv.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

std::int64_t Nanoseconds(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// ---- the engine mutex, seen from outside --------------------------------------------------------
// Its process-wide part waits on a condition, its cross-process part is a lock on the file
// "engine.lock": both calls come through this program's own definitions below (exported to the
// library), which time them while the calling thread is in a page begin or end.

thread_local bool inPageCall = false;
thread_local std::int64_t waitNs = 0, holdNs = 0, heldSince = 0, failedSince = 0;
std::atomic<int> engineLockFd{-1};

bool IsEngineLock(int fd)
{
    if (fd == engineLockFd.load(std::memory_order_relaxed))
        return true;
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    if (!std::strstr(target, "/engine.lock"))
        return false;
    engineLockFd.store(fd, std::memory_order_relaxed);
    return true;
}

template <class F> F Next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int flock(int fd, int operation)
{
    static const auto real = Next<int (*)(int, int)>("flock");
    if (!inPageCall)
        return real(fd, operation);
    const std::int64_t before = Nanoseconds(Clock::now());
    const int result = real(fd, operation);
    if (!IsEngineLock(fd))
        return result;
    const std::int64_t after = Nanoseconds(Clock::now());
    if (operation & LOCK_UN) {
        if (heldSince)
            holdNs += after - heldSince;
        heldSince = 0;
    } else if (result == 0) {
        if (failedSince)
            waitNs += after - failedSince;
        failedSince = 0;
        heldSince = after;
    } else if (!failedSince) {
        failedSince = before;
    }
    return result;
}

extern "C" int pthread_cond_clockwait(pthread_cond_t *cond, pthread_mutex_t *mutex, clockid_t clock,
                                      const struct timespec *until)
{
    static const auto real =
        Next<int (*)(pthread_cond_t *, pthread_mutex_t *, clockid_t, const struct timespec *)>(
            "pthread_cond_clockwait");
    if (!inPageCall)
        return real(cond, mutex, clock, until);
    const Clock::time_point before = Clock::now();
    const int result = real(cond, mutex, clock, until);
    waitNs += Nanoseconds(Clock::now()) - Nanoseconds(before);
    return result;
}

extern "C" int pthread_cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *mutex,
                                      const struct timespec *until)
{
    static const auto real =
        Next<int (*)(pthread_cond_t *, pthread_mutex_t *, const struct timespec *)>("pthread_cond_timedwait");
    if (!inPageCall)
        return real(cond, mutex, until);
    const Clock::time_point before = Clock::now();
    const int result = real(cond, mutex, until);
    waitNs += Nanoseconds(Clock::now()) - Nanoseconds(before);
    return result;
}

namespace
{

// A page begin or end: what the engine mutex costs it is counted.
class PageCall
{
  public:
    PageCall() { inPageCall = true; }
    ~PageCall() { inPageCall = false; }
    PageCall(const PageCall &) = delete;
    PageCall &operator=(const PageCall &) = delete;
};

// ---- the library -------------------------------------------------------------------------------

void *library = nullptr;

template <class F> F Entry(const char *name)
{
    void *entry = ::dlsym(library, name);
    if (!entry) {
        std::fprintf(stderr, "threads_bench: the library has no %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<F>(entry);
}

#define SHELTRA_ENTRIES(X)                                                                                   \
    X(SheltraCreate)                                                                                         \
    X(SheltraRelease)                                                                                        \
    X(SheltraPutFileName)                                                                                    \
    X(SheltraStartFile)                                                                                      \
    X(SheltraPageBegin)                                                                                      \
    X(SheltraPageEnd)                                                                                        \
    X(SheltraCell)                                                                                           \
    X(SheltraPutValueLong)                                                                                   \
    X(SheltraPutValueString)                                                                                 \
    X(SheltraOptionGetViewPage)                                                                              \
    X(SheltraOptionSetPrinter)                                                                               \
    X(SheltraOutDoPrint)                                                                                     \
    X(SheltraGetErrorNo)
struct Plain {
#define SHELTRA_FIELD(name) decltype(&::name) name = Entry<decltype(&::name)>(#name);
    SHELTRA_ENTRIES(SHELTRA_FIELD)
#undef SHELTRA_FIELD
};
const Plain *plain = nullptr;

// The COM side: the class factory's entry and the library's own strings (a host's system
// allocator, as oleaut32 is on Windows).
struct Com {
    HRESULT(*getClassObject)
    (REFCLSID, REFIID, void **) = Entry<HRESULT (*)(REFCLSID, REFIID, void **)>("DllGetClassObject");
    const IID *classFactory = Entry<const IID *>("IID_IClassFactory");
    BSTR (*allocString)(const OLECHAR *) = Entry<BSTR (*)(const OLECHAR *)>("_Z14SysAllocStringPKDs");
    void (*freeString)(BSTR) = Entry<void (*)(BSTR)>("_Z13SysFreeStringPDs");
};
const Com *com = nullptr;

VARIANT Long(LONG value)
{
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// A text in another encoding (CP932 for the plain functions, UTF-16LE for the vtables).
std::string Converted(const std::string &utf8, const char *to)
{
    const iconv_t cd = ::iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "threads_bench: no conversion to %s\n", to);
        std::exit(1);
    }
    std::string in = utf8, out(utf8.size() * 4 + 4, '\0');
    char *from = in.data(), *into = out.data();
    std::size_t left = in.size(), room = out.size();
    if (::iconv(cd, &from, &left, &into, &room) == static_cast<std::size_t>(-1)) {
        std::fprintf(stderr, "threads_bench: %s cannot hold %s\n", to, utf8.c_str());
        std::exit(1);
    }
    ::iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

std::u16string Utf16(const std::string &utf8)
{
    const std::string bytes = Converted(utf8, "UTF-16LE");
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

// What the page fill writes: the header's two cells and, for each photograph's slot, the eight
// items' captions and values, as the ledger's template names them.
struct PageCell {
    std::string cp932Name, cp932Text;
    std::u16string name, text;
};
std::vector<PageCell> LedgerCells()
{
    std::vector<std::pair<std::string, std::string>> utf8 = {
        {"**sekou", "施工者名:モーレーク建設"},
        {"**genba", "現場名:北区橋梁補修"},
    };
    for (int slot = 1; slot <= 3; ++slot)
        for (int item = 1; item <= 8; ++item) {
            const std::string n = std::to_string(slot) + std::to_string(item);
            utf8.emplace_back("**koumoku" + n, "項目" + std::to_string(item));
            utf8.emplace_back("**shousai" + n, "基礎工 第" + n + "号");
        }
    std::vector<PageCell> cells;
    for (const auto &[name, text] : utf8)
        cells.push_back({name, Converted(text, "CP932"), Utf16(name), Utf16(text)});
    return cells;
}
std::vector<PageCell> kLedgerCells;            // made in main
const char *const kSheet = "\x91\xe4\x92\xa0"; // 台帳
constexpr int kPagesAnOutput = 16;

std::string templatePath;
const char *printQueue = nullptr; // BENCH_QUEUE

// One thread's control and its work, through one face.
class Work
{
  public:
    virtual ~Work() = default;
    virtual bool Ready() = 0;           // made, started, and for the cell loop a page open
    virtual long Iteration(long i) = 0; // its failures
    virtual void Finish() = 0;
};

class PlainWork final : public Work
{
  public:
    explicit PlainWork(char kind) : kind_(kind) {}
    bool Ready() override
    {
        if (kind_ == 'r')
            return Filled(h_);
        if (kind_ == 'i')
            return printQueue != nullptr;
        if (!plain->SheltraCreate(0, &h_) || !plain->SheltraPutFileName(h_, templatePath.c_str()) ||
            !plain->SheltraStartFile(h_))
            return false;
        return kind_ == 'p' || plain->SheltraPageBegin(h_, kSheet, "1");
    }
    long Iteration(long i) override
    {
        switch (kind_) {
        case 'c':
            return (plain->SheltraCell(h_, "E5", 0, 0) != 1) +
                   (plain->SheltraPutValueLong(h_, int32_t(i)) != 1);
        case 'g':
            plain->SheltraOptionGetViewPage(h_);
            return 0;
        case 'r':
            return !Printed(h_);
        case 'i': {
            SHELTRA_HANDLE h = nullptr;
            const long failures = !Filled(h) || !Printed(h);
            plain->SheltraRelease(h);
            return failures;
        }
        default:
            return Page(i);
        }
    }
    void Finish() override
    {
        if (kind_ == 'c' || kind_ == 'g')
            plain->SheltraPageEnd(h_);
        plain->SheltraRelease(h_);
    }

  private:
    // A control with the ledger's page made and the bench's queue chosen.
    static bool Filled(SHELTRA_HANDLE &h)
    {
        return printQueue && plain->SheltraCreate(0, &h) &&
               plain->SheltraPutFileName(h, templatePath.c_str()) && plain->SheltraStartFile(h) &&
               plain->SheltraPageBegin(h, kSheet, "1") &&
               plain->SheltraCell(h, kLedgerCells[0].cp932Name.c_str(), 0, 0) &&
               plain->SheltraPutValueString(h, kLedgerCells[0].cp932Text.c_str()) &&
               plain->SheltraPageEnd(h) && plain->SheltraOptionSetPrinter(h, 0, printQueue);
    }
    // Printed on the stopped queue: held there, which the print answers with 223.
    static bool Printed(SHELTRA_HANDLE h) { return plain->SheltraOutDoPrint(h, "bench", "1", 1) == 1; }

    long Page(long i)
    {
        long failures = 0;
        if (i % kPagesAnOutput == 0 && i > 0)
            failures += plain->SheltraStartFile(h_) != 1;
        {
            const PageCall call;
            failures += plain->SheltraPageBegin(h_, kSheet, "1-100") != 1;
        }
        for (const PageCell &c : kLedgerCells)
            failures += (plain->SheltraCell(h_, c.cp932Name.c_str(), 0, 0) != 1) +
                        (plain->SheltraPutValueString(h_, c.cp932Text.c_str()) != 1);
        const PageCall call;
        return failures + (plain->SheltraPageEnd(h_) != 1);
    }

    char kind_;
    SHELTRA_HANDLE h_ = nullptr;
};

class VtableWork final : public Work
{
  public:
    explicit VtableWork(char kind) : kind_(kind) {}
    bool Ready() override
    {
        IClassFactory *factory = nullptr;
        if (com->getClassObject(CLSID_Sheltra, *com->classFactory, reinterpret_cast<void **>(&factory)) !=
            S_OK)
            return false;
        const HRESULT made = factory->CreateInstance(nullptr, IID_ISheltra, reinterpret_cast<void **>(&c_));
        factory->Release();
        if (made != S_OK)
            return false;
        const std::u16string path(templatePath.begin(), templatePath.end()); // ASCII, checked in main
        BSTR name = com->allocString(path.c_str());
        const HRESULT named = c_->put_FileName(name);
        com->freeString(name);
        if (named != S_OK || c_->StartFile() != S_OK || c_->get_Page(&page_) != S_OK ||
            c_->get_Option(&option_) != S_OK)
            return false;
        char sheet[] = "\x91\xe4\x92\xa0", first[] = "1";
        return kind_ == 'p' || c_->PageBegin(sheet, first) == S_OK;
    }
    long Iteration(long i) override
    {
        switch (kind_) {
        case 'c': {
            BSTR target = com->allocString(u"E5");
            IXlsCell *cell = nullptr;
            long failures = c_->get_Cell(target, Long(0), Long(0), &cell) != S_OK;
            com->freeString(target);
            if (!cell)
                return failures + 1;
            failures += cell->put_Value(Long(LONG(i))) != S_OK;
            cell->Release();
            return failures;
        }
        case 'g': {
            LONG value = 0;
            return option_->get_ViewPage(&value) != S_OK;
        }
        default:
            return Page(i);
        }
    }
    void Finish() override
    {
        if (kind_ != 'p')
            c_->PageEnd();
        option_->Release();
        page_->Release();
        c_->Release();
    }

  private:
    // As Kesmar fills one: each cell found by name with its offsets left out, and its text handed
    // by reference.
    long Page(long i)
    {
        long failures = 0;
        if (i % kPagesAnOutput == 0 && i > 0)
            failures += c_->StartFile() != S_OK;
        VARIANT missing{};
        missing.vt = VT_ERROR;
        missing.scode = DISP_E_PARAMNOTFOUND;
        {
            const PageCall call;
            BSTR sheet = com->allocString(u"台帳"), pages = com->allocString(u"1-100");
            failures += page_->Begin(sheet, pages) != S_OK;
            com->freeString(sheet);
            com->freeString(pages);
        }
        for (const PageCell &c : kLedgerCells) {
            BSTR target = com->allocString(c.name.c_str());
            IXlsCell *cell = nullptr;
            failures += c_->get_Cell(target, missing, missing, &cell) != S_OK;
            com->freeString(target);
            if (!cell) {
                ++failures;
                continue;
            }
            BSTR value = com->allocString(c.text.c_str());
            VARIANT byReference{};
            byReference.vt = VT_BSTR | VT_BYREF;
            byReference.pbstrVal = &value;
            failures += cell->put_Value(byReference) != S_OK;
            com->freeString(value);
            cell->Release();
        }
        const PageCall call;
        return failures + (page_->End() != S_OK);
    }

    char kind_;
    ISheltra *c_ = nullptr;
    IXlsPage *page_ = nullptr;
    IXlsOption *option_ = nullptr;
};

struct alignas(64) ThreadResult {
    long iterations = 0, failures = 0;
    double seconds = 0;
    std::int64_t waitNs = 0, holdNs = 0;
    bool ready = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 7) {
        std::fprintf(stderr,
                     "threads_bench LIBRARY TEMPLATE plain|vtable cells|page|getter|print|reprint THREADS "
                     "LENGTH\n");
        return 2;
    }
    templatePath = argv[2];
    for (const char ch : templatePath)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            std::fprintf(stderr, "threads_bench: the template's path must be ASCII\n");
            return 2;
        }
    const std::string face = argv[3], work = argv[4];
    const int threads = std::atoi(argv[5]);
    const std::string length = argv[6];
    const bool timed = !length.empty() && length.back() == 's';
    const double seconds = timed ? std::atof(length.c_str()) : 0;
    const long iterations = timed ? 0 : std::atol(length.c_str());
    const bool printing = work == "print" || work == "reprint";
    if ((face != "plain" && face != "vtable") ||
        (work != "cells" && work != "page" && work != "getter" && !printing) ||
        (printing && face != "plain") || threads < 1 || (timed ? seconds <= 0 : iterations < 0)) {
        std::fprintf(stderr, "threads_bench: bad arguments\n");
        return 2;
    }
    library = ::dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "threads_bench: %s\n", ::dlerror());
        return 1;
    }
    static const Plain plainEntries;
    static const Com comEntries;
    plain = &plainEntries;
    com = &comEntries;
    kLedgerCells = LedgerCells();
    printQueue = std::getenv("BENCH_QUEUE");
    // print: 'i' (make and print), reprint: 'r'.
    const char kind = work == "print" ? 'i' : work[0];
    const auto makeWork = [&]() -> std::unique_ptr<Work> {
        if (face == "plain")
            return std::make_unique<PlainWork>(kind);
        return std::make_unique<VtableWork>(kind);
    };

    // A control of the main thread's first, as a host's own starts: the engine's application is
    // made on the main thread, whatever the build.
    std::unique_ptr<Work> first = makeWork();
    if (!first->Ready()) {
        std::fprintf(stderr, "threads_bench: no control on the main thread\n");
        return 1;
    }

    std::vector<ThreadResult> results(static_cast<std::size_t>(threads));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, stop{false};
    Clock::time_point start;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            ThreadResult &r = results[static_cast<std::size_t>(t)];
            std::unique_ptr<Work> w = makeWork();
            r.ready = w->Ready();
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            if (r.ready) {
                long i = 0;
                while (timed ? !stop.load(std::memory_order_relaxed) : i < iterations)
                    r.failures += w->Iteration(i++);
                r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                r.iterations = i;
                r.waitNs = waitNs;
                r.holdNs = holdNs;
            }
            w->Finish();
        });
    while (ready.load() < threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    start = Clock::now();
    go.store(true, std::memory_order_release);
    if (timed) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop.store(true);
    }
    for (std::thread &w : workers)
        w.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    first->Finish();

    const int callsAnIteration = kind == 'c' ? 2 : 1;
    double rate = 0, busy = 0, threadSeconds = 0, wait = 0, hold = 0;
    long failures = 0;
    for (const ThreadResult &r : results) {
        if (!r.ready) {
            std::fprintf(stderr, "threads_bench: a thread's control could not be made ready\n");
            return 1;
        }
        if (r.seconds > 0)
            rate += double(r.iterations) * callsAnIteration / r.seconds;
        failures += r.failures;
        threadSeconds += r.seconds;
        wait += double(r.waitNs) / 1e9;
        hold += double(r.holdNs) / 1e9;
    }
    busy = hold / wall;
    std::printf("threads face=%s work=%s threads=%d rate=%.0f failures=%ld wait=%.4f hold=%.4f busy=%.4f\n",
                face.c_str(), work.c_str(), threads, rate, failures,
                threadSeconds > 0 ? wait / threadSeconds : 0, threadSeconds > 0 ? hold / threadSeconds : 0,
                busy);
    return failures ? 1 : 0;
}
