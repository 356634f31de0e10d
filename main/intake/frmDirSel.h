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
    // Lists the folder `path`; 76 when it is gone, 70 when this user may not read it.
    void SetFolder(const std::string &path);
    // The folder list's entry `entry` (a folder of DirPath, or "..") opened.
    void DirCamera_Activate(const std::string &entry);
    void Toolbar1_ButtonClick(const std::string &key);
    void ImportSelectedPhotos();
    void ShowSourceFolderPhotos();

  private:
    void SelectDriveOf(const std::string &path);
    // The road of a drive that cannot be used now: it says so, and the lists go to the drive of
    // the photo root.
    void DriveNotReady();
    std::string SourceFolder() const;

    EditorSelection &selection_;
    DirSelServices services_;
};
