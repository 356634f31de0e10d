// Where per-user settings live: the XDG configuration home and this system's folder in it, which
// holds the drive-letter table, the removable volumes' letters, the profile (INI) files and the
// registry file.
#pragma once

#include <filesystem>

namespace files
{

// $XDG_CONFIG_HOME when it is an absolute path, else ".config" in the user's home folder ($HOME
// when it is an absolute path, else the account's home from the user database). Without any
// home at all, "/.config": a folder of the system's, never a shared one such as /tmp where
// another user could plant settings.
std::filesystem::path ConfigHome();

// ConfigHome()/kesmar.
std::filesystem::path ConfigFolder();

} // namespace files
