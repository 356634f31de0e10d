// The set-up window: its load, the drive checks of both lists, the folder chooser, and the
// installation as the user runs it, with answered message boxes and a temporary desktop.
#include "setup/Dravel.h"

#include "platform/drive/drive.h"
#include "platform/text/text.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/ui.h"
#include "tests/setup/SetupFixture.h"
#include "tests/support/ClickThrough.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>

namespace
{

namespace stdfs = std::filesystem;

// Builds the window over a drive table and mount table of its own, a desktop named through
// user-dirs.dirs, the medium as the current folder and a message-box responder that plays back
// queued answers. The window is made last, so its load already sees all of these, and the message
// boxes it shows while loading are answered too.
class DravelWindow : public SetupFixture
{
  protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        // The folder for X, drives/gone, is never made, so X stands for a drive whose folder does
        // not exist.
        for (const char *d : {"usb", "camera", "net", "cd", "ram", "unknown", "card"})
            stdfs::create_directories(dir_ / "drives" / d);
        const auto at = [&](const char *d) { return (dir_ / "drives" / d).string(); };
        // Each letter maps to a folder, and some have a type line; the rows test below expects E,
        // F and K to be accepted, U to be unknown and X to be missing. C is the install target,
        // which is why the label starts at target(). There are nine letters: C, E, F, K, Q, R, U,
        // N and X.
        std::ofstream(dir_ / "drives.ini")
            << "C=" << target().string() << "\nE=" << at("usb") << "\nE.type=removable\nF=" << at("camera")
            << "\nK=" << at("net") << "\nK.type=network\nQ=" << at("cd") << "\nR=" << at("ram")
            << "\nU=" << at("unknown") << "\nU.type=unknown\nN=" << at("card")
            << "\nN.type=removable\nX=" << (dir_ / "drives" / "gone").string() << "\n";
        // In mountinfo form, the fifth field is the mount point and the first field after "-" is
        // the file system type. The cd folder is read-only iso9660, ram is tmpfs and usb is vfat.
        // N is removable like E but has no mount line, and the rows test expects it to report no
        // device ready.
        std::ofstream(dir_ / "mountinfo") << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                          << "30 21 11:0 / " << at("cd") << " ro - iso9660 /dev/sr0 ro\n"
                                          << "31 21 0:32 / " << at("ram") << " rw - tmpfs tmpfs rw\n"
                                          << "33 21 8:17 / " << at("usb") << " rw - vfat /dev/sdb1 rw\n";
        // Both paths are put back to empty in TearDown, so the next test reads the real tables
        // again.
        drive::setTablePath(dir_ / "drives.ini");
        drive::setMountInfoPath(dir_ / "mountinfo");

        stdfs::create_directories(dir_ / "config");
        std::ofstream(dir_ / "config" / "user-dirs.dirs")
            << "XDG_DESKTOP_DIR=\"" << desktop().string() << "\"\n";
        // XDG_CONFIG_HOME is remembered here so that TearDown can restore it; an empty value means
        // it was unset.
        if (const char *old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);

        // The load test expects StartDir to be this folder with a slash added.
        previousDir_ = stdfs::current_path();
        stdfs::current_path(medium());
        // Each message box takes the oldest queued answer. With the queue empty, the box gets OK,
        // so a test that queues nothing accepts every box.
        ui::SetMsgBoxResponder([this](const ui::MsgBoxCall &call) {
            if (answers_.empty())
                return ui::vbOK;
            auto answer = answers_.front();
            answers_.pop_front();
            return answer(call);
        });
        window_ = std::make_unique<Dravel>();
    }
    // Undoes SetUp in reverse order: the window goes first, while the responder is still set, then
    // the responder, the working folder, the config variable and the drive tables.
    void TearDown() override
    {
        window_.reset();
        ui::SetMsgBoxResponder({});
        stdfs::current_path(previousDir_);
        oldConfig_.empty() ? ::unsetenv("XDG_CONFIG_HOME")
                           : ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        drive::setTablePath({});
        drive::setMountInfoPath({});
    }

    // The answers to the next message boxes, in order; OK for any beyond them.
    void Answer(std::initializer_list<std::function<int(const ui::MsgBoxCall &)>> answers)
    {
        // This replaces any answers left over and clears the recorded calls, so Messages() shows
        // only what follows. For example, Answer({Ok, Cancel}) answers the first box OK, the
        // second Cancel, and any third box OK.
        answers_.assign(answers);
        ui::ClearMsgBoxCalls();
    }
    static int Ok(const ui::MsgBoxCall &) { return ui::vbOK; }
    static int Cancel(const ui::MsgBoxCall &) { return ui::vbCancel; }

    // Gives the texts of the boxes shown since the last Answer, in the order they appeared.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto &call : ui::MsgBoxCalls())
            out.push_back(call.text);
        return out;
    }

    // Finds the entry whose item data is the drive letter. Picking it makes the window check that
    // drive, just as a user's choice would.
    void Choose(DriveList &list, char letter) { list.setCurrentIndex(list.findData(QChar(letter))); }

    std::unique_ptr<Dravel> window_;
    std::deque<std::function<int(const ui::MsgBoxCall &)>> answers_;
    stdfs::path previousDir_;
    std::string oldConfig_;
};

TEST_F(DravelWindow, LoadPlacesTheWindowAndStartsAtDriveC)
{
    Dravel &w = *window_;
    EXPECT_EQ(w.windowTitle().toStdString(), "システムインストール");
    // The expected place is computed from the screen's geometry and the window's frame size.
    EXPECT_EQ(w.pos(), ui::OneThirdPosition(w.screen()->geometry(), w.frameGeometry().size()));
    EXPECT_EQ(w.StartDir, medium().string() + "/");
    EXPECT_EQ(w.LblPath->text().toStdString(), target().string());
    EXPECT_EQ(w.DrBck->Drive(), "C:");
    EXPECT_EQ(w.DrInput->Drive(), "C:");
    EXPECT_EQ(w.CmdOk->text().toStdString(), "確　　定");
    EXPECT_EQ(w.CmdEnd->objectName().toStdString(), "CmdEnd");
    EXPECT_EQ(w.cmdRef->geometry(), QRect(328, 112, 97, 33));
    EXPECT_EQ(w.Label2[2]->text().toStdString(), "写真取込先");
    // One entry for each medium file, because SetupFixture writes every one of them.
    EXPECT_EQ(w.FilInstall->count(), static_cast<int>(setup::MediumFileNames.size()));
    EXPECT_TRUE(Messages().empty());
}

// Each drive of the table is tried in both lists. A refused drive shows exactly one message and
// puts its list back to C:.
TEST_F(DravelWindow, EveryRowOfTheDriveCheckForBothLists)
{
    struct Row {
        char letter;
        const char *backupMessage; // nullptr: accepted without a message
        const char *intakeMessage;
    };
    const Row rows[] = {
        {'E', nullptr, nullptr}, // removable with a medium
        {'F', nullptr, nullptr}, // fixed
        {'K', nullptr, nullptr}, // network
        {'U', "未知のドライブです", "未知のドライブです"},
        {'X', "ドライブが存在しません", "ドライブが存在しません"},
        {'Q', "このドライブにはインストールできません(CD-ROM)", "このドライブには保存できません(CD-ROM)"},
        {'R', "このドライブにはインストールできません(RAMﾃﾞｨｽｸ)", "このドライブには保存できません(RAMﾃﾞｨｽｸ)"},
        {'N', "デバイスが準備されておりません", "デバイスが準備されておりません"}, // a card reader, empty
    };
    // List 0 is the backup list and list 1 the intake list; only the CD-ROM and RAM disk messages
    // differ between the two.
    for (int list = 0; list < 2; ++list) {
        DriveList &box = list == 0 ? *window_->DrBck : *window_->DrInput;
        for (const Row &row : rows) {
            // Starts each row with no recorded calls and no queued answers.
            Answer({});
            Choose(box, row.letter);
            const char *message = list == 0 ? row.backupMessage : row.intakeMessage;
            if (message) {
                EXPECT_EQ(Messages(), std::vector<std::string>{message}) << row.letter << " list " << list;
                EXPECT_EQ(box.Drive(), "C:") << row.letter;
            } else {
                EXPECT_TRUE(Messages().empty()) << row.letter << " list " << list;
                EXPECT_EQ(box.Drive(), std::string(1, row.letter) + ":");
            }
            // The hourglass must also be gone after a check that ended in a message.
            EXPECT_FALSE(ui::IsHourglass());
        }
    }
    // Nine entries, one per letter of the table, including X, whose folder is missing.
    EXPECT_EQ(window_->DrBck->count(), 9);
}

TEST_F(DravelWindow, ChooserSetsThePathAndCancelKeepsIt)
{
    std::optional<std::string> answer = (dir_ / "drives" / "usb").string();
    // The dialog returns whatever answer holds at the moment of the click. A value picks that
    // folder, and nullopt stands for Cancel.
    ui::ScopedFolderDialogResponder chooser([&](const ui::FolderDialogCall &) { return answer; });
    window_->cmdRef->click();
    EXPECT_EQ(window_->LblPath->text().toStdString(), *answer);
    answer.reset();
    window_->cmdRef->click();
    // After the cancelled dialog, the label still shows the folder chosen by the first click.
    EXPECT_EQ(window_->LblPath->text().toStdString(), (dir_ / "drives" / "usb").string());
    const auto &call = ui::FolderDialogCalls().front();
    EXPECT_EQ(call.title, "システムインストール先を指定してください。");
    // The first call opens at the label's folder at that moment, which is the folder C maps to.
    EXPECT_EQ(call.startFolder, target().string());
    EXPECT_EQ(call.places.size(), 9u); // every drive of the table
}

TEST_F(DravelWindow, CancelAtTheQuestionChangesNothing)
{
    // The first box is the question; answering Cancel ends the click before any file is touched.
    Answer({Cancel});
    window_->CmdOk->click();
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, "INIファイル設定を開始してもよろしいですか？");
    EXPECT_EQ(ui::MsgBoxCalls()[0].title, "自動INIファイル設定");
    EXPECT_EQ(ui::MsgBoxCalls()[0].buttons, ui::vbOKCancel);
    EXPECT_TRUE(stdfs::is_empty(target()));
    EXPECT_TRUE(stdfs::is_empty(desktop()));
    EXPECT_EQ(window_->LblPath->text().toStdString(), target().string());
}

TEST_F(DravelWindow, InstallsAtTheDrivesFolderItselfWithTheChosenDrives)
{
    Choose(*window_->DrBck, 'E');
    Choose(*window_->DrInput, 'F');
    // The first OK answers the question and the second the completion box.
    Answer({Ok, Ok});
    window_->CmdOk->click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"INIファイル設定を開始してもよろしいですか？",
                                                    "INIファイル設定が完了しました"}));
    // The installation goes into a Quillon folder inside the chosen path.
    const stdfs::path app = target() / "Quillon";
    // After installing, the label shows the path with a slash added.
    EXPECT_EQ(window_->LblPath->text().toStdString(), target().string() + "/");
    // The settings file holds the chosen drives (intake F: as DatDir, backup E: as BackDir),
    // encoded as CP932 with CR LF line ends.
    EXPECT_EQ(Read(app / "Morlake.ini"),
              text::toCp932("AppDir=" + app.string() + "\r\nDatDir=F:\r\nFileDir=" + app.string() +
                            "/Morlake\r\nBackDir=E:\r\nBackPcDir=\r\n"));
    EXPECT_TRUE(stdfs::is_directory(app / "Morlake" / "未整理BOX"));
    EXPECT_TRUE(stdfs::exists(desktop() / "dozudazu.desktop"));
    EXPECT_FALSE(ui::IsHourglass());
    // The window is enabled again once the installation is done.
    EXPECT_TRUE(window_->isEnabled());
}

TEST_F(DravelWindow, UntickedShortcutBoxMakesNoLauncher)
{
    window_->chkShortcut->setChecked(false);
    Answer({Ok, Ok});
    window_->CmdOk->click();
    EXPECT_TRUE(stdfs::exists(target() / "Quillon" / "photo.mdb"));
    EXPECT_TRUE(stdfs::is_empty(desktop()));
}

TEST_F(DravelWindow, RefusalIsShownAndNothingIsMade)
{
    // With one medium file missing, the check refuses the installation after the question has been
    // answered.
    stdfs::remove(medium() / "Morlake.xls");
    Answer({Ok, Ok});
    window_->CmdOk->click();
    ASSERT_EQ(ui::MsgBoxCalls().size(), 2u);
    EXPECT_NE(ui::MsgBoxCalls()[1].text.find("Morlake.xls"), std::string::npos);
    EXPECT_EQ(ui::MsgBoxCalls()[1].icon, ui::vbExclamation);
    // The refusal comes before anything is made, so the target folder stays empty.
    EXPECT_TRUE(stdfs::is_empty(target()));
    EXPECT_FALSE(ui::IsHourglass());
}

TEST_F(DravelWindow, EarlierInstallationIsRenewedOnlyWithConsentAndFailuresKeepTheToolOpen)
{
    // The first installation; the lines after it add user data and new medium contents, so a
    // renewal can be told apart from a new installation.
    Answer({Ok, Ok});
    window_->CmdOk->click();
    const stdfs::path app = target() / "Quillon";
    Write(app / "photo.mdb", "rows");
    Write(app / "Morlake" / "未整理BOX" / "scan.jpg", "jpeg");
    for (const char *name : setup::MediumFileNames)
        Write(medium() / name, std::string("new ") + name);
    const std::string before = Snapshot(app);

    // OK to the question, then Cancel to the renewal question, leaves the earlier installation
    // exactly as it was.
    Answer({Ok, Cancel});
    window_->CmdOk->click();
    ASSERT_EQ(ui::MsgBoxCalls().size(), 2u);
    EXPECT_NE(ui::MsgBoxCalls()[1].text.find("プログラムファイルだけを更新しますか"), std::string::npos);
    EXPECT_EQ(Snapshot(app), before);

    // Three boxes are answered OK: the question, the consent to renew, and the completion.
    Answer({Ok, Ok, Ok});
    window_->CmdOk->click();
    EXPECT_EQ(Read(app / "Kesmar"), "new Kesmar");
    EXPECT_EQ(Read(app / "photo.mdb"), "rows");
    EXPECT_EQ(Read(app / "Morlake" / "未整理BOX" / "scan.jpg"), "jpeg");

    // A medium file gone between the check and the copy: the error box, and the tool stays.
    ui::ScopedEndProgramTestMode endMode;
    // The second answer removes a medium file while it answers the renewal box, so the copy that
    // follows fails.
    Answer({Ok, [&](const ui::MsgBoxCall &) {
                stdfs::remove(medium() / "Kesmar.png");
                return ui::vbOK;
            }});
    EXPECT_NO_THROW(window_->CmdOk->click());
    ASSERT_EQ(ui::MsgBoxCalls().size(), 3u);
    EXPECT_EQ(ui::MsgBoxCalls()[2].title, "CmdOk_Click");
    EXPECT_EQ(ui::MsgBoxCalls()[2].icon, ui::vbExclamation);
    // A result of 0 from rfind with position 0 means the text begins with the error prefix.
    EXPECT_EQ(ui::MsgBoxCalls()[2].text.rfind("実行時エラー 53: ", 0), 0u) << ui::MsgBoxCalls()[2].text;
    EXPECT_FALSE(ui::IsHourglass());
    EXPECT_EQ(Read(app / "photo.mdb"), "rows");
}

TEST_F(DravelWindow, EveryButtonAnswersAClickWhereItIsDrawn)
{
    // The question is answered Cancel and the folder dialog is cancelled too, so clicking each
    // button leaves no trace.
    Answer({Cancel}); // 確定 asks first; Cancel changes nothing
    ui::ScopedFolderDialogResponder chooser(
        [](const ui::FolderDialogCall &) { return std::optional<std::string>{}; });
    // CmdEnd is left out because its click ends the tool.
    const clickthrough::Report report = clickthrough::ClickEveryControl(*window_, {"CmdEnd"});
    EXPECT_EQ(report.missed, std::vector<std::string>{});
    EXPECT_EQ(report.clicked, (std::vector<std::string>{"cmdRef", "CmdOk"}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"INIファイル設定を開始してもよろしいですか？"});
    EXPECT_TRUE(stdfs::is_empty(target()));
    // 終了 ends the tool, so its click is only checked to land on it.
    const QPoint centre = window_->CmdEnd->mapTo(window_.get(), window_->CmdEnd->rect().center());
    // Checks that no other widget covers the centre of the end button.
    EXPECT_EQ(window_->childAt(centre), window_->CmdEnd);
}

TEST_F(DravelWindow, EndButtonEndsTheTool)
{
    ui::ScopedEndProgramTestMode endMode;
    EXPECT_THROW(window_->CmdEnd_Click(), ui::ProgramEnded);
}

} // namespace
