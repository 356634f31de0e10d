// The backup window's two lists: the computer side (SS1, the constructors and works under the
// photo root with their register rows) and the backup side (SS2, those in Morbeck on the backup
// drive with their kanri.csv lines), each in the constructor view (mode 0) or the work view
// (mode 1) and in the order the window's state keeps, and the rows selected on them.
//
// The listing owns its grids and needs no window: the window places them, starts the listings and
// hands the selected rows to the operations.
#pragma once

#include "main/backup/BackupOperations.h"

#include "platform/ui/DriveList.h"
#include "platform/ui/Grid.h"

#include <optional>
#include <string>
#include <vector>

class QWidget;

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

class BackupListing
{
  public:
    // Makes the two grids on `owner`.
    explicit BackupListing(QWidget *owner);

    ui::Grid *SS1;
    ui::Grid *SS2;
    // The drive lists each side points at the drive it lists, when there are any.
    ui::DriveList *PcDrive = nullptr, *BackupDrive = nullptr;
    std::vector<long> BckPcRows, BckBackupRows;

    // ---- listing ----
    // A side that cannot be listed throws to the caller, except that a backup side that cannot be
    // listed is left empty with a message and counted in BckListMode.
    void ListPcData(int mode);
    void ListBackupData(int mode);
    void ClearPcGrid();
    void ClearBackupGrid();
    void StripePcGrid();
    void StripeBackupGrid();
    // Clear and list one side again in view `mode`, active cell at column 1, row 1; a computer
    // side that cannot be listed is left empty with a message.
    void RefreshPcSide(int mode);
    void RefreshBackupSide(int mode);
    // The computer side listed in view `mode`, left empty with a message when that fails.
    void ListPcSide(int mode);
    static void ActivateTopLeft(ui::Grid &grid);

    // ---- selection ----
    // Fills BckPcRows (SS1) or BckBackupRows (SS2) with the selected rows in ascending order.
    void CollectSelectedRows(ui::Grid &grid, long &count);
    void SelectAllRows(ui::Grid &grid);
    // The selected rows of `grid` and every row of the backup side, for backup and restore.
    // Nothing is read of the grids when nothing is selected.
    OperationRequest SelectionRequest(ui::Grid &grid, bool workView);
    // The selected rows of `grid` alone, for the deletions.
    OperationRequest SelectedRows(ui::Grid &grid, bool workView);

  private:
    void WriteRow(ui::Grid &grid, int row, const std::string &name, const std::string &date,
                  const std::optional<long> &sno, const std::optional<long> &kno);
    void ListPcConstructor(int row, const std::string &name);
    void ListBackupRow(int row, const std::string &name, const std::string &work, bool workRow);
    std::vector<long> &RowsOfGrid(ui::Grid &grid) { return &grid == SS1 ? BckPcRows : BckBackupRows; }
};

// Errors by which a drive says it cannot be used now.
bool IsDriveNotReady(int number);
// The drive `letter` as the drive lists name it ("F:").
std::string LetterDrive(char letter);

// ReadBackupKanri: the date, sno and kno of the constructor's own line (workFlag 0) or of the
// line of work `workName` in kanri.csv of the backup constructor folder that `folderPath` ends
// with. The outputs are set only by a matching line (the last one wins); the date also becomes
// empty when the file is missing. A file that cannot be read throws its run-time error, naming
// the file and the line.
void ReadBackupKanri(const std::string &folderPath, std::string &date, std::optional<long> &sno,
                     long workFlag, const std::string &workName, std::optional<long> &kno);
