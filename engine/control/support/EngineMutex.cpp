#include "engine/control/support/EngineMutex.h"

#include "engine/control/support/PageFiles.h"
#include "platform/win/SaveJournal.h"
#include "platform/win/win.h"

namespace sheltra
{

namespace
{

win::EngineMutex &Mutex()
{
    static win::EngineMutex mutex;
    return mutex;
}

} // namespace

bool LockEngineMutex(unsigned milliseconds)
{
    return Mutex().Lock(milliseconds);
}

bool UnlockEngineMutex()
{
    return Mutex().Unlock();
}

void EngineNop() {}

void StartEngineUse()
{
    win::JoinEngineUsers();
    // A save killed in another run may have left its new file beside its target, and a fork's
    // child that ended (or started another program) the names of the pages it held.
    win::RemoveKilledSavesFiles();
    SweepEndedForks();
}

void DetachEngine()
{
    win::LeaveEngineUsers();
}

} // namespace sheltra
