// One control per thread: threads that each make, fill (a photograph on every page) and save
// their own controls at the same time share the engine's tables, locks and caches and still each
// get every call done and their own book whole; a thread that ends inside a member takes nothing
// of the others' with it.
#include "engine/control/support/EngineMutex.h"
#include "engine/control/typelib/ControlModule.h"
#include "engine/flat/sheltra_flat.h"
#include "tests/engine/workbook/BookSheets.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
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

} // namespace
} // namespace KESMAR_UNITY_ID
