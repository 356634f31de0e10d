#include "main/core/InstallationLock.h"

#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/Ownership.h"
#include "platform/ui/ui.h"

#include <unistd.h>

namespace
{

// The lock of this process and how many holders share it. A fork's child inherits the open
// file, but is another process: it takes a lock of its own.
struct LockState {
    std::unique_ptr<files::FileLock> lock;
    int holders = 0;
    long pid = 0;
};

LockState &held()
{
    static LockState h;
    if (h.pid != ::getpid()) {
        // Closing the parent's open file here leaves the parent's lock as it is.
        h.lock.reset();
        h.holders = 0;
        h.pid = ::getpid();
    }
    return h;
}

} // namespace

std::filesystem::path InstallationLockPath()
{
    return std::filesystem::path(common.AppDir) / ".Photo.mdb.lock";
}

InstallationLock::InstallationLock(Mode mode)
{
    LockState &h = held();
    if (h.holders > 0) {
        ++h.holders;
        held_ = true;
        return;
    }
    try {
        h.lock = files::FileLock::tryTake(InstallationLockPath());
    } catch (const RunTimeError &e) {
        if (mode == Mode::Tell)
            ui::MsgBox("実行時エラー " + std::to_string(e.number) + ": " + e.description,
                       ui::vbOKOnly | ui::vbExclamation);
        return;
    }
    if (!h.lock) {
        if (mode == Mode::Tell)
            ui::MsgBox(InstallationBusyMessage, ui::vbOKOnly | ui::vbExclamation);
        return;
    }
    h.holders = 1;
    held_ = true;
}

InstallationLock::~InstallationLock()
{
    if (!held_)
        return;
    LockState &h = held();
    if (h.holders > 0 && --h.holders == 0)
        h.lock.reset();
}
