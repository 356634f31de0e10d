// One control per thread: threads that each make, fill (a photograph on every page) and save
// their own controls at the same time share the engine's tables, locks and caches and still each
// get every call done and their own book whole.
#include "engine/flat/sheltra_flat.h"
#include "tests/engine/workbook/BookSheets.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace KESMAR_UNITY_ID
