/*
 * The set-up window builds its controls at twip positions scaled to pixels and wires the buttons
 * and drive-list changes to handlers. On load it picks drive C: in both lists, the start folder
 * and a default install path. Check_Drive judges each drive choice by its type and falls back to
 * C: when it refuses one. CmdOk_Click gathers the path, the drives and the shortcut box into a
 * request, has setup check it, asks before a renewal, runs it, and reports the outcome or shows an
 * error box.
 */
#include "setup/Dravel.h"

#include "platform/RunTimeError.h"
#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "setup/DravelM.h"
#include "setup/Installation.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>

namespace
{

constexpr const char *kConfirmTitle = "自動INIファイル設定";

// The window was designed in twips; 15 of them make a pixel on the screens it was made for.
QRect Twips(int left, int top, int width, int height)
{
    // Integer division truncates: Twips(120, 360, 1575, 255) gives the rectangle at (8, 24) of
    // size 105 x 17.
    return {left / 15, top / 15, width / 15, height / 15};
}

// Returns the control it was given, so one call can create, name, place and store it in a member
// initialiser.
template <typename Control> Control *Place(Control *control, const char *name, const QRect &where)
{
    control->setObjectName(name);
    control->setGeometry(where);
    return control;
}

} // namespace

// Every control is parented to the window, so Qt deletes them with it; the initialisers follow the
// members' declared order.
Dravel::Dravel(QWidget *parent)
    : QWidget(parent), Label2{Place(new QLabel(QString::fromUtf8("インストール先"), this), "Label2_0",
                                    Twips(120, 360, 1575, 255)),
                              Place(new QLabel(QString::fromUtf8("バックアップ先"), this), "Label2_1",
                                    Twips(120, 2280, 1575, 255)),
                              Place(new QLabel(QString::fromUtf8("写真取込先"), this), "Label2_2",
                                    Twips(120, 3480, 1575, 255))},
      LblPath(Place(new QLabel(this), "LblPath", Twips(120, 960, 6135, 495))),
      cmdRef(Place(new QPushButton(QString::fromUtf8("参照"), this), "cmdRef", Twips(4920, 1680, 1455, 495))),
      FilInstall(Place(new QListWidget(this), "FilInstall", Twips(3000, 2280, 2535, 270))),
      DrBck(Place(new DriveList(this), "DrBck", Twips(120, 2880, 6135, 405))),
      DrInput(Place(new DriveList(this), "DrInput", Twips(120, 3960, 6135, 405))),
      chkShortcut(Place(new QCheckBox(QString::fromUtf8("ショートカットを作成する"), this), "chkShortcut",
                        Twips(240, 4680, 3375, 375))),
      CmdOk(
          Place(new QPushButton(QString::fromUtf8("確　　定"), this), "CmdOk", Twips(1920, 5400, 2055, 615))),
      CmdEnd(
          Place(new QPushButton(QString::fromUtf8("終　　了"), this), "CmdEnd", Twips(4200, 5400, 2055, 615)))
{
    setObjectName("Dravel");
    setWindowTitle(QString::fromUtf8("システムインストール"));
    // 6615 / 15 and 6600 / 15 give a fixed size of 441 x 440 pixels.
    setFixedSize(Twips(0, 0, 6615, 6600).size());
    LblPath->setWordWrap(true);
    // The copy step reads the start folder itself; the list only shows what it holds.
    FilInstall->setVisible(false);
    chkShortcut->setChecked(true);

    connect(cmdRef, &QPushButton::clicked, this, [this] { cmdRef_Click(); });
    connect(CmdOk, &QPushButton::clicked, this, [this] { CmdOk_Click(); });
    connect(CmdEnd, &QPushButton::clicked, this, [this] { CmdEnd_Click(); });
    DrBck->Change = [this] { DrBck_Change(); };
    DrInput->Change = [this] { DrInput_Change(); };
    // Form_Load runs after the Change callbacks are set, so when its SetDrive("C:") moves a list's
    // choice, Check_Drive runs too.
    Form_Load();
}

void Dravel::Form_Load()
{
    ui::PlaceAtOneThird(*this);
    // Without a drive C: in the letter table the lists keep their first drive.
    for (DriveList *list : {DrBck, DrInput}) {
        // SetDrive throws RunTimeError when the table has no C: or it is not ready; the list then
        // keeps the drive it already shows.
        try {
            list->SetDrive("C:");
        } catch (const RunTimeError &) {
        }
    }
    StartDir = std::filesystem::current_path().string();
    // A trailing slash is added so that file names can be appended directly: "/media/cd" becomes
    // "/media/cd/".
    if (StartDir.empty() || StartDir.back() != '/')
        StartDir += '/';
    FilInstall->clear();
    try {
        for (const std::string &name : files::listFiles(StartDir))
            FilInstall->addItem(QString::fromStdString(name));
    } catch (const RunTimeError &) {
        // The list only shows the folder; the installation checks the files itself.
    }
    // Drive C: is the home folder unless the letter table names another; a table without it
    // still starts at home.
    std::filesystem::path start = drive::root('C');
    // drive::root answers an empty path when the letter table has no C:.
    if (start.empty())
        start = QDir::homePath().toStdString();
    LblPath->setText(QString::fromStdString(start.string()));
}

void Dravel::cmdRef_Click()
{
    std::string path = LblPath->text().toStdString();
    // The label changes only when a folder was chosen, since a cancelled dialog leaves path
    // unchanged.
    if (DravelM::Browse_Folder(this, "システムインストール先を指定してください。", 0x4003, 17, path))
        LblPath->setText(QString::fromStdString(path));
}

void Dravel::DrBck_Change()
{
    Check_Drive(0);
}

void Dravel::DrInput_Change()
{
    Check_Drive(1);
}

void Dravel::Check_Drive(int list)
{
    // List 0 is the backup list and list 1 the intake list; `where` picks the wording of the
    // refusal for the read-only drive types.
    DriveList &box = list == 0 ? *DrBck : *DrInput;
    const char *where = list == 0 ? "インストールできません" : "保存できません";
    auto refuse = [&box](const std::string &message) {
        ui::MsgBox(message);
        // Moving a refused list back to C: raises Change, so Check_Drive runs once more, now for
        // C:. A throw from this SetDrive lands in the catch below.
        box.SetDrive("C:");
    };
    try {
        // The first two characters of Drive() are the letter and the colon, for example "E:".
        const std::string d = text::left(box.Drive(), 2);
        // An empty list gives an empty drive, which is refused as a missing drive.
        switch (d.empty() ? drive::DriveType::NoRootDir : drive::type(d[0])) {
        case drive::DriveType::Unknown:
            refuse("未知のドライブです");
            break;
        case drive::DriveType::NoRootDir:
            refuse("ドライブが存在しません");
            break;
        case drive::DriveType::Removable:
        case drive::DriveType::Fixed:
        case drive::DriveType::Remote:
            ui::Hourglass();
            // Choosing the same drive again raises no Change. SetDrive still checks that the drive
            // is ready, and a drive that is not throws RunTimeError into the catch below.
            box.SetDrive(d);
            ui::Arrow();
            break;
        case drive::DriveType::CdRom:
            refuse(std::string("このドライブには") + where + "(CD-ROM)");
            break;
        case drive::DriveType::RamDisk:
            refuse(std::string("このドライブには") + where + "(RAMﾃﾞｨｽｸ)");
            break;
        }
    } catch (const std::exception &) {
        ui::MsgBox("デバイスが準備されておりません");
        // Falling back to C: can fail as well; that failure is swallowed, so the list keeps its
        // choice.
        try {
            box.SetDrive("C:");
        } catch (const std::exception &) {
        }
        // Restores the cursor that the ready-drive branch may have set to the hourglass before it
        // threw.
        ui::Arrow();
    }
}

void Dravel::CmdOk_Click()
{
    if (ui::MsgBox("INIファイル設定を開始してもよろしいですか？", ui::vbOKCancel, kConfirmTitle) ==
        ui::vbCancel)
        return;
    ui::Hourglass();
    std::string caption = LblPath->text().toStdString();
    // The label gets its trailing slash as well, so the user sees the path the request carries.
    if (caption.empty() || caption.back() != '/') {
        caption += '/';
        LblPath->setText(QString::fromStdString(caption));
    }

    setup::InstallRequest request;
    request.medium = StartDir;
    request.installPath = caption;
    // The first character of Drive() is the letter; an empty list gives '\0', the terminator of
    // the empty string.
    request.backupDrive = text::left(DrBck->Drive(), 1).c_str()[0];
    request.intakeDrive = text::left(DrInput->Drive(), 1).c_str()[0];
    request.shortcut = chkShortcut->isChecked();

    try {
        const setup::InstallPlan plan = setup::CheckInstallation(request);
        // A refused plan has changed nothing, so the window simply stays open for another try.
        if (!plan.accepted) {
            ui::Arrow();
            ui::MsgBox(plan.refusal, ui::vbExclamation, kConfirmTitle);
            return;
        }
        if (plan.kind == setup::InstallKind::Renewal) {
            const std::string question = plan.appDir.string() +
                                         " には既にインストールされています。\n"
                                         "プログラムファイルだけを更新しますか？\n"
                                         "（データベース、INIファイル、写真は変更しません）";
            // Cancelling the renewal returns before anything is changed.
            if (ui::MsgBox(question, ui::vbOKCancel + ui::vbQuestion, kConfirmTitle) == ui::vbCancel) {
                ui::Arrow();
                return;
            }
        }
        const setup::InstallOutcome outcome = setup::RunInstallation(plan, request);
        // The completion message also reports the launcher, registration or alias steps that
        // failed without undoing the installation.
        ui::MsgBox(setup::CompletionMessage(outcome));
        ui::Arrow();
    } catch (const RunTimeError &e) {
        // The RunTimeError's own number and description are shown; any other exception is shown
        // under a fixed number with its what() text.
        DravelM::Run_Error("CmdOk_Click", e.number, e.description);
    } catch (const std::exception &e) {
        DravelM::Run_Error("CmdOk_Click", 51, e.what());
    }
}

void Dravel::CmdEnd_Click()
{
    ui::EndProgram();
}
