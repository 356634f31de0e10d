// The editor's "Kesmar" and "SCAN" keys with the intake windows behind them: the camera-folder
// window's "写真確認" turns the editor into its import view over the folder, and a scan without a
// device still shows the scan window, with only its cancel button.
#include "main/hub/IntakeWindows.h"

#include "main/intake/frmDirSel.h"
#include "main/intake/frmInDat.h"
#include "main/intake/frmScan.h"
#include "main/intake/frmSelectInput.h"
#include "tests/main/ledger/EditorFixture.h"
#include "tests/platform/scan/SaneFolder.h"
#include "tests/support/ClickThrough.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/ui/ModalWindow.h"

#include <QLineEdit>
#include <QListWidget>

#include <fstream>

namespace
{

// What the editor selects travels with the windows it opens; the shared module keeps none of it.
template <class T> constexpr bool HoldsEditorSelection = requires(T c)
{
    c.SelectFlags;
}
|| requires(T c)
{
    c.ImportTarget;
}
|| requires(T c)
{
    c.CurrentPage;
}
|| requires(T c)
{
    c.DetailPhotoNo;
}
|| requires(T c)
{
    c.TreeWorkKey;
};
// EditorSelection must hold at least one of the five members and CommonValues none, so putting any
// of them into the shared module would fail to compile.
static_assert(HoldsEditorSelection<EditorSelection>);
static_assert(!HoldsEditorSelection<CommonValues>);

// A card folder with two small JPEGs is the camera folder; the register has one work, A工事, holding
// three photos; and the editor is open on 山田建設.
class IntakeWindowsTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        card_ = root_ / "card";
        std::filesystem::create_directories(card_);
        for (const char *name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
            QImage image(64, 48, QImage::Format_RGB888);
            image.fill(Qt::darkGreen);
            image.save(QString::fromStdString((card_ / name).string()), "JPEG");
        }
        // The drive table maps C to root_ as a fixed drive; setTablePath makes the drive module
        // read this file.
        std::ofstream(root_ / "drives.ini") << "C=" << root_.string() << "\nC.type=fixed\n";
        drive::setTablePath(root_ / "drives.ini");
        common.DatDir = card_.string();
        common.BackDir = "C:";
        // Written line by line so that line index 1 is DatDir=, which the first test reads back
        // after the import view opens.
        files::writeLines(root_ / "app" / "Morlake.ini",
                          {"AppDir=" + common.AppDir, "DatDir=" + common.DatDir, "FileDir=" + common.FileDir,
                           "BackDir=C:", "BackPcDir="});
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        MakePhotos("山田建設/A工事", 3);
        // Set outright rather than scoped, so TearDown must clear it; each message is kept in
        // said_ and answered OK.
        ui::SetMsgBoxResponder([this](const ui::MsgBoxCall &call) {
            said_.push_back(call.text);
            return ui::vbOK;
        });
        EditorServices services;
        // The editor is opened with services that AddIntakeWindows has filled, so its Kesmar, SCAN
        // and Detail keys reach the intake windows.
        AddIntakeWindows(services);
        Open("山田建設", services);
    }
    void TearDown() override
    {
        ui::SetMsgBoxResponder({});
        EditorTest::TearDown();
    }
    QPushButton *CmdLoad(int i) const
    {
        // Looks buttons up by name, CmdLoad0 to CmdLoad2; findChild gives nullptr when none
        // matches.
        return editor_->findChild<QPushButton *>(QString("CmdLoad%1").arg(i));
    }
    // The import view's button `i`, pressed where it is on the editor's screen.
    void PressCmdLoad(int i)
    {
        // An empty string means the press reached the button; any other text is reported with the
        // button's index.
        EXPECT_EQ(clickthrough::PressButton(*editor_, *CmdLoad(i)), "") << "CmdLoad" << i;
    }

    // The Kesmar key on the work A工事, answered with "写真確認".
    std::vector<std::string> CheckCardPhotos()
    {
        // Selecting A工事 first makes it the import target shown in lblInput.
        Click("山田建設\\A工事");
        ui::ScopedModalResponder answer([](QDialog &window) {
            auto &folders = static_cast<frmDirSel &>(window);
            EXPECT_EQ(clickthrough::PressToolbarButton(folders, *folders.Toolbar1, "GAZOU"), "");
        });
        PressKey("Kesmar");
        // Names of the modal windows shown while the key was handled.
        return answer.Shown();
    }

    std::filesystem::path card_;
    std::vector<std::string> said_;
};

TEST_F(IntakeWindowsTest, KesmarKeyShowsTheFolderWindowAndItsPhotoCheckFillsTheImportStrip)
{
    EXPECT_EQ(CheckCardPhotos(), std::vector<std::string>{"frmDirSel"});
    EXPECT_TRUE(said_.empty());
    // Mode 1 is the import view: the tree is emptied, the toolbar and ledger are hidden, and the
    // three CmdLoad buttons are shown.
    EXPECT_EQ(editor_->Strip().ImportStripMode, 1);
    EXPECT_EQ(editor_->Caption(), card_.string());
    EXPECT_EQ(editor_->Tree().TreeView1->topLevelItemCount(), 0);
    EXPECT_FALSE(editor_->Toolbar1->isVisible());
    EXPECT_FALSE(editor_->Pages().CmdDaichouUp->isEnabled());
    EXPECT_FALSE(editor_->Pages().LedgerArea->isVisible());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(CmdLoad(i)->isVisible()) << i;
    EXPECT_EQ(Text(editor_->findChild<QLabel *>("lblInput")), "読込先場所　山田建設\\A工事");
    EXPECT_EQ(Text(editor_->Strip().imGazou), "写真　1/1ﾍﾟｰｼﾞ");
    EXPECT_EQ(editor_->Strip().FilGazouInput.Files,
              (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0}));
    EXPECT_EQ(editor_->Strip().StripFiles[0], "IMG_0001.JPG");
    EXPECT_EQ(editor_->Strip().StripFiles[1], "IMG_0002.JPG");
    // Two card photos fill strip slots 0 and 1, so slot 2 is hidden.
    EXPECT_TRUE(editor_->Strip().PicGazou[1]->isVisible());
    EXPECT_FALSE(editor_->Strip().PicGazou[2]->isVisible());
    // The card folder is remembered as DatDir in Morlake.ini.
    EXPECT_EQ(files::readLines(root_ / "app" / "Morlake.ini")[1], "DatDir=" + card_.string());

    // "中止" puts the normal view back, on the work the user came from.
    PressCmdLoad(2);
    EXPECT_EQ(editor_->Strip().ImportStripMode, 0);
    EXPECT_EQ(editor_->Caption(), "山田建設");
    EXPECT_TRUE(editor_->Toolbar1->isVisible());
    EXPECT_TRUE(editor_->Pages().CmdDaichouUp->isEnabled());
    EXPECT_FALSE(CmdLoad(0)->isVisible());
    EXPECT_EQ(editor_->Tree().TreeView1->SelectedKey(), "山田建設\\A工事");
    EXPECT_EQ(editor_->OpenedNodeKey(), "山田建設\\A工事");
    EXPECT_TRUE(editor_->Pages().LedgerArea->isVisible());
    // The normal strip lists A工事's three photos again.
    EXPECT_EQ(editor_->Strip().filGazou.ListCount(), 3);
}

TEST_F(IntakeWindowsTest, CancellingTheImportViewOpensTheDestinationChosenAndFilesNothing)
{
    AddWorkRow(1, 2, "山田建設", "B工事");
    MakeFolder("山田建設/B工事", 1);
    CheckCardPhotos();
    {
        // The chooser picks B工事 and its first listed file, then presses INPUT.
        ui::ScopedModalResponder chooser([](QDialog &window) {
            auto &choose = static_cast<frmSelectInput &>(window);
            choose.TreeView1->SelectNode("山田建設\\B工事");
            choose.TreeView1_NodeClick();
            choose.listInput->item(0)->setSelected(true);
            EXPECT_EQ(clickthrough::PressToolbarButton(choose, *choose.Toolbar1, "INPUT"), "");
        });
        PressCmdLoad(1);
    }
    EXPECT_EQ(Text(editor_->findChild<QLabel *>("lblInput")), "読込先場所　山田建設\\B工事");
    // Cancelling opens B工事, the target just chosen, not A工事.
    PressCmdLoad(2);
    EXPECT_EQ(editor_->Strip().ImportStripMode, 0);
    EXPECT_EQ(editor_->Tree().TreeView1->SelectedKey(), "山田建設\\B工事");
    EXPECT_EQ(editor_->OpenedNodeKey(), "山田建設\\B工事");
    EXPECT_TRUE(editor_->Pages().LedgerArea->isVisible());
    // Nothing was filed: B工事 keeps 1 file and A工事 its 3.
    EXPECT_EQ(files::listFiles(photoRoot() / "山田建設" / "B工事", "*").size(), 1u);
    EXPECT_EQ(files::listFiles(photoRoot() / "山田建設" / "A工事", "*").size(), 3u);
    EXPECT_EQ(common.CurrentConstructor, "山田建設");
}

TEST_F(IntakeWindowsTest, TheImportViewFilesTheFlaggedPhotoAndOpensItsTarget)
{
    CheckCardPhotos();
    // Flags the second card photo, IMG_0002.JPG, giving {0, 1}.
    Press(1);
    EXPECT_EQ(Flags(), (std::vector<int>{0, 1}));
    PressCmdLoad(0);
    EXPECT_EQ(said_.front(), "山田建設\\A工事へ読込開始してもよろしいですか？");
    // One flagged photo was filed, taking A工事 from 3 files to 4.
    EXPECT_EQ(files::listFiles(photoRoot() / "山田建設" / "A工事", "*").size(), 4u);
    EXPECT_EQ(editor_->Strip().ImportStripMode, 0);
    EXPECT_FALSE(CmdLoad(0)->isVisible());
    EXPECT_TRUE(editor_->Toolbar1->isVisible());
    EXPECT_EQ(editor_->Caption(), "山田建設");
    EXPECT_EQ(editor_->Tree().TreeView1->SelectedKey(), "山田建設\\A工事");
    EXPECT_EQ(editor_->OpenedNodeKey(), "山田建設\\A工事");
    EXPECT_EQ(editor_->Strip().filGazou.ListCount(), 4);
}

TEST_F(IntakeWindowsTest, ScanKeyWithoutADeviceShowsTheScanWindowWithOnlyItsCancel)
{
    SaneFolder none(false);
    // Starts true, so the check at the end passes only if the responder ran and saw the load
    // button disabled.
    bool loadEnabled = true;
    {
        ui::ScopedModalResponder answer([&](QDialog &window) {
            loadEnabled = static_cast<frmScan &>(window).CmdLoad->isEnabled();
            window.reject();
        });
        PressKey("SCAN");
        EXPECT_EQ(answer.Shown(), std::vector<std::string>{"frmScan"});
    }
    // The missing device is reported, then the interruption, in that order.
    EXPECT_EQ(said_, (std::vector<std::string>{"TWAINデバイスが準備されていません。",
                                               "TWAIN機器入力は中断されました。"}));
    EXPECT_FALSE(loadEnabled);
}

// The detail window opens on the strip photograph chosen in the editor; a saved new name shows
// in the editor's list at once, and the selection is cleared by the refresh.
TEST_F(IntakeWindowsTest, DetailKeyOpensTheDetailWindowOnTheSelectedPhotoAndTheEditorRefreshes)
{
    AddDetail(1, 1, "P02.jpg", "基礎");
    Click("山田建設\\A工事");
    // Chooses strip slot 1, which the detail window shows as P02.jpg.
    Press(1);
    std::string shownName;
    ui::ScopedModalResponder answer([&](QDialog &window) {
        auto &detail = static_cast<frmInDat &>(window);
        ui::Grid &grid = *detail.SS;
        grid.SetCol(2);
        grid.SetRow(frmInDat::RowFileName);
        shownName = grid.Text();
        grid.SetActiveCell();
        // F2 opens the editor in the file-name cell; the grid's 1-based row RowFileName and column
        // 2 are the model's row RowFileName - 1 and column 1.
        QTest::keyClick(&grid.table(), Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(
            grid.table().indexWidget(grid.table().model()->index(frmInDat::RowFileName - 1, 1)));
        ASSERT_NE(editor, nullptr);
        editor->setText("橋02.jpg");
        QTest::keyClick(editor, Qt::Key_Return);
        // Lets the edit reach the grid before HOZON saves it.
        QCoreApplication::processEvents();
        EXPECT_EQ(clickthrough::PressToolbarButton(detail, *detail.Toolbar1, "HOZON"), "");
    });
    PressKey("Detail");
    EXPECT_EQ(answer.Shown(), std::vector<std::string>{"frmInDat"});
    EXPECT_EQ(shownName, "P02.jpg");
    EXPECT_EQ(said_, std::vector<std::string>{"この状態で保存してもよろしいですか？"});
    EXPECT_TRUE(std::filesystem::exists(photoRoot() / "山田建設" / "A工事" / "橋02.jpg"));
    const std::vector<std::string> listed = editor_->StripListEntries();
    EXPECT_NE(std::find(listed.begin(), listed.end(), "橋02.jpg"), listed.end());
    // The refresh clears every flag: three photos, all 0.
    EXPECT_EQ(Flags(), std::vector<int>(3, 0));
}

} // namespace
