// The plain functions that need no control: the spreadsheet program's add-in and the removal
// of the engine's traces, and the window hook the add-in installs; each is the Excel layer's.
#include "engine/control/spreadsheet/ExcelAddIn.h"
#include "engine/control/spreadsheet/ExcelBridge.h"
#include "engine/control/support/HostApplication.h"
#include "platform/ThreadEnd.h"

#pragma GCC visibility push(default)
#include "engine/flat/sheltra_flat.h"
#pragma GCC visibility pop

int32_t SheltraAddInInstall(const char *folder)
{
    try {
        sheltra::EnsureApplication(); // the install's wait window needs one
        return sheltra::AddInInstall(folder);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return 0;
    }
}

int32_t SheltraAddInUnInstall(void)
{
    try {
        return sheltra::AddInUnInstall();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return 0;
    }
}

void SheltraUnInstall(void)
{
    try {
        sheltra::UnInstall();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
    }
}

intptr_t CallWndProc(int code, uintptr_t wParam, intptr_t lParam)
{
    return sheltra::CallWndProc(code, wParam, lParam);
}
