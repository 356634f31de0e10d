// A work's folder and its register row change together when one of them fails.
#include "EditorFixture.h"

#include "platform/fs/FaultPlan.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <QLineEdit>

namespace
{

// Every test starts with 山田建設 open and A工事 holding three photographs, one ledger row and one
// detail row for P01.
class WorkFaults : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        text::setFixedNow(text::DateTime{{2026, 3, 4}, 10, 0, 0});
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        MakePhotos("山田建設/A工事", 3);
        AddLedgerSlot(1, 1, 1, "P01.jpg");
        AddDetail(1, 1, "P01.jpg", "x");
        Open("山田建設");
    }
    void TearDown() override
    {
        text::setFixedNow(std::nullopt);
        EditorTest::TearDown();
    }
    // Returns the first column of the query's first row, which suits the count(*) queries below.
    long Count(const std::string &sql) { return common.PhotoDb->OpenRecordset(sql)->Fields(0).AsLong(); }
    std::filesystem::path Ctor() const { return photoRoot() / "山田建設"; }
};

TEST_F(WorkFaults, ANewWorkWhoseRowIsRefusedLosesItsFolderAgain)
{
    // The trigger refuses every insert into the register, so the new work's row cannot be written.
    common.PhotoDb->Execute(
        "create trigger refuse before insert on 管理情報MS begin select raise(abort, 'no'); end");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    editor_->Tree().TreeView1->SelectNode("山田建設");
    // After the refusal, the folder made for the new work is removed again. A工事 stays the only
    // child, and no label edit is left open.
    editor_->Tree().opNewgenba_Click();
    EXPECT_EQ(ui::MsgBoxCalls().back().text, "NewFolderイベントエラー");
    EXPECT_EQ(files::listFolders(Ctor()), (std::vector<std::string>{"A工事"}));
    EXPECT_EQ(editor_->Tree().TreeView1->ChildKeys("山田建設"),
              (std::vector<std::string>{"山田建設\\A工事"}));
    EXPECT_EQ(editor_->Tree().TreeView1->viewport()->findChild<QLineEdit *>(), nullptr);
}

TEST_F(WorkFaults, ARenameWhoseRowIsRefusedRenamesTheFolderBack)
{
    // The trigger refuses every update, so the rename's row change fails and the folder must be
    // renamed back.
    common.PhotoDb->Execute(
        "create trigger refuse before update on 管理情報MS begin select raise(abort, 'no'); end");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    editor_->Tree().TreeView1->SelectNode("山田建設\\A工事");
    editor_->Tree().opGenbaEdit_Click();
    QLineEdit *line = editor_->Tree().TreeView1->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    line->setText("B工事");
    QTest::keyClick(line, Qt::Key_Return);
    // Return ends the edit through queued work, which processEvents runs before the checks.
    QApplication::processEvents();
    EXPECT_EQ(ui::MsgBoxCalls().back().text, "EditFolderイベントエラー");
    EXPECT_EQ(files::listFolders(Ctor()), (std::vector<std::string>{"A工事"}));
    // The row keeps A工事, and RenameMode returns to 0, so a later edit starts fresh.
    EXPECT_EQ(Count("select count(*) from 管理情報MS where 工事名フォルダ = 'A工事'"), 1);
    EXPECT_EQ(editor_->Tree().RenameMode, 0);
}

TEST_F(WorkFaults, AFolderThatCannotBeDeletedKeepsItsRowsAndTheProgramGoesOn)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    {
        files::FaultPlan plan;
        plan.failOperationAt = 2; // one photograph went, the rest of the folder stays
        // The plan applies only inside this block, so the checks below run on the normal file
        // system.
        files::ScopedFaultPlan failing(plan);
        ChooseInTreeMenu("山田建設\\A工事", "opGenbaDel");
    }
    EXPECT_TRUE(std::filesystem::is_directory(Ctor() / "A工事"));
    // The message goes on to list the files left behind; only its fixed middle part is checked.
    EXPECT_NE(ui::MsgBoxCalls().back().text.find("を削除できませんでした。残っているファイル: "),
              std::string::npos);
    // The ledger and detail rows stay because the folder was not fully deleted.
    EXPECT_EQ(Count("select count(*) from アルバムDT where sno = 1 and kno = 1"), 1);
    EXPECT_EQ(Count("select count(*) from 写真詳細DT where sno = 1 and kno = 1"), 1);
    EXPECT_TRUE(editor_->Tree().TreeView1->HasNode("山田建設\\A工事"));
}

TEST_F(WorkFaults, AWorkWhoseFolderVanishedLosesItsLedgerAndDetailsAfterTheTwoQuestions)
{
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Removed outside while the editor showed it.
    std::filesystem::remove_all(Ctor() / "A工事");
    // Both questions are still asked. With OK the rows are removed even though no folder is there.
    ChooseInTreeMenu("山田建設\\A工事", "opGenbaDel");
    std::vector<std::string> texts;
    for (const auto &call : ui::MsgBoxCalls())
        texts.push_back(call.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"A工事の台帳データと画像ファイル全て削除してもよろしいですか？",
                                        "本当に削除してもよろしいですか？"}));
    EXPECT_EQ(Count("select count(*) from アルバムDT where sno = 1 and kno = 1"), 0);
    EXPECT_EQ(Count("select count(*) from 写真詳細DT where sno = 1 and kno = 1"), 0);
    // The register row stays as the history of the name, as for every deleted work.
    EXPECT_EQ(Count("select count(*) from 管理情報MS where sno = 1 and kno = 1"), 1);
    // The constructor row is stamped with the fixed date.
    EXPECT_EQ(Count("select count(*) from 管理情報MS where sno = 1 and kno = 0 and 更新日付 = '20260304'"),
              1);
    EXPECT_FALSE(editor_->Tree().TreeView1->HasNode("山田建設\\A工事"));
}

} // namespace
