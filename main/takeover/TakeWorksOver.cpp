#include "main/takeover/TakeWorksOver.h"

#include "main/core/Register.h"
#include "main/core/common.h"
#include "main/takeover/frmInputGe.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"

void TakeWorksOver(const std::string &caption,
                   const std::function<void(const std::string &constructor)> &rebuildTree, QWidget *parent)
{
    const std::string constructor = text::trim(caption);
    // The constructor's own row first: a work made in the editor is never marked as taken over.
    auto rs = reg::ConstructorRows(*common.PhotoDb, constructor);
    if (rs->Eof())
        return;
    if (rs->Fields("連動FLG").AsLong() != 1) {
        ui::MsgBox("選択された業者は外部データから取り込まれたデータではありません");
        return;
    }
    QC_DB_USE();
    frmInputGe takeOver(constructor, parent);
    ui::ShowModal(takeOver);
    if (takeOver.QcImportMode == 1)
        rebuildTree(constructor);
}
