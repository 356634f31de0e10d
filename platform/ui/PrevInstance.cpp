#include "platform/ui/ui.h"

#include "platform/fs/PrivateFolder.h"

#include <QCoreApplication>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ui
{

namespace
{

namespace fs = std::filesystem;

struct InstanceState {
    std::optional<fs::path> path; // set by tests; the default otherwise
    std::optional<bool> answer;   // fixed once claimed
    int fd = -1;                  // held open while this process owns the lock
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
    if (runtime && *runtime && fs::path(runtime).is_absolute())
        folder = fs::path(runtime) / "kesmar";
    else
        folder = fs::temp_directory_path() / ("kesmar-" + std::to_string(::getuid()));
    // Only this user may enter it, so that no other user can hold or remove our lock.
    if (!files::MakePrivateFolder(folder.string()))
        return {};
    std::string name = QCoreApplication::applicationName().toStdString();
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            c = '_';
    return folder / ((name.empty() ? std::string("Kesmar") : name) + ".lock");
}

void release()
{
    auto &s = state();
    if (s.fd >= 0)
        ::close(s.fd); // closing the only descriptor drops the flock
    s.fd = -1;
    s.answer.reset();
}

bool claim()
{
    auto &s = state();
    const fs::path path = InstanceLockPath();
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        s.fd = fd;
        return false;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return heldElsewhere;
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
