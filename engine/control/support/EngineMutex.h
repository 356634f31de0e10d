// The engine mutex of the report engine: held around the steps that make or open output
// workbooks and temporary copies, across every process of this user that has the engine loaded.
#pragma once

namespace sheltra
{

// Waits at most `milliseconds`; true only when this process now holds the mutex. A holder that
// died does not keep it: the next waiter gets it (there is no abandoned state here).
bool LockEngineMutex(unsigned milliseconds);
// Releases the mutex; false when this process did not hold it.
bool UnlockEngineMutex();
// Holds the mutex for a scope when it is obtained within the wait.
class EngineMutexHold
{
  public:
    explicit EngineMutexHold(unsigned milliseconds) : held_(LockEngineMutex(milliseconds)) {}
    ~EngineMutexHold()
    {
        if (held_)
            UnlockEngineMutex();
    }
    EngineMutexHold(const EngineMutexHold &) = delete;
    EngineMutexHold &operator=(const EngineMutexHold &) = delete;
    bool Held() const { return held_; }

  private:
    bool held_;
};

// A hook with no effect, called first by the workbook engine's book creation and opening.
void EngineNop();

// Where a control starts: join the engine's users (the first one purges the leftovers of earlier
// runs) and remove what saves killed in earlier runs left beside their targets, and the names
// ended forks' children held (SweepEndedForks). Never at the
// library's load: a process that only loads it (to register it, or to ask its version) changes
// no file.
void StartEngineUse();
// The library's unload: leave the engine's users.
void DetachEngine();

} // namespace sheltra
