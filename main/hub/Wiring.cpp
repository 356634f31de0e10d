#include "main/hub/Wiring.h"

#include "main/core/common.h"
#include "main/hub/IntakeWindows.h"
#include "main/ledger/frmKesmarDat.h"
#include "main/printing/frmReview.h"
#include "main/takeover/TakeWorksOver.h"

namespace
{

// The editor's PRT and KaniPRT print the work of its opened node: the target is taken from the
// editor here, so the printing never reads the editor's window.
void ShowReviewForEditor(QWidget *owner)
{
    auto *editor = dynamic_cast<frmKesmarDat *>(owner);
    if (!editor)
        return;
    PrintTarget target;
    std::string work;
    long found = 0;
    editor->SplitSelectedWork(work, found);
    // Exact names, as the editor addresses its works: "A工事 " is not "A工事".
    target.Constructor = editor->Caption();
    if (found == 1)
        target.Work = work;
    for (int slot = 1; slot <= 3; ++slot)
        target.QuickPrintFiles[slot - 1] = common.QuickPrintFiles[slot];
    ShowReviewWindow(target, owner);
}

} // namespace

void InstallWiring()
{
    InstallIntakeWindows();
    frmKesmarDat::TakeWorksOver = [](const std::string &constructor,
                                     const std::function<void(const std::string &)> &rebuildTree,
                                     QWidget *owner) { ::TakeWorksOver(constructor, rebuildTree, owner); };
    frmKesmarDat::ShowReviewWindow = ShowReviewForEditor;
}
