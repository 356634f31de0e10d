#include "main/hub/Wiring.h"

#include "main/hub/IntakeWindows.h"
#include "main/ledger/frmKesmarDat.h"
#include "main/takeover/TakeWorksOver.h"

void InstallWiring()
{
    InstallIntakeWindows();
    frmKesmarDat::TakeWorksOver = [](const std::string &constructor, const std::function<void()> &rebuildTree,
                                     QWidget *owner) { ::TakeWorksOver(constructor, rebuildTree, owner); };
}
