// The test seam of the file layer, the size of a folder tree and the same-device guard.
#include "platform/fs/FaultPlan.h"
#include "platform/fs/Volumes.h"

#include "tests/support/ErrorNumber.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

using namespace files;

namespace
{

// Builds a plan that fails the k-th counted write; the loops below count from 1.
FaultPlan failingWrite(int k)
{
    FaultPlan p;
    p.failWriteAt = k;
    return p;
}

// Builds a plan that fails the k-th counted operation; it counts the same way as failingWrite.
FaultPlan failingOperation(int k)
{
    FaultPlan p;
    p.failOperationAt = k;
    return p;
}

} // namespace

TEST(FaultPlan, WithoutAPlanNothingIsCountedOrFails)
{
    TempFolder t;
    replaceFile(t / "a.txt", "abc");
    // Without a ScopedFaultPlan the operation count stays at 0 even after a replace.
    EXPECT_EQ(FaultCountsSoFar().operations, 0);
    EXPECT_EQ(readFile(t / "a.txt"), "abc");
}

TEST(FaultPlan, FailsTheChosenWriteOrOperationAndLeavesTheOldFile)
{
    TempFolder t;
    replaceFile(t / "a.txt", "old");
    int writes = 0, operations = 0;
    {
        // A plan that fails nothing only counts. One identical replace sets the bounds of the
        // loops below, and each write must also count as an operation.
        ScopedFaultPlan counting;
        replaceFile(t / "a.txt", "old");
        writes = FaultCountsSoFar().writes;
        operations = FaultCountsSoFar().operations;
    }
    ASSERT_GE(writes, 1);
    ASSERT_GT(operations, writes);
    // Failing any write position gives 61, and failing any operation position gives 75. In both
    // cases the file keeps its old contents.
    for (int k = 1; k <= writes; ++k) {
        ScopedFaultPlan plan(failingWrite(k));
        EXPECT_EQ(errorNumberOf([&] { replaceFile(t / "a.txt", "new"); }), 61) << k;
        EXPECT_EQ(TempFolder::contents(t / "a.txt"), "old");
    }
    for (int k = 1; k <= operations; ++k) {
        ScopedFaultPlan plan(failingOperation(k));
        EXPECT_EQ(errorNumberOf([&] { replaceFile(t / "a.txt", "new"); }), 75) << k;
        EXPECT_EQ(TempFolder::contents(t / "a.txt"), "old");
    }
    // Hidden files are listed too, so this shows that no failed replace left a temporary behind.
    EXPECT_EQ(listFiles(t.path(), "*", true), std::vector<std::string>{"a.txt"});
}

TEST(FaultPlan, WritesInsideAFolderCopyCount)
{
    TempFolder t;
    t.file("src/a.jpg", "1");
    t.file("src/sub/b.jpg", "2");
    ScopedFaultPlan plan(failingWrite(2));
    // The two files sit in different subfolders, yet their writes share one count: the second
    // write fails and the count stops at 2.
    EXPECT_EQ(errorNumberOf([&] { copyFolder(t / "src", t / "dst"); }), 61);
    EXPECT_EQ(FaultCountsSoFar().writes, 2);
}

TEST(FaultPlan, EveryOperationOnTheFailingPathFailsAndNoOther)
{
    TempFolder t;
    replaceFile(t / "bad.txt", "old");
    replaceFile(t / "good.txt", "good");
    // Every read or replace of the failing path gives 75 in both rounds, while the other file can
    // still be read and replaced.
    ScopedFaultPlan plan({.failingPath = t / "bad.txt"});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(errorNumberOf([&] { readFile(t / "bad.txt"); }), 75);
        EXPECT_EQ(errorNumberOf([&] { replaceFile(t / "bad.txt", "new"); }), 75);
    }
    EXPECT_EQ(readFile(t / "good.txt"), "good");
    replaceFile(t / "good.txt", "new");
    // Clearing the plan ends the failures while the ScopedFaultPlan is still in scope.
    ClearFaultPlan();
    EXPECT_EQ(readFile(t / "bad.txt"), "old");

    // A permission refused, which root is never refused.
    ScopedFaultPlan refused({.failingPath = t / "bad.txt", .failingPathError = EACCES});
    // Setting EACCES as the error changes the number to 70; the other path is still unaffected.
    EXPECT_EQ(errorNumberOf([&] { readFile(t / "bad.txt"); }), 70);
    EXPECT_EQ(readFile(t / "good.txt"), "new");
}

TEST(FaultPlan, TheDriveGoesAfterKOperationsOnlyUnderItsRoot)
{
    TempFolder t;
    t.folder("card");
    t.folder("disk");
    // After two operations under card, the third fails with 71. Paths under disk are never
    // affected, and neither is a guard built on a path outside card.
    ScopedFaultPlan plan({.notReadyAfter = 2, .notReadyRoot = t / "card"});
    createFolder(t / "card" / "a");
    createFolder(t / "card" / "b");
    EXPECT_TRUE(FaultMakesNotReady(t / "card" / "x"));
    EXPECT_FALSE(FaultMakesNotReady(t / "disk"));
    EXPECT_EQ(errorNumberOf([&] { createFolder(t / "card" / "c"); }), 71);
    createFolder(t / "disk" / "c");
    EXPECT_EQ(errorNumberOf([&] { SameDeviceGuard g(t / "card"); }), 71);
}

TEST(Volumes, TreeSizeAddsTheFilesOfEveryFolder)
{
    TempFolder t;
    t.file("d/a", std::string(1000, 'a'));
    t.file("d/s/b", std::string(24, 'b'));
    t.folder("d/empty");
    // The sizes of files in all subfolders are added up: 1000 + 24 = 1024. An empty folder gives 0
    // and a missing one gives 76.
    EXPECT_EQ(treeSize(t / "d"), 1024u);
    EXPECT_EQ(treeSize(t / "d/empty"), 0u);
    EXPECT_EQ(errorNumberOf([&] { treeSize(t / "none"); }), 76);
}

TEST(Volumes, TheGuardRefusesOnceTheRootLeavesItsDevice)
{
    TempFolder t;
    const auto card = t.folder("card");
    // The guard is built while card exists; once card is removed, check gives 71.
    SameDeviceGuard guard(card);
    guard.check();
    std::filesystem::remove(card);
    EXPECT_EQ(errorNumberOf([&] { guard.check(); }), 71);

    // The folder back, but standing for another device (a link to a folder elsewhere).
    struct stat here, shm;
    // The second half needs /dev/shm on a device other than the temporary folder, and is skipped
    // otherwise.
    if (::stat(t.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second device to point at";
    const std::string other = "/dev/shm/kesmar-guard-" + std::to_string(::getpid());
    std::filesystem::create_directories(other);
    // Now card exists again, but as a link to a folder on another device, so check still gives 71.
    std::filesystem::create_directory_symlink(other, card);
    EXPECT_EQ(errorNumberOf([&] { guard.check(); }), 71);
    std::filesystem::remove_all(other);
}
