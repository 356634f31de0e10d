// Connects the photo intake windows to the ledger editor: the toolbar keys "Kesmar", "SCAN" and
// "Detail" open them, and the camera-folder window hands its results back to the editor that
// opened it. Neither the editor nor the intake knows the other; this is the only place that sees
// both.
#pragma once

#include "main/ledger/frmKesmarDat.h"

#include <string>

// Gives `services` the intake windows.
void AddIntakeWindows(EditorServices &services);

namespace intake_wiring
{

// The editor's import view over `folder`: the tree emptied, the toolbar replaced by the import
// buttons, the ledger page hidden, and the strip showing the folder's first ten photographs,
// none of them flagged.
void ShowFolderInEditor(frmKesmarDat &editor, const std::string &folder);
// Back from the import view to the editor's normal view of CurrentConstructor.
void LeaveImportView(frmKesmarDat &editor);

} // namespace intake_wiring
