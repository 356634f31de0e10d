// The editor's ledger page: three slots a page over the working copy of the open work's ledger
// (300 slots, 100 pages), the page buttons and label, the slots' selection and drops, the page and
// slot edits, and the save that alone writes the working copy to the database.
//
// The pages own their controls, the working copy and whether it differs from the saved ledger;
// which node is opened, the caption and the strip stay with the editor, which the pages ask
// through hooks.
#pragma once

#include "main/core/EditorSelection.h"
#include "platform/ui/PictureBox.h"

#include <array>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

class LedgerPages
{
  public:
    // `selection` is the editor's, which outlives the pages.
    explicit LedgerPages(EditorSelection &selection) : selection_(selection) {}

    // What the pages ask of the editor around them.
    struct Hooks {
        // Key of the tree node last opened ("ctor", "ctor\work", or the root's key).
        std::function<std::string()> openedKey;
        // The editor's caption: the constructor of the opened node.
        std::function<std::string()> caption;
        // The opened node's work (found 1 for a work); the caption becomes its constructor.
        std::function<void(std::string &work, long &found)> splitSelectedWork;
        // The photograph selected in a slot or on the strip (the editor's FindSelectedPhoto).
        std::function<void(long &found, long &index)> findSelectedPhoto;
        // A press on a slot takes the selection away from the strip's cells.
        std::function<void()> unmarkStrip;
        // The text of the opened node, for a refusal that names it.
        std::function<std::string()> openedNodeText;
        // The ledger was saved (mode as SaveLedger's): the strip shows the saved marks again.
        std::function<void(long mode)> saved;
    };

    // Makes the controls on `window` in an area at (left, top), `width` wide and `height` tall.
    void Build(QWidget *window, int left, int top, int width, int height);
    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // Routes the page buttons' and slots' clicks to the handlers below, each under
    // RunEventHandler; `openDetail` runs for a double click on a slot or its items.
    void ConnectEvents(const std::function<void()> &openDetail);

    // ---- controls ----
    std::array<ui::PictureBox *, 3> PicDai{}, PicDaichou{}; // slots 1 to 3 at 0 to 2
    std::array<QLabel *, 24> Label1{};
    QLabel *imDaichou = nullptr;
    QPushButton *CmdDaichouUp = nullptr, *CmdDaichouDown = nullptr;
    // The page buttons belong to the ledger page: they show and hide with it.
    QWidget *LedgerArea = nullptr;

    // ---- the working copy ----
    long LedgerDirty = 0;
    std::string OpenConstructor, OpenWork;
    long SaveOpenWork = 0;
    std::array<std::string, 301> LedgerSlotFiles; // pno 1 to 300
    std::array<std::string, 3> PageSlotFiles;
    // The file shown in slot 1, 2, 3 ("" when empty), as drops and page edits left it.
    std::string SlotFile1, SlotFile2, SlotFile3;
    // 1 when the last FindSelectedPhoto found a selected photograph, else 0.
    long SelectedPhotoCount = 0;

    // ---- opening a node ----
    // Forgets the last node's working copy and slots and loads the opened node's saved ledger.
    void ResetForNode();
    // Shows page 1 of the opened work's ledger with its page label.
    void ShowFirstPage(const std::string &work);

    // ---- ledger queries and labels ----
    void LoadLedgerSlots();
    void LedgerLastPno(const std::string &work, long &result);
    void ShowPageLabel(long lastPno);

    // ---- the page ----
    void ReadLedgerPage();
    void ShowLedgerPage();
    void CmdDaichouDown_Click();
    void CmdDaichouUp_Click();

    // ---- slots ----
    void SelectSlot(int s);
    // The selected slot (0 to 2), or -1.
    int SelectedSlot() const;
    void ClearSlotSelection();
    void PicDaichou_DragOver(int s, int state);
    // `offered` is the photograph the strip offers slot s.
    void PicDaichou_DragDrop(int s, const std::string &offered);

    // ---- saving ----
    // False when nothing was saved (no register row, or the database refused the save).
    bool SaveLedger(long &mode);
    static void StampUpdateDate(const std::string &constructor, const std::string &work);
    // The open work's folder is gone: its working copy goes with it.
    void Discard();

    // ---- page and slot edits ----
    void LastUsedSlot(long &n) const;
    void NewLedgerPage();
    void ClearSelectedSlot();
    void InsertLedgerPage();
    void InsertLedgerSlot();
    void DeleteLedgerPage();
    // Deletes the selected slot's photograph from the working copy (DeleteSelection's slot case,
    // slot `index` 0 to 2).
    void DeleteSlot(long index);
    // True when `file` fills a slot of the working copy.
    bool HoldsFile(const std::string &file) const;

  private:
    std::string &SlotValue(int s) { return s == 0 ? SlotFile1 : s == 1 ? SlotFile2 : SlotFile3; }
    // Draws `file` of the opened folder into slot s (0-2), or an empty slot with its name.
    void DrawSlot(int s, const std::string &file);
    std::string SlotFilePath(const std::string &file) const;
    // Draws `file` into slot s and makes it the slot's file.
    void PutInSlot(int s, const std::string &file);
    void ClearSlot(int s, bool labels);
    void FillSlotLabels(int s, const std::string &file, long sno, long kno, bool haveRow);
    void StepPage(long step);
    bool OnOpenPage() const;

    EditorSelection &selection_;
    Hooks hooks_;
};
