// The import chooser ("写真読込選択画面"): which of the source photographs to take in and into
// which folder of the photo tree. It copies nothing and writes no row: "確定" hands the choice
// back through ImportTarget and SelectFlags.
//
// The tree is built from one listing of the photo root (the original took the names from the
// hub's last list and only their count from the folder, so a folder made since shifted them);
// a target naming no node selects the root; source entries beyond SelectFlags count as 0.
#pragma once

#include "main/core/EditorSelection.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
namespace ui
{
class KeyedTree;
class Toolbar;
} // namespace ui

class frmSelectInput : public QDialog
{
  public:
    // `selection` is the editor's, `sourceFolder` its caption in its import view, `sourceFiles` its
    // import list.
    frmSelectInput(EditorSelection &selection, const std::string &sourceFolder,
                   const std::vector<std::string> &sourceFiles, QWidget *parent = nullptr);

    ui::Toolbar *Toolbar1;
    ui::KeyedTree *TreeView1;
    QLineEdit *txtInput, *txtOutput;
    QListWidget *listInput, *listOutput;
    static constexpr const char *FilePattern = "*.jpg;*.jpeg;*.bmp;*.tiff";

    void BuildDestinationTree();
    void TreeView1_NodeClick();
    void Toolbar1_ButtonClick(const std::string &key);

  private:
    void ShowDestination(const std::string &folder);

    EditorSelection &selection_;
};
