#include "main/hub/Wiring.h"

#include "main/hub/IntakeWindows.h"
#include "main/takeover/TakeWorksOver.h"

EditorServices EditorWiring(const ReviewServices &review)
{
    EditorServices services;
    AddIntakeWindows(services);
    // The editor's PRT and KaniPRT print the work of its opened node: the target is taken from the
    // editor here, so the printing never reads the editor's window.
    services.showReviewWindow = [review](frmKesmarDat &editor, bool quickPrint,
                                         const std::array<std::string, 3> &quickPrintFiles) {
        PrintTarget target;
        std::string work;
        long found = 0;
        editor.SplitSelectedWork(work, found);
        // Exact names, as the editor addresses its works: "A工事 " is not "A工事".
        target.Constructor = editor.Caption();
        if (found == 1)
            target.Work = work;
        target.QuickPrint = quickPrint;
        target.QuickPrintFiles = quickPrintFiles;
        ShowReviewWindow(target, review, &editor);
    };
    services.takeWorksOver = [](frmKesmarDat &editor, const std::string &constructor,
                                const std::function<void(const std::string &)> &rebuildTree) {
        TakeWorksOver(constructor, rebuildTree, &editor);
    };
    return services;
}
