// The operations the backup window's keys start: backup, restore, deletion on either side and
// the full reload. The window asks its confirmations and refreshes its lists around them; each
// operation reads the rows selected in the window's grids, stages its folder and file changes,
// commits them together with the database rows, and leaves a marker that start-up uses to finish
// or undo an operation a crash broke off (OperationMarker.h).
#pragma once

class frmBck;

void DoBackup(frmBck &window);
void DoRestore(frmBck &window);
// Deletes what BckPcRows selects of SS1.
void DeletePcData(frmBck &window);
// Deletes what BckBackupRows selects of SS2, or the whole backup when `wholeBackup`.
void DeleteBackupData(frmBck &window, bool wholeBackup);
void ReloadAllData(frmBck &window);
