// Reshaping the working copy of the ledger: pages and slots inserted, cleared and deleted, and
// a new page after the last used slot.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/LedgerPages.h"

#include "main/core/common.h"

#include "platform/ui/ui.h"

#include <algorithm>

namespace
{

// An insertion never pushes a photograph out of the ledger's last slots without a word.
constexpr const char *ledgerFullMessage = "台帳の最後のページに写真があるため、挿入できません。";

} // namespace

void LedgerPages::LastUsedSlot(long &n) const
{
    n = 0;
    for (long i = 1; i <= editor::SlotCount; ++i)
        if (!LedgerSlotFiles[i].empty())
            n = i;
}

void LedgerPages::NewLedgerPage()
{
    std::string work;
    long found = 0;
    hooks_.splitSelectedWork(work, found);
    if (found != 1) {
        ui::MsgBox("台帳登録できません(" + hooks_.openedNodeText() + ")");
        return;
    }
    long last = 0;
    LastUsedSlot(last);
    const long page = last == 0 ? 1 : (last + 2) / 3 + 1;
    if (page > editor::LastPage) {
        // Slot 300 is filled: a page after it has no place in the ledger.
        ui::MsgBox("台帳は" + std::to_string(editor::LastPage) + "ページまでです。");
        return;
    }
    selection_.CurrentPage = page;
    // The new page counts as the last one: the label reads it as page and page count alike.
    ShowPageLabel(last + 3);
    for (int s = 0; s < 3; ++s)
        ClearSlot(s, true);
    ClearSlotSelection();
}

void LedgerPages::ClearSelectedSlot()
{
    std::string work;
    long found = 0;
    hooks_.splitSelectedWork(work, found);
    // Without an open work there is no ledger to edit.
    if (found != 1)
        return;
    long any = 0, index = -1;
    hooks_.findSelectedPhoto(any, index);
    // With no slot selected nothing is cleared, and closing must not ask to save a ledger that
    // did not change.
    if (any != 1 || index < 0 || index > 2)
        return;
    LedgerDirty = 1;
    const long pno = (selection_.CurrentPage - 1) * 3 + index + 1;
    if (pno >= 1 && pno <= editor::SlotCount)
        LedgerSlotFiles[pno].clear();
    ClearSlot(static_cast<int>(index), true);
}

void LedgerPages::InsertLedgerPage()
{
    std::string work;
    long found = 0;
    hooks_.splitSelectedWork(work, found);
    if (found != 1 || !OnOpenPage())
        return;
    for (long i = editor::SlotCount - 2; i <= editor::SlotCount; ++i) {
        if (!LedgerSlotFiles[i].empty()) {
            ui::MsgBox(ledgerFullMessage, ui::vbOKOnly | ui::vbExclamation);
            return;
        }
    }
    LedgerDirty = 1;
    const long first = (selection_.CurrentPage - 1) * 3 + 1;
    for (long i = editor::SlotCount; i >= first + 3; --i)
        LedgerSlotFiles[i] = LedgerSlotFiles[i - 3];
    for (long i = first; i < first + 3; ++i)
        LedgerSlotFiles[i].clear();
    for (int s = 0; s < 3; ++s)
        ClearSlot(s, true);
    ClearSlotSelection();
    ui::Arrow();
}

void LedgerPages::InsertLedgerSlot()
{
    hooks_.findSelectedPhoto(SelectedPhotoCount, selection_.DetailPhotoNo);
    if (SelectedPhotoCount != 1 || selection_.DetailPhotoNo < 0 || selection_.DetailPhotoNo > 2) {
        ui::MsgBox("挿入する台帳画像を選択してください。");
        return;
    }
    std::string work;
    long found = 0;
    hooks_.splitSelectedWork(work, found);
    if (found != 1 || !OnOpenPage())
        return;
    if (!LedgerSlotFiles[editor::SlotCount].empty()) {
        ui::MsgBox(ledgerFullMessage, ui::vbOKOnly | ui::vbExclamation);
        return;
    }
    LedgerDirty = 1;
    ui::Hourglass();
    const long p = (selection_.CurrentPage - 1) * 3 + selection_.DetailPhotoNo + 1;
    for (long k = editor::SlotCount; k > p; --k)
        LedgerSlotFiles[k] = LedgerSlotFiles[k - 1];
    LedgerSlotFiles[p].clear();
    ShowLedgerPage();
    std::fill(selection_.SelectFlags.begin(), selection_.SelectFlags.end(), 0);
    ui::Arrow();
}

void LedgerPages::DeleteLedgerPage()
{
    std::string work;
    long found = 0;
    hooks_.splitSelectedWork(work, found);
    if (found != 1 || !OnOpenPage())
        return;
    if (ui::MsgBox("開かれている台帳ページを削除してもよろしいですか？", ui::vbOKCancel,
                   "台帳" + std::to_string(selection_.CurrentPage) + "ページ削除") != ui::vbOK) {
        ui::Arrow();
        return;
    }
    LedgerDirty = 1;
    const long first = (selection_.CurrentPage - 1) * 3 + 1;
    for (long k = first; k <= editor::SlotCount - 3; ++k)
        LedgerSlotFiles[k] = LedgerSlotFiles[k + 3];
    for (long k = editor::SlotCount - 2; k <= editor::SlotCount; ++k)
        LedgerSlotFiles[k].clear();
    ShowLedgerPage();
    std::fill(selection_.SelectFlags.begin(), selection_.SelectFlags.end(), 0);
}

void LedgerPages::DeleteSlot(long index)
{
    std::string work;
    long found = 0;
    hooks_.splitSelectedWork(work, found);
    if (found != 1 || !OnOpenPage())
        return;
    ui::Hourglass();
    if (ui::MsgBox("選択された台帳画像を削除してもよろしいですか？", ui::vbOKCancel, "台帳画像削除") !=
        ui::vbOK) {
        ui::Arrow();
        return;
    }
    LedgerDirty = 1;
    const long p = (selection_.CurrentPage - 1) * 3 + index + 1;
    for (long k = p; k < editor::SlotCount; ++k)
        LedgerSlotFiles[k] = LedgerSlotFiles[k + 1];
    LedgerSlotFiles[editor::SlotCount].clear();
    ShowLedgerPage();
    ui::Arrow();
}
