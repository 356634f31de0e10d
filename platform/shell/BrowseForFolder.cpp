/*
 * Opens the folder dialog at the start folder, with one side-list place per drive letter labelled
 * like "C:" and pointing at that drive's root, and returns the folder the dialog answers, or
 * nullopt.
 */
#include "platform/shell/FolderChooser.h"

#include "platform/drive/drive.h"
#include "platform/ui/FolderDialog.h"

namespace shell
{

std::optional<std::string> BrowseForFolder(QWidget *owner, const std::string &title,
                                           const std::string &startFolder)
{
    ui::FolderDialogCall call;
    call.title = title;
    call.startFolder = startFolder;
    for (char letter : drive::letters())
        call.places.push_back({std::string(1, letter) + ":", drive::root(letter).string()});
    return ui::ChooseFolder(owner, call);
}

} // namespace shell
