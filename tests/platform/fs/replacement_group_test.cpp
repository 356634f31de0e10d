// Files replaced together: a failure at any write or operation, or a crash at any operation
// followed by the recovery, leaves all of the former files or all of the new ones.
#include "platform/RunTimeError.h"
#include "platform/fs/FaultPlan.h"
#include "platform/fs/ReplacementGroup.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

using namespace files;
namespace stdfs = std::filesystem;

namespace
{

// Every entry of `dir`, hidden ones included, with its bytes.
std::map<std::string, std::string> Entries(const stdfs::path &dir)
{
    // Each name maps to its file's bytes, so two listings compare equal whatever order the folder
    // yields them in, and a journal or temporary file left behind shows up as an extra key that
    // fails the comparison.
    std::map<std::string, std::string> entries;
    for (const auto &e : stdfs::directory_iterator(dir))
        entries[e.path().filename().string()] = readFile(e.path());
    return entries;
}

// Appended to failure messages so that a mismatch prints every name with its bytes, one entry per
// line.
std::string Listing(const std::map<std::string, std::string> &entries)
{
    std::string out;
    for (const auto &[name, bytes] : entries)
        out += "\n" + name + ": " + bytes;
    return out;
}

// "other" is never added to a group, so an equal map also proves that the group touched no file
// beyond its own.
const std::map<std::string, std::string> kFormer = {
    {"kanri.csv", "k1"}, {"album.csv", "a1"}, {"detail.csv", "d1"}, {"other", "o"}};
// "detail.csv" is replaced under its own spelling, not doubled by "Detail.csv".
const std::map<std::string, std::string> kNew = {
    {"kanri.csv", "k2"}, {"album.csv", "a2"}, {"detail.csv", "d2"}, {"other", "o"}};

// The folder is removed first so that each round starts from exactly the four former files, with
// nothing left from the round before.
void Former(const stdfs::path &dir)
{
    stdfs::remove_all(dir);
    stdfs::create_directories(dir);
    for (const auto &[name, bytes] : kFormer)
        replaceFile(dir / name, bytes);
}

// Only Commit is expected to change the folder; any RunTimeError it throws is left to the caller,
// which checks that the folder still holds kFormer.
void ReplaceAll(const stdfs::path &dir)
{
    ReplacementGroup group(dir);
    group.Add("kanri.csv", "k2");
    group.Add("album.csv", "a2");
    group.Add("Detail.csv", "d2");
    group.Commit();
}

} // namespace

// A failure is reported only when nothing changed; a rename failing after the journal is
// retried, so the group still completes.
TEST(ReplacementGroup, AFailureAtAnyWriteOrOperationLeavesTheFormerFilesOrTheNewOnes)
{
    TempFolder t;
    const stdfs::path dir = t / "甲";
    for (const bool writes : {true, false}) {
        // Round k faults at the k-th counted write or operation. A run that counts fewer than k
        // never reached the fault, so every point has then been tried and the loop stops; 100
        // rounds is the upper bound.
        for (int k = 1;; ++k) {
            ASSERT_LT(k, 100);
            Former(dir);
            FaultPlan plan;
            (writes ? plan.failWriteAt : plan.failOperationAt) = k;
            int error = 0, counted = 0;
            {
                ScopedFaultPlan faults(plan);
                try {
                    ReplaceAll(dir);
                } catch (const RunTimeError &e) {
                    error = e.number;
                }
                // The count is read while the scoped plan is still in place.
                counted = writes ? FaultCountsSoFar().writes : FaultCountsSoFar().operations;
            }
            // For example, a fault at the first write must leave the four former files byte for
            // byte, while a run with no error must show all three new contents.
            EXPECT_EQ(Entries(dir), error ? kFormer : kNew) << (writes ? "write " : "operation ") << k;
            // Only no error, or the one number that the chosen kind of fault raises, is accepted.
            EXPECT_TRUE(error == 0 || error == (writes ? 61 : 75)) << error;
            if (counted < k)
                break;
        }
    }
}

TEST(ReplacementGroup, ACrashAtAnyOperationIsRecoveredToTheFormerFilesOrTheNewOnes)
{
    TempFolder t;
    const stdfs::path dir = t / "甲";
    int before = 0, after = 0;
    for (int k = 1;; ++k) {
        ASSERT_LT(k, 100);
        Former(dir);
        // The child installs a plan that kills it at operation k, and the parent inspects the
        // folder only after waitpid returns.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultPlan plan;
            plan.killAt = k;
            InstallFaultPlan(plan);
            ReplaceAll(dir);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // This is checked before the recovery, since the recovery may remove the journal. Once a
        // journal was written, a killed run must roll forward to the new files.
        const bool journaled = stdfs::exists(replacementJournalOf(dir));
        recoverReplacementGroup(dir);
        // What the recovery of the backup side removes: the temporaries of a group without journal.
        for (const std::string &f : listFiles(dir, replacementLeftoversPattern("*.csv"), true))
            stdfs::remove(dir / f);
        const auto entries = Entries(dir);
        // A child that was not killed ran past every operation, so the whole run must show kNew,
        // and this is the last round.
        if (!WIFSIGNALED(status)) {
            EXPECT_EQ(entries, kNew);
            break;
        }
        // Across all rounds, both outcomes must occur: kills before the journal give the former
        // files, and later ones give the new files.
        before += entries == kFormer;
        after += entries == kNew;
        EXPECT_TRUE(entries == kFormer || entries == kNew) << "killed at " << k << Listing(entries);
        if (journaled) {
            EXPECT_EQ(entries, kNew) << "killed at " << k;
        }
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

TEST(ReplacementGroup, KeepsEachFormerFilesModeAndRefusesNamesOutsideItsFolder)
{
    TempFolder t;
    const stdfs::path dir = t / "甲";
    Former(dir);
    ::chmod((dir / "kanri.csv").c_str(), 0640);
    ReplacementGroup group(dir);
    group.Add("kanri.csv", "k2");
    // Each of these names leaves the folder or names nothing, so Add throws for it. The group
    // stays usable, and Commit still replaces kanri.csv.
    for (const char *name : {"../x", "a/b", "..", ""})
        EXPECT_THROW(group.Add(name, "x"), RunTimeError) << name;
    group.Commit();
    struct stat st;
    ASSERT_EQ(::stat((dir / "kanri.csv").c_str(), &st), 0);
    // 0640 was set on the former file, so the new kanri.csv carries that mode rather than a
    // default one.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(readFile(dir / "kanri.csv"), "k2");
    // "../x" was refused before anything was written outside the folder.
    EXPECT_FALSE(stdfs::exists(t / "x"));
}

namespace
{

// The three files swapped, the caller's own step marked by a file outside the folder, then the
// group finished; without the step the group is taken back.
void SwapWithStep(const stdfs::path &dir, const stdfs::path &step, bool stepFails)
{
    ReplacementGroup group(dir);
    group.Add("kanri.csv", "k2");
    group.Add("album.csv", "a2");
    group.Add("Detail.csv", "d2");
    group.Add("new.csv", "n2");
    // From Swap until Finish, the group can still be taken back by UndoSwap.
    group.Swap();
    if (stepFails) {
        group.UndoSwap();
        return;
    }
    try {
        // The step is written only after Swap, so whether the step file exists tells a later
        // recovery which way a broken swap must go.
        replaceFile(step, "done");
    } catch (const RunTimeError &) {
        group.UndoSwap();
        throw;
    }
    group.Finish();
}

// new.csv exists only in the swap case, so it is added to a copy of the expected map.
std::map<std::string, std::string> WithNew(std::map<std::string, std::string> entries)
{
    entries["new.csv"] = "n2";
    return entries;
}

} // namespace

TEST(ReplacementGroup, ASwapIsTakenBackWholeAtAFailureOrAnUndoAndFinishedAfterItsCallersStep)
{
    TempFolder t;
    const stdfs::path dir = t / "甲";
    for (const bool stepFails : {true, false}) {
        for (int k = 1;; ++k) {
            ASSERT_LT(k, 100);
            Former(dir);
            stdfs::remove(t / "step");
            FaultPlan plan;
            plan.failOperationAt = k;
            int error = 0, counted = 0;
            {
                ScopedFaultPlan faults(plan);
                try {
                    SwapWithStep(dir, t / "step", stepFails);
                } catch (const RunTimeError &e) {
                    error = e.number;
                }
                counted = FaultCountsSoFar().operations;
            }
            // A recovery is needed only when a journal survived, and the step file chooses Finish
            // or TakeBack.
            if (stdfs::exists(replacementJournalOf(dir)))
                recoverReplacementGroup(dir, stdfs::exists(t / "step") ? BrokenSwap::Finish
                                                                       : BrokenSwap::TakeBack);
            // The folder counts as changed only when the step ran and the swap was not undone.
            const bool changed = !stepFails && stdfs::exists(t / "step");
            EXPECT_EQ(Entries(dir), changed ? WithNew(kNew) : kFormer)
                << "operation " << k << Listing(Entries(dir));
            if (counted < k) {
                // A run that never reached its fault must have completed with no error.
                EXPECT_EQ(error, 0);
                break;
            }
        }
    }
}

TEST(ReplacementGroup, ACrashInASwapIsRecoveredToTheFormerFilesOrTheNewOnesAsTheCallersStepSays)
{
    TempFolder t;
    const stdfs::path dir = t / "甲";
    int before = 0, after = 0;
    for (int k = 1;; ++k) {
        ASSERT_LT(k, 100);
        Former(dir);
        stdfs::remove(t / "step");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultPlan plan;
            plan.killAt = k;
            InstallFaultPlan(plan);
            SwapWithStep(dir, t / "step", false);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // The step file is read after the child has ended, and its existence decides the
        // recovery's direction.
        const bool stepDone = stdfs::exists(t / "step");
        recoverReplacementGroup(dir, stepDone ? BrokenSwap::Finish : BrokenSwap::TakeBack);
        for (const std::string &f : listFiles(dir, replacementLeftoversPattern("*.csv"), true))
            stdfs::remove(dir / f);
        const auto entries = Entries(dir);
        EXPECT_EQ(entries, stepDone ? WithNew(kNew) : kFormer) << "killed at " << k << Listing(entries);
        if (!WIFSIGNALED(status))
            break;
        before += !stepDone;
        after += stepDone;
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

// A pruning of the earlier program replaced the files one by one behind hard links of the former
// ones and had no journal: its former files go back, or go.
TEST(ReplacementGroup, FormerFilesWithoutAJournalGoBackOrGo)
{
    TempFolder t;
    const stdfs::path dir = t / "甲";
    for (const BrokenSwap way : {BrokenSwap::TakeBack, BrokenSwap::Finish}) {
        Former(dir);
        // The link keeps the former bytes k1 under a hidden name while kanri.csv is replaced with
        // k2, and no journal is written.
        stdfs::create_hard_link(dir / "kanri.csv", dir / ".kanri.csv.former");
        replaceFile(dir / "kanri.csv", "k2");
        // The first recovery finds the link and reports that it acted: TakeBack restores k1 and
        // Finish keeps k2. The second recovery finds nothing and returns false.
        EXPECT_TRUE(recoverReplacementGroup(dir, way));
        auto expected = kFormer;
        if (way == BrokenSwap::Finish)
            expected["kanri.csv"] = "k2";
        EXPECT_EQ(Entries(dir), expected);
        EXPECT_FALSE(recoverReplacementGroup(dir, way));
    }
}
