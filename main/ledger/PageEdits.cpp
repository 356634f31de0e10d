// Reshaping the working copy of the ledger (pages and slots inserted and deleted) and deleting
// strip photographs with their detail rows.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmKesmarDat.h"

#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <algorithm>

namespace
{

// An insertion never pushes a photograph out of the ledger's last slots without a word.
constexpr const char *ledgerFullMessage = "台帳の最後のページに写真があるため、挿入できません。";

} // namespace

void frmKesmarDat::InsertLedgerPage()
{
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    if (found != 1 || common.CurrentPage < editor::FirstPage || common.CurrentPage > editor::LastPage)
        return;
    for (long i = editor::SlotCount - 2; i <= editor::SlotCount; ++i) {
        if (!LedgerSlotFiles[i].empty()) {
            ui::MsgBox(ledgerFullMessage, ui::vbOKOnly | ui::vbExclamation);
            return;
        }
    }
    LedgerDirty = 1;
    const long first = (common.CurrentPage - 1) * 3 + 1;
    for (long i = editor::SlotCount; i >= first + 3; --i)
        LedgerSlotFiles[i] = LedgerSlotFiles[i - 3];
    for (long i = first; i < first + 3; ++i)
        LedgerSlotFiles[i].clear();
    for (int s = 0; s < 3; ++s) {
        ClearSlot(s, true);
        PicDai[s]->SetBackColor(editor::White);
    }
    ui::Arrow();
}

void frmKesmarDat::InsertLedgerSlot()
{
    FindSelectedPhoto(common.SelectedPhotoCount, common.DetailPhotoNo);
    if (common.SelectedPhotoCount != 1 || common.DetailPhotoNo < 0 || common.DetailPhotoNo > 2) {
        ui::MsgBox("挿入する台帳画像を選択してください。");
        return;
    }
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    if (found != 1 || common.CurrentPage < editor::FirstPage || common.CurrentPage > editor::LastPage)
        return;
    if (!LedgerSlotFiles[editor::SlotCount].empty()) {
        ui::MsgBox(ledgerFullMessage, ui::vbOKOnly | ui::vbExclamation);
        return;
    }
    LedgerDirty = 1;
    ui::Hourglass();
    const long p = (common.CurrentPage - 1) * 3 + common.DetailPhotoNo + 1;
    for (long k = editor::SlotCount; k > p; --k)
        LedgerSlotFiles[k] = LedgerSlotFiles[k - 1];
    LedgerSlotFiles[p].clear();
    ShowLedgerPage();
    std::fill(common.SelectFlags.begin(), common.SelectFlags.end(), 0);
    ui::Arrow();
}

void frmKesmarDat::DeleteLedgerPage()
{
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    if (found != 1 || common.CurrentPage < editor::FirstPage || common.CurrentPage > editor::LastPage)
        return;
    if (ui::MsgBox("開かれている台帳ページを削除してもよろしいですか？", ui::vbOKCancel,
                   "台帳" + std::to_string(common.CurrentPage) + "ページ削除") != ui::vbOK) {
        ui::Arrow();
        return;
    }
    LedgerDirty = 1;
    const long first = (common.CurrentPage - 1) * 3 + 1;
    for (long k = first; k <= editor::SlotCount - 3; ++k)
        LedgerSlotFiles[k] = LedgerSlotFiles[k + 3];
    for (long k = editor::SlotCount - 2; k <= editor::SlotCount; ++k)
        LedgerSlotFiles[k].clear();
    ShowLedgerPage();
    std::fill(common.SelectFlags.begin(), common.SelectFlags.end(), 0);
}

void frmKesmarDat::DeleteSelection()
{
    FindSelectedPhoto(common.SelectedPhotoCount, common.DetailPhotoNo);
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    if (common.SelectedPhotoCount == 0) {
        DeleteLedgerPage();
        long last = 0;
        LedgerLastPno(work, last);
        if (found == 1)
            ShowPageLabel(last);
        return;
    }
    if (common.DetailPhotoNo >= 3) {
        DeleteSelectedPhotos();
        return;
    }
    if (found != 1 || common.CurrentPage < editor::FirstPage || common.CurrentPage > editor::LastPage)
        return;
    ui::Hourglass();
    if (ui::MsgBox("選択された台帳画像を削除してもよろしいですか？", ui::vbOKCancel, "台帳画像削除") !=
        ui::vbOK) {
        ui::Arrow();
        return;
    }
    LedgerDirty = 1;
    const long p = (common.CurrentPage - 1) * 3 + common.DetailPhotoNo + 1;
    for (long k = p; k < editor::SlotCount; ++k)
        LedgerSlotFiles[k] = LedgerSlotFiles[k + 1];
    LedgerSlotFiles[editor::SlotCount].clear();
    ShowLedgerPage();
    ui::Arrow();
}

// Each photograph goes with its detail row or not at all: the row's deletion is committed only
// once the file is gone, and the first failure stops with the file named.
void frmKesmarDat::DeleteSelectedPhotos()
{
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    const long n = std::min<long>(strip_.filGazou.ListCount(), static_cast<long>(common.SelectFlags.size()));
    for (long i = 0; i < n; ++i) {
        if (common.SelectFlags[i] != 1)
            continue;
        long saved = 0;
        strip_.IsInLedger(saved, i, 0);
        const bool inWorkingCopy = found == 1 && std::find(LedgerSlotFiles.begin() + 1, LedgerSlotFiles.end(),
                                                           strip_.filGazou.Files[i]) != LedgerSlotFiles.end();
        if (saved == 1 || inWorkingCopy) {
            ui::MsgBox("台帳に登録されている画像は削除できません。");
            ui::Arrow();
            return;
        }
    }
    if (ui::MsgBox("選択された画像を削除してもよろしいですか？", ui::vbOKCancel | ui::vbCritical,
                   "画像削除") != ui::vbOK ||
        ui::MsgBox("本当によろしいですか？", ui::vbOKCancel | ui::vbCritical, "画像削除") != ui::vbOK) {
        ui::Arrow();
        return;
    }
    const std::string constructor = Caption();
    long sno = 0, kno = 0;
    const bool registered = RegisterRow(constructor, found == 1 ? work : std::string(), sno, kno);
    const std::vector<std::string> entries = strip_.filGazou.Files;
    for (long i = 0; i < n; ++i) {
        if (common.SelectFlags[i] != 1)
            continue;
        const std::string &file = entries[i];
        const std::string path = strip_.filGazou.Path + "/" + file;
        try {
            if (file.find_first_of("*?") != std::string::npos || !files::isInside(path, common.FileDir))
                throw RunTimeError(53, "File not found");
            db::Transaction transaction(*common.PhotoDb);
            if (registered)
                common.PhotoDb->Execute("delete from 写真詳細DT where sno = ? and kno = ? and ファイル名 = ?",
                                        {sno, kno, file}, db::dbFailOnError);
            files::deleteFile(path);
            transaction.Commit();
        } catch (const RunTimeError &err) {
            ui::MsgBox(file + "を削除できませんでした。\r\n" + err.description,
                       ui::vbOKOnly | ui::vbExclamation);
            break;
        }
    }
    RefreshWorkList();
    strip_.SizeSelectFlags(true);
    strip_.LoadWorkStrip(common.StripPage - 1);
    strip_.ShowStripPageLabel();
    ui::Arrow();
}
