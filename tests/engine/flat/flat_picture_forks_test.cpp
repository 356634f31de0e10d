// A host forks while its other threads take pictures in through the engine: the child reads a
// picture whatever the threads were doing, as no library lock they held at the fork is left held
// in the child (Qt's reader of picture forms looks its reader up under a process-wide one).
#include "engine/flat/sheltra_flat.h"
#include "tests/engine/flat/ChildEnd.h"
#include "tests/support/ForkSafeAllocator.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/MakePictures.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// Under ThreadSanitizer 2,000 forks take some 40 seconds on two cores: fewer there.
constexpr int kForks = kThreadSanitizer ? 400 : 2000;

// A child that has not read its picture by then is taken for hung: its alarm ends it, and the test
// fails instead of waiting for it.
constexpr unsigned kChildDeadlineSeconds = 10;

// A picture file of every form the engine reads, each a few hundred bytes to a few kilobytes:
// small, so that looking up its reader is much of the time a thread spends reading it.
std::vector<std::string> WritePictures(const std::filesystem::path &folder)
{
    std::vector<pictures::Form> forms = pictures::EveryForm(48, 32);
    forms.push_back({"jpeg", ".jpg", MakeJpeg(48, 32)});
    std::vector<std::string> files;
    for (const pictures::Form &form : forms) {
        files.push_back((folder / ("form" + std::to_string(files.size()) + form.extension)).string());
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char *>(form.bytes.data()), std::streamsize(form.bytes.size()));
    }
    return files;
}

// What one thread's rounds answered: how many calls, and how many of them failed.
struct Tally {
    std::atomic<int> calls{0}, failed{0};
    void Count(bool done)
    {
        calls.fetch_add(1);
        if (!done)
            failed.fetch_add(1);
    }
};

// How a forked child ended: "read" when it read its picture.
std::string Outcome(pid_t child)
{
    return ChildEnd(child, [](int status) { return std::string(status == 0 ? "read" : "read no picture"); });
}

// Two threads read every picture over and over; a third draws three of them on a canvas page at
// a time and saves the page, in the view's mode and in the Excel mode in turn (which writes each
// picture that is no JPEG into the workbook as a PNG), and every fourth page it prints instead, in
// either mode (the Excel mode's print reads those PNGs back). A print asks the print service
// questions, which a fork waits for: printing every page would make each fork wait for one.
// Meanwhile the main thread forks, and each child reads one of the pictures.
TEST(PictureForks, AChildReadsAPictureWhateverTheOtherThreadsWereDoingWithPictures)
{
    if (!kForkSafeAllocator)
        GTEST_SKIP() << "AddressSanitizer's allocator (clang 14) is not fork-safe: a child forked while "
                        "another thread allocates waits in malloc for good";
    TempFolder folder;
    ScopedEnv temp("SHELTRA_TEMP_DIR", (folder.path() / "engine").string());
    OwnQueue stopped;
    if (!stopped.Made() || !stopped.Stop("forks beside pictures"))
        GTEST_SKIP() << "no queue of the test's own can be made here";
    const std::vector<std::string> files = WritePictures(folder.path());
    const std::string ledger = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    // The application is the main thread's, as a host that made a control there first has it.
    SHELTRA_HANDLE first = nullptr;
    ASSERT_EQ(SheltraCreate(0, &first), 1);
    ASSERT_EQ(SheltraRelease(first), 1);

    std::atomic<bool> stop{false};
    Tally reads, pages;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t k = std::size_t(t); !stop.load(); ++k) {
                SHELTRA_HGDIOBJ bitmap = SheltraGdiBitmapFromFile(files[k % files.size()].c_str());
                reads.Count(bitmap != nullptr);
                SheltraGdiDeleteObject(bitmap);
            }
        });
    threads.emplace_back([&] {
        const auto book = (folder.path() / "pictures.xls").string();
        for (int round = 0; !stop.load(); ++round) {
            SHELTRA_HANDLE h = nullptr;
            bool done = SheltraCreate(0, &h) == 1 && SheltraPutFileName(h, ledger.c_str()) == 1 &&
                        SheltraStartFile(h) == 1 && SheltraOptionPutExcelMode(h, round / 4 % 2) == 1 &&
                        SheltraPageBegin(h, "\x91\xe4\x92\xa0", "1") == 1; // 台帳
            for (int slot = 1; slot <= 3; ++slot) {
                const std::string &file = files[std::size_t(round * 3 + slot) % files.size()];
                done = done && SheltraCell(h, ("**gazou" + std::to_string(slot)).c_str(), 0, 0) == 1 &&
                       SheltraCanvasDraw(h, SheltraGdiBitmapFromFile(file.c_str()), -1, -1, -1, -1, -1, 1,
                                         1) == 1;
                SheltraReleasePicture(SheltraGetPicture());
            }
            done = done && SheltraPageEnd(h) == 1;
            if (round % 4 != 3)
                done = done && SheltraOutFile(h, book.c_str(), 97) == 1;
            else
                done = done && SheltraOptionSetPrinter(h, 0, stopped.Name().c_str()) == 1 &&
                       SheltraOutDoPrint(h, "beside forks", "", 1) == 1;
            pages.Count(done);
            if (h)
                SheltraRelease(h);
        }
    });
    while (reads.calls.load() == 0 || pages.calls.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // A few children at a time, each reaped in the order it was forked.
    constexpr std::size_t kAtOnce = 4;
    std::vector<std::pair<pid_t, std::string>> children;
    int forks = 0, failed = 0;
    std::string firstFailure;
    const auto reap = [&] {
        const auto [child, file] = children.front();
        children.erase(children.begin());
        const std::string outcome = Outcome(child);
        ++forks;
        if (outcome != "read" && failed++ == 0)
            firstFailure = "fork " + std::to_string(forks) + " (" + file + "): " + outcome;
    };
    // On a failure the forks stop soon: each hung child costs its deadline.
    for (int fork = 0; fork < kForks && failed < 3; ++fork) {
        const std::string &file = files[std::size_t(fork) % files.size()];
        const pid_t child = ::fork();
        if (child == 0) {
            ArmChildAlarm(kChildDeadlineSeconds);
            ::_exit(SheltraGdiBitmapFromFile(file.c_str()) ? 0 : 1);
        }
        if (child < 0) {
            ++failed;
            firstFailure = firstFailure.empty() ? "no fork" : firstFailure;
            continue;
        }
        children.emplace_back(child, file);
        if (children.size() == kAtOnce)
            reap();
    }
    while (!children.empty())
        reap();
    stop.store(true);
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failed, 0) << "children that did not read their picture, of " << forks
                         << "; the first: " << firstFailure;
    EXPECT_EQ(reads.failed.load(), 0) << "of " << reads.calls.load() << " reads";
    EXPECT_EQ(pages.failed.load(), 0) << "of " << pages.calls.load() << " pages drawn, saved or printed";
}

} // namespace
} // namespace KESMAR_UNITY_ID
