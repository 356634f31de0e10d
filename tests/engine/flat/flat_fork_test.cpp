// A host that forks after making pages, as a pool of worker processes does: parent and child each
// go on with their copy of the control, and each book holds the pages of its own process.
#include "engine/flat/sheltra_flat.h"
#include "tests/engine/flat/ForkedHost.h"
#include "tests/support/RefuseLinks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using forkedhost::ForkedHost;
using forkedhost::kLedgerSheet;
using forkedhost::TaggedPage;
using forkedhost::TagsOf;

// An outside reading of a saved book's picture store (tests/tools/check_pictures.py): the number
// of its entries and the picture objects of each sheet.
std::string PictureStoreOf(const std::filesystem::path &book)
{
    const std::string command = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, sys.argv[1]); "
                                "import check_pictures as p; s, o = p.outside_pictures(sys.argv[2]); "
                                "print(len(s), o)\" '" KESMAR_SOURCE_DIR "/tests/tools' '" +
                                book.string() + "' 2>&1";
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A child of a fork that runs `body`, when told to only once Go() lets it, and ends with whether
// the body answered true.
class ForkedChild
{
  public:
    ForkedChild(bool waits, const std::function<bool()> &body)
    {
        if (::pipe(go_) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            char c = 0;
            ::_exit((!waits || ::read(go_[0], &c, 1) == 1) && body() ? 0 : 1);
        }
    }
    ~ForkedChild()
    {
        Succeeded();
        ::close(go_[0]);
        ::close(go_[1]);
    }
    ForkedChild(const ForkedChild &) = delete;
    ForkedChild &operator=(const ForkedChild &) = delete;

    void Go() { (void)!::write(go_[1], "g", 1); }
    // Waits for the child's end.
    bool Succeeded()
    {
        if (pid_ > 0) {
            int status = 0;
            succeeded_ = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            pid_ = 0;
        }
        return succeeded_;
    }

  private:
    int go_[2] = {-1, -1};
    pid_t pid_ = 0;
    bool succeeded_ = false;
};

// Pages made before the fork are both processes' pages: each saves them whole, whichever saves and
// lets go first, or both at once, and once both have let go nothing of them is left.
TEST_F(ForkedHost, EachProcessSavesThePagesMadeBeforeTheForkInAnyOrder)
{
    enum class Order { parentReleasesFirst, childReleasesFirst, together };
    for (const Order order : {Order::parentReleasesFirst, Order::childReleasesFirst, Order::together}) {
        SCOPED_TRACE(order == Order::parentReleasesFirst  ? "the parent saves and lets go first"
                     : order == Order::childReleasesFirst ? "the child saves and lets go first"
                                                          : "both save at once");
        SHELTRA_HANDLE h = ThreePages();
        const auto parentBook = folder_.path() / "parent.xls", childBook = folder_.path() / "child.xls";
        std::filesystem::remove(parentBook);
        std::filesystem::remove(childBook);
        ForkedChild child(order == Order::parentReleasesFirst, [&] {
            const bool saved = SheltraOutFile(h, childBook.c_str(), 97) == 1;
            if (!saved) {
                char message[512] = {};
                SheltraGetErrorMessage(h, message);
                std::fprintf(stderr, "the child's save: %d %s\n", SheltraGetErrorNo(h), message);
            }
            return saved && SheltraRelease(h) == 1;
        });
        if (order == Order::childReleasesFirst) {
            EXPECT_TRUE(child.Succeeded()) << "the child's save or release failed";
        }
        EXPECT_EQ(SheltraOutFile(h, parentBook.c_str(), 97), 1) << SheltraGetErrorNo(h);
        EXPECT_EQ(SheltraRelease(h), 1);
        child.Go();
        EXPECT_TRUE(child.Succeeded()) << "the child's save or release failed";
        for (const auto &book : {parentBook, childBook}) {
            EXPECT_EQ(TagsOf(book), (std::vector<double>{1001, 1002, 1003})) << book;
            EXPECT_EQ(PictureStoreOf(book), "1 [0, 1, 0]\n") << book;
        }
        EXPECT_EQ(Held(), std::vector<std::string>{});
    }
}

// A child that ends without letting go of its control, or starts another program, holds the
// names it was given no longer: they go at the next look at the folder (a control made, an
// output's first page, a fork), while the program it started may still run.
TEST_F(ForkedHost, AChildThatEndsOrStartsAnotherProgramLeavesNothingBehind)
{
    for (const bool starts : {false, true}) {
        SCOPED_TRACE(starts ? "the child starts another program" : "the child ends");
        SHELTRA_HANDLE h = ThreePages();
        int stay[2], started[2];
        ASSERT_EQ(::pipe(stay), 0);
        ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (starts) {
                ::dup2(stay[0], 0);
                ::close(stay[1]);
                ::execl("/bin/sh", "sh", "-c", "read line", static_cast<char *>(nullptr));
            }
            ::_exit(0);
        }
        // The program has started once the child's end of `started` closes with the exec.
        ::close(started[1]);
        char none = 0;
        EXPECT_EQ(::read(started[0], &none, 1), 0);
        ::close(started[0]);
        if (!starts) {
            ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        }
        EXPECT_EQ(SheltraRelease(h), 1);
        SHELTRA_HANDLE next = nullptr;
        ASSERT_EQ(SheltraCreate(0, &next), 1);
        std::vector<std::string> forks = Held();
        std::erase_if(forks,
                      [](const std::string &n) { return !n.starts_with("SHRf") && !n.starts_with("fork-"); });
        EXPECT_EQ(forks, std::vector<std::string>{});
        EXPECT_EQ(SheltraRelease(next), 1);
        EXPECT_EQ(Held(), std::vector<std::string>{});
        ::close(stay[1]);
        if (starts) {
            ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        }
        ::close(stay[0]);
    }
}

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

// The template a control took from a module is both processes' too: the child begins pages from it
// and saves them after its parent has let go of its control, and nothing of it is left after both.
TEST_F(ForkedHost, AChildBeginsPagesFromTheTemplateItsParentTookFromAModule)
{
    std::ifstream in(ledger_, std::ios::binary);
    const std::string book((std::istreambuf_iterator<char>(in)), {});
    const SHELTRA_RESOURCE entries[] = {{"EXCEL", 7, nullptr, book.data(), book.size()}};
    const SHELTRA_RESOURCE_TABLE module{entries, 1};
    SHELTRA_HANDLE h = nullptr;
    ASSERT_EQ(SheltraCreate(0, &h), 1);
    ASSERT_EQ(SheltraStartEmbed(h, &module, SHELTRA_RESOURCE_ID(7)), 1);
    ASSERT_TRUE(TaggedPage(h, 1001)) << SheltraGetErrorNo(h);

    const auto parentBook = folder_.path() / "parent.xls", childBook = folder_.path() / "child.xls";
    ForkedChild child(true, [&] {
        return TaggedPage(h, 2002) && SheltraOutFile(h, childBook.c_str(), 97) == 1 && SheltraRelease(h) == 1;
    });
    EXPECT_EQ(SheltraOutFile(h, parentBook.c_str(), 97), 1) << SheltraGetErrorNo(h);
    EXPECT_EQ(SheltraRelease(h), 1);
    child.Go();
    EXPECT_TRUE(child.Succeeded()) << "the child's page or save failed";
    EXPECT_EQ(TagsOf(parentBook), (std::vector<double>{1001}));
    EXPECT_EQ(TagsOf(childBook), (std::vector<double>{1001, 2002}));
    EXPECT_EQ(Held(), std::vector<std::string>{});
}

// Another process's page book where a child looks for the page its parent made before the fork: at
// the parent's name once the parent let go of it (as a later process given the parent's id would
// make it), or at the name the parent leaves the page under for the child, taken before the parent
// lets go (as a link that fails for want of room leaves it). The child's save holds its own page.
TEST_F(ForkedHost, AChildSavesItsOwnPageWhateverLiesAtTheNamesItTakesItBy)
{
    const auto otherBook = folder_.path() / "other.xls", engine = folder_.path() / "engine";
    SHELTRA_HANDLE other = nullptr;
    ASSERT_EQ(SheltraCreate(0, &other), 1);
    ASSERT_EQ(SheltraPutFileName(other, ledger_.c_str()), 1);
    ASSERT_EQ(SheltraStartFile(other), 1);
    ASSERT_TRUE(TaggedPage(other, 2002));
    ASSERT_EQ(SheltraOutFile(other, otherBook.c_str(), 97), 1);
    ASSERT_EQ(SheltraRelease(other), 1);

    for (const bool atParentsName : {true, false}) {
        SCOPED_TRACE(atParentsName ? "at the parent's name" : "at the name left for the child");
        SHELTRA_HANDLE h = nullptr;
        ASSERT_EQ(SheltraCreate(0, &h), 1);
        ASSERT_EQ(SheltraPutFileName(h, ledger_.c_str()), 1);
        ASSERT_EQ(SheltraStartFile(h), 1);
        ASSERT_TRUE(TaggedPage(h, 1001));
        std::vector<std::string> pages, locks;
        for (const std::string &name : Held())
            if (name.starts_with("fork-"))
                locks.push_back(name);
            else if (name.starts_with("SHR" + std::to_string(::getpid()) + "-"))
                pages.push_back(name);
        ASSERT_EQ(pages.size(), 1u) << ::testing::PrintToString(Held());
        ASSERT_EQ(locks.size(), 1u) << ::testing::PrintToString(Held());
        const std::string lock = locks[0].substr(5, locks[0].size() - 10);
        const auto childBook = folder_.path() / "child.xls";
        std::filesystem::remove(childBook);
        ForkedChild child(true, [&] {
            const bool saved = SheltraOutFile(h, childBook.c_str(), 97) == 1;
            if (!saved)
                std::fprintf(stderr, "the child's save: %d\n", SheltraGetErrorNo(h));
            return saved && SheltraRelease(h) == 1;
        });
        if (!atParentsName)
            std::filesystem::copy_file(otherBook, engine / ("SHRf" + lock + "-" + pages[0]));
        EXPECT_EQ(SheltraRelease(h), 1);
        if (atParentsName)
            std::filesystem::copy_file(otherBook, engine / pages[0],
                                       std::filesystem::copy_options::overwrite_existing);
        child.Go();
        EXPECT_TRUE(child.Succeeded()) << "the child's save or release failed";
        EXPECT_EQ(TagsOf(childBook), (std::vector<double>{1001}));
        for (const std::string &name : Held())
            std::filesystem::remove(engine / name);
    }
}

// A page's book taken from under its control (as a parent's release once took its child's) fails
// the save with 216, naming the book and what is wrong with it, never a reason left over from
// another step.
TEST_F(ForkedHost, ASaveWhosePageBookIsGoneNamesTheBook)
{
    SHELTRA_HANDLE h = ThreePages();
    const std::string own = "SHR" + std::to_string(::getpid()) + "-";
    std::vector<std::string> gone;
    for (const std::string &name : Held())
        if (name.starts_with(own)) {
            gone.push_back((folder_.path() / "engine" / name).string());
            std::filesystem::remove(gone.back());
        }
    ASSERT_EQ(gone.size(), 3u);
    EXPECT_EQ(SheltraOutFile(h, (folder_.path() / "book.xls").c_str(), 97), 0);
    EXPECT_EQ(SheltraGetErrorNo(h), 216);
    std::string message(size_t(SheltraGetErrorMessage(h, nullptr)), '\0');
    SheltraGetErrorMessage(h, message.data());
    EXPECT_TRUE(std::any_of(gone.begin(), gone.end(), [&](const std::string &book) {
        return message.find(book) != std::string::npos;
    })) << message;
    EXPECT_EQ(message.find("File exists"), std::string::npos) << message;
    EXPECT_EQ(SheltraRelease(h), 1);
}

// A child that can make no link (a full disk) reads the page its parent made before the fork by
// the name that holds it: its parent's, and once the parent has let go, the one left for it. Each
// of its saves holds the page, whether it saves and lets go before its parent does, on either side
// of its parent's release, or after it, and after both nothing is left.
TEST_F(ForkedHost, AChildThatCanLinkNothingSavesThePageByTheNameThatHoldsIt)
{
    enum class Order { childFirst, parentBetween, parentFirst };
    for (const Order order : {Order::childFirst, Order::parentBetween, Order::parentFirst}) {
        SCOPED_TRACE(order == Order::childFirst      ? "the child saves and lets go first"
                     : order == Order::parentBetween ? "the parent lets go between the child's saves"
                                                     : "the parent lets go before the child looks");
        SHELTRA_HANDLE h = nullptr;
        ASSERT_EQ(SheltraCreate(0, &h), 1);
        ASSERT_EQ(SheltraPutFileName(h, ledger_.c_str()), 1);
        ASSERT_EQ(SheltraStartFile(h), 1);
        ASSERT_TRUE(TaggedPage(h, 1001));
        const auto before = folder_.path() / "before.xls", after = folder_.path() / "after.xls";
        for (const auto &book : {before, after})
            std::filesystem::remove(book);
        const auto save = [&](const std::filesystem::path &book, int type) {
            if (SheltraOutFile(h, book.c_str(), type) == 1)
                return true;
            char message[512] = {};
            SheltraGetErrorMessage(h, message);
            std::fprintf(stderr, "the child's save: %d %s\n", SheltraGetErrorNo(h), message);
            return false;
        };
        int looked[2], go[2];
        ASSERT_EQ(::pipe(looked), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!RefuseLinks(ENOSPC))
                ::_exit(2);
            bool ok = order == Order::parentFirst || save(before, 97);
            ok = ok && (order != Order::childFirst || SheltraRelease(h) == 1);
            char c = 0;
            ok = ::write(looked[1], "l", 1) == 1 && ::read(go[0], &c, 1) == 1 && ok;
            ok = ok && (order == Order::childFirst || (save(after, 95) && SheltraRelease(h) == 1));
            ::_exit(ok ? 0 : 1);
        }
        // The child's end alone: a child that took no filter ends without a word.
        ::close(looked[1]);
        char c = 0;
        const bool filtered = ::read(looked[0], &c, 1) == 1;
        EXPECT_EQ(SheltraRelease(h), 1);
        EXPECT_EQ(::write(go[1], "g", 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (const int end : {looked[0], go[0], go[1]})
            ::close(end);
        if (!filtered && WIFEXITED(status) && WEXITSTATUS(status) == 2)
            GTEST_SKIP() << "the kernel takes no system call filter here";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's save or release failed";
        if (order != Order::parentFirst) {
            EXPECT_EQ(TagsOf(before), (std::vector<double>{1001}));
        }
        if (order != Order::childFirst) {
            EXPECT_EQ(TagsOf(after), (std::vector<double>{1001}));
        }
        EXPECT_EQ(Held(), std::vector<std::string>{});
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
