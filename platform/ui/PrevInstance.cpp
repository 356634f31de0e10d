/*
 * Tells whether another process already holds this program's instance lock. The first PrevInstance
 * call tries to take a file lock and caches the answer; a lock it gets is kept in the state, so
 * later processes find it held. SetInstanceLockPath drops the lock and the cached answer, so the
 * next call claims again at the new path.
 */
#include "platform/ui/ui.h"

#include "platform/RunTimeError.h"
#include "platform/fs/Ownership.h"
#include "platform/fs/PrivateFolder.h"

#include <QCoreApplication>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace ui
{

namespace
{

namespace fs = std::filesystem;

struct InstanceState {
    std::optional<fs::path> path;          // set by tests; the default otherwise
    std::optional<bool> answer;            // fixed once claimed
    std::unique_ptr<files::FileLock> lock; // held while this process owns the lock
};

InstanceState &state()
{
    static InstanceState s;
    return s;
}

fs::path defaultLockPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path folder;
    // An empty or relative XDG_RUNTIME_DIR is ignored for a per-user folder under the temp
    // directory.
    if (runtime && *runtime && fs::path(runtime).is_absolute())
        folder = fs::path(runtime) / "kesmar";
    else
        folder = fs::temp_directory_path() / ("kesmar-" + std::to_string(::getuid()));
    // Only this user may enter it, so that no other user can hold or remove our lock.
    if (!files::MakePrivateFolder(folder.string()))
        return {};
    std::string name = QCoreApplication::applicationName().toStdString();
    // Characters other than letters, digits, '_' and '-' become '_': "My App" gives "My_App.lock".
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            c = '_';
    return folder / ((name.empty() ? std::string("Kesmar") : name) + ".lock");
}

void release()
{
    auto &s = state();
    s.lock.reset();
    s.answer.reset();
}

bool claim()
{
    auto &s = state();
    const fs::path path = InstanceLockPath();
    // With no usable folder the answer is no previous instance.
    if (path.empty())
        return false;
    try {
        s.lock = files::FileLock::tryTake(path);
    } catch (const RunTimeError &) {
        return false;
    }
    // A null lock is taken as another holder, so true; holding the lock means this process is
    // first.
    return !s.lock;
}

} // namespace

bool PrevInstance()
{
    auto &s = state();
    if (!s.answer)
        s.answer = claim();
    return *s.answer;
}

void SetInstanceLockPath(const fs::path &path)
{
    release();
    state().path = path;
}

fs::path InstanceLockPath()
{
    const auto &s = state();
    return s.path ? *s.path : defaultLockPath();
}

} // namespace ui
