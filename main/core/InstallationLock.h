// One operation at a time on an installation's folders. Everything that replaces, renames or
// deletes folders of the photo root or the backup drive holds this lock for its whole length:
// two copies of the program backing up, restoring or deleting at once would otherwise take each
// other's half-made copies for a crash's leftovers. The lock is a file beside the photo
// database, locked with flock, so the kernel lets go of it when its holder dies.
#pragma once

#include <filesystem>
#include <memory>

namespace files
{
class FileLock;
}

// The refusal a copy of the program shows when another copy holds the lock.
inline constexpr const char *InstallationBusyMessage =
    "もう一つのKesmarがデータの処理中です。処理が終わってから、もう一度実行してください。";

class InstallationLock
{
  public:
    enum class Mode {
        Tell,  // a lock held elsewhere is reported with InstallationBusyMessage
        Quiet, // nothing is shown (the recovery at start-up just waits for the next time)
    };
    // Takes the lock without waiting. Held() is false when another copy holds it, or when the
    // lock file cannot be made (its error is then shown). Inside an operation that holds it
    // already, a further one holds it too.
    explicit InstallationLock(Mode mode = Mode::Tell);
    ~InstallationLock();
    InstallationLock(const InstallationLock &) = delete;
    InstallationLock &operator=(const InstallationLock &) = delete;

    bool Held() const { return held_; }

  private:
    bool held_ = false;
};

// The lock file of the installation whose program folder is AppDir.
std::filesystem::path InstallationLockPath();
