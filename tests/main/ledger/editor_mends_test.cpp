// The hub opens the editor; and the faults the editor no longer has: the root taken for a
// constructor named like it, folder names it cannot key, slots outside the ledger, missing and
// broken photographs, folders removed behind its back, a second copy of the program.
#include "EditorFixture.h"

#include "main/hub/frmSelectCo.h"
#include "main/ledger/EditorKeys.h"

#include <QDialog>
#include <QProcess>

#include <fstream>

namespace
{

// A constructor named Morlake, with one work of three photographs, and two photographs, U01 and
// U02, in the unsorted box.
class EditorMends : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "Morlake", "もーれいく");
        AddWorkRow(1, 1, "Morlake", "現場1");
        MakePhotos("Morlake/現場1", 3);
        MakePhotos("未整理BOX", 2, "U");
    }
};

TEST_F(EditorMends, TheHubOpensTheEditorByEditDoubleClickAndEnterAndListsAgain)
{
    frmSelectCo &hub = SelectCoWindow();
    hub.show();
    std::vector<std::string> opened;
    // Each modal window the hub opens is handed to this callback: it records the title, checks the
    // editor is the current work and changes row 1's update date in the register.
    ui::ScopedModalResponder responder([&](QDialog &window) {
        auto &editor = static_cast<frmKesmarDat &>(window);
        opened.push_back(editor.windowTitle().toStdString());
        EXPECT_EQ(CurrentWork(), &editor);
        // The editor changes the register; the hub shows it afterwards.
        common.PhotoDb->Execute("update 管理情報MS set 更新日付 = '20250505' where sno = 1 and kno = 0");
    });
    hub.SS->SetCol(1);
    hub.SS->SetRow(1);
    hub.SS->SetActiveCell();
    // The editor opens on the active cell in three ways, by the EDIT key, by a double click and by
    // Enter, which gives three Morlake entries.
    hub.Toolbar1->Click("EDIT");
    hub.SS->onDblClick(1, 1);
    int key = ui::vbKeyReturn, shift = 0;
    hub.SS->onKeyDown(key, shift);
    // An empty row opens the unsorted box.
    hub.SS->SetRow(5);
    hub.SS->SetActiveCell();
    hub.Toolbar1->Click("EDIT");
    EXPECT_EQ(opened, (std::vector<std::string>{"Morlake", "Morlake", "Morlake", "未整理BOX"}));
    // After each window closes, the current work is cleared again.
    EXPECT_EQ(CurrentWork(), nullptr);
    hub.SS->SetCol(6);
    hub.SS->SetRow(1);
    // Column 6 of row 1 shows the value written in the callback, reformatted with slashes, so the
    // hub read the register again.
    EXPECT_EQ(hub.SS->Text(), "2025/05/05");
    UnloadSelectCoWindow();
}

TEST_F(EditorMends, AConstructorNamedMorlakeIsAConstructorAndTheRootStaysTheRoot)
{
    frmKesmarDat &editor = Open("Morlake");
    // The constructor's node has the key Morlake and its work has Morlake\現場1, while
    // editor::RootKey behaves differently: clicking it disables saving, and clicking Morlake
    // enables it.
    EXPECT_EQ(editor.Tree().TreeView1->SelectedKey(), "Morlake");
    EXPECT_EQ(editor.Tree().TreeView1->ChildKeys("Morlake"), std::vector<std::string>{"Morlake\\現場1"});
    Click("Morlake");
    EXPECT_TRUE(editor.Toolbar1->ButtonEnabled("Hozon"));
    // Select-all is pressed on the constructor's node before the work is opened, and the work then
    // still opens with its ledger shown.
    editor.Strip().cmdAllselect->click();
    Click("Morlake\\現場1");
    EXPECT_TRUE(editor.Pages().LedgerArea->isVisible());
    Drag(0, 1);
    editor.Toolbar1->Click("Hozon");
    // Dragging strip cell 0 to slot 1 and saving stores P01.jpg at position 1.
    EXPECT_EQ(StoredLedger(1, 1), std::vector<std::string>{"1:P01.jpg"});
    Click(editor::RootKey);
    EXPECT_FALSE(editor.Toolbar1->ButtonEnabled("Hozon"));
}

TEST_F(EditorMends, FolderNamesWithABackslashAreLeftOutAndNamed)
{
    // The C++ literals hold one backslash each: a folder a\b under Morlake, and a folder x\y
    // beside the constructors.
    MakeFolder("Morlake/a\\b");
    MakeFolder("x\\y");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    frmKesmarDat &editor = Open("Morlake");
    EXPECT_EQ(editor.Tree().TreeView1->ChildKeys("Morlake"), std::vector<std::string>{"Morlake\\現場1"});
    EXPECT_FALSE(editor.Tree().TreeView1->HasNode("x\\y"));
    // Both names are given in a single message, and neither folder gets a node.
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_NE(ui::MsgBoxCalls()[0].text.find("Morlake/a\\b"), std::string::npos);
    EXPECT_NE(ui::MsgBoxCalls()[0].text.find("x\\y"), std::string::npos);
}

TEST_F(EditorMends, StoredSlotsOutsideTheLedgerAreLeftOutWithAMessage)
{
    // Slots 0 and 301 lie on either side of the loaded 300, and the one message raised names 301
    // with its file.
    AddLedgerSlot(1, 1, 0, "P01.jpg");
    AddLedgerSlot(1, 1, 301, "P02.jpg");
    AddLedgerSlot(1, 1, 300, "P03.jpg");
    frmKesmarDat &editor = Open("Morlake");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    Click("Morlake\\現場1");
    EXPECT_EQ(editor.Pages().LedgerSlotFiles[300], "P03.jpg");
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_NE(ui::MsgBoxCalls()[0].text.find("301: P02.jpg"), std::string::npos);
}

TEST_F(EditorMends, MissingAndBrokenPhotographsAreEmptyPicturesWithTheirNames)
{
    const auto work = photoRoot() / "Morlake/現場1";
    // A file with a JPEG name but text content; it comes fourth on the strip, in cell 3, while
    // gone.jpg exists only in the ledger, with a detail row of empty items.
    std::ofstream(work / "P04.jpg") << "broken";
    AddLedgerSlot(1, 1, 1, "gone.jpg");
    AddLedgerSlot(1, 1, 2, "P04.jpg");
    common.PhotoDb->Execute("insert into 写真詳細DT values(1,1,'gone.jpg','','','','','','','','')");
    frmKesmarDat &editor = Open("Morlake");
    Click("Morlake\\現場1");
    EXPECT_FALSE(editor.Pages().PicDaichou[0]->HasPicture());
    EXPECT_EQ(editor.Pages().PicDaichou[0]->EmptyText().toStdString(), "gone.jpg");
    EXPECT_EQ(Text(editor.Pages().Label1[1]), "撮影日:"); // its date item empty
    EXPECT_EQ(editor.Pages().PicDaichou[1]->EmptyText().toStdString(), "P04.jpg");
    EXPECT_FALSE(editor.Strip().PicGazou[3]->HasPicture());
    EXPECT_EQ(editor.Strip().PicGazou[3]->EmptyText().toStdString(), "P04.jpg");
    // The broken file's cell still shows a date label, since the date comes from the file and not
    // from its picture.
    EXPECT_FALSE(Text(editor.Strip().LblGazou[3]).empty());
}

TEST_F(EditorMends, AFolderRemovedSinceTheTreeWasBuiltIsNamedAndTheTreeRebuilt)
{
    frmKesmarDat &editor = Open("Morlake");
    // The work folder is removed after the tree was built, so the click finds it gone.
    std::filesystem::remove_all(photoRoot() / "Morlake/現場1");
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    Click("Morlake\\現場1");
    ASSERT_GE(ui::MsgBoxCalls().size(), 1u);
    EXPECT_NE(ui::MsgBoxCalls()[0].text.find("現場1"), std::string::npos);
    EXPECT_FALSE(editor.Tree().TreeView1->HasNode("Morlake\\現場1"));
    // The rebuild leaves no source flags behind.
    EXPECT_TRUE(editor_->Selection().SelectFlags.empty());
}

TEST_F(EditorMends, ASecondCopysEditorOpensEmptyAndNoButtonFails)
{
    // Another process holds the instance lock.
    QProcess holder;
    // flock holds the lock file for five seconds, and the short wait lets it take the lock before
    // the editor starts.
    holder.start("flock", {QString::fromStdString((root_ / "instance.lock").string()), "sleep", "5"});
    ASSERT_TRUE(holder.waitForStarted());
    QTest::qWait(300);
    frmKesmarDat &editor = Open("Morlake");
    // If the editor did not see the lock as held, the rest would test nothing, so the test is
    // skipped.
    if (!ui::PrevInstance()) {
        holder.kill();
        holder.waitForFinished();
        GTEST_SKIP() << "the instance lock was not taken";
    }
    // The second copy's tree is empty.
    EXPECT_TRUE(editor.Tree().TreeView1->ChildKeys("").empty());
    ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Every key but END is clicked, then the page and select-all buttons, with each message
    // answered OK, before END closes the window.
    for (const std::string &key : editor.Toolbar1->Keys())
        if (key != "END")
            editor.Toolbar1->Click(key);
    editor.Strip().CmdGazouUp->click();
    editor.Strip().CmdGazouDown->click();
    editor.Pages().CmdDaichouUp->click();
    editor.Pages().CmdDaichouDown->click();
    editor.Strip().cmdAllselect->click();
    editor.Toolbar1->Click("END");
    EXPECT_FALSE(editor.isVisible());
    // The holder is stopped so that the lock does not outlive the test.
    holder.kill();
    holder.waitForFinished();
}

} // namespace
