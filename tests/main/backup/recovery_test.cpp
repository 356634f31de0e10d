// Recovery at the next start: a swap on the computer rolled back or forward as the marker's
// token says the rows committed or not, and the backup side's leftovers undone.
#include "main/backup/OperationMarker.h"

#include "OperationsFixture.h"

#include "platform/fs/StagedFolder.h"

namespace
{

class Recovery : public OperationsTest
{
  protected:
    long UserVersion()
    {
        auto rs = common.PhotoDb->OpenRecordset("pragma user_version");
        return rs->FieldValue(0).AsLong();
    }
    // The computer's 甲 swapped for a new copy, as a restore leaves it when it dies between
    // the swap and the end, with its marker.
    void CrashedAfterTheSwap(bool committed)
    {
        Photo("甲/現場1/P1.jpg", "old", 1);
        Photo("新/現場1/P1.jpg", "new", 2);
        const long token = UserVersion() + 1;
        files::writeLines(
            std::filesystem::path(common.AppDir) / ".backup-operation",
            {"restore", (photoRoot() / "甲").string(), (photoRoot() / "甲").string(), std::to_string(token)});
        if (committed)
            common.PhotoDb->Execute("pragma user_version = " + std::to_string(token));
        std::filesystem::rename(photoRoot() / "甲", files::retiredPathOf(photoRoot() / "甲"));
        std::filesystem::rename(photoRoot() / "新", photoRoot() / "甲");
    }
};

TEST_F(Recovery, ASwapWhoseRowsDidNotCommitIsTakenBack)
{
    CrashedAfterTheSwap(false);
    EXPECT_TRUE(RecoverInterruptedOperations());
    EXPECT_EQ(Contents(photoRoot() / "甲/現場1/P1.jpg"), "old");
    EXPECT_EQ(files::listFolders(photoRoot(), true), (std::vector<std::string>{"未整理BOX", "甲"}));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(common.AppDir) / ".backup-operation"));
    EXPECT_FALSE(RecoverInterruptedOperations());
}

TEST_F(Recovery, ASwapWhoseRowsCommittedIsFinished)
{
    CrashedAfterTheSwap(true);
    // Opening the backup window recovers as the start does.
    Open();
    EXPECT_EQ(Contents(photoRoot() / "甲/現場1/P1.jpg"), "new");
    EXPECT_EQ(files::listFolders(photoRoot(), true), (std::vector<std::string>{"未整理BOX", "甲"}));
    EXPECT_FALSE(RecoverInterruptedOperations());
}

TEST_F(Recovery, TheBackupSideIsRolledBack)
{
    Koh();
    View(false);
    Select(*Open().Listing().SS1, {"甲"});
    ASSERT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
    const auto before = Tree(morbeck());
    // A backup that died mid copy, a deletion that died after pruning kanri.csv alone, and a
    // pruning's temporary file of the former program.
    std::filesystem::create_directories(morbeck() / ".乙.staging/w");
    std::filesystem::create_hard_link(morbeck() / "甲/kanri.csv", morbeck() / "甲/.kanri.csv.former");
    files::replaceFile(morbeck() / "甲/kanri.csv", "pruned");
    std::filesystem::rename(morbeck() / "甲/現場1", files::retiredPathOf(morbeck() / "甲/現場1"));
    files::replaceFile(morbeck() / "甲/kanritemp.csv", "x");
    EXPECT_TRUE(RecoverInterruptedOperations());
    EXPECT_EQ(Tree(morbeck()), before);
}

} // namespace
