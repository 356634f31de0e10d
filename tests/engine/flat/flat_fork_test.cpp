// A host that forks after making pages, as a pool of worker processes does: parent and child each
// go on with their copy of the control, and each book holds the pages of its own process.
#include "engine/flat/sheltra_flat.h"
#include "tests/engine/workbook/BookSheets.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

const char *const kLedgerSheet = "\x91\xe4\x92\xa0"; // 台帳

// The tags of a saved book: its numbers above those of the template.
std::vector<double> TagsOf(const std::filesystem::path &book)
{
    std::vector<double> tags;
    for (const double number : NumbersOf(book))
        if (number >= 1000)
            tags.push_back(number);
    return tags;
}

bool TaggedPage(SHELTRA_HANDLE h, double tag)
{
    return SheltraPageBegin(h, kLedgerSheet, "1") == 1 && SheltraCell(h, "**koumoku11", 0, 0) == 1 &&
           SheltraPutValueDouble(h, tag) == 1 && SheltraPageEnd(h) == 1;
}

class ForkedHost : public ::testing::Test
{
  protected:
    TempFolder folder_;
    ScopedEnv temp_{"SHELTRA_TEMP_DIR", (folder_.path() / "engine").string()};
    const std::string ledger_ = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
};

// Each process names its fourth page's book itself: the child, ending its page after the parent
// ended its own, writes a file of its own, and the parent's save holds the parent's page.
TEST_F(ForkedHost, EachProcessesBookHoldsItsOwnPages)
{
    SHELTRA_HANDLE h = nullptr;
    ASSERT_EQ(SheltraCreate(0, &h), 1);
    ASSERT_EQ(SheltraPutFileName(h, ledger_.c_str()), 1);
    ASSERT_EQ(SheltraStartFile(h), 1);
    for (const double tag : {1001.0, 1002.0, 1003.0})
        ASSERT_TRUE(TaggedPage(h, tag)) << SheltraGetErrorNo(h);

    int turn[2];
    ASSERT_EQ(::pipe(turn), 0);
    const auto parentBook = folder_.path() / "parent.xls", childBook = folder_.path() / "child.xls";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go = 0;
        const bool ok = ::read(turn[0], &go, 1) == 1 && TaggedPage(h, 2004) &&
                        SheltraOutFile(h, childBook.c_str(), 97) == 1;
        ::_exit(ok ? 0 : 1);
    }
    EXPECT_TRUE(TaggedPage(h, 1004)) << SheltraGetErrorNo(h);
    ASSERT_EQ(::write(turn[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(turn[0]);
    ::close(turn[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's calls failed";
    EXPECT_EQ(SheltraOutFile(h, parentBook.c_str(), 97), 1) << SheltraGetErrorNo(h);
    EXPECT_EQ(SheltraRelease(h), 1);

    EXPECT_EQ(TagsOf(parentBook), (std::vector<double>{1001, 1002, 1003, 1004}));
    EXPECT_EQ(TagsOf(childBook), (std::vector<double>{1001, 1002, 1003, 2004}));
}

// A page begun before the fork is the parent's to write: the child's end of it fails with 204,
// writes nothing, and the child's next page is its own. The child's release removes none of the
// parent's page books: the parent's book keeps its pages.
TEST_F(ForkedHost, APageBegunBeforeTheForkIsWrittenByTheParentAlone)
{
    SHELTRA_HANDLE h = nullptr;
    ASSERT_EQ(SheltraCreate(0, &h), 1);
    ASSERT_EQ(SheltraPutFileName(h, ledger_.c_str()), 1);
    ASSERT_EQ(SheltraStartFile(h), 1);
    ASSERT_TRUE(TaggedPage(h, 1001));
    ASSERT_EQ(SheltraPageBegin(h, kLedgerSheet, "1"), 1);
    ASSERT_EQ(SheltraCell(h, "**koumoku11", 0, 0), 1);
    ASSERT_EQ(SheltraPutValueDouble(h, 1002), 1);

    const auto parentBook = folder_.path() / "parent.xls", childBook = folder_.path() / "child.xls";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool refused = SheltraPageEnd(h) == 0 && SheltraGetErrorNo(h) == 204;
        const bool ok = refused && TaggedPage(h, 2002) && SheltraOutFile(h, childBook.c_str(), 97) == 1 &&
                        SheltraRelease(h) == 1;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's calls did not answer so";
    EXPECT_EQ(SheltraPageEnd(h), 1) << SheltraGetErrorNo(h);
    EXPECT_EQ(SheltraOutFile(h, parentBook.c_str(), 97), 1) << SheltraGetErrorNo(h);
    EXPECT_EQ(SheltraRelease(h), 1);

    EXPECT_EQ(TagsOf(parentBook), (std::vector<double>{1001, 1002}));
    EXPECT_EQ(TagsOf(childBook), (std::vector<double>{1001, 2002}));
}

} // namespace
} // namespace KESMAR_UNITY_ID
