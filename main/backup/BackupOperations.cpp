// Until the backup's second part lands, the keys confirm and refresh around operations that
// change nothing.
#include "main/backup/BackupOperations.h"

void FullReload(frmBck &) {}
