// The staged replace of a folder tree: the new tree in place or the former one untouched, at
// every failing write or operation, and nothing hidden left behind.
#include "platform/RunTimeError.h"
#include "platform/fs/FaultPlan.h"
#include "platform/fs/StagedFolder.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

using namespace files;
namespace stdfs = std::filesystem;

namespace
{

// Relative path -> contents and modification time (seconds), of everything under `dir`.
std::map<std::string, std::string> Snapshot(const stdfs::path &dir)
{
    // Each key is the path relative to dir. Folders get a trailing slash and an empty value, so an
    // empty folder counts and a folder never equals a file of the same name.
    std::map<std::string, std::string> snap;
    for (auto it = stdfs::recursive_directory_iterator(dir); it != stdfs::recursive_directory_iterator();
         ++it) {
        const std::string rel = stdfs::relative(it->path(), dir).string();
        if (it->is_directory()) {
            snap[rel + "/"] = "";
            continue;
        }
        struct stat st;
        ::stat(it->path().c_str(), &st);
        // A file's value is its bytes, then "@", then its modification second, so a copy with the
        // right bytes but a different time still fails the comparison.
        snap[rel] = readFile(it->path()) + "@" + std::to_string(st.st_mtim.tv_sec);
    }
    return snap;
}

void Write(const stdfs::path &p, const std::string &bytes, int daysAgo)
{
    stdfs::create_directories(p.parent_path());
    replaceFile(p, bytes);
    // Each file gets its own day, 2020-01-(1 + daysAgo), so the snapshots tell the files' times
    // apart; for example, daysAgo 3 gives 2020-01-04.
    setLastWriteDay(p, text::Date{2020, 1, 1 + daysAgo});
}

struct Trees {
    TempFolder t;
    stdfs::path source = t / "pc/甲";
    stdfs::path target = t / "bk/甲";
    Trees()
    {
        Write(source / "現場1/P1.jpg", std::string(70000, 'a'), 1);
        Write(source / "現場1/P2.jpg", "new", 2);
        Write(source / "kanri.csv", "left out", 3);
        Write(source / ".hidden", "left out", 3);
        Write(source / "P0.jpg", "box", 4);
        Write(target / "現場1/P1.jpg", "old", 5);
        // The target starts with a different P1.jpg and a folder the source lacks, so a merge
        // rather than a replace would leave old/Q.jpg behind.
        Write(target / "old/Q.jpg", "gone after", 6);
    }
};

} // namespace

TEST(StagedFolder, ReplacesTheTreeLeavingOutHiddenEntriesAndTheNamedFiles)
{
    Trees tr;
    auto expected = Snapshot(tr.source);
    expected.erase("kanri.csv");
    expected.erase(".hidden");
    {
        // The third argument is a semicolon-separated list of names left out of the copy; only
        // kanri.csv among them exists in the source.
        StagedFolder staged(tr.source, tr.target, "kanri.csv;album.csv;detail.csv");
        EXPECT_TRUE(stdfs::exists(stagingPathOf(tr.target)));
        // Until commit the target still holds its former tree beside the staging copy.
        EXPECT_EQ(Snapshot(tr.target).count("old/Q.jpg"), 1u);
        staged.commit();
    }
    EXPECT_EQ(Snapshot(tr.target), expected);
    EXPECT_EQ(listFolders(tr.t / "bk", true), std::vector<std::string>{"甲"});

    // Under another name: the former folder goes, the copy takes the new name.
    stdfs::rename(tr.target, tr.t / "bk/乙");
    {
        StagedFolder staged(tr.source, tr.target);
        staged.commit(tr.t / "bk/乙");
    }
    // The commit given a former path removes 乙 and leaves the copy under the target's name 甲.
    EXPECT_EQ(listFolders(tr.t / "bk", true), std::vector<std::string>{"甲"});

    // Not committed: the staging copy goes, the target stays.
    const auto before = Snapshot(tr.t / "bk");
    {
        // 丙 does not exist and commit is never called, so leaving the scope must remove the
        // staging copy and create nothing.
        StagedFolder staged(tr.source, tr.t / "bk/丙");
    }
    EXPECT_EQ(Snapshot(tr.t / "bk"), before);
}

TEST(StagedFolder, AFailureAtAnyStepLeavesTheFormerTreeOrTheNewOneWhole)
{
    for (const bool writes : {false, true}) {
        // k says which write or operation fails. It grows until a run finishes without failure,
        // which means k has passed every write or operation the replace performs.
        for (int k = 1;; ++k) {
            Trees tr;
            const auto before = Snapshot(tr.target);
            auto after = Snapshot(tr.source);
            // With no list of names only the hidden entry is left out, so kanri.csv must arrive.
            after.erase(".hidden");
            FaultPlan plan;
            (writes ? plan.failWriteAt : plan.failOperationAt) = k;
            bool failed = false;
            {
                ScopedFaultPlan faults(plan);
                try {
                    StagedFolder staged(tr.source, tr.target);
                    staged.commit();
                } catch (const RunTimeError &e) {
                    failed = true;
                    // Write faults surface as error 61, operation faults as 75.
                    EXPECT_EQ(e.number, writes ? 61 : 75) << k;
                }
            }
            // A retired tree that could not be removed waits for the recovery.
            recoverStagedFolders(tr.t / "bk");
            const auto now = Snapshot(tr.target);
            if (failed)
                EXPECT_EQ(now, before) << (writes ? "write " : "operation ") << k;
            else
                EXPECT_EQ(now, after) << k;
            // Whatever happened, bk must end with 甲 alone, with no staging or retired folder
            // beside it.
            EXPECT_EQ(listFolders(tr.t / "bk", true), std::vector<std::string>{"甲"}) << k;
            if (!failed)
                break;
        }
    }
}

TEST(StagedFolder, AMissingSourceOrParentIsRefusedBeforeAnythingChanges)
{
    Trees tr;
    const auto before = Snapshot(tr.t.path());
    for (const auto &[from, to] :
         {std::pair{tr.t / "pc/無し", tr.target}, std::pair{tr.source, tr.t / "no/甲"}}) {
        try {
            StagedFolder staged(from, to);
            ADD_FAILURE() << "no refusal";
        } catch (const RunTimeError &e) {
            EXPECT_EQ(e.number, 76);
        }
    }
    // The whole temporary tree is unchanged, so the refusal came before any staging folder was
    // made.
    EXPECT_EQ(Snapshot(tr.t.path()), before);
}

TEST(StagedFolder, RecoveryPutsBackATreeCaughtBetweenTheTwoRenames)
{
    Trees tr;
    const auto before = Snapshot(tr.target);
    // These two steps mimic an interruption after the target was moved aside and while the staging
    // copy was half written.
    stdfs::rename(tr.target, retiredPathOf(tr.target));
    stdfs::create_directories(stagingPathOf(tr.target) / "half");
    // Recovery answers true when it had something to put back: the retired tree returns as the
    // target and the staging folder goes. The second call finds nothing and answers false.
    EXPECT_TRUE(recoverStagedFolders(tr.t / "bk"));
    EXPECT_EQ(Snapshot(tr.target), before);
    EXPECT_EQ(listFolders(tr.t / "bk", true), std::vector<std::string>{"甲"});
    EXPECT_FALSE(recoverStagedFolders(tr.t / "bk"));
}
