// The program's entry procedure: the settings, the photo database, the recovery of an operation
// broken off and of a save killed, and the hub.
#include "main/hub/Main.h"

#include "main/backup/OperationMarker.h"
#include "main/core/common.h"
#include "main/hub/frmSelectCo.h"

#include "platform/ui/ui.h"
#include "platform/win/SaveJournal.h"

void Main()
{
    ui::SetAppTitle(ProgramTitle);
    ui::Hourglass();
    INI_PATH();
    DB_OPEN();
    // A backup, restore or reload broken off by a crash is finished or undone before anything
    // lists the folders it touched.
    RecoverInterruptedOperations();
    // A save killed before its end may have left its new workbook, hidden, beside the file it
    // was to replace: nothing lists it, and only a save to the same name would take it away.
    win::RemoveKilledSavesFiles();
    try {
        SelectCoWindow().show();
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError("Main");
    }
}
