// The camera-folder window ("読込元選択"): a drive, a folder and files of it; "確定" imports the
// chosen files into the editor's target at once, "写真確認" hands the whole folder to the editor's
// photo strip, "終了" closes.
#pragma once

#include "main/core/EditorSelection.h"
#include "main/intake/PhotoImport.h"

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QListWidget;
namespace ui
{
class Toolbar;
}

// The editor's side of the window's two roads, given by the opener: after an import has filed
// photographs (it opens the target's node), and for "写真確認" (it shows the folder in its strip
// and switches to its import view). Not given, the window does its own part only.
struct DirSelServices {
    std::function<void(const intake::ImportResult &)> importFinished;
    std::function<void(const std::string &folder)> showInEditor;
};

class frmDirSel : public QDialog
{
  public:
    // `selection` is the editor's: the import files into its ImportTarget.
    explicit frmDirSel(EditorSelection &selection, DirSelServices services = {}, QWidget *parent = nullptr);

    QComboBox *Drive1;
    QListWidget *DirCamera; // ".." first, then the folders of DirPath
    QListWidget *FilCamera; // files of DirPath matching the pattern, several selectable
    ui::Toolbar *Toolbar1;
    std::string DirPath;
    static constexpr const char *FilePattern = "*.jpg;*.jpeg;*.bmp;*.tiff";

    void Form_Load();
    void Drive1_Change();
    void SetFolder(const std::string &path);
    void Toolbar1_ButtonClick(const std::string &key);
    void ImportSelectedPhotos();
    void ShowSourceFolderPhotos();

  private:
    void ListFiles();
    void SelectDriveOf(const std::string &path);
    std::string SourceFolder() const;

    EditorSelection &selection_;
    DirSelServices services_;
};
