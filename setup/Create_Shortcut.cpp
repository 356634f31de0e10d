/*
 * Fills a launcher record from the shortcut's arguments, names it by the program's title, and
 * writes it to linkFile through the shell layer.
 */
#include "setup/DravelM.h"

#include "platform/shell/shell.h"
#include "setup/Installation.h"

namespace DravelM
{

void Create_Shortcut(const std::string &linkFile, const std::string &iconFile, const std::string &arguments,
                     const std::string &workingDir, const std::string &description, const std::string &target)
{
    shell::Launcher launcher;
    launcher.name = setup::ProgramTitle;
    launcher.comment = description;
    launcher.program = target;
    launcher.argument = arguments;
    launcher.workingDir = workingDir;
    launcher.icon = iconFile;
    shell::WriteLauncher(linkFile, launcher);
}

} // namespace DravelM
