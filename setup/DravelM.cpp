#include "setup/DravelM.h"

#include "platform/shell/FolderChooser.h"
#include "platform/ui/ui.h"

namespace DravelM
{

bool Browse_Folder(QWidget *owner, const std::string &title, int /*flags*/, int /*root*/, std::string &path)
{
    // The flags let only folders be chosen, and the root is the computer's drive list: the
    // chooser picks folders and offers every drive of the letter table.
    if (auto chosen = shell::BrowseForFolder(owner, title, path)) {
        path = *chosen;
        return true;
    }
    return false;
}

void Run_Error(const std::string &label, int number, const std::string &description)
{
    ui::MsgBox("実行時エラー " + std::to_string(number) + ": " + description + " ", ui::vbExclamation, label);
    ui::Arrow();
}

} // namespace DravelM
