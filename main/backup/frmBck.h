// The backup window: the computer side (SS1, the constructors and works under the photo root)
// and the backup side (SS2, those in Morbeck on the backup drive), each with its drive and free
// space, and the toolbar that starts backup, restore, the deletions and the view switch. Shown
// without waiting, with the hub as owner; END shows the hub again.
#pragma once

#include "main/backup/BackupDrive.h"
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

// What the window keeps from one opening to the next, for the whole run of the program.
struct BckWindowState {
    int PcSortDesc = 0;
    int BackupSortDesc = 0;
    int LoadErrorCount = 0;
    // Listing mode of the backup window: 0 when the hub opens it, counted up by a backup side
    // that could not be listed.
    long BckListMode = 0;
};
BckWindowState &BackupWindowState();

class frmBck : public QWidget
{
  public:
    explicit frmBck(QWidget *owner = nullptr);

    ui::Grid *SS1;
    ui::Grid *SS2;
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

    void ListPcData(int mode);
    void ListBackupData(int mode);
    void ClearPcGrid();
    void ClearBackupGrid();
    void StripePcGrid();
    void StripeBackupGrid();
    // Fills BckPcRows (SS1) or BckBackupRows (SS2) with the selected rows in ascending order.
    void CollectSelectedRows(ui::Grid &grid, long &count);
    std::vector<long> BckPcRows, BckBackupRows;

    // The operations of the keys after their questions: the selected rows of `SS1` (backup, the
    // computer's deletion) or `SS2` (restore, the backup's deletion) go in, and the lists are
    // shown again as the operation's outcome asks.
    OperationOutcome BackupSelectedRows();
    OperationOutcome RestoreSelectedRows();
    OperationOutcome DeleteSelectedPcRows();
    OperationOutcome DeleteSelectedBackupRows(bool wholeBackup);

    // The free space of Drive1 (which 1) or Drive2 (which 2); run-time error 5 for another which.
    // Clear and list one side again in the current view, active cell at column 1, row 1 (after an
    // operation, and when a folder to delete was already gone).
    void RefreshPcSide();
    void RefreshBackupSide();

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
    void WriteRow(ui::Grid &grid, int row, const std::string &name, const std::string &date,
                  const std::optional<long> &sno, const std::optional<long> &kno);
    void ListPcConstructor(int row, const std::string &name);
    void ListBackupRow(int row, const std::string &name, const std::string &work, bool workRow);
    void ListPcSide(int mode);
    // Made when the backup side is listed: a drive unmounted since leaves its mount folder on
    // the system disk, which must not be taken for the drive.
    void NoteBackupDevice();
    // The selected rows of `grid` and every row of the backup side, for backup and restore.
    OperationRequest SelectionRequest(ui::Grid &grid);

    std::unique_ptr<files::SameDeviceGuard> backupDevice_;
};

// The free space of drive `which` (1 computer, 2 backup) into its box; a drive that cannot be
// asked (gone, or unmounted since the window listed it) shows NotReadyFreeSpaceText.
void RefreshFreeSpace(frmBck &window, int which);

// What a free-space box shows for a drive that is not ready.
inline constexpr const char *NotReadyFreeSpaceText = " デバイスが準備されておりません";

// ReadBackupKanri: the date, sno and kno of the constructor's own line (workFlag 0) or of the
// line of work `workName` in kanri.csv of the backup constructor folder that `folderPath` ends
// with. The outputs are set only by a matching line (the last one wins); the date also becomes
// empty when the file is missing. A file that cannot be read throws its run-time error, naming
// the file and the line.
void ReadBackupKanri(const std::string &folderPath, std::string &date, std::optional<long> &sno,
                     long workFlag, const std::string &workName, std::optional<long> &kno);

// The hub's Bck key: hourglass, BckListMode 0, the window shown without waiting, owned by `hub`.
void ShowBackupWindow(QWidget *hub);
// The window while it is open (tests), else nullptr.
frmBck *BackupWindow();
