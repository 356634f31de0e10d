// The backup window: the computer side (SS1, the constructors and works under the photo root)
// and the backup side (SS2, those in Morbeck on the backup drive), each with its drive and free
// space, and the toolbar that starts backup, restore, the deletions and the view switch. Shown
// without waiting, with the hub as owner; END shows the hub again.
#pragma once

#include "main/backup/BackupDrive.h"
#include "main/backup/BackupListing.h"
#include "main/backup/BackupOperations.h"

#include "platform/fs/Volumes.h"
#include "platform/ui/DriveList.h"
#include "platform/ui/ui.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class frmBck : public QWidget
{
    // Made before the other controls: the grids come first in the window's focus order.
    BackupListing listing_;

  public:
    explicit frmBck(QWidget *owner = nullptr);

    // The two lists, SS1 (computer) and SS2 (backup).
    BackupListing &Listing() { return listing_; }

    ui::TextBox *imText4;
    ui::TextBox *imText2;
    QPushButton *cmdBckAllAct;
    QPushButton *cmdInputAllAct;
    ui::DriveList *Drive1;
    ui::DriveList *Drive2;
    QLineEdit *imSpace1;
    QLineEdit *imSpace2;
    ui::Toolbar *Toolbar1;

    // 0 in the constructor view (KIRIKAE reads "業者表示"), 1 in the work view.
    int ListMode() const;

    // The operations of the keys after their questions: the selected rows of `SS1` (backup, the
    // computer's deletion) or `SS2` (restore, the backup's deletion) go in, and the lists are
    // shown again as the operation's outcome asks.
    OperationOutcome BackupSelectedRows();
    OperationOutcome RestoreSelectedRows();
    OperationOutcome DeleteSelectedPcRows();
    OperationOutcome DeleteSelectedBackupRows(bool wholeBackup);

    // Clear and list one side again in the current view, active cell at column 1, row 1 (after an
    // operation, and when a folder to delete was already gone).
    void RefreshPcSide();
    void RefreshBackupSide();

    // The free space of the photo root's file system (which 1) or of Drive2 (which 2); run-time
    // error 5 for another which.
    void GetDriveFreeSpace(FreeSpaceAmount &amount, int which);
    void SaveIniFile();
    void ResetBackupDrive();

    // Events.
    void Form_Load();
    void Grid_Click(ui::Grid &grid, int col, int row);
    void cmdBckAllAct_Click();
    void cmdInputAllAct_Click();
    void Toolbar1_ButtonClick(const std::string &key);
    void Drive2_Change();
    void imText2_KeyDown(int &keyCode, int &shift);

  protected:
    // Closing unloads the window: the next opening makes a new one.
    void closeEvent(QCloseEvent *event) override;

  private:
    void LoadSteps(bool backupSide);
    void ShowFreeSpace(QLineEdit &box, int which);
    // Made when the backup side is listed: a drive unmounted since leaves its mount folder on
    // the system disk, which must not be taken for the drive.
    void NoteBackupDevice();

    std::unique_ptr<files::SameDeviceGuard> backupDevice_;
};

// The free space of drive `which` (1 computer, 2 backup) into its box; a drive that cannot be
// asked (gone, or unmounted since the window listed it) shows NotReadyFreeSpaceText.
void RefreshFreeSpace(frmBck &window, int which);

// What a free-space box shows for a drive that is not ready.
inline constexpr const char *NotReadyFreeSpaceText = " デバイスが準備されておりません";

// The hub's Bck key: hourglass, BckListMode 0, the window shown without waiting, owned by `hub`.
void ShowBackupWindow(QWidget *hub);
// The window while it is open (tests), else nullptr.
frmBck *BackupWindow();
