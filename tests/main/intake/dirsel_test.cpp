// The camera-folder window: its load, drive changes by type, "確定" with nothing selected, Cancel
// and many files, and "写真確認".
#include "main/intake/frmDirSel.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/ui/Toolbar.h"
#include "tests/main/core/TestInstallation.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/DeniedFolder.h"

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QSignalBlocker>

#include <fstream>

namespace
{

// The letter table gives C as fixed at root_, E as removable at an empty folder, F at a folder
// that does not exist with no type, and G as unknown at card_. The source folder is card_. The ini
// file keeps DatDir on its second line, which tests read back at index 1.
class DirSelTest : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        card_ = root_ / "card";
        std::filesystem::create_directories(card_ / "DCIM");
        std::filesystem::create_directories(root_ / "bare");
        std::ofstream(root_ / "drives.ini") << "C=" << root_.string() << "\nC.type=fixed\n"
                                            << "E=" << (root_ / "bare").string() << "\nE.type=removable\n"
                                            << "F=" << (root_ / "missing").string() << "\n"
                                            << "G=" << card_.string() << "\nG.type=unknown\n";
        drive::setTablePath(root_ / "drives.ini");
        // DatDir is the folder the window opens at when it is built.
        common.DatDir = card_.string();
        common.BackDir = "C:";
        // The line order matters: DatDir must stay at index 1 for the checks that read the file
        // back.
        files::writeLines(root_ / "app" / "Morlake.ini",
                          {"AppDir=" + common.AppDir, "DatDir=" + common.DatDir, "FileDir=" + common.FileDir,
                           "BackDir=C:", "BackPcDir="});
        AddConstructorRow(7, "山田建設", "やまだ");
        AddWorkRow(7, 3, "山田建設", "橋梁工事");
        std::filesystem::create_directories(photoRoot() / "山田建設" / "橋梁工事");
        common.CurrentConstructor = "山田建設";
        selection_.TreeWorkKey = "橋梁工事";
        selection_.ImportTarget = "山田建設\\橋梁工事";
        ui::SetMsgBoxResponder([this](const ui::MsgBoxCall &call) {
            said_.push_back(call.text);
            // Every message gets answer_, so setting vbCancel cancels whatever question comes
            // next.
            return answer_;
        });
    }
    void TearDown() override
    {
        ui::SetMsgBoxResponder({});
        drive::setTablePath({});
        TestInstallation::TearDown();
    }
    // Writes count small JPEGs named IMG_1001 onward, plus a notes.txt that the file list is
    // expected not to show.
    void Photos(int count)
    {
        for (int i = 1; i <= count; ++i) {
            QImage image(40, 30, QImage::Format_RGB888);
            image.fill(Qt::red);
            image.save(
                QString::fromStdString((card_ / ("IMG_" + std::to_string(1000 + i) + ".JPG")).string()),
                "JPEG");
        }
        std::ofstream(card_ / "notes.txt") << "x";
    }
    long RowCount()
    {
        return common.PhotoDb->OpenRecordset("select count(*) as n from 写真詳細DT")->Fields("n").AsLong();
    }
    std::vector<std::string> Listed(QListWidget *list)
    {
        std::vector<std::string> names;
        for (int i = 0; i < list->count(); ++i)
            names.push_back(list->item(i)->text().toStdString());
        return names;
    }

    std::filesystem::path card_;
    EditorSelection selection_;
    std::vector<std::string> said_;
    int answer_ = ui::vbOK;
};

// A second window, opened on a source that no longer exists, reports it while being constructed.
TEST_F(DirSelTest, LoadOpensAtTheSourceFolderOrSaysItIsGone)
{
    Photos(2);
    {
        frmDirSel window(selection_);
        EXPECT_EQ(window.Drive1->currentText(), "G:");
        EXPECT_EQ(Listed(window.FilCamera), (std::vector<std::string>{"IMG_1001.JPG", "IMG_1002.JPG"}));
        // The source folder is drive G's own folder: nothing of the drive lies above it.
        EXPECT_EQ(Listed(window.DirCamera), (std::vector<std::string>{"DCIM"}));
    }
    common.DatDir = (root_ / "gone").string();
    frmDirSel window(selection_);
    EXPECT_EQ(said_,
              std::vector<std::string>{
                  "デバイスがみつかりません。または読込元のフォルダ名が変更されている可能性があります。"});
}

// G, of unknown type, and F, with no folder, are refused and the box returns to C while the folder
// stays card_. E, removable, is not ready and moves the folder to root_. Picking C moves there
// silently.
TEST_F(DirSelTest, DriveChangesFollowTheDriveType)
{
    frmDirSel window(selection_);
    const struct {
        const char *drive, *said, *driveAfter;
        std::filesystem::path folderAfter;
    } cases[] = {
        {"G:", "未知のドライブです", "C:", card_},
        {"F:", "ドライブが存在しません", "C:", card_},
        {"E:", "デバイスが準備されておりません", "C:", root_},
        {"C:", "", "C:", root_},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.drive);
        said_.clear();
        // Reset every round, because the E and C cases move the folder away from card_.
        window.SetFolder(card_.string());
        {
            // The user's choice arrives as one change event.
            const QSignalBlocker quiet(window.Drive1);
            window.Drive1->setCurrentText(c.drive);
        }
        // The signal was blocked while the text changed, so the change handler runs exactly once,
        // here.
        window.Drive1_Change();
        EXPECT_EQ(said_, c.said[0] ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        EXPECT_EQ(window.Drive1->currentText().toStdString(), c.driveAfter);
        EXPECT_EQ(window.DirPath, c.folderAfter.string());
    }
}

// A card this user may not read is a drive that cannot be used now, whether the window opens on
// it, the user picks it or opens a folder of it: it is said at once, and the lists go to the photo
// root's drive, never left empty without a word, nor the card taken for one whose folder is gone.
TEST_F(DirSelTest, ACardTheUserCannotReadIsADriveNotReady)
{
    const std::filesystem::path locked = root_ / "locked";
    std::filesystem::create_directories(locked / "DCIM");
    std::ofstream(locked / "DCIM" / "IMG_0001.JPG") << "x";
    std::ofstream(root_ / "drives.ini", std::ios::app) << "H=" << locked.string() << "\nH.type=fixed\n";
    const DeniedFolder unreadable(locked, DeniedFolder::Reading);
    const DeniedFolder unreadableFolder(card_ / "DCIM", DeniedFolder::Reading);
    // Skipped where reading the folder cannot actually be denied.
    SKIP_UNLESS_ENFORCED(unreadable);
    const struct {
        const char *datDir; // where the window opens
        const char *picked; // then the drive picked in Drive1, if any
        const char *opened; // then the entry of DirCamera opened, if any
    } cases[] = {
        {"H:", nullptr, nullptr},
        {"H:\\DCIM", nullptr, nullptr},
        {"G:", "H:", nullptr},
        {"G:", nullptr, "DCIM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.datDir) + " " + (c.picked ? c.picked : "") + (c.opened ? c.opened : ""));
        common.DatDir = c.datDir;
        said_.clear();
        frmDirSel window(selection_);
        if (c.picked || c.opened) {
            // Where a later pick or open is tested, the window must first open silently, so the
            // one expected message comes from that action.
            ASSERT_EQ(said_, std::vector<std::string>{});
        }
        if (c.picked) {
            clickthrough::detail::Raise(window);
            clickthrough::PickEntry(*window.Drive1, window.Drive1->findText(c.picked));
        }
        if (c.opened) {
            QListWidgetItem *entry = window.DirCamera->findItems(c.opened, Qt::MatchExactly).value(0);
            ASSERT_NE(entry, nullptr);
            ASSERT_EQ(
                clickthrough::OpenEntry(window, *window.DirCamera,
                                        window.DirCamera->model()->index(window.DirCamera->row(entry), 0)),
                "");
        }
        EXPECT_EQ(said_, std::vector<std::string>{"デバイスが準備されておりません"});
        EXPECT_EQ(window.Drive1->currentText(), "C:");
        EXPECT_EQ(window.DirPath, root_.string());
        EXPECT_FALSE(Listed(window.DirCamera).empty());
        // The failure must not rewrite the remembered source folder.
        EXPECT_EQ(common.DatDir, c.datDir);
    }
}

// START with nothing selected only asks for a selection. With everything selected and Cancel, no
// row is written and no RESIZE folder is made.
TEST_F(DirSelTest, StartAsksForASelectionAndCancelChangesNothing)
{
    Photos(3);
    frmDirSel window(selection_);
    window.Toolbar1->Click("START");
    EXPECT_EQ(said_, std::vector<std::string>{"取り込む写真ファイルを選択してください"});
    window.FilCamera->selectAll();
    answer_ = ui::vbCancel;
    window.Toolbar1->Click("START");
    EXPECT_EQ(said_.back(), "山田建設\\橋梁工事へ読込開始してもよろしいですか？");
    EXPECT_EQ(RowCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(root_ / "app" / "RESIZE"));
}

TEST_F(DirSelTest, StartImportsManyFilesIntoTheTargetAndClosesTheWindow)
{
    // There are 25 photographs plus a subfolder and notes.txt. Only the 25 JPEGs are expected to
    // be imported, reported to importFinished and copied into the work folder.
    Photos(25);
    std::filesystem::create_directories(card_ / "sub");
    std::vector<std::string> finished;
    DirSelServices services;
    services.importFinished = [&](const intake::ImportResult &r) { finished = r.names; };
    frmDirSel window(selection_, services);
    window.show();
    window.SetFolder(card_.string());
    window.FilCamera->selectAll();
    window.Toolbar1->Click("START");
    EXPECT_EQ(RowCount(), 25);
    EXPECT_EQ(finished.size(), 25u);
    EXPECT_EQ(files::listFiles(photoRoot() / "山田建設" / "橋梁工事", "*").size(), 25u);
    // After the import, the target is expected in the form "\山田建設\橋梁工事\", with separators at both
    // ends.
    EXPECT_EQ(selection_.ImportTarget, "\\山田建設\\橋梁工事\\");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(DirSelTest, GazouHandsTheFolderToTheEditor)
{
    std::string shown;
    DirSelServices services;
    services.showInEditor = [&](const std::string &folder) { shown = folder; };
    frmDirSel window(selection_, services);
    // The source still has no photographs, so GAZOU reports that and never calls the editor.
    window.Toolbar1->Click("GAZOU");
    EXPECT_EQ(said_, std::vector<std::string>{"呼び込み元に画像が存在しません。"});
    EXPECT_TRUE(shown.empty());
    Photos(2);
    selection_.TreeWorkKey.clear();
    // The folder is left and re-entered after Photos(2), so the file list is read again. With no
    // work key, the target becomes the constructor alone.
    window.SetFolder((card_ / "DCIM").string());
    window.SetFolder(card_.string());
    window.Toolbar1->Click("GAZOU");
    EXPECT_EQ(shown, card_.string());
    EXPECT_EQ(selection_.ImportTarget, "山田建設");
}

TEST_F(DirSelTest, TheChosenFolderIsWrittenToTheIniFile)
{
    Photos(1);
    std::filesystem::create_directories(card_ / "DCIM" / "100CANON");
    {
        QImage image(40, 30, QImage::Format_RGB888);
        image.fill(Qt::red);
        image.save(QString::fromStdString((card_ / "DCIM" / "100CANON" / "A.JPG").string()), "JPEG");
    }
    frmDirSel window(selection_);
    window.SetFolder((card_ / "DCIM" / "100CANON").string());
    window.FilCamera->selectAll();
    window.Toolbar1->Click("START");
    // The second line of the ini file and common.DatDir both hold the folder the import came from.
    EXPECT_EQ(files::readLines(root_ / "app" / "Morlake.ini")[1],
              "DatDir=" + (card_ / "DCIM" / "100CANON").string());
    EXPECT_EQ(common.DatDir, (card_ / "DCIM" / "100CANON").string());
}

// A new installation's source folder is a drive ("G:" and the like): the window opens at that
// drive's folder, and remembering the same folder again leaves the file as it was.
TEST_F(DirSelTest, ASourceFolderNamedByItsDriveLetterIsFoundThroughTheLetterTable)
{
    Photos(2);
    // A bare letter, a letter with a subfolder, and a lower-case letter with a trailing separator
    // all resolve through the table to G.
    const struct {
        const char *datDir;
        std::filesystem::path folder;
    } cases[] = {
        {"G:", card_},
        {"G:\\DCIM", card_ / "DCIM"},
        {"g:\\DCIM\\", card_ / "DCIM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.datDir);
        said_.clear();
        common.DatDir = c.datDir;
        frmDirSel window(selection_);
        EXPECT_EQ(said_, std::vector<std::string>{});
        EXPECT_EQ(window.DirPath, c.folder.string());
        EXPECT_EQ(window.Drive1->currentText(), "G:");
    }
    common.DatDir = "G:";
    files::writeLines(
        root_ / "app" / "Morlake.ini",
        {"AppDir=" + common.AppDir, "DatDir=G:", "FileDir=" + common.FileDir, "BackDir=C:", "BackPcDir="});
    frmDirSel window(selection_);
    window.FilCamera->selectAll();
    window.Toolbar1->Click("START");
    EXPECT_EQ(RowCount(), 2);
    // A source remembered as "G:" is written back as "G:", not as the folder it stands for.
    EXPECT_EQ(files::readLines(root_ / "app" / "Morlake.ini")[1], "DatDir=G:");

    said_.clear();
    // This fixture's table has no H, so the window reports that the device cannot be found.
    common.DatDir = "H:"; // no such letter
    frmDirSel without(selection_);
    EXPECT_EQ(said_,
              std::vector<std::string>{
                  "デバイスがみつかりません。または読込元のフォルダ名が変更されている可能性があります。"});
}

// A drive's root has no "..": the folder list cannot climb out of the drive the box shows.
TEST_F(DirSelTest, TheRootOfADriveListsNoParent)
{
    frmDirSel window(selection_);
    const struct {
        std::filesystem::path folder;
        bool hasParent;
    } cases[] = {{card_, false}, {card_ / "DCIM", true}, {root_, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.string());
        window.SetFolder(c.folder.string());
        const std::vector<std::string> listed = Listed(window.DirCamera);
        EXPECT_EQ(!listed.empty() && listed[0] == "..", c.hasParent);
    }
    window.SetFolder((card_ / "DCIM").string());
    // Activating item 0, "..", stands for a double-click. It climbs back to card_ while the box
    // still shows G.
    emit window.DirCamera->itemActivated(window.DirCamera->item(0));
    EXPECT_EQ(window.DirPath, card_.string());
    EXPECT_EQ(window.Drive1->currentText(), "G:");
}

TEST_F(DirSelTest, EveryToolbarButtonAnswersAClickWhereItIsDrawn)
{
    // All three toolbar buttons must respond to a click where they are drawn.
    frmDirSel window(selection_);
    const clickthrough::Report report = clickthrough::ClickEveryControl(window);
    EXPECT_EQ(report.missed, std::vector<std::string>{});
    EXPECT_EQ(report.clicked, (std::vector<std::string>{"START", "GAZOU", "END"}));
}

} // namespace
