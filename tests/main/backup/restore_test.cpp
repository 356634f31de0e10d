// The restore: names, texts, photographs and times back exactly in both views, works only the
// computer holds kept and named, and a failure at any write or statement leaving the computer
// as it was or as the completed restore leaves it.
#include "main/backup/BackupOperations.h"

#include "OperationsFixture.h"

#include "platform/db/StatementFaults.h"
#include "platform/fs/FaultPlan.h"
#include "platform/fs/StagedFolder.h"

namespace
{

class Restore : public OperationsTest
{
  protected:
    // 甲 backed up whole; the snapshots of its computer folder and of the tables then.
    void BackedUp()
    {
        // These snapshots, taken right after the backup, are what every successful restore below
        // must reproduce.
        KohBackedUp();
        photos_ = Tree(photoRoot() / "甲");
        tables_ = Tables();
    }
    // What can go wrong on the computer since: a photograph lost, a text changed, a work renamed.
    void Damage()
    {
        // Each step is one kind of damage a restore must undo: a lost file, a changed text, a
        // missing album row, and a work renamed both on disk and in the register.
        std::filesystem::remove(photoRoot() / "甲/現場1/P2.jpg");
        common.PhotoDb->Execute("update 写真詳細DT set 項目1 = 'x' where sno = 7");
        common.PhotoDb->Execute("delete from アルバムDT where sno = 7 and kno = 2");
        std::filesystem::rename(photoRoot() / "甲/現場1", photoRoot() / "甲/改名");
        common.PhotoDb->Execute("update 管理情報MS set 工事名フォルダ = '改名' where sno = 7 and kno = 1");
        // The window's computer side is listed anew, so its rows reflect the damage just done
        // behind it.
        Open().RefreshPcSide();
    }
    std::map<std::string, std::string> photos_;
    std::vector<std::string> tables_;
};

TEST_F(Restore, BringsBackTheConstructorExactly)
{
    BackedUp();
    // With nothing selected, INPUT only asks for a selection and changes nothing.
    EXPECT_EQ(Press("INPUT").back(), "読込を行う業者、現場を選択してください。");
    Damage();
    Select(*Open().Listing().SS2, {"甲"});
    EXPECT_EQ(Press("INPUT"),
              (std::vector<std::string>{"データを読みこんでもよろしいですか？", "読込が完了しました"}));
    EXPECT_EQ(Tree(photoRoot() / "甲"), photos_);
    EXPECT_EQ(Tables(), tables_);
    // Only 甲 and the unsorted box remain, so no extra constructor folder is left beside 甲.
    EXPECT_EQ(files::listFolders(photoRoot(), true), (std::vector<std::string>{"未整理BOX", "甲"}));
}

TEST_F(Restore, KeepsAndNamesWorksOnlyTheComputerHolds)
{
    BackedUp();
    // Work 3 exists only on the computer, with a photograph and a detail row; the backup knows
    // nothing of it.
    AddWorkRow(7, 3, "甲", "現場3");
    Photo("甲/現場3/R.jpg", "r", 9);
    AddDetail(7, 3, "R.jpg", "残る");
    const auto kept = Tree(photoRoot() / "甲");
    const auto rows = Tables();
    Select(*Open().Listing().SS2, {"甲"});
    // The restore keeps the work and names it in the message, so folder and rows must match the
    // state before the restore, not the backup.
    EXPECT_EQ(Press("INPUT").back(), "読込できなかったもの、残したものがあります。\n甲\\現場3: "
                                     "バックアップにない現場のため、コンピューターのまま残しました");
    EXPECT_EQ(Tree(photoRoot() / "甲"), kept);
    EXPECT_EQ(Tables(), rows);
}

TEST_F(Restore, AWorkComesBackUnderItsBackupNames)
{
    BackedUp();
    Damage();
    // The constructor renamed too: the work restored alone takes both names back.
    std::filesystem::rename(photoRoot() / "甲", photoRoot() / "甲新");
    common.PhotoDb->Execute("update 管理情報MS set 施工者フォルダ名 = '甲新' where sno = 7");
    // In the work view only 現場1 is restored, yet the constructor folder must also take its backup
    // name back.
    View(true);
    Select(*Open().Listing().SS2, {"現場1"});
    EXPECT_EQ(Press("INPUT").back(), "読込が完了しました");
    EXPECT_EQ(files::listFolders(photoRoot()), (std::vector<std::string>{"未整理BOX", "甲"}));
    EXPECT_EQ(Tree(photoRoot() / "甲/現場1"), Tree(morbeck() / "甲/現場1"));
    auto rs = common.PhotoDb->OpenRecordset("select * from 管理情報MS where sno = 7 and kno = 1");
    EXPECT_EQ(rs->Fields("工事名フォルダ").AsText(), "現場1");
    EXPECT_EQ(rs->Fields("施工者フォルダ名").AsText(), "甲");
    rs = common.PhotoDb->OpenRecordset("select count(*) as n from 管理情報MS where 施工者フォルダ名 = '甲'");
    EXPECT_EQ(rs->Fields("n").AsLong(), 3);
    rs = common.PhotoDb->OpenRecordset(
        "select 項目1 from 写真詳細DT where sno = 7 and kno = 1 and ファイル名 = 'P1.jpg'");
    // Quotes, a comma, CR LF and uncommon characters come back unchanged through the CSV.
    EXPECT_EQ(rs->Fields("項目1").AsText(), "基礎 'コン',\"打設\"\r\n=①髙～ ");
}

TEST_F(Restore, AFailureAtAnyStepLeavesTheComputerAsItWasOrRestored)
{
    BackedUp();
    Damage();
    // The damaged folder is saved so that, after each kind of fault, the tree can be reset to
    // exactly the damaged state.
    files::copyFolder(photoRoot() / "甲", root_ / "saved");
    const auto damagedPhotos = Tree(photoRoot() / "甲");
    const auto damagedTables = Tables();
    // Kind 0 fails the k-th write, kind 1 the k-th file operation, kind 2 the k-th statement.
    for (const int kind : {0, 1, 2}) {
        for (int k = 1;; ++k) {
            files::FaultPlan plan;
            if (kind == 0)
                plan.failWriteAt = k;
            if (kind == 1)
                plan.failOperationAt = k;
            std::vector<std::string> shown;
            {
                files::ScopedFaultPlan faults(plan);
                db::ScopedStatementFault statements(kind == 2 ? k : 0);
                Select(*Open().Listing().SS2, {"甲"});
                shown = Press("INPUT");
            }
            // Staged folders left by a failed pass are recovered before the tree is compared.
            files::recoverStagedFolders(photoRoot());
            // Each k ends in one of two states only: fully restored when the done message shows,
            // otherwise damaged exactly as before.
            if (shown.back() == "読込が完了しました") {
                EXPECT_EQ(Tree(photoRoot() / "甲"), photos_);
                EXPECT_EQ(Tables(), tables_);
                break;
            }
            // The loop stops at k 200 rather than running on if no pass ever gets through.
            ASSERT_LT(k, 200);
            EXPECT_EQ(Tree(photoRoot() / "甲"), damagedPhotos) << kind << " " << k;
            EXPECT_EQ(Tables(), damagedTables) << kind << " " << k;
        }
        // Damaged again for the next kind of fault.
        Damage();
        ASSERT_EQ(Tables(), damagedTables);
        std::filesystem::remove_all(photoRoot() / "甲");
        files::copyFolder(root_ / "saved", photoRoot() / "甲");
        ASSERT_EQ(Tree(photoRoot() / "甲"), damagedPhotos);
    }
}

TEST_F(Restore, RowsWithoutRegisterOrCsvStopThePass)
{
    BackedUp();
    // Without 甲's register rows, both views refuse, each with its own message.
    common.PhotoDb->Execute("delete from 管理情報MS where sno = 7");
    Select(*Open().Listing().SS2, {"甲"});
    EXPECT_EQ(Press("INPUT").back(), "管理情報MSに履歴がありませんので読込できません");
    View(true);
    Select(*Open().Listing().SS2, {"現場1"});
    EXPECT_EQ(Press("INPUT").back(), "管理情報MSデータに現場履歴がありませんので読込できません");
    // The progress window must not stay visible after a refusal.
    EXPECT_FALSE(ProgressWindow().isVisible());
    EXPECT_EQ(Tree(photoRoot() / "甲"), photos_);
}

// A backup folder without kanri.csv has no numbers in its row: it is named and the pass goes on.
TEST_F(Restore, ARowWithoutNumbersIsSkippedAndNamedAndThePassGoesOn)
{
    BackedUp();
    Damage();
    // A folder with a work but no kanri.csv carries no numbers in its row.
    std::filesystem::create_directories(morbeck() / "乙/w");
    Open().RefreshBackupSide();
    Select(*Open().Listing().SS2, {"乙", "甲"});
    // 乙 comes first in the list, so the pass has to go on past the skipped row to restore 甲.
    ASSERT_EQ(AllRowsOf(*Open().Listing().SS2).front().name, "乙");
    EXPECT_EQ(Press("INPUT").back(), "読込できなかったもの、残したものがあります。\n乙: "
                                     "バックアップ先の管理情報に番号がないため読込できません");
    EXPECT_EQ(Tree(photoRoot() / "甲"), photos_);
    EXPECT_EQ(Tables(), tables_);
    // The skipped row creates nothing on the computer.
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "乙"));
}

} // namespace

namespace
{

TEST_F(Restore, RoundTripThroughADeletionInBothViews)
{
    BackedUp();
    // Constructor view: the whole constructor deleted on the computer and restored.
    Select(*Open().Listing().SS1, {"甲"});
    Press("DELETE");
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "甲"));
    Select(*Open().Listing().SS2, {"甲"});
    EXPECT_EQ(Press("INPUT").back(), "読込が完了しました");
    EXPECT_EQ(Tree(photoRoot() / "甲"), photos_);
    EXPECT_EQ(Tables(), tables_);

    // Work view: one work deleted and restored alone.
    View(true);
    // In the work view a single work is deleted and restored, while the rest of 甲 stays untouched.
    Select(*Open().Listing().SS1, {"現場2"});
    Press("DELETE");
    EXPECT_FALSE(std::filesystem::exists(photoRoot() / "甲/現場2"));
    Select(*Open().Listing().SS2, {"現場2"});
    EXPECT_EQ(Press("INPUT").back(), "読込が完了しました");
    EXPECT_EQ(Tree(photoRoot() / "甲"), photos_);
    EXPECT_EQ(Tables(), tables_);
}

TEST_F(Restore, AnUnsafeNameInTheBackupIsRefusedBeforeAnythingChanges)
{
    BackedUp();
    Damage();
    const auto photos = Tree(photoRoot());
    const auto rows = Tables();
    // The file is stored in CP932, so the work name is searched for as CP932 bytes.
    std::string kanri = Contents(morbeck() / "甲/kanri.csv");
    const std::string work = text::toCp932("'現場2'");
    kanri.replace(kanri.find(work), work.size(), "'..\\x'");
    files::replaceFile(morbeck() / "甲/kanri.csv", kanri);
    Select(*Open().Listing().SS2, {"甲"});
    EXPECT_EQ(Press("INPUT").back(), "読込できなかったもの、残したものがあります。\n甲: kanri.csv 5行目: "
                                     "フォルダ名として使えない名前があります");
    EXPECT_EQ(Tree(photoRoot()), photos);
    EXPECT_EQ(Tables(), rows);
}

} // namespace

namespace
{

TEST_F(Restore, AKillAtAnyFileOperationIsRecoveredToBeforeOrAfter)
{
    BackedUp();
    Damage();
    Select(*Open().Listing().SS2, {"甲"});
    KillRange([this] {
        // The selection is made inside the callable, so it is set again on each run.
        Select(*Open().Listing().SS2, {"甲"});
        Open().RestoreSelectedRows();
    });
}

} // namespace

namespace
{

TEST_F(Restore, AWorkRestoreKilledAtAnyFileOperationIsRecoveredToBeforeOrAfter)
{
    BackedUp();
    Damage();
    View(true);
    KillRange([this] {
        Select(*Open().Listing().SS2, {"現場1"});
        Open().RestoreSelectedRows();
    });
    // The constructor renamed on the computer too: it takes the backup's name back.
    std::filesystem::rename(photoRoot() / "甲", photoRoot() / "甲新");
    common.PhotoDb->Execute("update 管理情報MS set 施工者フォルダ名 = '甲新' where sno = 7");
    KillRange([this] {
        Select(*Open().Listing().SS2, {"現場2"});
        Open().RestoreSelectedRows();
    });
}

} // namespace

namespace
{

TEST_F(Restore, AKillAtAnyStatementIsRecoveredToBeforeOrAfter)
{
    BackedUp();
    Damage();
    KillRange(
        [this] {
            Select(*Open().Listing().SS2, {"甲"});
            Open().RestoreSelectedRows();
        },
        true, true);
}

} // namespace
