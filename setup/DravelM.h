// The set-up tool's shell module: the folder dialog, the desktop shortcut and the run-time
// error box. Create_Shortcut needs no widgets and lives with the installation steps.
#pragma once

#include <string>

class QWidget;

namespace DravelM
{

// The folder dialog. True with `path` set when the user chose a folder; false, `path`
// unchanged, when the dialog was cancelled. `flags` and `root` keep the original's values
// (&H4003, 17: the computer's drive list); every drive of the letter table is offered.
bool Browse_Folder(QWidget *owner, const std::string &title, int flags, int root, std::string &path);

// Saves the desktop shortcut: a launcher file `linkFile` starting `target` with `arguments` in
// the folder `workingDir`, shown with `iconFile` and named by the program's title. A file of
// that name is replaced. RunTimeError when it cannot be saved.
void Create_Shortcut(const std::string &linkFile, const std::string &iconFile, const std::string &arguments,
                     const std::string &workingDir, const std::string &description,
                     const std::string &target);

// The run-time error box for the error being handled (`number`, `description`), titled with
// `label`, with the warning icon. The original ended the tool here; the installation calls it
// for a failure that left nothing behind, and the tool stays open.
void Run_Error(const std::string &label, int number, const std::string &description);

} // namespace DravelM
