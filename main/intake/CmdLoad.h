// The editor's three import buttons in its import view, without the editor's own part (the
// strip, the tree and the normal view belong to the editor, which calls these):
// 0 "読込" takes the photographs flagged in SelectFlags from the import list into ImportTarget;
// 1 "読込先 選択" opens the chooser, which may change ImportTarget and SelectFlags.
#pragma once

#include "main/core/EditorSelection.h"
#include "main/intake/PhotoImport.h"

#include <string>
#include <vector>

class QWidget;

namespace intake
{

// `selection` is the editor's, `importList` its import list (FilGazouInput) of `sourceFolder`
// (DatDir); entry i is taken when SelectFlags(i) is 1. Asks first; with nothing flagged says so
// and files nothing.
ImportResult ImportFromImportList(const EditorSelection &selection, const std::string &sourceFolder,
                                  const std::vector<std::string> &importList);

// Shows frmSelectInput modally for the import list; true when "確定" closed it.
bool ChooseImportTarget(QWidget *editor, EditorSelection &selection, const std::string &sourceFolder,
                        const std::vector<std::string> &importList);

} // namespace intake
