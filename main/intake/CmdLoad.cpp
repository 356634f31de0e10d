// The import buttons of the editor's import view.
#include "main/intake/CmdLoad.h"

#include "main/core/common.h"
#include "main/intake/frmSelectInput.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/ui.h"

namespace intake
{

// Returns a default ImportResult, with nothing filed, when the user cancels or flags nothing.
ImportResult ImportFromImportList(const EditorSelection &selection, const std::string &sourceFolder,
                                  const std::vector<std::string> &importList)
{
    if (ui::MsgBox(selection.ImportTarget + "へ読込開始してもよろしいですか？", ui::vbOKCancel,
                   "読込先確認") != ui::vbOK)
        return {};
    ui::Hourglass();
    // A flag is read only where the import list has an entry, so extra flags are ignored and
    // missing ones count as not taken. For example, flags {1,0,1} with a two-entry list take only
    // entry 0.
    std::vector<std::string> selected;
    for (std::size_t i = 0; i < importList.size(); ++i)
        if (i < selection.SelectFlags.size() && selection.SelectFlags[i] == 1)
            selected.push_back(importList[i]);
    if (selected.empty()) {
        ui::MsgBox("読込を行なう画像を選択してください");
        // The hourglass set above is put back to the arrow on this early return.
        ui::SetScreenMousePointer(ui::vbArrow);
        return {};
    }
    ImportResult result = ImportPhotos(sourceFolder, selected, selection.ImportTarget);
    // The current constructor follows the import only when something was filed.
    if (result.filed)
        common.CurrentConstructor = result.constructor;
    return result;
}

bool ChooseImportTarget(QWidget *editor, EditorSelection &selection, const std::string &sourceFolder,
                        const std::vector<std::string> &importList)
{
    // The chooser gets the editor's selection by reference and may change ImportTarget and
    // SelectFlags in place.
    frmSelectInput window(selection, sourceFolder, importList, editor);
    return ui::ShowModal(window) == QDialog::Accepted;
}

} // namespace intake
