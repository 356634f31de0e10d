#include "engine/control/support/EngineMutex.h"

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
    // A save killed in another run may have left its new file beside its target.
    win::RemoveKilledSavesFiles();
}

void DetachEngine()
{
    win::LeaveEngineUsers();
}

} // namespace sheltra
