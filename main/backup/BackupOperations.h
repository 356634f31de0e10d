// The operations the backup window's keys start: backup, restore, deletion on either side and
// the full reload. The window asks its confirmations and refreshes its lists around them; the
// operations themselves come with the backup's second part and do nothing until then.
#pragma once

class frmBck;

void DoBackup(frmBck &window);
void DoRestore(frmBck &window);
// Deletes what BckPcRows selects of SS1.
void DeletePcData(frmBck &window);
// Deletes what BckBackupRows selects of SS2, or the whole backup when `wholeBackup`.
void DeleteBackupData(frmBck &window, bool wholeBackup);
void ReloadAllData(frmBck &window);
