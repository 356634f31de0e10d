/*
 * Builds the backup window and carries every user action through it. The constructor lays out two
 * columns, each holding a grid from listing_ with its caption, select-all button, drive list and
 * free-space box, and routes each connected event through RunEventHandler. ShowBackupWindow keeps
 * at most one window, recorded in openWindow, and runs Form_Load only on a new one; closeEvent
 * clears that record, so the next call builds a fresh window. Loading and Drive2 changes check the
 * backup drive and its Morbeck folder before listing. Each toolbar key asks its questions and then
 * calls one of the Selected-rows operations, which refresh the lists and free-space boxes
 * according to the outcome.
 */
#include "main/backup/frmBck.h"

#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupOperations.h"
#include "main/backup/FolderOperations.h"
#include "main/backup/OperationMarker.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/ToolbarButtons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

const char *const kConstructorView = "業者表示";

QPointer<frmBck> &openWindow()
{
    // QPointer becomes null when the window is destroyed, so a window deleted through
    // WA_DeleteOnClose is never handed out dangling.
    static QPointer<frmBck> window;
    return window;
}

QIcon pictureOf(int image)
{
    // The pictures are ours to choose; only their numbers are fixed.
    static const std::pair<int, QStyle::StandardPixmap> kPictures[] = {
        {2, QStyle::SP_TrashIcon},
        {10, QStyle::SP_DialogCloseButton},
        {13, QStyle::SP_DialogSaveButton},
        {14, QStyle::SP_DialogOpenButton},
        {15, QStyle::SP_DialogDiscardButton},
        {16, QStyle::SP_DirIcon},
        {17, QStyle::SP_FileDialogDetailedView},
    };
    for (const auto &[n, pixmap] : kPictures)
        if (n == image)
            return QApplication::style()->standardIcon(pixmap);
    // An image number that is not in the table gets a null icon.
    return {};
}

} // namespace

frmBck::frmBck(QWidget *owner)
    : QWidget(owner, Qt::Window), listing_(this), imText4(new ui::TextBox(this)),
      imText2(new ui::TextBox(this)), cmdBckAllAct(new QPushButton("●", this)),
      cmdInputAllAct(new QPushButton("●", this)), Drive1(new ui::DriveList(this)),
      Drive2(new ui::DriveList(this)), imSpace1(new QLineEdit(this)), imSpace2(new QLineEdit(this)),
      Toolbar1(new ui::Toolbar(this))
{
    // Closing destroys the window, which is why the record is a QPointer and closeEvent resets it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("frmBck");
    setWindowTitle("データバックアップ");
    cmdBckAllAct->setObjectName("cmdBckAllAct");
    cmdInputAllAct->setObjectName("cmdInputAllAct");
    imText4->SetText("本体データ");
    imText2->SetText("バックアップ先");
    imText4->setReadOnly(true);
    imSpace1->setReadOnly(true);
    imSpace2->setReadOnly(true);

    // The KIRIKAE caption starts as kConstructorView, and ListMode reads that caption, so the
    // window opens in mode 0.
    static const struct {
        const char *key, *caption, *toolTip;
        int image;
    } kButtons[] = {
        {"HOZON", "保存", "保存", 13},
        {"INPUT", "読込", "リストア", 14},
        {"DELETE", "本体削除", "本体ﾃﾞｰﾀ削除", 2},
        {"DELETE2", "ﾊﾞｯｸｱｯﾌﾟ削除", "ﾊﾞｯｸｱｯﾌﾟ削除", 15},
        {"KIRIKAE", kConstructorView, "業者のみを表示します", 16},
        {"END", "終了", "終了します", 10},
    };
    for (const auto &b : kButtons) {
        Toolbar1->AddButton(b.key, b.caption, b.toolTip);
        ui::SetButtonImage(*Toolbar1, b.key, b.image, pictureOf);
    }

    // The drive lists show the drives of the letter table; the backup drive is the design value
    // of Drive2, so that opening the window rewrites nothing. A table that cannot be read leaves
    // them empty, and the user is told which file and why.
    try {
        std::vector<std::pair<std::string, std::string>> drives;
        // Both lists get the same entries, one per letter, each pairing the letter's drive string
        // with its label.
        for (char letter : drive::letters())
            drives.emplace_back(LetterDrive(letter), drive::label(letter));
        Drive1->SetDrives(drives);
        Drive2->SetDrives(drives);
    } catch (const RunTimeError &e) {
        ui::MsgBox("ドライブの一覧を読めないため、ドライブを選べません。\n" + e.description,
                   ui::vbOKOnly | ui::vbExclamation);
    }
    // This runs after the try block, so Drive2 is set to BackDir even when the drive table could
    // not be read.
    Drive2->SetDriveQuietly(common.BackDir);
    // listing_ receives the two drive lists only now, after they have been filled.
    listing_.PcDrive = Drive1;
    listing_.BackupDrive = Drive2;

    auto *sides = new QHBoxLayout;
    // In each column, widgets 0 and 1 sit above the grid and 2 and 3 below it; SS1 is the left
    // column and SS2 the right.
    const std::pair<QWidget *, std::vector<QWidget *>> columns[] = {
        {listing_.SS1, {imText4, cmdBckAllAct, Drive1, imSpace1}},
        {listing_.SS2, {imText2, cmdInputAllAct, Drive2, imSpace2}},
    };
    for (const auto &[grid, above] : columns) {
        auto *side = new QVBoxLayout;
        auto *head = new QHBoxLayout;
        head->addWidget(above[0]);
        head->addWidget(above[1]);
        side->addLayout(head);
        side->addWidget(grid);
        auto *foot = new QHBoxLayout;
        foot->addWidget(above[2]);
        foot->addWidget(above[3]);
        side->addLayout(foot);
        sides->addLayout(side);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addLayout(sides);
    resize(1000, 600);

    // No operation of the window runs from an event without its error box.
    for (ui::Grid *grid : {listing_.SS1, listing_.SS2})
        ui::OnGridClick(
            *grid, [this, grid](int col, int row) { RunEventHandler([&] { Grid_Click(*grid, col, row); }); });
    QObject::connect(cmdBckAllAct, &QPushButton::clicked, this,
                     [this] { RunEventHandler([&] { cmdBckAllAct_Click(); }); });
    QObject::connect(cmdInputAllAct, &QPushButton::clicked, this,
                     [this] { RunEventHandler([&] { cmdInputAllAct_Click(); }); });
    // Keys that Toolbar1_ButtonClick does not handle do nothing.
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
    Drive2->onChange = [this] { RunEventHandler([&] { Drive2_Change(); }); };
    imText2->onKeyDown = [this](int &keyCode, int &shift) {
        RunEventHandler([&] { imText2_KeyDown(keyCode, shift); });
    };
}

int frmBck::ListMode() const
{
    // The caption is the only record of the view; after one KIRIKAE click it reads the work-view
    // text and this returns 1.
    return Toolbar1->Caption("KIRIKAE") == kConstructorView ? 0 : 1;
}

// ---- loading ----------------------------------------------------------------------------------

void frmBck::Form_Load()
{
    // Runs before any listing, so the lists show the state after recovery.
    RecoverInterruptedOperations();
    try {
        LoadSteps(true);
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        const RunTimeError e = CurrentRunTimeError();
        ++BackupWindowState().LoadErrorCount;
        // Only a drive-not-ready error goes on to ResetBackupDrive, which lists the computer side
        // alone.
        if (IsDriveNotReady(e.number)) {
            ui::MsgBox("デバイスが準備されておりません");
            ResetBackupDrive();
        } else {
            ui::MsgBox("デバイス準備以外に原因が考えられます");
        }
        ui::Arrow();
    }
}

// With backupSide false, the backup side is neither checked nor listed, and its free-space box is
// cleared.
void frmBck::LoadSteps(bool backupSide)
{
    bool morbeck = backupSide;
    if (backupSide) {
        const char letter = DriveLetterOf(common.BackDir);
        // A zero letter or an unready drive both throw error 71 with BackDir appended, which
        // Form_Load catches.
        if (letter == 0 || !drive::isReady(letter))
            throw RunTimeError(71, text::vbErrorMessage(71) + " (" + common.BackDir + ")");
        const BackupPath root = BackupRootPath();
        // A file under the name counts as present too, so no folder is made over an existing file.
        if (!File_Exists(root) && !Folder_Exists(root)) {
            ui::MsgBox("Morbeckフォルダがありません。新規フォルダを作成します。");
            const FolderResult made = NewFolder(common.BackDir);
            if (!made) {
                // A write-protected medium: this drive cannot hold the backup.
                ui::MsgBox("このドライブにはバックアップ先フォルダを作成できません\n" + made.description);
                // With morbeck false, the backup listing, NoteBackupDevice and the backup free
                // space are all skipped.
                morbeck = false;
            }
        }
    }
    listing_.ClearPcGrid();
    listing_.ClearBackupGrid();
    listing_.StripePcGrid();
    listing_.StripeBackupGrid();
    // At load the computer side is always listed in mode 0, matching the starting KIRIKAE caption.
    listing_.ListPcData(0);
    if (morbeck) {
        listing_.ListBackupData(0);
        NoteBackupDevice();
    }
    ShowFreeSpace(*imSpace1, 1);
    if (morbeck)
        ShowFreeSpace(*imSpace2, 2);
    else
        imSpace2->clear();
    ui::Arrow();
}

void frmBck::ResetBackupDrive()
{
    // The backup is never moved to the program's own disk behind the user's back: the drive,
    // BackDir and the INI file stay, the backup side stays empty, and the user picks another
    // drive in Drive2 when there is one.
    try {
        // Failures here are only counted and reported, with no further retry, so load cannot loop
        // back through Form_Load.
        LoadSteps(false);
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        ++BackupWindowState().LoadErrorCount;
        ui::MsgBox("デバイス準備以外に原因が考えられます");
    }
}

// ---- drives and free space --------------------------------------------------------------------

void frmBck::NoteBackupDevice()
{
    try {
        // Records the device of the backup root as it is now; if this fails no guard is kept, and
        // GetDriveFreeSpace then skips the check.
        backupDevice_ = std::make_unique<files::SameDeviceGuard>(BackupRootPath());
    } catch (const RunTimeError &) {
        backupDevice_.reset();
    }
}

void frmBck::GetDriveFreeSpace(FreeSpaceAmount &amount, int which)
{
    if (which != 1 && which != 2)
        throw RunTimeError(5, text::vbErrorMessage(5));
    if (which == 1) {
        // The file system the photographs lie on, lettered or not: Drive1 only shows where that
        // is, and a drive list can be set to another drive than the photo root's.
        amount = ClassifyFreeSpace(files::freeSpace(PhotoRootPath()));
        return;
    }
    // The guard is checked only while its root still resolves to the current backup root; after a
    // drive change the old guard is skipped until NoteBackupDevice replaces it.
    if (backupDevice_ && backupDevice_->root() == files::resolve(BackupRootPath()))
        backupDevice_->check();
    amount = DriveFreeSpace(Drive2->Drive());
}

void frmBck::ShowFreeSpace(QLineEdit &box, int which)
{
    FreeSpaceAmount amount;
    GetDriveFreeSpace(amount, which);
    // Errors propagate to the caller; RefreshFreeSpace is the form that catches them.
    box.setText(QString::fromStdString(FreeSpaceText(amount)));
}

void frmBck::SaveIniFile()
{
    SaveIniFileWith(Drive2->Drive());
}

void frmBck::Drive2_Change()
{
    ui::Hourglass();
    try {
        // Keeps the first two characters of the trimmed drive string, or the whole string when it
        // is shorter than that.
        const std::string d = text::trim(Drive2->Drive()).substr(0, 2);
        // A non-empty refusal puts Drive2 back to BackDir, and nothing is saved.
        const std::string refusal = BackupDriveRefusal(d);
        if (!refusal.empty()) {
            ui::MsgBox(refusal);
            Drive2->SetDrive(common.BackDir);
            ui::Arrow();
            return;
        }
        const char letter = DriveLetterOf(d);
        if (!drive::isReady(letter))
            throw RunTimeError(71, text::vbErrorMessage(71) + " (" + d + ")");
        const BackupPath root = drive::root(letter) / "Morbeck";
        if (!File_Exists(root) && !Folder_Exists(root)) {
            // Only OK creates the folder; Cancel restores the previous drive.
            if (ui::MsgBox("バックアップ先が見つかりません。新しく作成してもよろしいですか？", ui::vbOKCancel,
                           "バックアップ先フォルダ") != ui::vbOK) {
                Drive2->SetDrive(common.BackDir);
                ui::Arrow();
                return;
            }
            const FolderResult made = NewFolder(d);
            if (!made) {
                ui::MsgBox("このドライブにはバックアップ先フォルダを作成できません\n" + made.description);
                Drive2->SetDrive(common.BackDir);
                ui::Arrow();
                return;
            }
        }
        // Called only for its checks: any RunTimeError it throws reaches the catch before
        // SaveIniFile runs, so the INI file keeps the old drive.
        FreeSpaceAmount unused;
        GetDriveFreeSpace(unused, 2);
        SaveIniFile();
        listing_.ClearBackupGrid();
        // Unlike load, the new backup side is listed in the current view.
        listing_.ListBackupData(ListMode());
        // Renewed after listing, so the guard follows the newly chosen drive.
        NoteBackupDevice();
        BackupListing::ActivateTopLeft(*listing_.SS2);
        ShowFreeSpace(*imSpace2, 2);
        ui::Arrow();
    } catch (const RunTimeError &) {
        ui::MsgBox("デバイスが準備されておりません");
        // Resetting the drive can fail as well when BackDir's drive is gone; that error is dropped
        // so the cursor still returns to the arrow.
        try {
            Drive2->SetDrive(common.BackDir);
        } catch (const RunTimeError &) {
        }
        ui::Arrow();
    }
}

void RefreshFreeSpace(frmBck &window, int which)
{
    // Any RunTimeError becomes the not-ready text instead of reaching the caller.
    try {
        FreeSpaceAmount amount;
        window.GetDriveFreeSpace(amount, which);
        (which == 1 ? window.imSpace1 : window.imSpace2)
            ->setText(QString::fromStdString(FreeSpaceText(amount)));
    } catch (const RunTimeError &) {
        // A drive gone since the operation: its last figure would be a figure of nothing.
        (which == 1 ? window.imSpace1 : window.imSpace2)->setText(QString::fromUtf8(NotReadyFreeSpaceText));
    }
}

// ---- operations -------------------------------------------------------------------------------

OperationOutcome frmBck::BackupSelectedRows()
{
    // The rows selected in SS1 form the request; the flag is true in the work view.
    const OperationRequest request = listing_.SelectionRequest(*listing_.SS1, ListMode() == 1);
    const OperationOutcome outcome = DoBackup(request);
    // Any outcome other than Finished returns at once and leaves both lists and both boxes
    // untouched.
    if (outcome != OperationOutcome::Finished)
        return outcome;
    // Both boxes are refreshed, because a backup reads one side and writes the other.
    RefreshFreeSpace(*this, 1);
    RefreshFreeSpace(*this, 2);
    listing_.ClearBackupGrid();
    // A listing failure leaves the backup grid empty instead of reaching the caller.
    try {
        listing_.ListBackupData(ListMode());
    } catch (const RunTimeError &) {
        // The drive went away after the pass: the backup side stays empty until it is back.
        listing_.ClearBackupGrid();
    }
    return outcome;
}

OperationOutcome frmBck::RestoreSelectedRows()
{
    OperationRequest request = listing_.SelectionRequest(*listing_.SS2, ListMode() == 1);
    // DoRestore decides when to call this; it refreshes the computer side's free space and its
    // list.
    request.showPcSide = [this] {
        RefreshFreeSpace(*this, 1);
        RefreshPcSide();
    };
    const OperationOutcome outcome = DoRestore(request);
    // Only the computer's box is refreshed, because a restore writes only there.
    if (outcome == OperationOutcome::Finished)
        RefreshFreeSpace(*this, 1);
    return outcome;
}

OperationOutcome frmBck::DeleteSelectedPcRows()
{
    OperationRequest request = listing_.SelectedRows(*listing_.SS1, ListMode() == 1);
    request.showPcSide = [this] { RefreshPcSide(); };
    return DeletePcData(request);
}

OperationOutcome frmBck::DeleteSelectedBackupRows(bool wholeBackup)
{
    OperationRequest request;
    // For the whole backup the request keeps its default rows; workView is set in both cases.
    if (!wholeBackup)
        request = listing_.SelectedRows(*listing_.SS2, ListMode() == 1);
    request.workView = ListMode() == 1;
    return DeleteBackupData(request, wholeBackup);
}

// ---- events -----------------------------------------------------------------------------------

void frmBck::Grid_Click(ui::Grid &grid, int col, int row)
{
    // Only column 1 of the header row (row 0) toggles the sort; every other cell is ignored.
    if (col != 1 || row != 0)
        return;
    ui::Hourglass();
    if (&grid == listing_.SS1) {
        // XOR with 1 flips this side's flag from 0 to 1 and back, leaving the other side's flag
        // alone.
        BackupWindowState().PcSortDesc ^= 1;
        RefreshPcSide();
    } else {
        BackupWindowState().BackupSortDesc ^= 1;
        RefreshBackupSide();
    }
    ui::Arrow();
}

void frmBck::RefreshPcSide()
{
    listing_.RefreshPcSide(ListMode());
}

void frmBck::RefreshBackupSide()
{
    listing_.RefreshBackupSide(ListMode());
}

void frmBck::cmdBckAllAct_Click()
{
    listing_.SelectAllRows(*listing_.SS1);
}

void frmBck::cmdInputAllAct_Click()
{
    listing_.SelectAllRows(*listing_.SS2);
}

void frmBck::Toolbar1_ButtonClick(const std::string &key)
{
    // The icon is OR-ed into the button flags, and only OK counts as consent.
    const auto confirmed = [](const char *question, const char *title, int icon = 0) {
        return ui::MsgBox(question, ui::vbOKCancel | icon, title) == ui::vbOK;
    };
    if (key == "HOZON") {
        if (!confirmed("保存してもよろしいですか？", "データのバックアップ"))
            return;
        ui::Hourglass();
        BackupSelectedRows();
        ui::Arrow();
    } else if (key == "INPUT") {
        if (!confirmed("データを読みこんでもよろしいですか？", "データの読込"))
            return;
        ui::Hourglass();
        RestoreSelectedRows();
        ui::Arrow();
    } else if (key == "DELETE") {
        // A computer-side deletion needs a selection; with none, no question is asked.
        if (listing_.SS1->SelCount() == 0) {
            ui::MsgBox("削除する施工者、現場を選択してください");
            return;
        }
        if (!confirmed("削除してもよろしいですか？", "本体データの削除", ui::vbCritical) ||
            !confirmed("本当によろしいですか？", "本体データの削除", ui::vbCritical))
            return;
        ui::Hourglass();
        DeleteSelectedPcRows();
        RefreshPcSide();
        ui::Arrow();
    } else if (key == "DELETE2") {
        if (!confirmed("削除してもよろしいですか？", "バックアップ先データの削除", ui::vbCritical))
            return;
        // No row selected in SS2 means the whole backup is deleted, which takes three
        // confirmations instead of two.
        const bool whole = listing_.SS2->SelCount() == 0;
        if (!whole && !confirmed("本当によろしいですか？", "バックアップ先データの削除", ui::vbCritical))
            return;
        if (whole && (!confirmed("バックアップ先データを全て削除してよろしいですか？",
                                 "バックアップ先データ全削除", ui::vbCritical) ||
                      !confirmed("本当によろしいですか？", "バックアップ先データ全削除", ui::vbCritical)))
            return;
        ui::Hourglass();
        DeleteSelectedBackupRows(whole);
        RefreshBackupSide();
        ui::Arrow();
    } else if (key == "KIRIKAE") {
        ui::Hourglass();
        const int mode = ListMode() == 0 ? 1 : 0;
        listing_.ClearPcGrid();
        listing_.ListPcSide(mode);
        listing_.ClearBackupGrid();
        listing_.ListBackupData(mode);
        ui::SetButtonCaption(*Toolbar1, "KIRIKAE", mode == 1 ? "現場表示" : kConstructorView);
        ui::SetButtonToolTip(*Toolbar1, "KIRIKAE", mode == 1 ? "現場表示します" : "業者のみを表示します");
        ui::SetButtonImage(*Toolbar1, "KIRIKAE", mode == 1 ? 17 : 16, pictureOf);
        BackupListing::ActivateTopLeft(*listing_.SS1);
        BackupListing::ActivateTopLeft(*listing_.SS2);
        ui::Arrow();
    } else if (key == "END") {
        // The window's owner is the hub, which comes to the front again.
        QWidget *hub = parentWidget();
        close();
        if (hub) {
            hub->show();
            hub->raise();
            hub->activateWindow();
        }
    }
}

void frmBck::imText2_KeyDown(int &keyCode, int &shift)
{
    // Only Return with exactly the Shift mask starts the full reload; Return with any other
    // modifiers falls through.
    if (keyCode != ui::vbKeyReturn || shift != ui::vbShiftMask)
        return;
    ui::Hourglass();
    // Cancelling either question restores the arrow cursor and replaces nothing.
    if (ui::MsgBox(
            "本体のデータが全て削除され、バックアップ先データに置き換えられます。それでもよろしいですか？",
            ui::vbOKCancel | ui::vbCritical, "全データ読込") != ui::vbOK ||
        ui::MsgBox("本当によろしいですか？", ui::vbOKCancel | ui::vbCritical, "全データ読込") != ui::vbOK) {
        ui::Arrow();
        return;
    }
    ReloadAllData();
    ui::Arrow();
}

// ---- opening ----------------------------------------------------------------------------------

void frmBck::closeEvent(QCloseEvent *event)
{
    // Cleared only while the record still points here, so closing an older window never drops a
    // newer one.
    if (openWindow() == this)
        openWindow() = nullptr;
    QWidget::closeEvent(event);
}

void ShowBackupWindow(QWidget *hub)
{
    ui::Hourglass();
    // The mode is reset on every call, including when an open window is only raised.
    BackupWindowState().BckListMode = 0;
    const bool made = !openWindow();
    if (made) {
        // Form_Load runs once, on the new window, before its first show.
        openWindow() = new frmBck(hub);
        openWindow()->Form_Load();
    }
    openWindow()->show();
    // Only a newly made window is centred; a window that is only raised keeps its place.
    if (made)
        ui::CentreOnScreen(*openWindow());
    openWindow()->raise();
}

frmBck *BackupWindow()
{
    // Null once the window is closed or destroyed.
    return openWindow().data();
}
