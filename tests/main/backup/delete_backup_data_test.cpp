// The deletion on the backup side: a work's folder and its CSV lines go together, every other
// line stays byte for byte, a failure leaves folder and files as they were, and the whole
// backup goes only after five answers OK.
#include "main/backup/BackupOperations.h"
#include "main/backup/ExportBackupCsv.h"
#include "main/backup/PruneBackupCsv.h"

#include "OperationsFixture.h"

#include "platform/fs/FaultPlan.h"

namespace
{

class DeleteBackup : public OperationsTest
{
  protected:
    void BackedUp()
    {
        Koh();
        AddConstructorRow(8, "乙", "おつ");
        MakeFolder("乙", 1);
        AddDetail(8, 0, "P1.jpg");
        View(false);
        Select(*Open().Listing().SS1, {"甲", "乙"});
        ASSERT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
    }
    // The data lines of a file as bytes, header lines left out.
    std::string DataBytes(const std::string &file)
    {
        const std::string bytes = Contents(morbeck() / "甲" / file);
        size_t pos = bytes.find('\n');
        pos = bytes.find('\n', pos + 1);
        return bytes.substr(pos + 1);
    }
};

TEST_F(DeleteBackup, PruningKeepsEveryOtherLineByteForByte)
{
    BackedUp();
    // Work 2's lines hold a comma and a line break inside quotes.
    common.PhotoDb->Execute("update 写真詳細DT set 項目2 = 'a,b''c' || char(13,10) || '2,1,x' where kno = 2");
    ASSERT_EQ(ExportBackupCsv(7).status, ExportStatus::Written);
    const std::string detail = DataBytes("Detail.csv");
    const std::string kept = detail.substr(detail.find("7,2,"));
    PruneBackupCsv(morbeck() / "甲", 1);
    EXPECT_EQ(DataBytes("Detail.csv"), kept);
    EXPECT_EQ(files::readLines(morbeck() / "甲" / "Detail.csv")[0], "写真詳細DT");
    const auto kanri = backup::ReadBackupCsv(backup::CsvTable::Kanri, morbeck() / "甲");
    ASSERT_EQ(kanri.size(), 2u);
    EXPECT_EQ(kanri[0][1].AsLong(), 0);
    EXPECT_EQ(kanri[1][1].AsLong(), 2);
    EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Album, morbeck() / "甲").size(), 1u);
}

TEST_F(DeleteBackup, AWorkGoesWithItsLinesOrStaysWithThemAtAnyFailure)
{
    BackedUp();
    // Renamed on the computer since: the backup's own names still find it.
    common.PhotoDb->Execute("update 管理情報MS set 工事名フォルダ = '改名' where sno = 7 and kno = 1");
    const auto before = Tree(morbeck());
    View(true);
    for (int k = 1;; ++k) {
        files::FaultPlan plan;
        plan.failWriteAt = k;
        std::vector<std::string> shown;
        {
            files::ScopedFaultPlan faults(plan);
            Select(*Open().Listing().SS2, {"現場1"});
            shown = Press("DELETE2");
        }
        if (shown.size() == 2) {
            EXPECT_FALSE(std::filesystem::exists(morbeck() / "甲" / "現場1"));
            EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Kanri, morbeck() / "甲").size(), 2u);
            EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Detail, morbeck() / "甲").size(), 1u);
            break;
        }
        ASSERT_LT(k, 20);
        EXPECT_TRUE(shown.back().starts_with("削除できなかったものがあります。\n甲\\現場1: "))
            << shown.back();
        EXPECT_EQ(Tree(morbeck()), before) << k;
    }
}

TEST_F(DeleteBackup, TheWholeBackupTakesFiveAnswers)
{
    BackedUp();
    const auto before = Tree(morbeck());
    View(false);
    Open().Listing().SS2->table().clearSelection();
    for (int cancelAt = 0; cancelAt < 5; ++cancelAt) {
        ui::ClearMsgBoxCalls();
        answers_.clear();
        for (int q = 0; q < 5; ++q)
            answers_.push_back(q == cancelAt ? ui::vbCancel : ui::vbOK);
        Open().Toolbar1->Click("DELETE2");
        EXPECT_EQ(Tree(morbeck()), before) << cancelAt;
    }
    const auto shown = Press("DELETE2");
    EXPECT_EQ(shown[3], "すべての施工者を削除してもよろしいですか");
    EXPECT_EQ(shown.size(), 5u) << shown.back();
    EXPECT_TRUE(files::listFolders(morbeck(), true).empty());
    EXPECT_TRUE(std::filesystem::exists(morbeck()));
}

} // namespace

namespace
{

TEST_F(DeleteBackup, AKillAtAnyFileOperationIsRecoveredToBeforeOrAfter)
{
    BackedUp();
    View(true);
    KillRange([this] {
        Select(*Open().Listing().SS2, {"現場1"});
        Open().DeleteSelectedBackupRows(false);
    });
    View(false);
    KillRange([this] {
        Select(*Open().Listing().SS2, {"甲"});
        Open().DeleteSelectedBackupRows(false);
    });
}

} // namespace
