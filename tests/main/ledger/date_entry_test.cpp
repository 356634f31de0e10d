// Entering a strip photograph's date: stored with Enter as local midnight, dropped otherwise,
// refused dates, and a file that does not take the date.
#include "EditorFixture.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <QDialog>

#include <sys/stat.h>

namespace
{

// Three photographs, all dated by their files to the same day, with P02 also stored in ledger slot
// 2 with a blank detail row, and the editor open on A工事.
class DateEntry : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        work_ = MakePhotos("山田建設/A工事", 3);
        // Fixing the file days makes every strip label start from one known date.
        for (const char *name : {"P01.jpg", "P02.jpg", "P03.jpg"})
            files::setLastWriteDay(work_ / name, text::Date{2003, 8, 20});
        AddLedgerSlot(1, 1, 2, "P02.jpg");
        common.PhotoDb->Execute("insert into 写真詳細DT values(1,1,'P02.jpg','','','','','','','','')");
        Open("山田建設");
        Click("山田建設\\A工事");
    }
    // A double click on a cell's date label swaps the label for the date box.
    void DoubleClickDate(int c)
    {
        Mouse(editor_->Strip().LblGazou[c], QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton,
              Qt::LeftButton);
    }
    // selectAll makes the typed text replace the old value, and the slashes are dropped, so only
    // the digits are typed.
    void Type(int c, const char *date)
    {
        editor_->Strip().imDate[c]->selectAll();
        QTest::keyClicks(editor_->Strip().imDate[c], QString(date).remove('/'));
    }
    // The file's modification time as `date -r` prints it.
    std::string Stamp(const char *name)
    {
        // Zeroed first; formatting it in local time is what shows a stored day as local midnight.
        struct stat st {
        };
        ::stat((work_ / name).c_str(), &st);
        char text[32];
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", std::localtime(&st.st_mtime));
        return text;
    }
    std::filesystem::path work_;
};

TEST_F(DateEntry, EnterStoresTheDayAsLocalMidnightAndRedrawsTheSlotsShowingIt)
{
    frmKesmarDat &editor = *editor_;
    EXPECT_EQ(Text(editor.Strip().LblGazou[1]), "2003/08/20");
    DoubleClickDate(1);
    EXPECT_TRUE(editor.Strip().imDate[1]->isVisible());
    EXPECT_FALSE(editor.Strip().LblGazou[1]->isVisible());
    Type(1, "2003/08/17");
    QTest::keyClick(editor.Strip().imDate[1], Qt::Key_Return);
    // The file time becomes 00:00:00 local time on the typed day.
    EXPECT_EQ(Stamp("P02.jpg"), "2003/08/17 00:00:00");
    EXPECT_EQ(Text(editor.Strip().LblGazou[1]), "2003/08/17");
    EXPECT_FALSE(editor.Strip().imDate[1]->isVisible());
    // The ledger label showing P02's shooting date changes too, written in the Japanese era form.
    EXPECT_EQ(Text(editor.Pages().Label1[9]), "撮影日:平成15年8月17日");
    EXPECT_EQ(editor.Strip().DateEditing, 0);
}

TEST_F(DateEntry, LeavingWithoutEnterOrPressingAnotherCellKeepsTheOldDate)
{
    frmKesmarDat &editor = *editor_;
    const std::string before = Stamp("P01.jpg");
    DoubleClickDate(0);
    Type(0, "2001/01/01");
    // Leaving the box without Enter drops the typed date, and the label and the file time keep
    // their old values.
    editor.Strip().LeaveDate(0);
    EXPECT_EQ(Text(editor.Strip().LblGazou[0]), "2003/08/20");
    EXPECT_EQ(Stamp("P01.jpg"), before);

    // A press on another cell closes the edited cell's box, not the pressed one's.
    DoubleClickDate(0);
    Type(0, "2001/01/01");
    // Pressing cell 2 while cell 0 is being edited closes cell 0's box without saving it and opens
    // no box on cell 2.
    Press(2);
    EXPECT_FALSE(editor.Strip().imDate[0]->isVisible());
    EXPECT_TRUE(editor.Strip().LblGazou[0]->isVisible());
    EXPECT_EQ(Text(editor.Strip().LblGazou[0]), "2003/08/20");
    EXPECT_EQ(Text(editor.Strip().LblGazou[2]), "2003/08/20");
    EXPECT_EQ(Stamp("P01.jpg"), before);
}

TEST_F(DateEntry, AnIncompleteDateOrAFileThatRefusesTheDateIsSaid)
{
    frmKesmarDat &editor = *editor_;
    // Answers OK to every message box so that none waits for a user, and records each call for the
    // checks.
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    DoubleClickDate(2);
    Type(2, "2003/08");
    QTest::keyClick(editor.Strip().imDate[2], Qt::Key_Return);
    // An incomplete date gets one message, and the box goes back to the stored date and stays
    // open, with DateEditing still 1.
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "正しい日付を入力してください");
    EXPECT_EQ(editor.Strip().imDate[2]->Value(), "2003/08/20");
    EXPECT_EQ(editor.Strip().DateEditing, 1);

    // Removing P03 makes setting its file time fail, so a valid date is refused with a message
    // naming the file, the label keeps its old date and the editing ends.
    std::filesystem::remove(work_ / "P03.jpg");
    Type(2, "2003/08/01");
    QTest::keyClick(editor.Strip().imDate[2], Qt::Key_Return);
    ASSERT_EQ(ui::MsgBoxCalls().size(), 2u);
    EXPECT_EQ(ui::MsgBoxCalls()[1].text, "ファイルの日付を変更できませんでした。P03.jpg");
    EXPECT_EQ(Text(editor.Strip().LblGazou[2]), "2003/08/20");
    EXPECT_EQ(editor.Strip().DateEditing, 0);
}

// The editor has no cancel key: Escape in the date box after its message, in the tree or on the
// window itself leaves it open, with nothing asked, while a dialog over it still closes on Escape.
TEST_F(DateEntry, EscapeLeavesTheEditorOpenAndStillClosesADialogOverIt)
{
    frmKesmarDat &editor = *editor_;
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    DoubleClickDate(2);
    Type(2, "2003/08");
    QTest::keyClick(editor.Strip().imDate[2], Qt::Key_Return);
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    // Escape is sent to the date box, the tree and the window in turn, and none of them closes the
    // editor or adds a message box.
    for (QWidget *w :
         std::initializer_list<QWidget *>{editor.Strip().imDate[2], editor.Tree().TreeView1, &editor}) {
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(editor.isVisible()) << w->metaObject()->className();
    }
    EXPECT_EQ(ui::MsgBoxCalls().size(), 1u);
    // A dialog parented to the editor shows that Escape still reaches dialogs over it.
    QDialog over(&editor);
    over.show();
    QTest::keyClick(&over, Qt::Key_Escape);
    EXPECT_FALSE(over.isVisible());
}

} // namespace
