// The folder chooser of the shell services.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace shell
{

// The folder chooser opened at `startFolder`, with every drive of the letter table in its side
// list so that any of them can be reached (the dialog's root is the computer's drive list).
// The chosen folder, or nullopt when the user cancelled. Tests answer it through
// ui::ScopedFolderDialogResponder.
std::optional<std::string> BrowseForFolder(QWidget *owner, const std::string &title,
                                           const std::string &startFolder);

} // namespace shell
