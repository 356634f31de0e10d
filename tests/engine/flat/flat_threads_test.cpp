// One control per thread: threads that each make, fill (a photograph on every page) and save
// their own controls at the same time share the engine's tables, locks and caches and still each
// get every call done and their own book whole; a thread that ends inside a member takes nothing
// of the others' with it.
#include "engine/control/support/EngineMutex.h"
#include "engine/control/typelib/ControlModule.h"
#include "engine/flat/sheltra_flat.h"
#include "platform/ui/ui.h"
#include "tests/engine/flat/AnsweredCall.h"
#include "tests/engine/flat/ChildEnd.h"
#include "tests/engine/workbook/BookSheets.h"
#include "tests/support/ForkSafeAllocator.h"
#include "tests/support/LeakCheckPaused.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SilentPrintService.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QColor>
#include <QImage>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

constexpr int kThreads = 4;
constexpr int kRounds = 5;
constexpr int kPages = 3;
const char *const kLedgerSheet = "\x91\xe4\x92\xa0"; // 台帳

// The tag a thread writes on a page of a round, above any number of the template: each book's
// tags are its own alone.
constexpr double kTagBase = 1e6;
double Tag(int thread, int round, int page)
{
    return kTagBase + thread * 10000 + round * 100 + page;
}

// What one thread's rounds answered: every call's result in order, and the books it saved.
struct ThreadRun {
    std::vector<int32_t> results;
    std::vector<std::filesystem::path> books;
};

const std::string kLedger = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";

void RunRounds(int thread, const std::filesystem::path &folder, ThreadRun &run, int rounds = kRounds)
{
    const std::string &ledger = kLedger;
    const std::string photograph = std::string(KESMAR_CORPUS_DIR) + "/jpg/Canon_40D.jpg";
    for (int round = 0; round < rounds; ++round) {
        SHELTRA_HANDLE h = nullptr;
        run.results.push_back(SheltraCreate(0, &h));
        if (!h)
            return;
        run.results.push_back(SheltraPutFileName(h, ledger.c_str()));
        run.results.push_back(SheltraStartFile(h));
        for (int page = 1; page <= kPages; ++page) {
            run.results.push_back(SheltraPageBegin(h, kLedgerSheet, "1"));
            run.results.push_back(SheltraCell(h, "**koumoku11", 0, 0));
            run.results.push_back(SheltraPutValueDouble(h, Tag(thread, round, page)));
            // A photograph through the canvas: the save pastes it from the thread's clipboard.
            run.results.push_back(SheltraCell(h, "**gazou1", 0, 0));
            run.results.push_back(
                SheltraCanvasDraw(h, SheltraGdiBitmapFromFile(photograph.c_str()), -1, -1, -1, -1, -1, 1, 1));
            SheltraReleasePicture(SheltraGetPicture());
            run.results.push_back(SheltraPageEnd(h));
        }
        const auto book =
            folder / ("thread" + std::to_string(thread) + "-round" + std::to_string(round) + ".xls");
        run.results.push_back(SheltraOutFile(h, book.c_str(), 97));
        run.books.push_back(book);
        run.results.push_back(SheltraRelease(h));
    }
}

// Every call of a thread's rounds was done, and each book holds that round's pages alone.
void ExpectWhole(const ThreadRun &run, int thread, int rounds = kRounds)
{
    EXPECT_EQ(run.results, std::vector<int32_t>(run.results.size(), 1));
    ASSERT_EQ(run.books.size(), size_t(rounds));
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> tags;
        for (int page = 1; page <= kPages; ++page)
            tags.push_back(Tag(thread, round, page));
        std::vector<double> found;
        for (const double number : NumbersOf(run.books[size_t(round)]))
            if (number >= kTagBase)
                found.push_back(number);
        EXPECT_EQ(found, tags) << run.books[size_t(round)];
    }
}

TEST(ControlPerThread, EachThreadFillsAndSavesItsOwnBooksWhole)
{
    TempFolder folder;
    ScopedEnv temp("SHELTRA_TEMP_DIR", (folder.path() / "engine").string());
    std::vector<ThreadRun> runs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(RunRounds, t, folder.path(), std::ref(runs[size_t(t)]), kRounds);
    for (auto &thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        ExpectWhole(runs[size_t(t)], t);
    }
}

// How a thread ends inside a member: the host's procedure ends it, or the test cancels it while
// it waits for the engine mutex that another thread of the process, or another open of its lock
// file (as another process holds it), holds.
enum class Ending { errorProcedure, progressProcedure, cancelledBehindAThread, cancelledBehindAFile };

void EndThread(int32_t *, SHELTRA_LPARAM)
{
    pthread_exit(nullptr);
}
void EndThreadOnProgress(int32_t, int32_t, int32_t, int32_t *, SHELTRA_LPARAM)
{
    pthread_exit(nullptr);
}

struct EndingRun {
    Ending ending;
    std::filesystem::path book;
    SHELTRA_HANDLE h = nullptr;
    std::atomic<bool> waiting{false}, returned{false};
};

void *RunUntilItEnds(void *argument)
{
    auto &run = *static_cast<EndingRun *>(argument);
    SheltraCreate(0, &run.h);
    SheltraPutFileName(run.h, kLedger.c_str());
    SheltraStartFile(run.h);
    switch (run.ending) {
    case Ending::errorProcedure:
        SheltraSetOnErrorProc(run.h, EndThread, 0);
        SheltraPageEnd(run.h); // no page is open: 204
        break;
    case Ending::progressProcedure:
        SheltraPageBegin(run.h, kLedgerSheet, "1");
        SheltraPageEnd(run.h);
        SheltraOptionPutProgressDialog(run.h, 0);
        SheltraSetOnProgressProc(run.h, EndThreadOnProgress, 0);
        SheltraOutFile(run.h, run.book.c_str(), 97);
        break;
    case Ending::cancelledBehindAThread:
    case Ending::cancelledBehindAFile:
        run.waiting = true;
        SheltraPageBegin(run.h, kLedgerSheet, "1");
        break;
    }
    run.returned = true;
    return nullptr;
}

// The engine mutex's lock file, which the engine opened at its first take, opened once more: a
// lock on it keeps the engine waiting as a lock of another process does.
int OpenEngineLockFileAgain()
{
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target.find("/engine.lock") != std::string::npos)
            return ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    }
    return -1;
}

// A thread that ends inside a member (pthread_exit in the host's procedure, or a pthread_cancel
// while it waits) ends there: the member lets its hold on the control and the engine mutex go on
// the way, and the process goes on. The control is released whole afterwards; a thread made
// afterwards and the main thread each take the engine mutex within its wait and save their books
// whole.
TEST(ControlPerThread, AThreadThatEndsInsideAMemberLeavesTheProcessWhole)
{
    TempFolder folder;
    ScopedEnv temp("SHELTRA_TEMP_DIR", (folder.path() / "engine").string());
    const struct {
        const char *name;
        Ending ending;
    } cases[] = {
        {"the error procedure of a failed page end", Ending::errorProcedure},
        {"the progress procedure of a save", Ending::progressProcedure},
        {"cancelled waiting for the mutex another thread holds", Ending::cancelledBehindAThread},
        {"cancelled waiting for the lock file another holder has", Ending::cancelledBehindAFile},
    };
    int next = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const long locks = sheltra::Module().LockCount();
        EndingRun run;
        run.ending = k.ending;
        run.book = folder.path() / ("ended" + std::to_string(next) + ".xls");
        int lockFile = -1;
        if (k.ending == Ending::cancelledBehindAThread) {
            ASSERT_TRUE(sheltra::LockEngineMutex(0));
        } else if (k.ending == Ending::cancelledBehindAFile) {
            lockFile = OpenEngineLockFileAgain();
            ASSERT_GE(lockFile, 0);
            ASSERT_EQ(::flock(lockFile, LOCK_EX), 0);
        }
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, nullptr, RunUntilItEnds, &run), 0);
        if (lockFile >= 0 || k.ending == Ending::cancelledBehindAThread) {
            while (!run.waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // well inside the 5 s wait
            pthread_cancel(thread);
        }
        void *ended = nullptr;
        ASSERT_EQ(pthread_join(thread, &ended), 0);
        EXPECT_FALSE(run.returned);
        EXPECT_EQ(ended, run.waiting ? PTHREAD_CANCELED : nullptr);
        if (k.ending == Ending::cancelledBehindAThread) {
            EXPECT_TRUE(sheltra::UnlockEngineMutex());
        }
        if (lockFile >= 0)
            ::close(lockFile);
        EXPECT_EQ(SheltraRelease(run.h), 1);
        EXPECT_EQ(sheltra::Module().LockCount(), locks) << "the control is gone once released";

        ThreadRun other, main;
        std::thread later(RunRounds, 100 + next, folder.path(), std::ref(other), 1);
        later.join();
        ExpectWhole(other, 100 + next, 1);
        RunRounds(200 + next, folder.path(), main, 1);
        ExpectWhole(main, 200 + next, 1);
        ++next;
    }
}

// A thread that runs what it is given, one task after another, until it is let go.
class Worker
{
  public:
    Worker()
        : thread_([this] {
              for (std::unique_lock lock(mutex_);;) {
                  changed_.wait(lock, [this] { return task_ || done_; });
                  if (!task_)
                      return;
                  task_();
                  task_ = nullptr;
                  changed_.notify_all();
              }
          })
    {
    }
    ~Worker()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void Do(std::function<void()> task)
    {
        std::unique_lock lock(mutex_);
        task_ = std::move(task);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !task_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> task_;
    bool done_ = false;
    std::thread thread_;
};

class ControlOfAnotherThread : public ::testing::Test
{
  protected:
    // A control from the ledger template with one page ended (tagged `ended`) and one left open
    // (tagged `open`).
    SHELTRA_HANDLE Control(double ended, double open) const
    {
        SHELTRA_HANDLE h = nullptr;
        EXPECT_EQ(SheltraCreate(0, &h), 1);
        EXPECT_EQ(SheltraPutFileName(h, ledger_.c_str()), 1);
        EXPECT_EQ(SheltraStartFile(h), 1);
        for (const double tag : {ended, open}) {
            EXPECT_EQ(SheltraPageBegin(h, kLedgerSheet, "1"), 1);
            EXPECT_EQ(SheltraCell(h, "**koumoku11", 0, 0), 1);
            EXPECT_EQ(SheltraPutValueDouble(h, tag), 1);
            if (tag == ended) {
                EXPECT_EQ(SheltraPageEnd(h), 1);
            }
        }
        return h;
    }
    // The engine's files in its folder but for its lock files, which stay there for good.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> files = TempFolder::entries(folder_.path() / "engine");
        std::erase_if(files, [](const std::string &n) { return n.ends_with(".lock"); });
        return files;
    }
    std::vector<double> TagsOf(const std::filesystem::path &book) const
    {
        std::vector<double> tags;
        for (const double number : NumbersOf(book))
            if (number >= 1000)
                tags.push_back(number);
        return tags;
    }

    TempFolder folder_;
    ScopedEnv temp_{"SHELTRA_TEMP_DIR", (folder_.path() / "engine").string()};
    const std::string ledger_ = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
};

// A control let go of on another thread than its own, while its thread runs on or after it has
// ended, takes its own pages and book along and nothing of another control's: the control made
// on the releasing thread, and the one made beside it on its own thread, end their pages and save
// them whole.
TEST_F(ControlOfAnotherThread, ItsReleaseLetsGoOfItsOwnPagesAndBooksAlone)
{
    for (const bool threadEnded : {true, false}) {
        SCOPED_TRACE(threadEnded ? "its thread has ended" : "its thread runs on");
        const std::vector<std::string> before = Files();
        SHELTRA_HANDLE first = nullptr, beside = nullptr;
        std::optional<Worker> worker(std::in_place);
        worker->Do([&] {
            first = Control(1001, 1002);
            beside = Control(3001, 3002);
        });
        if (threadEnded) {
            worker->Do([&] { EXPECT_EQ(SheltraRelease(beside), 1); });
            worker.reset();
        }
        std::vector<std::string> firsts = Files();
        std::erase_if(firsts, [&](const std::string &n) {
            return std::find(before.begin(), before.end(), n) != before.end();
        });
        ASSERT_FALSE(firsts.empty());

        SHELTRA_HANDLE second = Control(2001, 2002);
        EXPECT_EQ(SheltraRelease(first), 1);
        const auto book = folder_.path() / "second.xls";
        EXPECT_EQ(SheltraPageEnd(second), 1) << SheltraGetErrorNo(second);
        EXPECT_EQ(SheltraOutFile(second, book.c_str(), 97), 1) << SheltraGetErrorNo(second);
        EXPECT_EQ(TagsOf(book), (std::vector<double>{2001, 2002}));
        EXPECT_EQ(SheltraRelease(second), 1);
        if (!threadEnded) {
            // A page of its own thread's begun after the release finds every slot it needs.
            const auto besides = folder_.path() / "beside.xls";
            worker->Do([&] {
                EXPECT_EQ(SheltraPageEnd(beside), 1) << SheltraGetErrorNo(beside);
                EXPECT_EQ(SheltraPageBegin(beside, kLedgerSheet, "1"), 1);
                EXPECT_EQ(SheltraPageEnd(beside), 1);
                EXPECT_EQ(SheltraOutFile(beside, besides.c_str(), 97), 1) << SheltraGetErrorNo(beside);
                EXPECT_EQ(SheltraRelease(beside), 1);
            });
            EXPECT_EQ(TagsOf(besides), (std::vector<double>{3001, 3002}));
        }
        for (const std::string &name : firsts)
            EXPECT_FALSE(std::filesystem::exists(folder_.path() / "engine" / name)) << name;
    }
}

// Every function but the release, called on another thread than the control's, does nothing:
// it fails, and the error number and message read on that thread say why; the control goes on
// on its own thread as if the calls had never been made.
TEST_F(ControlOfAnotherThread, ACallOnAnotherThreadIsRefusedAndChangesNothing)
{
    Worker worker;
    SHELTRA_HANDLE h = nullptr;
    worker.Do([&] {
        h = Control(1001, 1002);
        EXPECT_EQ(SheltraCell(h, "**koumoku11", 0, 0), 1);
    });
    const auto book = folder_.path() / "book.xls";
    char caption[SHELTRA_MAX_TEXT + 1] = "untouched";
    EXPECT_EQ(SheltraPageEnd(h), 0);
    EXPECT_EQ(SheltraPutValueDouble(h, 9999), 0);
    EXPECT_EQ(SheltraOutFile(h, book.c_str(), 97), 0);
    EXPECT_EQ(SheltraOptionGetViewPage(h), 0);
    EXPECT_EQ(SheltraOptionGetViewCaption(h, caption), 0);
    EXPECT_STREQ(caption, "untouched");
    EXPECT_EQ(SheltraGetErrorNo(h), SHELTRA_ERROR_OTHER_THREAD);
    std::vector<char> message(size_t(SheltraGetErrorMessage(h, nullptr)));
    ASSERT_GT(message.size(), 1u);
    EXPECT_EQ(SheltraGetErrorMessage(h, message.data()), int32_t(message.size()));
    EXPECT_NE(std::strstr(message.data(), "\x83\x58\x83\x8c\x83\x62\x83\x68"), nullptr) << "スレッド";
    EXPECT_FALSE(std::filesystem::exists(book));

    worker.Do([&] {
        EXPECT_EQ(SheltraGetErrorNo(h), 0) << "its own last call's";
        EXPECT_EQ(SheltraPageEnd(h), 1) << SheltraGetErrorNo(h);
        EXPECT_EQ(SheltraOutFile(h, book.c_str(), 97), 1) << SheltraGetErrorNo(h);
    });
    EXPECT_EQ(TagsOf(book), (std::vector<double>{1001, 1002}));
    EXPECT_EQ(SheltraRelease(h), 1);
}

// A thread that ends with a control alive leaves its page books to the control, which its
// process's end takes along. (The control is never let go of: the leak checker is told so.)
TEST_F(ControlOfAnotherThread, AThreadThatEndsWithAControlLeavesNoPageBooksOnceTheProcessEnds)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool made = false;
        std::thread([&] {
            const LeakCheckPaused paused;
            made = Control(1001, 1002) != nullptr;
        }).join();
        const std::string own = "SHR" + std::to_string(::getpid()) + "-";
        const std::vector<std::string> files = Files();
        made = made && std::any_of(files.begin(), files.end(),
                                   [&](const std::string &n) { return n.starts_with(own); });
        std::exit(made ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child made no page book";
    const std::string its = "SHR" + std::to_string(child) + "-";
    for (const std::string &name : Files())
        EXPECT_FALSE(name.starts_with(its)) << name;
}

// ---- a fork beside other threads ----------------------------------------------------------------

// How long a forked child's calls may take before it is taken for hung: its alarm ends it then, so
// a lock its parent's other thread held at the fork fails the test instead of stopping it.
constexpr unsigned kChildAnswersWithin = 5; // seconds

// How a forked child ended: 0 when its calls answered as they should, else the first call that did
// not (its step number), or "hung" when its alarm ended it.
std::string ChildOutcome(pid_t child)
{
    return ChildEnd(child, [](int status) {
        return status == 0 ? std::string("answered") : "step " + std::to_string(status) + " failed";
    });
}

class ForkBesideThreads : public ControlOfAnotherThread
{
  protected:
    // Everything in the engine's folder, lock files included.
    std::vector<std::string> Everything() const { return TempFolder::entries(folder_.path() / "engine"); }
};

// A host forks while another of its threads makes a control and waits in the print service's
// answer about the default printer (a service that never answers, set for that thread alone). The
// child, whose print service refuses at once, makes a control, chooses a printer, previews and
// prints: each call answers, with the failure the header promises where there is no printer, and
// says why: the child was forked while the print service was being asked.
TEST_F(ForkBesideThreads, AChildForkedWhileAThreadWaitsOnThePrintServiceAnswers)
{
    if (!kForkSafeAllocator)
        GTEST_SKIP() << "AddressSanitizer's allocator (clang 14) is not fork-safe: a child forked while "
                        "the asking thread allocates waits in malloc for good";
    // The application is the main thread's, as a host that made a control there first has it.
    SHELTRA_HANDLE first = nullptr;
    ASSERT_EQ(SheltraCreate(0, &first), 1);
    ASSERT_EQ(SheltraRelease(first), 1);
    SilentPrintService silent;
    SHELTRA_HANDLE waiting = nullptr;
    std::thread asking([&] {
        cupsSetServer(silent.Server().c_str());
        SheltraCreate(0, &waiting);
    });
    ASSERT_TRUE(silent.Asked()) << "the thread asked the print service nothing";

    const pid_t child = ::fork();
    if (child == 0) {
        ArmChildAlarm(kChildAnswersWithin);
        cupsSetServer("/nonexistent/cups.sock");
        SHELTRA_HANDLE h = nullptr;
        // 213, and why: "印刷サービスを使えません".
        const auto toldWhy = [&h] {
            char message[1024] = {};
            return SheltraGetErrorNo(h) == 213 &&
                   SheltraGetErrorMessage(h, nullptr) <= int32_t(sizeof message) &&
                   SheltraGetErrorMessage(h, message) > 0 &&
                   std::strstr(message, "\x88\xf3\x8d\xfc\x83\x54\x81\x5b\x83\x72\x83\x58\x82\xf0\x8e\x67\x82"
                                        "\xa6\x82\xdc\x82\xb9\x82\xf1") != nullptr;
        };
        int step = 0;
        const bool answered =
            (++step, SheltraCreate(0, &h) == 1) && (++step, SheltraPutFileName(h, ledger_.c_str()) == 1) &&
            (++step, SheltraStartFile(h) == 1) && (++step, SheltraPageBegin(h, kLedgerSheet, "1") == 1) &&
            (++step, SheltraPageEnd(h) == 1) &&
            (++step, SheltraOptionSetPrinter(h, 0, "PDF") == 0 && toldWhy()) &&
            (++step, SheltraOutPreView(h, -1, -1, -1, -1) == 0 && toldWhy()) &&
            (++step, SheltraOutDoPrint(h, "fork", "", -1) == 0 && toldWhy()) &&
            (++step, SheltraRelease(h) == 1);
        ::_exit(answered ? 0 : step);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(ChildOutcome(child), "answered");
    silent.Go();
    asking.join();
    if (waiting) {
        EXPECT_EQ(SheltraRelease(waiting), 1);
    }
}

// A child whose application its parent made before the fork answers every window unseen: the
// application's display is its parent's. (Where a window would be shown, a test program is ended
// instead: the parent here runs as a program that is not unattended.)
TEST_F(ForkBesideThreads, AChildWhoseApplicationIsItsParentsAnswersWindowsUnseen)
{
    SHELTRA_HANDLE h = nullptr;
    ASSERT_EQ(SheltraCreate(0, &h), 1);
    ui::SetUnattended(false);
    const pid_t child = ::fork();
    if (child == 0) {
        ArmChildAlarm(kChildAnswersWithin);
        ::_exit(SheltraAbout(h) == 0 ? 0 : 1);
    }
    ui::SetUnattended(true);
    ASSERT_GT(child, 0);
    EXPECT_EQ(ChildOutcome(child), "answered");
    EXPECT_EQ(SheltraRelease(h), 1);
}

// A fork that starts another program at once, from a thread whose control holds page books, makes
// no file in the engine's folder, and once the control is let go nothing of the fork is left.
TEST_F(ForkBesideThreads, AForkThatStartsAnotherProgramMakesAndLeavesNothing)
{
    SHELTRA_HANDLE h = Control(1001, 1002);
    const std::vector<std::string> before = Everything();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/true", "true", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(SheltraRelease(h), 1);
    for (const std::string &name : Everything())
        EXPECT_TRUE(!name.starts_with("SHR") && !name.starts_with("fork-")) << name;
}

// A host forks at moments it does not choose (1 to 150 ms apart) while other threads of its own use the
// engine: one that makes controls and prints them on a stopped queue of the test's own (its jobs go
// with it), or three that fill pages and save them. Each child makes a control and prints it on that
// queue within 20 seconds: no thread was inside the print service's library, cairo, fontconfig or
// FreeType as it forked, whatever it was doing.
TEST_F(ForkBesideThreads, AChildForkedAtAnyMomentMakesAControlAndPrints)
{
    if (!kForkSafeAllocator)
        GTEST_SKIP() << "AddressSanitizer's allocator (clang 14) is not fork-safe: a child forked while "
                        "another thread allocates waits in malloc for good";
    OwnQueue stopped;
    if (!stopped.Made() || !stopped.Stop("forks beside threads"))
        GTEST_SKIP() << "no queue of the test's own can be made here";
    const std::string &queue = stopped.Name();
    // A page printed on the queue: the steps' number where one fails, else 0.
    const auto printed = [&](const char *document) {
        SHELTRA_HANDLE h = nullptr;
        int step = 0;
        const bool done =
            (++step, SheltraCreate(0, &h) == 1) && (++step, SheltraPutFileName(h, ledger_.c_str()) == 1) &&
            (++step, SheltraStartFile(h) == 1) && (++step, SheltraPageBegin(h, kLedgerSheet, "1") == 1) &&
            (++step, SheltraPageEnd(h) == 1) && (++step, SheltraOptionSetPrinter(h, 0, queue.c_str()) == 1) &&
            (++step, SheltraOutDoPrint(h, document, "1", 1) == 1);
        if (h && SheltraRelease(h) != 1 && done)
            return 100;
        return done ? 0 : step;
    };
    // The application is the main thread's, as a host that made a control there first has it.
    SHELTRA_HANDLE first = nullptr;
    ASSERT_EQ(SheltraCreate(0, &first), 1);
    ASSERT_EQ(SheltraRelease(first), 1);

    struct Load {
        const char *what;
        int threads;
        std::function<void(int thread, int round)> work;
    };
    const Load loads[] = {
        {"a thread that makes controls and prints", 1, [&](int, int) { EXPECT_EQ(printed("beside"), 0); }},
        {"threads that fill pages and save", 3,
         [&](int thread, int round) {
             ThreadRun run;
             const auto folder =
                 folder_.path() / ("t" + std::to_string(thread) + "-" + std::to_string(round));
             std::filesystem::create_directories(folder);
             RunRounds(thread, folder, run, 1);
             EXPECT_EQ(run.results, std::vector<int32_t>(run.results.size(), 1));
             std::filesystem::remove_all(folder);
         }},
    };
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> apart(1, 150);
    for (const Load &load : loads) {
        SCOPED_TRACE(load.what);
        std::atomic<bool> stop{false};
        std::atomic<int> rounds{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < load.threads; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; !stop.load(); ++round) {
                    load.work(t, round);
                    rounds.fetch_add(1);
                }
            });
        while (rounds.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int fork = 0; fork < 40; ++fork) {
            std::this_thread::sleep_for(std::chrono::milliseconds(apart(random)));
            const pid_t child = ::fork();
            if (child == 0) {
                ArmChildAlarm(20);
                ::_exit(printed("forked"));
            }
            const std::string outcome = child > 0 ? ChildOutcome(child) : "no fork";
            EXPECT_EQ(outcome, "answered") << "fork " << fork;
            if (outcome != "answered")
                break;
        }
        stop.store(true);
        for (std::thread &t : threads)
            t.join();
    }
}

// ---- the handles of many threads -----------------------------------------------------------------

// Threads that call their own controls as fast as they can, each on an open page: a cell named and
// given a number, and the error number read, over and over, until told to stop.
class BusyThreads
{
  public:
    explicit BusyThreads(int count)
    {
        for (int t = 0; t < count; ++t)
            threads_.emplace_back([this] {
                SHELTRA_HANDLE h = nullptr;
                SheltraCreate(0, &h);
                SheltraPutFileName(h, kLedger.c_str());
                const bool open = SheltraStartFile(h) == 1 && SheltraPageBegin(h, kLedgerSheet, "1") == 1;
                ready_.fetch_add(1);
                for (int32_t i = 0; open && !stop_.load(std::memory_order_relaxed); ++i) {
                    bool done = SheltraCell(h, "E5", 0, 0) == 1 && SheltraPutValueLong(h, i) == 1;
                    for (int getter = 0; getter < 8; ++getter)
                        done = done && SheltraGetErrorNo(h) == 0;
                    if (!done)
                        failed_.store(true);
                }
                failed_.store(failed_ || !open);
                SheltraRelease(h);
            });
        while (ready_.load() < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BusyThreads() { Stop(); }
    // Whether every call of every thread was done.
    bool Stop()
    {
        stop_.store(true);
        for (std::thread &t : threads_)
            if (t.joinable())
                t.join();
        return !failed_.load();
    }

  private:
    std::atomic<int> ready_{0};
    std::atomic<bool> stop_{false}, failed_{false};
    std::vector<std::thread> threads_;
};

// A host that forks while its other threads call their controls: the child calls the controls of
// the thread that forked (the page it left open takes cells), whatever the other threads were doing
// as the process forked. A call finds its handle without waiting for anything another thread may
// hold: in the child, that thread never lets go.
TEST_F(ControlOfAnotherThread, AChildOfAForkCallsItsControlWhateverTheOtherThreadsWereDoing)
{
    if (!kForkSafeAllocator)
        GTEST_SKIP() << "AddressSanitizer's allocator (clang 14) is not fork-safe: a child forked while "
                        "another thread allocates waits in malloc for good";
    SHELTRA_HANDLE h = Control(1001, 1002);
    BusyThreads busy(3);
    for (int fork = 0; fork < 40; ++fork) {
        SCOPED_TRACE("fork " + std::to_string(fork));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ArmChildAlarm(20); // a child that hangs ends here, and the test fails
            bool done = true;
            for (int32_t i = 0; i < 100; ++i)
                done = done && SheltraCell(h, "E5", 0, 0) == 1 && SheltraPutValueLong(h, i) == 1 &&
                       SheltraGetErrorNo(h) == 0;
            ::_exit(done ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "the child hung" : "a call in the child failed");
    }
    EXPECT_TRUE(busy.Stop());
    EXPECT_EQ(SheltraPageEnd(h), 1);
    EXPECT_EQ(SheltraRelease(h), 1);
}

// Handles of many threads, made and released all the time so that slots are given out again: a
// handle released, on its own thread or another, and a value never given out answer as a null
// handle on every thread, even once a new control holds the slot (a release through one lets
// nobody's control go); a live handle of another thread's is answered as one (224), never as the
// control of the calling thread's or as a null handle while it lives.
TEST(PlainHandles, ReleasedAndForgedHandlesAnswerNullWhileSlotsAreGivenOutAgain)
{
    TempFolder folder;
    ScopedEnv temp("SHELTRA_TEMP_DIR", (folder.path() / "engine").string());
    constexpr int kMakers = 4, kRounds = 16, kProbers = 3;
    std::vector<std::atomic<SHELTRA_HANDLE>> live(kMakers);
    std::vector<std::atomic<SHELTRA_HANDLE>> released(kMakers * kRounds);
    std::atomic<int> releasedCount{0}, makersDone{0};
    std::atomic<int> wrong{0}; // answers that broke the rules above
    const auto expect = [&](bool rule) {
        if (!rule)
            wrong.fetch_add(1);
    };
    // A value answered as a null handle: nothing done, nothing let go.
    const auto expectNull = [&](SHELTRA_HANDLE h) {
        expect(SheltraGetErrorNo(h) == 0 && SheltraGetErrorMessage(h, nullptr) == 0 &&
               SheltraOptionGetViewZoom(h) == 0 && SheltraCell(h, "A1", 0, 0) == 0 && SheltraRelease(h) == 0);
    };

    std::vector<std::thread> threads;
    for (int m = 0; m < kMakers; ++m)
        threads.emplace_back([&, m] {
            SHELTRA_HANDLE before = nullptr;
            for (int round = 0; round < kRounds; ++round) {
                SHELTRA_HANDLE h = nullptr;
                expect(SheltraCreate(0, &h) == 1 && h != before);
                live[size_t(m)].store(h);
                expect(SheltraOptionPutViewZoom(h, 50) == 1 && SheltraOptionGetViewZoom(h) == 50);
                expectNull(before); // released here last round; its slot may be this control's
                // A released handle whose slot another thread took: held by the releasing thread
                // until it is probed, so that the slot's new control is there to be missed.
                if (round % 2 == 1 && releasedCount.load() > 0)
                    expectNull(released[size_t(releasedCount.load() - 1)].load());
                expect(SheltraGetErrorNo(h) == 0);
                // Let go of while the others may still be calling it.
                expect(SheltraRelease(h) == 1);
                live[size_t(m)].store(nullptr);
                released[size_t(releasedCount.fetch_add(1))].store(h);
                before = h;
            }
            makersDone.fetch_add(1);
        });
    for (int p = 0; p < kProbers; ++p)
        threads.emplace_back([&, p] {
            for (unsigned i = 0; makersDone.load() < kMakers; ++i) {
                if (const int n = releasedCount.load(); n > 0)
                    expectNull(released[size_t(n - 1 - int(i % unsigned(n)) / 2)].load());
                // The live handles of the makers (or ones just released): their controls', on the
                // makers' threads alone.
                for (int m = 0; m < kMakers; ++m)
                    if (SHELTRA_HANDLE h = live[size_t(m + p) % kMakers].load()) {
                        const int32_t number = SheltraGetErrorNo(h);
                        expect(number == SHELTRA_ERROR_OTHER_THREAD || number == 0);
                        expect(SheltraOptionPutViewZoom(h, 75) == 0 && SheltraOptionGetViewZoom(h) == 0);
                    }
                // Values never given out: addresses of other things, a handle of a slot no control
                // has had yet, and a live handle with a generation its slot has not reached.
                int local = 0;
                const std::uintptr_t forged[] = {
                    reinterpret_cast<std::uintptr_t>(&local),
                    reinterpret_cast<std::uintptr_t>(&threads),
                    ~std::uintptr_t{0},
                    (std::uintptr_t{i} << 44) | 0xFFFFF,
                    reinterpret_cast<std::uintptr_t>(live[i % kMakers].load()) ^ (std::uintptr_t{1} << 40),
                };
                for (const std::uintptr_t value : forged)
                    expectNull(reinterpret_cast<SHELTRA_HANDLE>(value));
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(releasedCount.load(), kMakers * kRounds);
}

// The description a failed call keeps is its own control's alone: with threads that make, fail
// and release controls all the time (so that a slot changes hands between threads), each reads
// the failure of its own control's last call, and a new control none; and a failure whose error
// procedure let go of its control and made another in its place leaves the new one's own
// description as it was.
TEST(PlainHandles, AFailuresDescriptionStaysWithItsOwnControl)
{
    TempFolder folder;
    ScopedEnv temp("SHELTRA_TEMP_DIR", (folder.path() / "engine").string());
    const auto missing = [&](const std::string &name) { return (folder.path() / (name + ".xls")).string(); };
    // Opening a template that is not there fails naming it.
    const auto failWith = [](SHELTRA_HANDLE h, const std::string &path) {
        return SheltraPutFileName(h, path.c_str()) == 1 && SheltraStartFile(h) == 1 &&
               SheltraPageBegin(h, kLedgerSheet, "1") == 0;
    };
    const auto message = [](SHELTRA_HANDLE h) {
        std::string text(size_t(std::max(SheltraGetErrorMessage(h, nullptr), 1)), '\0');
        SheltraGetErrorMessage(h, text.data());
        return std::string(text.c_str());
    };

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const std::string own = missing("missing-" + std::to_string(t) + "-" + std::to_string(round));
                SHELTRA_HANDLE h = nullptr;
                SheltraCreate(0, &h);
                const bool fresh = message(h).find("missing-") == std::string::npos;
                const bool failed = failWith(h, own) && message(h).find(own) != std::string::npos;
                // A getter leaves it; the next action's success takes it away.
                SheltraOptionGetViewZoom(h);
                const bool kept = message(h).find(own) != std::string::npos;
                const bool cleared =
                    SheltraStartFile(h) == 1 && message(h).find("missing-") == std::string::npos;
                if (!(fresh && failed && kept && cleared))
                    wrong.fetch_add(1);
                SheltraRelease(h);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);

    struct Replace {
        SHELTRA_HANDLE h = nullptr, next = nullptr;
        std::string nextsPath;
    } replace;
    replace.nextsPath = missing("the-next-control");
    SheltraCreate(0, &replace.h);
    SheltraSetOnErrorProc(
        replace.h,
        [](int32_t *, SHELTRA_LPARAM lParam) {
            auto &r = *reinterpret_cast<Replace *>(lParam);
            SheltraRelease(r.h);
            SheltraCreate(0, &r.next);
            SheltraPutFileName(r.next, r.nextsPath.c_str());
            SheltraStartFile(r.next);
            SheltraPageBegin(r.next, kLedgerSheet, "1");
        },
        reinterpret_cast<SHELTRA_LPARAM>(&replace));
    EXPECT_TRUE(failWith(replace.h, missing("the-first-control")));
    ASSERT_NE(replace.next, nullptr);
    EXPECT_EQ(SheltraGetErrorNo(replace.h), 0) << "released by its error procedure";
    EXPECT_NE(message(replace.next).find(replace.nextsPath), std::string::npos) << message(replace.next);
    EXPECT_EQ(SheltraRelease(replace.next), 1);
}

// ---- pictures a fork's child reads, draws and prints ---------------------------------------------

// A host reads, draws and prints pictures of the forms Qt converts over its thread pool once they
// pass 2^17 pixels (8-bit grey, 16-bit grey, 16-bit colour with and without alpha, each 400 x 400,
// the last drawn at a quarter of its size), then forks: its child does the same within 20 seconds.
// The child has the pool's books, which say its threads are there, but none of them.
TEST_F(ForkBesideThreads, AChildReadsDrawsAndPrintsThePicturesItsParentDid)
{
    if (!kForkSafeAllocator)
        GTEST_SKIP() << "AddressSanitizer's allocator (clang 14) is not fork-safe";
    OwnQueue stopped;
    if (!stopped.Made() || !stopped.Stop("pictures after a fork"))
        GTEST_SKIP() << "no queue of the test's own can be made here";
    std::vector<std::string> files;
    for (const QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_Grayscale16,
                                        QImage::Format_RGBA64, QImage::Format_RGBX64}) {
        QImage image(400, 400, format);
        image.fill(QColor(40, 120, 200, format == QImage::Format_RGBA64 ? 160 : 255));
        files.push_back((folder_.path() / ("form" + std::to_string(int(format)) + ".png")).string());
        ASSERT_TRUE(image.save(QString::fromStdString(files.back()), "PNG")) << files.back();
        ASSERT_EQ(QImage(QString::fromStdString(files.back())).format(), format) << files.back();
    }
    // The pictures on one page, one a slot, and the page printed on the queue. The steps' number
    // where one fails, else 0.
    const auto road = [&](const std::string &who) {
        SHELTRA_HANDLE h = nullptr;
        int step = 0;
        bool done =
            (++step, SheltraCreate(0, &h) == 1) && (++step, SheltraPutFileName(h, ledger_.c_str()) == 1) &&
            (++step, SheltraStartFile(h) == 1) && (++step, SheltraPageBegin(h, kLedgerSheet, "1") == 1);
        for (std::size_t k = 0; k < files.size(); ++k) {
            const std::string slot = "**gazou" + std::to_string(std::min<std::size_t>(k, 2) + 1);
            const double size = k + 1 == files.size() ? 25 : -1;
            done = done && (++step, SheltraCell(h, slot.c_str(), 0, 0) == 1) &&
                   (++step, SheltraCanvasDraw(h, SheltraGdiBitmapFromFile(files[k].c_str()), -1, -1, size,
                                              size, -1, 1, 1) == 1);
            SheltraReleasePicture(SheltraGetPicture());
        }
        done = done && (++step, SheltraPageEnd(h) == 1) &&
               (++step, SheltraOptionSetPrinter(h, 0, stopped.Name().c_str()) == 1) &&
               (++step, SheltraOutDoPrint(h, who.c_str(), "", 1) == 1);
        if (h && SheltraRelease(h) != 1 && done)
            return 100;
        return done ? 0 : step;
    };
    ASSERT_EQ(road("parent"), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ArmChildAlarm(20);
        ::_exit(road("child"));
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(ChildOutcome(child), "answered");
}

// ---- a print service that does not answer -------------------------------------------------------

class UnansweredPrintService : public ControlOfAnotherThread
{
  protected:
    using Answer = AnsweredCall;
    static Answer Asked(SHELTRA_HANDLE &h, const std::function<int32_t()> &call) { return Answered(h, call); }
};

// Threads whose print services (each set for its thread alone) take questions and never answer.
// One makes a control there: it is made within 10 seconds, without a printer, and its SetPrinter,
// preview and print answer 213 at once, naming the service. Another's control had its printer
// before its service fell silent: its print fails within 10 seconds (222), naming the service.
// Meanwhile a third thread makes controls as it always does: no lock every control takes is held
// while one waits.
TEST_F(UnansweredPrintService, ControlsAreMadeAndPrintsFailWithinSecondsNamingIt)
{
    // The application is the main thread's, as a host that made a control there first has it.
    SHELTRA_HANDLE first = nullptr;
    ASSERT_EQ(SheltraCreate(0, &first), 1);
    ASSERT_EQ(SheltraRelease(first), 1);
    const bool defaultQueue = QueueThere("PDF"); // scripts/cups-queue makes it the default
    SilentPrintService silentFromTheStart, silentLater;
    const auto withPage = [&](SHELTRA_HANDLE &h) {
        return SheltraCreate(0, &h) == 1 && SheltraPutFileName(h, ledger_.c_str()) == 1 &&
               SheltraStartFile(h) == 1 && SheltraPageBegin(h, kLedgerSheet, "1") == 1 &&
               SheltraPageEnd(h) == 1;
    };

    std::atomic<bool> waiting{true};
    std::atomic<int> madeMeanwhile{0};
    std::thread beside([&] {
        cupsSetServer("/nonexistent/cups.sock");
        while (waiting.load()) {
            SHELTRA_HANDLE h = nullptr;
            if (SheltraCreate(0, &h) == 1 && waiting.load())
                madeMeanwhile.fetch_add(1);
            SheltraRelease(h);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    Answer made;
    std::vector<Answer> refused;
    std::thread fromTheStart([&] {
        cupsSetServer(silentFromTheStart.Server().c_str());
        SHELTRA_HANDLE h = nullptr;
        made = Asked(h, [&] { return SheltraCreate(0, &h); });
        waiting.store(false);
        if (made.result != 1 || SheltraPutFileName(h, ledger_.c_str()) != 1 || SheltraStartFile(h) != 1 ||
            SheltraPageBegin(h, kLedgerSheet, "1") != 1 || SheltraPageEnd(h) != 1)
            return;
        refused.push_back(Asked(h, [&] { return SheltraOptionSetPrinter(h, 0, "PDF"); }));
        refused.push_back(Asked(h, [&] { return SheltraOutPreView(h, -1, -1, -1, -1); }));
        refused.push_back(Asked(h, [&] { return SheltraOutDoPrint(h, "silent", "", -1); }));
        SheltraRelease(h);
    });
    bool printerKnown = false;
    Answer failed;
    std::thread later([&] {
        SHELTRA_HANDLE h = nullptr;
        // No name: the printer the control has, which the machine's print service answered for.
        printerKnown = withPage(h) && SheltraOptionSetPrinter(h, 0, nullptr) == 1;
        cupsSetServer(silentLater.Server().c_str());
        if (printerKnown)
            failed = Asked(h, [&] { return SheltraOutDoPrint(h, "silent", "1", 1); });
        SheltraRelease(h);
    });
    fromTheStart.join();
    later.join();
    waiting.store(false);
    beside.join();

    EXPECT_EQ(made.result, 1);
    EXPECT_LT(made.seconds, 10.0);
    EXPECT_GT(madeMeanwhile.load(), 0) << "the other thread's controls waited for the silent service";
    ASSERT_EQ(refused.size(), 3u);
    for (const Answer &answer : refused) {
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(answer.error, 213);
        EXPECT_NE(answer.message.find(silentFromTheStart.Server()), std::string::npos) << answer.message;
        EXPECT_LT(answer.seconds, 10.0);
    }
    if (defaultQueue) {
        EXPECT_TRUE(printerKnown) << "the control took no printer, yet the default queue is there";
    }
    if (printerKnown) {
        EXPECT_EQ(failed.result, 0);
        EXPECT_EQ(failed.error, 222);
        EXPECT_NE(failed.message.find(silentLater.Server()), std::string::npos) << failed.message;
        EXPECT_LT(failed.seconds, 10.0);
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
