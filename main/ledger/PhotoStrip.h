// The editor's photo strip: ten cells a page of the open folder's photographs (or of an import
// source's), its page buttons and label, the selection a user makes on it, the shooting-date entry
// on a cell, and the drag of a photograph towards the ledger's slots and the tree.
//
// The strip owns its controls, the page it shows and what it showed; the selection flags are the
// editor's (EditorSelection::SelectFlags), which the editor hands to the import windows. What it
// needs of the editor it asks through the hooks the editor installs.
#pragma once

#include "main/core/EditorSelection.h"
#include "platform/ui/DateBox.h"
#include "platform/ui/InWindowDrag.h"
#include "platform/ui/PictureBox.h"

#include <QPoint>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

// The file list controls of the window: one folder's files matching a pattern, in name order,
// names kept as the bytes the folder holds.
struct PhotoFileList {
    std::string Path;
    std::string Pattern = "*.jpg;*.jpeg;*.bmp;*.tiff";
    std::vector<std::string> Files;
    // Lists the folder again; a folder that cannot be listed gives an empty list and false.
    // A folder whose entries have not changed since the last listing (same modification time)
    // keeps its list: the strip refreshes on every page change.
    bool Refresh();
    long ListCount() const { return static_cast<long>(Files.size()); }

  private:
    std::string listedPath_, listedPattern_;
    long long listedStamp_ = -1;
    bool trustListing_ = false;
};

class PhotoStrip
{
  public:
    // `selection` is the editor's, which outlives the strip.
    explicit PhotoStrip(EditorSelection &selection) : selection_(selection) {}

    // What the strip asks of the editor around it.
    struct Hooks {
        // Key of the tree node last opened ("ctor", "ctor\work", or the root's key).
        std::function<std::string()> openedKey;
        // Points filGazou at the opened node's folder and lists it again.
        std::function<void()> refreshWorkList;
        // A press on the strip takes the selection away from the ledger's slots.
        std::function<void()> clearSlotSelection;
        // The shooting date of `file` was changed on disk.
        std::function<void(const std::string &file)> dateChanged;
        // The right button on a cell: the enlarged view of DetailPhotoNo.
        std::function<void()> showEnlarged;
    };

    // Makes the controls on `window` with the strip's label at (left, top).
    void Build(QWidget *window, int left, int top);
    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // Routes the controls' events to the handlers below, each under RunEventHandler.
    void ConnectEvents();
    ui::InWindowDrag &Drag() { return drag_; }

    // ---- controls ----
    std::array<ui::PictureBox *, 10> PicMask{}, PicGazou{};
    std::array<QLabel *, 10> LblGazou{};
    std::array<ui::DateBox *, 10> imDate{};
    QLabel *imGazou = nullptr;
    QPushButton *CmdGazouUp = nullptr, *CmdGazouDown = nullptr, *cmdAllselect = nullptr;
    PhotoFileList filGazou, FilGazouInput;

    // ---- what the strip shows and what was pressed ----
    long StripPage = 0;       // page shown, from 1, ten photographs a page
    long ImportStripMode = 0; // 1 while the strip shows the import list (the editor's import view)
    std::array<std::string, 10> StripFiles; // file name in cell 0 to 9, "" for an empty cell
    std::array<long, 10> StripMarks{};      // 1 for a photograph the saved ledger holds
    long StripAnchorCell = 0;               // cell of the last plain press, anchor of a range
    // The photograph offered to ledger slot 1, 2, 3 by the last press or drag.
    std::string DragFile1, DragFile2, DragFile3;
    long PressPlain = 0, PressShift = 0, PressCtrl = 0, PressedInLedger = 0;
    long DateEditing = 0;
    std::string DateBeforeEdit;

    // ---- filling and paging ----
    void LoadWorkStrip(long page);
    void StripLoadImport(long page);
    void CmdGazouDown_Click();
    void CmdGazouUp_Click();
    void ShowStripLabel(long count);
    void ShowStripPageLabel();
    void CountStripCells(long &count);
    void IsInLedger(long &found, long cell, long page);
    void SetEnabled(bool enabled);

    // ---- mouse and selection ----
    void PicGazou_MouseDown(int c, int button, int shift);
    void PicGazou_MouseMove(int c, int button, const QPoint &globalPos);
    void PicGazou_MouseUp(int c, int button, const QPoint &globalPos);
    void PicGazou_DblClick(int c);
    void SelectAllStripPhotos();
    long CountSelectedPhotos() const;
    // The selection flags sized to the shown list's length; `reset` clears them all.
    void SizeSelectFlags(bool reset);
    short Flag(long entry) const;
    // Cells drawn selected go back to their plain colour (a slot took the selection).
    void UnmarkSelectedCells();

    // ---- shooting-date entry ----
    void OpenDateEdit(int c);
    void CommitDate(int c);
    void LeaveDate(int c);
    // A press on a strip cell while a date is edited; false when the press ends here.
    bool CloseEditOnPress(int c);

  private:
    void FillStripCell(int i, const std::string &folder, const std::string &name, bool workMode, long page);
    void EmptyStripCell(int i);
    void StepStrip(long step);
    long BaseMaskColour(int i) const;
    const PhotoFileList &ShownList() const;

    QWidget *window_ = nullptr;
    EditorSelection &selection_;
    Hooks hooks_;
    int pressedCell_ = -1;
    int editingCell_ = -1;
    ui::InWindowDrag drag_;
};
