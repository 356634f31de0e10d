// The plain functions that need no control: the spreadsheet program's add-in and the removal
// of the engine's registrations, and the window hook the add-in installs. With no spreadsheet
// program on this system each ends at once with nothing done.
#pragma GCC visibility push(default)
#include "engine/control/sheltra_flat.h"
#pragma GCC visibility pop

int32_t SheltraAddInInstall(const char *)
{
    return 0;
}

int32_t SheltraAddInUnInstall(void)
{
    return 0;
}

int32_t SheltraUnInstall(void)
{
    return 0;
}

intptr_t CallWndProc(int, uintptr_t, intptr_t)
{
    return 0;
}
