/*
 * Works out where per-user settings go. XDG_CONFIG_HOME is used when it is set to an absolute
 * path; otherwise the code uses .config under the home folder, taken from HOME or else from the
 * user database, where each is accepted only when absolute.
 */
#include "platform/fs/ConfigFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace files
{

namespace
{

std::filesystem::path AbsoluteOrEmpty(const char *path)
{
    if (!path || path[0] != '/')
        return {};
    return path;
}

std::filesystem::path HomeFolder()
{
    if (auto home = AbsoluteOrEmpty(std::getenv("HOME")); !home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no limit, and then a buffer of 16384 bytes is used.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return AbsoluteOrEmpty(found->pw_dir);
    return {};
}

} // namespace

std::filesystem::path ConfigHome()
{
    if (auto config = AbsoluteOrEmpty(std::getenv("XDG_CONFIG_HOME")); !config.empty())
        return config;
    const std::filesystem::path home = HomeFolder();
    // With no usable home, "/" joined with ".config" gives "/.config".
    return (home.empty() ? std::filesystem::path("/") : home) / ".config";
}

std::filesystem::path ConfigFolder()
{
    return ConfigHome() / "kesmar";
}

} // namespace files
