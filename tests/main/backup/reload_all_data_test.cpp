// The full reload: the computer becomes the backup, or, when the backup is refused or anything
// fails on the way, stays exactly as it was.
#include "main/backup/BackupOperations.h"
#include "main/backup/OperationMarker.h"

#include "OperationsFixture.h"

#include "platform/db/StatementFaults.h"
#include "platform/fs/FaultPlan.h"
#include "platform/fs/StagedFolder.h"

#include <sys/wait.h>
#include <unistd.h>

namespace
{

class Reload : public OperationsTest
{
  protected:
    // 甲 and 乙 backed up; then 丙 made on the computer only and 甲's texts changed.
    void BackedUpThenChanged()
    {
        Koh();
        AddConstructorRow(8, "乙", "おつ");
        MakeFolder("乙", 1);
        AddDetail(8, 0, "P1.jpg", "乙の写真");
        View(false);
        Select(*Open().Listing().SS1, {"甲", "乙"});
        ASSERT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
        backedUp_ = Tables();
        AddConstructorRow(9, "丙", "へい");
        MakeFolder("丙", 2);
        common.PhotoDb->Execute("update 写真詳細DT set 項目1 = 'x'");
        std::filesystem::remove(photoRoot() / "甲/現場1/P2.jpg");
    }
    int Reloaded()
    {
        ui::ClearMsgBoxCalls();
        answers_.clear();
        int key = ui::vbKeyReturn, shift = ui::vbShiftMask;
        Open().imText2_KeyDown(key, shift);
        return static_cast<int>(ui::MsgBoxCalls().size());
    }
    void FaultRange(int kind);
    std::vector<std::string> backedUp_;
};

TEST_F(Reload, TheComputerBecomesTheBackup)
{
    BackedUpThenChanged();
    text::setFixedNow(text::DateTime{text::Date{2026, 12, 12}, 9, 0, 0});
    EXPECT_EQ(Reloaded(), 3);
    EXPECT_EQ(Texts().back(), "データベース復元作業が完了しました");
    text::setFixedNow(std::nullopt);
    EXPECT_EQ(files::listFolders(photoRoot(), true), (std::vector<std::string>{"乙", "未整理BOX", "甲"}));
    EXPECT_EQ(Tree(photoRoot() / "甲"), Photos(morbeck() / "甲"));
    EXPECT_EQ(Tree(photoRoot() / "乙"), Photos(morbeck() / "乙"));
    // The register: the unsorted box's row of the day, then the backup's rows.
    std::vector<std::string> expected = backedUp_;
    expected[0] =
        "select * from 管理情報MS order by sno, kno|-1|0|0|未整理BOX|0||20261212|20261212|0|みせいりぼっくす";
    EXPECT_EQ(Tables(), expected);
}

TEST_F(Reload, ABadBackupFolderIsRefusedBeforeAnythingChanges)
{
    BackedUpThenChanged();
    const auto photos = Tree(photoRoot());
    const auto rows = Tables();
    const auto refused = [&](const std::string &why) {
        EXPECT_EQ(Reloaded(), 3);
        EXPECT_EQ(Texts().back(), "全データ読込を行えませんでした。本体のデータは元のままです。\n" + why);
        EXPECT_EQ(Tree(photoRoot()), photos);
        EXPECT_EQ(Tables(), rows);
    };
    // A folder without kanri.csv, listed after a constructor that would have been imported.
    std::filesystem::create_directories(morbeck() / "癸");
    refused("癸: kanri.csvがありません");
    std::filesystem::remove_all(morbeck() / "癸");
    // Two folders with one sno.
    files::copyFolder(morbeck() / "乙", morbeck() / "乙2");
    refused("乙2: 業者番号 8 が 乙 と重複しています");
}

// Each kind of fault (0: the k-th write, 1: the k-th file operation, 2: the k-th statement)
// over every k until the reload gets through.
void Reload::FaultRange(int kind)
{
    BackedUpThenChanged();
    const auto photos = Tree(photoRoot());
    const auto rows = Tables();
    for (int k = 1;; k += kind == 1 ? 3 : 1) {
        files::FaultPlan plan;
        if (kind == 0)
            plan.failWriteAt = k;
        if (kind == 1)
            plan.failOperationAt = k;
        {
            files::ScopedFaultPlan faults(plan);
            db::ScopedStatementFault statements(kind == 2 ? k : 0);
            Reloaded();
        }
        files::recoverStagedFolders(root_);
        if (Texts().back() == "データベース復元作業が完了しました")
            break;
        ASSERT_LT(k, 300);
        EXPECT_EQ(Tree(photoRoot()), photos) << kind << " " << k;
        EXPECT_EQ(Tables(), rows) << kind << " " << k;
    }
    EXPECT_EQ(Tree(photoRoot() / "甲"), Photos(morbeck() / "甲"));
}

TEST_F(Reload, AFailingWriteLeavesTheComputerAsItWas)
{
    FaultRange(0);
}

TEST_F(Reload, AFailingFileOperationLeavesTheComputerAsItWas)
{
    FaultRange(1);
}

TEST_F(Reload, AFailingStatementLeavesTheComputerAsItWas)
{
    FaultRange(2);
}

} // namespace

namespace
{

TEST_F(Reload, AKillAtAnyFileOperationIsRecoveredToBeforeOrAfter)
{
    BackedUpThenChanged();
    KillRange([this] {
        Open();
        ReloadAllData();
    });
}

// A crash at any statement, the emptying of the tables among them: the commit is the last
// statement, so the recovery takes each crash back to before.
TEST_F(Reload, AKillAtAnyStatementIsRecoveredToBefore)
{
    BackedUpThenChanged();
    KillRange(
        [this] {
            Open();
            ReloadAllData();
        },
        false, true);
}

} // namespace

namespace
{

TEST_F(Reload, TheUnsortedBoxBackedUpReplacesTheRowTheReloadMakes)
{
    Photo("未整理BOX/a.jpg", "a", 1);
    AddDetail(-1, 0, "a.jpg", "箱");
    View(false);
    Select(*Open().Listing().SS1, {"未整理BOX"});
    ASSERT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
    const auto rows = Tables();
    text::setFixedNow(text::DateTime{text::Date{2030, 1, 2}, 9, 0, 0});
    Reloaded();
    text::setFixedNow(std::nullopt);
    EXPECT_EQ(Texts().back(), "データベース復元作業が完了しました");
    EXPECT_EQ(Tables(), rows);
    EXPECT_EQ(Contents(photoRoot() / "未整理BOX/a.jpg"), "a");
}

} // namespace
