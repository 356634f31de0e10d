// One control per thread: threads that each make, fill (a photograph on every page) and save
// their own controls at the same time share the engine's tables, locks and caches and still each
// get every call done and their own book whole.
#include "engine/flat/sheltra_flat.h"
#include "tests/engine/workbook/BookSheets.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The leak checker's switches, where the program runs with one.
extern "C" {
__attribute__((weak)) void __lsan_disable();
__attribute__((weak)) void __lsan_enable();
}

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

void RunRounds(int thread, const std::filesystem::path &folder, ThreadRun &run)
{
    const std::string ledger = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    const std::string photograph = std::string(KESMAR_CORPUS_DIR) + "/jpg/Canon_40D.jpg";
    for (int round = 0; round < kRounds; ++round) {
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

TEST(ControlPerThread, EachThreadFillsAndSavesItsOwnBooksWhole)
{
    TempFolder folder;
    ScopedEnv temp("SHELTRA_TEMP_DIR", (folder.path() / "engine").string());
    std::vector<ThreadRun> runs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(RunRounds, t, folder.path(), std::ref(runs[size_t(t)]));
    for (auto &thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        const ThreadRun &run = runs[size_t(t)];
        EXPECT_EQ(run.results, std::vector<int32_t>(run.results.size(), 1));
        ASSERT_EQ(run.books.size(), size_t(kRounds));
        for (int round = 0; round < kRounds; ++round) {
            std::vector<double> tags;
            for (int page = 1; page <= kPages; ++page)
                tags.push_back(Tag(t, round, page));
            std::vector<double> found;
            for (const double number : NumbersOf(run.books[size_t(round)]))
                if (number >= kTagBase)
                    found.push_back(number);
            EXPECT_EQ(found, tags) << run.books[size_t(round)];
        }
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
            if (__lsan_disable)
                __lsan_disable();
            made = Control(1001, 1002) != nullptr;
            if (__lsan_enable)
                __lsan_enable();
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

} // namespace
} // namespace KESMAR_UNITY_ID
