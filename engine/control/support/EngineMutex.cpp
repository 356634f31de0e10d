#include "engine/control/support/EngineMutex.h"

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

void AttachEngine()
{
    win::JoinEngineUsers();
}

void DetachEngine()
{
    win::LeaveEngineUsers();
}

} // namespace sheltra
