/*
 * Finds the user's desktop folder by trying three sources in turn: the last XDG_DESKTOP_DIR line
 * of user-dirs.dirs under the config home, then the environment variable of that name, then
 * Desktop under the home folder. Each value is unquoted and unescaped, and only the forms "$HOME",
 * "$HOME/..." or an absolute path are taken. The chosen folder is created when missing.
 */
#include "platform/shell/shell.h"

#include "platform/RunTimeError.h"
#include "platform/fs/ConfigFolder.h"
#include "platform/text/text.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace shell
{

namespace
{

namespace stdfs = std::filesystem;

stdfs::path home()
{
    const char *h = std::getenv("HOME");
    // An unset or empty HOME falls back to the current directory.
    return h && *h ? stdfs::path(h) : stdfs::current_path();
}

// A value of user-dirs.dirs: "$HOME/yyy" or "/yyy", in double quotes, with backslash escapes.
// Anything else is not a folder the file may name.
std::optional<stdfs::path> folderOfValue(const std::string &raw)
{
    std::string value = text::trim(raw);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash keeps the next character as it is, so "a\"b" gives a"b; a backslash at the
        // very end is kept.
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        unescaped += value[i];
    }
    if (unescaped == "$HOME")
        return home();
    // "$HOME/Desktop" gives home()/"Desktop"; "$HOME" anywhere but at the start is refused by the
    // absolute-path test below.
    if (unescaped.rfind("$HOME/", 0) == 0)
        return home() / unescaped.substr(6);
    if (!unescaped.empty() && unescaped.front() == '/')
        return stdfs::path(unescaped);
    return std::nullopt;
}

std::optional<stdfs::path> desktopOfUserDirs()
{
    // A missing file gives a stream that reads no lines, so nothing is found.
    std::ifstream in(files::ConfigHome() / "user-dirs.dirs");
    std::optional<stdfs::path> found;
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = text::trim(line);
        const std::string key = "XDG_DESKTOP_DIR=";
        if (trimmed.rfind(key, 0) == 0)
            found = folderOfValue(trimmed.substr(key.size())); // the last setting wins
    }
    return found;
}

} // namespace

stdfs::path DesktopFolder()
{
    std::optional<stdfs::path> desktop = desktopOfUserDirs();
    if (!desktop)
        if (const char *env = std::getenv("XDG_DESKTOP_DIR"); env && *env)
            desktop = folderOfValue(env);
    if (!desktop)
        desktop = home() / "Desktop";
    std::error_code ec;
    // An existing folder is no error; is_directory catches a path that exists as a file.
    stdfs::create_directories(*desktop, ec);
    if (ec || !stdfs::is_directory(*desktop, ec))
        throw RunTimeError(75, text::vbErrorMessage(75) + " (" + desktop->string() + ")");
    return *desktop;
}

} // namespace shell
