// The shell services of the set-up tool without widgets: the user's desktop folder and the
// desktop shortcut, which here is a freedesktop launcher (a ".desktop" file). The folder
// chooser is in FolderChooser.h.
#pragma once

#include <filesystem>
#include <string>

namespace shell
{

// The user's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs in $XDG_CONFIG_HOME (or
// ~/.config), whose name is localised in a Japanese session ("~/デスクトップ"); the variable
// of the environment when the file does not set it; ~/Desktop when neither does. A missing
// folder is made (RunTimeError 75 when it cannot be).
std::filesystem::path DesktopFolder();

// What a launcher starts and how it shows.
struct Launcher {
    std::string name;                 // Name=, the program's title
    std::string comment;              // Comment=, left out when empty
    std::filesystem::path program;    // Exec=, the program to start
    std::string argument;             // one argument passed to it; none when empty
    std::filesystem::path workingDir; // Path=, the program's current directory
    std::filesystem::path icon;       // Icon=, left out when empty
};

// The text of the launcher file: Type=Application, Terminal=false, every value escaped by the
// Desktop Entry rules (the program and its argument quoted in Exec, "%" doubled).
std::string LauncherText(const Launcher &launcher);

// Writes the launcher to `file` as an executable file, replacing one of that name. The file
// appears complete or not at all. RunTimeError (70, 75, 76) when it cannot be saved.
void WriteLauncher(const std::filesystem::path &file, const Launcher &launcher);

// The quoted form of one argument of an Exec line, before the string escapes of the file.
std::string QuoteExecArgument(const std::string &argument);

} // namespace shell
