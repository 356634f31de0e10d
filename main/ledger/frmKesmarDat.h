// The photo-ledger editor of one constructor: the tree of constructors and works, the photo
// strip of ten photographs a page, and the ledger page of three slots edited on a working copy
// that only SaveLedger writes to the database.
//
// Everything the editor does with "the selected node" for the ledger, the page, the strip and the
// saves is done here with the node last opened by a click (OpenedNodeKey): the keyboard, an
// expand or a tree rebuild may move the tree's selection, but they never send one work's ledger
// into another.
#pragma once

#include "main/core/CurrentWork.h"
#include "main/core/EditorSelection.h"
#include "main/ledger/LedgerPages.h"
#include "main/ledger/PhotoStrip.h"
#include "main/ledger/WorkTree.h"

#include "platform/RunTimeError.h"
#include "platform/ui/DateBox.h"
#include "platform/ui/InWindowDrag.h"
#include "platform/ui/KeyedTree.h"
#include "platform/ui/PictureBox.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TreeLabelEdit.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class frmKesmarDat;

// The windows of other parts of the program that the editor opens, given by the hub that opens
// the editor; each is shown modally over it. A key whose service is not given stops after
// setting the values the window would read.
struct EditorServices {
    // PRT: the review window of the opened work's ledger; KaniPRT (quickPrint): of the open page,
    // whose slots 1 to 3 hold the files named (empty: no photograph).
    std::function<void(frmKesmarDat &editor, bool quickPrint,
                       const std::array<std::string, 3> &quickPrintFiles)>
        showReviewWindow;
    // "Kesmar": the camera-folder window.
    std::function<void(frmKesmarDat &editor)> showIntakeWindow;
    // "SCAN": the scanner's acquisition, then the window of the page it read.
    std::function<void(frmKesmarDat &editor)> twainScan, showScanWindow;
    // "Detail": the detail window of the photograph the editor has found; true when details were
    // saved in it.
    std::function<bool(frmKesmarDat &editor)> showDetailWindow;
    // The popup's "現場読込": the take-over of works for `constructor`; `rebuildTree` runs at the
    // constructor it is given when a take-over was started.
    std::function<void(frmKesmarDat &editor, const std::string &constructor,
                       const std::function<void(const std::string &constructor)> &rebuildTree)>
        takeWorksOver;
};

class frmKesmarDat : public QDialog, public CurrentWorkSource
{
  public:
    explicit frmKesmarDat(EditorServices services = {}, QWidget *parent = nullptr);
    ~frmKesmarDat() override;

    // ---- controls ----
    ui::Toolbar *Toolbar1;

    // ---- the parts ----
    WorkTree &Tree() { return tree_; }
    PhotoStrip &Strip() { return strip_; }
    LedgerPages &Pages() { return pages_; }
    // What is selected: the editor hands it to the windows it opens.
    EditorSelection &Selection() { return selection_; }

    // ---- window and the opened node ----
    void Form_Load();
    void OpenSelectedNode();
    // Splits the key of the node last opened: the caption becomes its constructor.
    void SplitSelectedWork(std::string &work, long &found);
    void SetLedgerVisible(long show);
    std::string OpenedNodeKey() const { return openedKey_; }
    std::string Caption() const;
    void SetCaption(const std::string &caption);

    // The photograph the detail window would take: a selected slot (0 to 2) or the last selected
    // entry of the strip's list (3 + entry); found stays 0 when nothing is selected.
    void FindSelectedPhoto(long &found, long &index);

    // ---- the slots' drag events: the strip's drag ends on them ----
    void PicDaichou_DragOver(int s, int state);
    void PicDaichou_DragDrop(int s);

    // ---- commands ----
    void Toolbar1_ButtonClick(const std::string &key);
    void OpenSelectedPhotoDetail();
    // The file of the photograph DetailPhotoNo names when it is gone from the opened folder;
    // empty when it is there or no photograph is named.
    std::string MissingPhotoFile() const;
    // A selected slot's photograph leaves the working copy, selected strip photographs are
    // deleted, and with nothing selected the open page goes.
    void DeleteSelection();
    void DeleteSelectedPhotos();
    // Deletes a work folder; every failure comes back to the caller (none on success).
    std::optional<RunTimeError> DeleteWorkFolder(const std::string &path);

    // ---- moving photographs ----
    void TreeView1_DragDrop();

    // ---- CurrentWorkSource ----
    std::string ConstructorCaption() override { return Caption(); }
    std::string SelectedNodeKey() override { return openedKey_; }
    std::string StripListFolder() override;
    std::vector<std::string> StripListEntries() override;
    long StripPage() override { return strip_.StripPage; }

    // The modal enlarged view of the right button on a strip cell; tests replace it.
    static void ShowEnlargedView(QWidget *owner, const EditorSelection &selection);

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

  private:
    void BuildControls();
    bool MoveOnePhoto(const std::string &file, const std::string &targetKey, long tsno, long tkno);
    void ConnectEvents();
    // Points filGazou at the opened node's folder and lists it; a folder gone since the tree was
    // built is named and the tree rebuilt.
    void RefreshWorkList();
    void SetEnabledForNode(bool enabled);
    bool AskSaveOnEnd();

    EditorServices services_;
    std::string caption_;
    std::string openedKey_;
    bool loaded_ = false;
    bool closing_ = false;
    WorkTree tree_;
    EditorSelection selection_;
    PhotoStrip strip_{selection_};
    LedgerPages pages_{selection_};
};

// The editor that is open, or nullptr.
frmKesmarDat *OpenLedgerEditorWindow();

// The shared module's procedures that serve the editor alone. They act on the open editor and do
// nothing without one (found stays 0).
// TREE_KEY_SPLIT: work is the selected work's folder and found 1 when a work node is selected;
// the editor's caption becomes that work's constructor.
void TREE_KEY_SPLIT(std::string &work, long &found);
void LEDGER_VISIBLE(long show);
// Fills the strip from the import list, page counted from 0.
void STRIP_LOAD(long page);
