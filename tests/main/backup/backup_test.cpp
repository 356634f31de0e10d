// The backup: a constructor or work copied whole with its CSV files, the names that changed on
// the computer followed by number, and a failure at any write leaving the previous backup.
#include "main/backup/BackupOperations.h"

#include "OperationsFixture.h"

#include "platform/fs/FaultPlan.h"

namespace
{

using Backup = OperationsTest;

TEST_F(Backup, AConstructorIsCopiedWholeWithItsCsvFiles)
{
    Koh();
    MakeFolder("乙");
    std::filesystem::create_directories(morbeck() / "甲" / "古い現場");
    View(false);
    EXPECT_EQ(Press("HOZON").back(), "バックアップする業者、現場を選択してください。");

    Select(*Open().Listing().SS1, {"甲"});
    EXPECT_EQ(Press("HOZON"),
              (std::vector<std::string>{"保存してもよろしいですか？", "バックアップが完了しました。"}));
    EXPECT_EQ(Photos(morbeck() / "甲"), Photos(photoRoot() / "甲"));
    const auto kanri = files::readLines(morbeck() / "甲" / "kanri.csv");
    EXPECT_EQ(kanri.size(), 5u);
    const auto detail = backup::ReadBackupCsv(backup::CsvTable::Detail, morbeck() / "甲");
    ASSERT_EQ(detail.size(), 3u);
    EXPECT_EQ(detail[0][3].AsText(), "基礎 'コン',\"打設\"\r\n=①髙～ ");
    EXPECT_FALSE(std::filesystem::exists(morbeck() / "乙"));
    EXPECT_EQ(files::listFolders(morbeck(), true), std::vector<std::string>{"甲"});
    EXPECT_EQ(AllRowsOf(*Open().Listing().SS2).size(), 1u);
}

// The rows handed in are all the backup reads: no window needs to be open, and a request without
// a selection touches nothing.
TEST_F(Backup, TheRowsHandedInAreBackedUpWithoutTheWindow)
{
    Koh();
    std::filesystem::create_directories(morbeck());
    OperationRequest request;
    EXPECT_EQ(DoBackup(request), OperationOutcome::Refused);
    EXPECT_FALSE(std::filesystem::exists(morbeck() / "甲"));
    request.rows = {GridRowCells{1, "甲", "", "7", "0"}};
    request.selectedCount = 1;
    EXPECT_EQ(DoBackup(request), OperationOutcome::Finished);
    EXPECT_EQ(Photos(morbeck() / "甲"), Photos(photoRoot() / "甲"));
    EXPECT_EQ(BackupWindow(), nullptr);
}

TEST_F(Backup, AFailureAtAnyWriteOrOperationKeepsThePreviousBackup)
{
    Koh();
    View(false);
    Select(*Open().Listing().SS1, {"甲"});
    Press("HOZON");
    Photo("甲/現場1/P3.jpg", "new", 4);
    Photo("甲/現場1/P1.jpg", "changed", 5);
    AddDetail(7, 1, "P3.jpg");
    files::copyFolder(morbeck() / "甲", root_ / "saved");
    const auto before = Tree(morbeck());
    // 0: the k-th write fails, 1: the k-th operation, 2: the card is pulled after k operations.
    for (const int kind : {0, 1, 2}) {
        const bool writes = kind == 0;
        std::filesystem::remove_all(morbeck() / "甲");
        files::copyFolder(root_ / "saved", morbeck() / "甲");
        ASSERT_EQ(Tree(morbeck()), before);
        for (int k = 1;; ++k) {
            files::FaultPlan plan;
            if (kind == 2) {
                plan.notReadyAfter = k;
                plan.notReadyRoot = card();
            } else {
                (writes ? plan.failWriteAt : plan.failOperationAt) = k;
            }
            std::vector<std::string> shown;
            {
                files::ScopedFaultPlan faults(plan);
                Select(*Open().Listing().SS1, {"甲"});
                shown = Press("HOZON");
            }
            // A former tree the failure kept from being removed goes at the next opening.
            RecoverInterruptedOperations();
            // A pulled card also empties the refreshed backup list, with its own message.
            if (kind == 2 && shown.back() == "デバイスが準備されておりません")
                shown.pop_back();
            if (shown.back() == "バックアップが完了しました。") {
                EXPECT_EQ(Photos(morbeck() / "甲"), Photos(photoRoot() / "甲"));
                EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Detail, morbeck() / "甲").size(), 4u);
                break;
            }
            // A failure reading this installation's identity, or the computer's, stops the
            // backup before it begins.
            EXPECT_TRUE(shown.back().starts_with("バックアップできなかったものがあります。\n甲: ") ||
                        (kind == 1 && shown.back().starts_with("このKesmarの識別情報を読み書きできないため")))
                << shown.back();
            EXPECT_EQ(Tree(morbeck()), before) << "kind " << kind << " at " << k;
        }
    }
}

TEST_F(Backup, NamesChangedOnTheComputerAreFoundByNumber)
{
    Koh();
    View(false);
    Select(*Open().Listing().SS1, {"甲"});
    Press("HOZON");

    // The constructor renamed: its backup under the former name is replaced under the new one.
    std::filesystem::rename(photoRoot() / "甲", photoRoot() / "甲建設");
    common.PhotoDb->Execute("update 管理情報MS set 施工者フォルダ名 = '甲建設' where sno = 7");
    Open().RefreshPcSide();
    Open().RefreshBackupSide();
    Select(*Open().Listing().SS1, {"甲建設"});
    EXPECT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
    EXPECT_EQ(files::listFolders(morbeck(), true), std::vector<std::string>{"甲建設"});

    // Work view, a work renamed: found through kanri.csv by kno, replaced under its new name;
    // the other work stays, and one export follows the two works.
    std::filesystem::rename(photoRoot() / "甲建設/現場1", photoRoot() / "甲建設/第一");
    common.PhotoDb->Execute("update 管理情報MS set 工事名フォルダ = '第一' where sno = 7 and kno = 1");
    Photo("甲建設/現場2/Q2.jpg", "d", 6);
    AddDetail(7, 2, "Q2.jpg");
    View(true);
    Select(*Open().Listing().SS1, {"第一", "現場2"});
    EXPECT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
    EXPECT_EQ(Photos(morbeck() / "甲建設"), Photos(photoRoot() / "甲建設"));
    EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Detail, morbeck() / "甲建設").size(), 4u);
    const auto kanri = backup::ReadBackupCsv(backup::CsvTable::Kanri, morbeck() / "甲建設");
    EXPECT_TRUE(std::any_of(kanri.begin(), kanri.end(), [](const backup::CsvRow &r) {
        return r[1].AsLong() == 1 && r[5].AsText() == "第一";
    }));
}

TEST_F(Backup, AWorkWithoutRegisterRowStopsThePassAfterExportingWhatWasCopied)
{
    Koh();
    AddConstructorRow(8, "癸", "き");
    AddWorkRow(8, 1, "癸", "z");
    MakeFolder("癸/z", 1);
    View(true);
    Select(*Open().Listing().SS1, {"現場1", "z"});
    common.PhotoDb->Execute("delete from 管理情報MS where sno = 8 and kno = 1");
    EXPECT_EQ(Press("HOZON"), (std::vector<std::string>{"保存してもよろしいですか？", "エラー:ﾊﾞｯｸｱｯﾌﾟ"}));
    EXPECT_TRUE(std::filesystem::exists(morbeck() / "甲" / "現場1" / "P2.jpg"));
    EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Kanri, morbeck() / "甲").size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(morbeck() / "癸"));
    EXPECT_FALSE(ProgressWindow().isVisible());
}

} // namespace

namespace
{

TEST_F(Backup, ATextCp932CannotHoldKeepsThePreviousBackup)
{
    Koh();
    View(false);
    Select(*Open().Listing().SS1, {"甲"});
    Press("HOZON");
    const auto before = Tree(morbeck());
    common.PhotoDb->Execute("update 写真詳細DT set 項目2 = '😀' where ファイル名 = 'P2.jpg'");
    Photo("甲/現場1/P9.jpg", "new", 8);
    Select(*Open().Listing().SS1, {"甲"});
    const auto shown = Press("HOZON");
    EXPECT_EQ(shown.back(), "バックアップできなかったものがあります。\n甲: CP932で表せない文字があります");
    EXPECT_EQ(Tree(morbeck()), before);
}

} // namespace

namespace
{

TEST_F(Backup, AKillAtAnyFileOperationIsRecoveredToBeforeOrAfter)
{
    Koh();
    View(false);
    Select(*Open().Listing().SS1, {"甲"});
    Press("HOZON");
    Photo("甲/現場1/P3.jpg", "new", 4);
    AddDetail(7, 1, "P3.jpg");
    KillRange([this] {
        Select(*Open().Listing().SS1, {"甲"});
        Open().BackupSelectedRows();
    });
    // Renamed on the computer: the backup takes the new name in the same swap.
    std::filesystem::rename(photoRoot() / "甲", photoRoot() / "甲建設");
    common.PhotoDb->Execute("update 管理情報MS set 施工者フォルダ名 = '甲建設' where sno = 7");
    Open().RefreshPcSide();
    Open().RefreshBackupSide();
    KillRange([this] {
        Select(*Open().Listing().SS1, {"甲建設"});
        Open().BackupSelectedRows();
    });
}

} // namespace

namespace
{

// A real full card: a 256 KB tmpfs in a private mount namespace stands for the backup drive.
// The test runs itself again inside `unshare -Urm` with the card mounted; where user
// namespaces are not allowed it is skipped with a notice.
TEST_F(Backup, AFullCardKeepsThePreviousBackup)
{
    const char *smallCard = std::getenv("KESMAR_SMALL_CARD");
    if (!smallCard) {
        const auto card = root_ / "tmpfs";
        std::filesystem::create_directories(card);
        if (std::system("unshare -Urm true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no user namespace here: the full-card test runs in CI";
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = "unshare -Urm sh -c 'mount -t tmpfs -o size=256k tmpfs \"$0\" && "
                                    "KESMAR_SMALL_CARD=\"$0\" exec \"$1\" "
                                    "--gtest_filter=Backup.AFullCardKeepsThePreviousBackup' '" +
                                    card.string() + "' '" + self + "' >" + (root_ / "inner.log").string() +
                                    " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << Contents(root_ / "inner.log");
        return;
    }
    std::ofstream(root_ / "drives.ini")
        << "C=" << root_.string() << "\nC.type=fixed\nE=" << smallCard << "\nE.type=fixed\n";
    const std::filesystem::path cardMorbeck = std::filesystem::path(smallCard) / "Morbeck";
    std::filesystem::create_directories(cardMorbeck);
    Koh();
    View(false);
    Select(*Open().Listing().SS1, {"甲"});
    ASSERT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
    const auto before = Tree(cardMorbeck);
    // Few bytes, but each file takes a page of the card: the copy runs out of space midway.
    for (int i = 0; i < 80; ++i)
        Photo("甲/現場2/R" + std::to_string(i) + ".jpg", "r", 5);
    Select(*Open().Listing().SS1, {"甲"});
    const auto shown = Press("HOZON");
    EXPECT_TRUE(shown.back().starts_with("バックアップできなかったものがあります。\n甲: 実行時エラー 61"))
        << shown.back();
    EXPECT_EQ(Tree(cardMorbeck), before);
    EXPECT_EQ(files::listFolders(cardMorbeck, true), std::vector<std::string>{"甲"});
}

} // namespace

namespace
{

// A card whose file system refuses some characters (FAT): the row holding such a name fails by
// name and its previous backup stays; in the work view the other works still go.
TEST_F(Backup, ANameTheCardRefusesFailsItsRowByName)
{
    Koh();
    View(false);
    Select(*Open().Listing().SS1, {"甲"});
    ASSERT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
    const auto before = Tree(morbeck());
    files::FaultPlan plan;
    plan.refusedNameCharacters = "\":?*|<>";
    plan.refusedNamesRoot = card();
    for (const char c : plan.refusedNameCharacters) {
        const std::string name = std::string("a") + c + "b.jpg";
        Photo("甲/現場2/" + name, "x", 7);
        std::vector<std::string> shown;
        {
            files::ScopedFaultPlan faults(plan);
            Select(*Open().Listing().SS1, {"甲"});
            shown = Press("HOZON");
        }
        EXPECT_TRUE(shown.back().starts_with("バックアップできなかったものがあります。\n甲: 実行時エラー 75"))
            << shown.back();
        EXPECT_NE(shown.back().find(name), std::string::npos) << shown.back();
        EXPECT_EQ(Tree(morbeck()), before) << name;
        std::filesystem::remove(photoRoot() / "甲/現場2" / name);
    }

    std::filesystem::rename(photoRoot() / "甲/現場2", photoRoot() / "甲/現場:2");
    common.PhotoDb->Execute("update 管理情報MS set 工事名フォルダ = '現場:2' where sno = 7 and kno = 2");
    Photo("甲/現場1/P3.jpg", "new", 4);
    AddDetail(7, 1, "P3.jpg");
    View(true);
    Open().RefreshPcSide();
    std::vector<std::string> shown;
    {
        files::ScopedFaultPlan faults(plan);
        Select(*Open().Listing().SS1, {"現場1", "現場:2"});
        shown = Press("HOZON");
    }
    EXPECT_TRUE(
        shown.back().starts_with("バックアップできなかったものがあります。\n甲\\現場:2: 実行時エラー 75"))
        << shown.back();
    EXPECT_EQ(Photos(morbeck() / "甲/現場1"), Photos(photoRoot() / "甲/現場1"));
    EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Detail, morbeck() / "甲").size(), 4u);
    EXPECT_EQ(files::listFolders(morbeck() / "甲", true), (std::vector<std::string>{"現場1", "現場2"}));
}

// A constructor without backup, one work backed up alone whose export is refused: the folder
// made for it goes again and the backup side is as it was.
TEST_F(Backup, AWorkViewBackupTakenBackLeavesNoFolderItMade)
{
    Koh();
    common.PhotoDb->Execute("update 写真詳細DT set 項目2 = '😀' where ファイル名 = 'P2.jpg'");
    const auto before = Tree(morbeck());
    View(true);
    Select(*Open().Listing().SS1, {"現場1"});
    EXPECT_EQ(Press("HOZON").back(),
              "バックアップできなかったものがあります。\n"
              "sno 7 のCSVファイル: CP932で表せない文字があります\n"
              "甲\\現場1: CSVファイルを書き出せないため、元のバックアップに戻しました");
    EXPECT_EQ(Tree(morbeck()), before);
}

// The export keeps the lines of a work the register no longer names from the former CSV files.
// When one of them cannot be read those lines cannot be kept: the backup of the work is taken
// back, the former files stay as they were, and the file is named.
TEST_F(Backup, AFormerCsvThatCannotBeReadStopsTheBackupAndIsKept)
{
    KohBackedUp();
    common.PhotoDb->Execute("delete from 管理情報MS where sno = 7 and kno = 2");
    const auto detail = morbeck() / "甲" / "Detail.csv";
    std::ofstream(detail, std::ios::app | std::ios::binary) << "7,2\r\n";
    Photo("甲/現場1/P9.jpg", "new", 8);
    const auto before = Tree(morbeck());
    View(true);
    Select(*Open().Listing().SS1, {"現場1"});
    const std::string shown = Press("HOZON").back();
    const std::string named = "バックアップできなかったものがあります。\n"
                              "sno 7 のCSVファイル: 以前のCSVファイルを読めないため、書き換えられません "
                              "(型が一致しません。 (" +
                              detail.string() + ", line ";
    EXPECT_EQ(shown.substr(0, named.size()), named) << shown;
    EXPECT_TRUE(shown.ends_with("\n甲\\現場1: CSVファイルを書き出せないため、元のバックアップに戻しました"))
        << shown;
    EXPECT_EQ(Tree(morbeck()), before);
}

// Works backed up alone after the constructor and one of them were renamed on the computer: a
// crash at any file operation or statement leaves the backup before or after, its CSV files
// describing the folders present.
class WorkViewBackup : public OperationsTest
{
  protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        Koh();
        View(false);
        Select(*Open().Listing().SS1, {"甲"});
        ASSERT_EQ(Press("HOZON").back(), "バックアップが完了しました。");
        std::filesystem::rename(photoRoot() / "甲", photoRoot() / "甲建設");
        common.PhotoDb->Execute("update 管理情報MS set 施工者フォルダ名 = '甲建設' where sno = 7");
        std::filesystem::rename(photoRoot() / "甲建設/現場1", photoRoot() / "甲建設/第一");
        common.PhotoDb->Execute("update 管理情報MS set 工事名フォルダ = '第一' where sno = 7 and kno = 1");
        Photo("甲建設/第一/P3.jpg", "new", 4);
        AddDetail(7, 1, "P3.jpg");
        View(true);
        Open().RefreshPcSide();
    }
    void BackUpBothWorks()
    {
        Select(*Open().Listing().SS1, {"第一", "現場2"});
        Open().BackupSelectedRows();
    }
};

TEST_F(WorkViewBackup, AKillAtAnyFileOperationIsRecoveredToBeforeOrAfter)
{
    KillRange([this] { BackUpBothWorks(); });
}

TEST_F(WorkViewBackup, AKillAtAnyStatementIsRecoveredToBefore)
{
    // Every statement comes before the CSV files are replaced: each crash takes the pass back.
    KillRange([this] { BackUpBothWorks(); }, false, true);
}

// One work backed up alone, with the rename of its constructor's backup folder and its own: a
// failure at any write or operation leaves the backup before (the failure named) or after.
TEST_F(WorkViewBackup, AFailureAtAnyWriteOrOperationLeavesTheBackupBeforeOrAfter)
{
    files::copyFolder(morbeck(), root_ / "saved");
    const auto before = Tree(morbeck());
    for (const bool writes : {true, false}) {
        for (int k = 1;; ++k) {
            ASSERT_LT(k, 300);
            std::filesystem::remove_all(morbeck());
            files::copyFolder(root_ / "saved", morbeck());
            Open().RefreshBackupSide();
            files::FaultPlan plan;
            (writes ? plan.failWriteAt : plan.failOperationAt) = k;
            std::vector<std::string> shown;
            {
                files::ScopedFaultPlan faults(plan);
                Select(*Open().Listing().SS1, {"第一"});
                shown = Press("HOZON");
            }
            RecoverInterruptedOperations();
            if (shown.back() == "バックアップが完了しました。") {
                EXPECT_EQ(Photos(morbeck() / "甲建設"), Photos(photoRoot() / "甲建設"));
                EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Detail, morbeck() / "甲建設").size(), 4u);
                EXPECT_EQ(files::listFolders(morbeck(), true), std::vector<std::string>{"甲建設"});
                break;
            }
            // A failure reading this installation's identity, or the computer's, stops the
            // backup before it begins.
            EXPECT_TRUE(shown.back().starts_with("バックアップできなかったものがあります。") ||
                        (!writes && shown.back().starts_with("このKesmarの識別情報を読み書きできないため")))
                << shown.back();
            EXPECT_EQ(Tree(morbeck()), before)
                << (writes ? "write " : "operation ") << k << " " << shown.back();
        }
    }
}

// An export that cannot be written takes the works swapped in for it back, each named.
TEST_F(WorkViewBackup, AnExportThatFailsTakesItsWorksBack)
{
    const auto before = Tree(morbeck());
    common.PhotoDb->Execute("update 写真詳細DT set 項目2 = '😀' where ファイル名 = 'P3.jpg'");
    Select(*Open().Listing().SS1, {"第一", "現場2"});
    EXPECT_EQ(Press("HOZON").back(),
              "バックアップできなかったものがあります。\n"
              "sno 7 のCSVファイル: CP932で表せない文字があります\n"
              "甲建設\\現場2: CSVファイルを書き出せないため、元のバックアップに戻しました\n"
              "甲建設\\第一: CSVファイルを書き出せないため、元のバックアップに戻しました");
    EXPECT_EQ(Tree(morbeck()), before);
}

} // namespace
