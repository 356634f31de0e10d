// Two offices, two installations, one backup drive: both number their first constructor 0, and
// their works of it 1. A folder the backup or the restore finds by such a number under another
// name than this installation ever backed it up under is another office's: it is replaced only
// when the user answers はい to the question naming both, and いいえ (the default) keeps it and
// goes on.
#include "main/backup/BackupOperations.h"

#include "OperationsFixture.h"

namespace
{

class SharedDrive : public OperationsTest
{
  protected:
    // The other office's installation backs up its constructor 0, `constructor`, with its work
    // 1, `work`, onto the card this installation uses.
    void OtherOfficeBacksUp(const std::string &constructor, const std::string &work)
    {
        const CommonValues here = common;
        const auto other = root_ / "other";
        std::filesystem::remove_all(other);
        std::filesystem::create_directories(other / "app");
        std::filesystem::copy_file(std::filesystem::path(KESMAR_BINARY_DIR) / "Photo.mdb",
                                   other / "app" / "Photo.mdb");
        common.AppDir = (other / "app").string();
        common.FileDir = (other / "photo").string();
        DB_OPEN();
        AddConstructorRow(0, constructor, "よそ");
        AddWorkRow(0, 1, constructor, work);
        std::filesystem::create_directories(other / "photo" / constructor / work);
        std::ofstream(other / "photo" / constructor / work / "S1.jpg") << "other office";
        AddDetail(0, 1, "S1.jpg", "よその写真");
        OperationRequest request;
        request.rows = {GridRowCells{1, constructor, "", "0", "0"}};
        request.selectedCount = 1;
        EXPECT_EQ(DoBackup(request), OperationOutcome::Finished);
        common.PhotoDb.reset();
        common = here;
    }

    // This office's constructor 0, `constructor`, with its work 1, 現場B.
    void ThisOffice(const std::string &constructor)
    {
        AddConstructorRow(0, constructor, "がいぶ");
        AddWorkRow(0, 1, constructor, "現場B");
        Photo(constructor + "/現場B/T1.jpg", "this office", 1);
        AddDetail(0, 1, "T1.jpg", "ここの写真");
    }

    // Presses `key` on the row `row` of the view, answering `answer` to every question but the
    // key's own confirmation; the texts shown and the questions' calls.
    std::vector<std::string> PressAnswering(bool workView, const std::string &key, const std::string &row,
                                            int answer, std::vector<ui::MsgBoxCall> &questions)
    {
        View(workView);
        Open().RefreshPcSide();
        Open().RefreshBackupSide();
        Select(key == "HOZON" ? *Open().Listing().SS1 : *Open().Listing().SS2, {row});
        ui::ClearMsgBoxCalls();
        ui::ScopedMsgBoxResponder respond([&](const ui::MsgBoxCall &call) {
            if (call.buttons != ui::vbYesNo)
                return ui::vbOK;
            questions.push_back(call);
            return answer;
        });
        EXPECT_EQ(clickthrough::PressToolbarButton(Open(), *Open().Toolbar1, key), "") << key;
        return Texts();
    }
};

TEST_F(SharedDrive, AnotherOfficesFolderOfTheSameNumberIsReplacedOnlyWhenTheUserSaysSo)
{
    struct Case {
        std::string other;    // the other office's constructor 0
        bool workView;        // the row pressed on: the constructor, or its work 1
        std::string key, row; // HOZON on this office's row, INPUT on the other's
        std::string question, kept;
    };
    const std::string backupDone = "バックアップできなかったものがあります。\n";
    const std::string restoreDone = "読込できなかったもの、残したものがあります。\n";
    const Case cases[] = {
        {"山田建設", false, "HOZON", "外部設置建設",
         "バックアップ先の「山田建設」を「外部設置建設」のバックアップで置き換えます。よろしいですか？",
         backupDone + "外部設置建設: バックアップ先の「山田建設」を置き換えませんでした"},
        {"山田建設", true, "HOZON", "現場B",
         "バックアップ先の「山田建設」を「外部設置建設」のバックアップで置き換えます。よろしいですか？",
         backupDone + "外部設置建設\\現場B: バックアップ先の「山田建設」を置き換えませんでした"},
        {"山田建設", false, "INPUT", "山田建設",
         "本体の「外部設置建設」を「山田建設」のバックアップで置き換えます。よろしいですか？",
         restoreDone + "山田建設: 本体の「外部設置建設」を置き換えませんでした"},
        {"山田建設", true, "INPUT", "現場A",
         "本体の「外部設置建設」を「山田建設」のバックアップで置き換えます。よろしいですか？",
         restoreDone + "山田建設\\現場A: 本体の「外部設置建設」を置き換えませんでした"},
        // Both offices registered the same constructor first: its works of one number differ.
        {"外部設置建設", true, "HOZON", "現場B",
         "バックアップ先の「現場A」を「現場B」のバックアップで置き換えます。よろしいですか？",
         backupDone + "外部設置建設\\現場B: バックアップ先の「現場A」を置き換えませんでした"},
        {"外部設置建設", true, "INPUT", "現場A",
         "本体の「現場B」を「現場A」のバックアップで置き換えます。よろしいですか？",
         restoreDone + "外部設置建設\\現場A: 本体の「現場B」を置き換えませんでした"},
    };
    ThisOffice("外部設置建設");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key + " " + c.row);
        std::filesystem::remove_all(morbeck());
        std::filesystem::create_directories(morbeck());
        OtherOfficeBacksUp(c.other, "現場A");
        const State before = Everything();
        std::vector<ui::MsgBoxCall> questions;
        const std::vector<std::string> texts = PressAnswering(c.workView, c.key, c.row, ui::vbNo, questions);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, c.question);
        EXPECT_EQ(questions[0].defaultButton, ui::vbDefaultButton2);
        EXPECT_EQ(texts.back(), c.kept);
        EXPECT_EQ(Differences(Everything(), before), "");
    }

    // はい replaces the other office's backup, as the user asked.
    std::filesystem::remove_all(morbeck());
    std::filesystem::create_directories(morbeck());
    OtherOfficeBacksUp("山田建設", "現場A");
    std::vector<ui::MsgBoxCall> questions;
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbYes, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(files::listFolders(morbeck()), std::vector<std::string>{"外部設置建設"});
    EXPECT_EQ(Photos(morbeck() / "外部設置建設"), Photos(photoRoot() / "外部設置建設"));
}

// This office's own backup under a former name is its rename, on whichever of its cards it is:
// every name the office backed a constructor or a work up under is its own.
TEST_F(SharedDrive, ARenameOfThisOfficesConstructorOrWorkAsksNothing)
{
    ThisOffice("外部設置建設");
    std::vector<ui::MsgBoxCall> questions;
    const auto firstCard = [&] {
        std::filesystem::remove_all(morbeck());
        files::copyFolder(root_ / "first card", morbeck());
    };
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置建設", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    files::copyFolder(morbeck(), root_ / "first card");

    std::filesystem::rename(photoRoot() / "外部設置建設", photoRoot() / "外部設置");
    std::filesystem::rename(photoRoot() / "外部設置/現場B", photoRoot() / "外部設置/第二");
    common.PhotoDb->Execute("update 管理情報MS set 施工者フォルダ名 = '外部設置' where sno = 0");
    common.PhotoDb->Execute("update 管理情報MS set 工事名フォルダ = '第二' where sno = 0 and kno = 1");
    EXPECT_EQ(PressAnswering(true, "HOZON", "第二", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(files::listFolders(morbeck() / "外部設置"), std::vector<std::string>{"第二"});

    firstCard();
    EXPECT_EQ(PressAnswering(false, "HOZON", "外部設置", ui::vbNo, questions).back(),
              "バックアップが完了しました。");
    EXPECT_EQ(files::listFolders(morbeck()), std::vector<std::string>{"外部設置"});

    firstCard();
    EXPECT_EQ(PressAnswering(false, "INPUT", "外部設置建設", ui::vbNo, questions).back(),
              "読込が完了しました");
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "外部設置建設/現場B/T1.jpg"));
    EXPECT_EQ(questions.size(), 0u);
}

} // namespace
