// The operations the backup window's keys start: backup, restore, deletion on either side and
// the full reload. The window asks its confirmations, reads the rows out of its grids and hands
// them in; each operation stages its folder and file changes, commits them together with the
// database rows, leaves a marker that start-up uses to finish or undo an operation a crash broke
// off (OperationMarker.h), and says how it ended so that the window refreshes its lists. No
// operation knows the window.
#pragma once

#include "main/backup/OperationRows.h"

#include <functional>
#include <vector>

// The rows an operation works on, as the window's grids showed them.
struct OperationRequest {
    std::vector<GridRowCells> rows;       // the selected rows, in row order
    long selectedCount = 0;               // rows the grid had selected (the progress bar's length)
    std::vector<GridRowCells> backupSide; // every row the backup side lists
    bool workView = false;                // the window lists works, not constructors
    // The window shows the computer side again: its free space and its list. Restore calls it
    // before its closing message; the deletion on the computer when a folder was already gone.
    std::function<void()> showPcSide;
};

enum class OperationOutcome {
    Refused,  // nothing was touched: another copy holds the installation, nothing selected, or
              // the backup drive cannot be written
    Stopped,  // a row ended the operation before its last row; what was done stays
    Finished, // every row was tried; failures, if any, were named in the closing message
};

OperationOutcome DoBackup(const OperationRequest &request);
OperationOutcome DoRestore(const OperationRequest &request);
OperationOutcome DeletePcData(const OperationRequest &request);
// The rows of the backup side, or the whole backup when `wholeBackup` (rows are not read then).
OperationOutcome DeleteBackupData(const OperationRequest &request, bool wholeBackup);
// Replaces every row of the database and every folder of the photo root by the backup's.
OperationOutcome ReloadAllData();
