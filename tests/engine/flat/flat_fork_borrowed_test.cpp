// A fork's child that can link no name of its own for the pages its parent made before the fork (a
// full disk or quota) reads them by the names that hold them: its saves hold the pages while its
// parent lets go of them, and a child that may write nothing says so.
#include "tests/engine/flat/ForkedHost.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/RefuseLinks.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using forkedhost::kLedgerSheet;
using forkedhost::TagsOf;

std::string ErrorMessageOf(SHELTRA_HANDLE h)
{
    std::string message(size_t(SheltraGetErrorMessage(h, nullptr)), '\0');
    SheltraGetErrorMessage(h, message.data());
    message.pop_back();
    return message;
}

// Where the child stands: it tells its parent at its first report of its second page and waits
// for the word to go on.
struct Meeting {
    int tell = -1, hear = -1;
    bool met = false;
};

void MeetAtTheSecondPage(int32_t, int32_t count, int32_t, int32_t *, SHELTRA_LPARAM lParam)
{
    Meeting &meeting = *reinterpret_cast<Meeting *>(lParam);
    char c = 0;
    if (count == 2 && !std::exchange(meeting.met, true) && ::write(meeting.tell, "2", 1) == 1)
        (void)!::read(meeting.hear, &c, 1);
}

class BorrowedPages : public forkedhost::ForkedHost
{
  protected:
    // A control of two pages tagged 1001 and 1002, made before the fork, that reports the progress
    // of its outputs to its procedure.
    SHELTRA_HANDLE TwoPages() const
    {
        SHELTRA_HANDLE h = nullptr;
        EXPECT_EQ(SheltraCreate(0, &h), 1);
        EXPECT_EQ(SheltraPutFileName(h, ledger_.c_str()), 1);
        EXPECT_EQ(SheltraStartFile(h), 1);
        EXPECT_EQ(SheltraOptionPutProgressDialog(h, 0), 1);
        for (const double tag : {1001.0, 1002.0})
            EXPECT_TRUE(forkedhost::TaggedPage(h, tag)) << SheltraGetErrorNo(h);
        return h;
    }
};

// The save reads each page's book as it copies the page and once more as it writes the book: the
// parent lets go of the pages in between (once the child has looked at the first page's name, the
// parent's, and before it writes), and the first page's book is then under the name left for the
// child alone. Each save holds both pages.
TEST_F(BorrowedPages, AChildsSaveHoldsThePagesItsParentLetsGoOfWhileItSaves)
{
    SHELTRA_HANDLE h = TwoPages();
    const auto book = folder_.path() / "child.xls";
    std::filesystem::remove(book);
    int told[2], word[2];
    ASSERT_EQ(::pipe(told), 0);
    ASSERT_EQ(::pipe(word), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!RefuseLinks(ENOSPC))
            ::_exit(2);
        Meeting meeting{told[1], word[0]};
        SheltraSetOnProgressProc(h, MeetAtTheSecondPage, reinterpret_cast<SHELTRA_LPARAM>(&meeting));
        const bool saved = SheltraOutFile(h, book.c_str(), 97) == 1;
        if (!saved)
            std::fprintf(stderr, "the child's save: %d %s\n", SheltraGetErrorNo(h),
                         ErrorMessageOf(h).c_str());
        ::_exit(saved && SheltraRelease(h) == 1 ? 0 : 1);
    }
    // The child's end alone: a child that took no filter, or whose save ended first, ends
    // without a word.
    ::close(told[1]);
    char c = 0;
    const bool met = ::read(told[0], &c, 1) == 1;
    EXPECT_EQ(SheltraRelease(h), 1);
    EXPECT_EQ(::write(word[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (const int end : {told[0], word[0], word[1]})
        ::close(end);
    if (!met && WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "the kernel takes no system call filter here";
    EXPECT_TRUE(met) << "the child's save reported no second page";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's save or release failed";
    EXPECT_EQ(TagsOf(book), (std::vector<double>{1001, 1002}));
    EXPECT_EQ(Held(), std::vector<std::string>{});
}

// A child that may write no file (its file size limit 0) is told that the page it ends cannot be
// written and why, and so is its save of the pages: never a file handle or a file not found.
TEST_F(BorrowedPages, AChildThatMayWriteNothingIsToldItsWritesAreRefused)
{
    const char kEnd = '\x1e'; // after each answer
    SHELTRA_HANDLE h = TwoPages();
    const auto book = folder_.path() / "child.xls";
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(told[0]);
        const FileSizeLimit nothing(0);
        const auto answer = [&](bool done) {
            return (done ? std::string("done")
                         : std::to_string(SheltraGetErrorNo(h)) + " " + ErrorMessageOf(h)) +
                   kEnd;
        };
        std::string heard = answer(SheltraPageBegin(h, kLedgerSheet, "1") == 1 && SheltraPageEnd(h) == 1);
        heard += answer(SheltraOutFile(h, book.c_str(), 97) == 1);
        (void)!::write(told[1], heard.data(), heard.size());
        ::_exit(0);
    }
    ::close(told[1]);
    std::string heard;
    char buffer[512];
    for (ssize_t n; (n = ::read(told[0], buffer, sizeof buffer)) > 0;)
        heard.append(buffer, size_t(n));
    ::close(told[0]);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(SheltraRelease(h), 1);
    const std::string refused = ": " + std::string(std::strerror(EFBIG)) + kEnd;
    const std::size_t end = heard.find(kEnd);
    ASSERT_NE(end, std::string::npos) << heard;
    const std::string pageEnd = heard.substr(0, end + 1), save = heard.substr(end + 1);
    EXPECT_TRUE(pageEnd.starts_with("5 ")) << pageEnd;
    EXPECT_TRUE(save.starts_with("216 ")) << save;
    for (const std::string &answer : {pageEnd, save}) {
        EXPECT_TRUE(answer.ends_with(refused)) << answer;
        EXPECT_EQ(answer.find("file not found"), std::string::npos) << answer;
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
