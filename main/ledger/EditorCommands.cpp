// The toolbar's keys, the detail window of the selected photograph, and the deletion of the
// selection: a slot's photograph, the strip's photographs with their detail rows, or the page.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmKesmarDat.h"

#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <algorithm>

namespace
{

// Follows the open work's name in the OK/Cancel prompt shown before a changed ledger is saved.
constexpr const char *changedQuestion = "の台帳内容が変更されています。保存してもよろしいですか？";

} // namespace

// A key that matches no branch does nothing. Branches that need a selected work call
// SplitSelectedWork and test found before they use work.
void frmKesmarDat::Toolbar1_ButtonClick(const std::string &key)
{
    std::string work;
    long found = 0;
    if (key == "Hozon") {
        long mode = 0;
        // Mode 0 saves the work selected in the tree and, on success, reloads the page and its
        // label.
        pages_.SaveLedger(mode);
    } else if (key == "PRT") {
        SplitSelectedWork(work, found);
        if (found != 1) {
            ui::MsgBox("印刷したい現場を選択してください");
            return;
        }
        long sno = 0, kno = 0;
        // HasLedgerSlots runs only once FindNumbers has found a register row for the work.
        const bool stored = reg::FindNumbers(*common.PhotoDb, Caption(), work, sno, kno) &&
                            photos::HasLedgerSlots(*common.PhotoDb, sno, kno);
        if (!stored) {
            ui::MsgBox("台帳が登録されておりません。");
            return;
        }
        // The hourglass stays up for the review window, which is skipped without a message when no
        // review service is set.
        ui::Hourglass();
        if (services_.showReviewWindow)
            services_.showReviewWindow(*this, false, {});
        ui::Arrow();
    } else if (key == "KaniPRT") {
        SplitSelectedWork(work, found);
        std::array<std::string, 3> quickPrintFiles;
        for (long i = 1; i <= 3; ++i) {
            // The open page's three slots: page 2 gives pno 4, 5 and 6. With found 0 all three
            // names stay empty, and a pno outside 1..SlotCount is never read.
            const long pno = (selection_.CurrentPage - 1) * 3 + i;
            if (found != 0 && pno >= 1 && pno <= editor::SlotCount)
                quickPrintFiles[std::size_t(i - 1)] = text::trim(pages_.LedgerSlotFiles[pno]);
        }
        if (services_.showReviewWindow)
            services_.showReviewWindow(*this, true, quickPrintFiles);
    } else if (key == "NewCo") {
        if (ui::MsgBox("新規現場を作成してもよろしいですか？", ui::vbOKCancel, "新規現場") != ui::vbOK)
            return;
        const std::string selected = tree_.TreeView1->SelectedKey();
        // This check runs after the confirmation. It refuses an empty selection, the root key and
        // the unsorted box key.
        if (selected.empty() || selected == editor::RootKey || selected == "未整理BOX") {
            ui::MsgBox("選択フォルダ以下に現場フォルダは作成できません");
            return;
        }
        tree_.opNewgenba_Click();
    } else if (key == "Kesmar") {
        common.CurrentConstructor = Caption();
        SplitSelectedWork(selection_.TreeWorkKey, found);
        if (found == 0)
            selection_.TreeWorkKey.clear();
        selection_.ImportTarget = common.CurrentConstructor + "\\" + selection_.TreeWorkKey;
        if (!services_.showIntakeWindow)
            return;
        services_.showIntakeWindow(*this);
        OpenSelectedNode();
    } else if (key == "SCAN") {
        // The scan and the scan window must both be provided; the scan runs first.
        if (!services_.twainScan || !services_.showScanWindow)
            return;
        services_.twainScan(*this);
        services_.showScanWindow(*this);
    } else if (key == "PageIns") {
        pages_.InsertLedgerPage();
    } else if (key == "GazouIns") {
        pages_.InsertLedgerSlot();
    } else if (key == "NewDaichou") {
        SplitSelectedWork(work, found);
        SetLedgerVisible(found == 1 ? 1 : 0);
        pages_.NewLedgerPage();
    } else if (key == "CLEAR") {
        pages_.ClearSelectedSlot();
    } else if (key == "PageDEL") {
        pages_.DeleteLedgerPage();
    } else if (key == "DEL") {
        DeleteSelection();
    } else if (key == "Detail") {
        OpenSelectedPhotoDetail();
    } else if (key == "END") {
        if (AskSaveOnEnd()) {
            // When AskSaveOnEnd returns false the editor stays open; otherwise closing_ is set
            // before accept().
            closing_ = true;
            accept();
        }
    }
}

void frmKesmarDat::OpenSelectedPhotoDetail()
{
    // DetailPhotoNo 0 to 2 names a slot of the open page, and 3 and up names a strip file.
    FindSelectedPhoto(pages_.SelectedPhotoCount, selection_.DetailPhotoNo);
    if (pages_.SelectedPhotoCount != 1) {
        ui::MsgBox("画像を選択してください");
        return;
    }
    // Cancel leaves without opening the window; LedgerDirty is cleared once SaveLedger returns.
    if (pages_.LedgerDirty == 1) {
        if (ui::MsgBox(pages_.OpenWork + changedQuestion, ui::vbOKCancel, "台帳保存") != ui::vbOK)
            return;
        long mode = 0;
        pages_.SaveLedger(mode);
        pages_.LedgerDirty = 0;
    }
    // A slot photograph needs a selected work with a detail row at its pno: page 3 with
    // DetailPhotoNo 1 gives (3-1)*3+1+1 = 8. Strip photographs skip this check.
    if (selection_.DetailPhotoNo >= 0 && selection_.DetailPhotoNo <= 2) {
        std::string work;
        long found = 0;
        SplitSelectedWork(work, found);
        const long pno = (selection_.CurrentPage - 1) * 3 + selection_.DetailPhotoNo + 1;
        if (found != 1 || !reg::HasSlotDetail(*common.PhotoDb, Caption(), work, pno)) {
            ui::MsgBox("台帳画像情報がありません。");
            return;
        }
    }
    // A photograph whose file was moved or deleted outside has no picture to show and none to
    // save: it is named and the window stays shut, rather than opening on items without their
    // file's values.
    if (const std::string missing = MissingPhotoFile(); !missing.empty()) {
        ui::MsgBox("写真ファイルが見つかりません。\n" + drive::shownPath(missing));
        return;
    }
    // The detail window belongs to photo intake; the hub gives it (a lone editor, as in some
    // tests, ends the command here).
    if (!services_.showDetailWindow)
        return;
    // When the window returns true, the update date is stamped and the page, the work list and the
    // strip are reloaded, the strip at its current page.
    if (services_.showDetailWindow(*this)) {
        std::string work;
        long found = 0;
        SplitSelectedWork(work, found);
        LedgerPages::StampUpdateDate(Caption(), work);
        pages_.ReadLedgerPage();
        RefreshWorkList();
        strip_.LoadWorkStrip(strip_.StripPage - 1);
        strip_.SizeSelectFlags(true);
    }
    ui::Arrow();
}

std::string frmKesmarDat::MissingPhotoFile() const
{
    std::string name;
    // A strip photograph is read at DetailPhotoNo minus 3, so 4 reads Files[1]. An out-of-range
    // number or an empty name returns empty, which means nothing is missing.
    const long no = selection_.DetailPhotoNo;
    const long pno = (selection_.CurrentPage - 1) * 3 + no + 1;
    if (no >= 0 && no <= 2 && pno >= 1 && pno <= editor::SlotCount)
        name = pages_.LedgerSlotFiles[static_cast<std::size_t>(pno)];
    else if (no >= 3 && no - 3 < static_cast<long>(strip_.filGazou.Files.size()))
        name = strip_.filGazou.Files[static_cast<std::size_t>(no - 3)];
    if (name.empty())
        return {};
    const std::string folder = WorkTree::FolderOfKey(openedKey_);
    try {
        // The name is trimmed and resolved in the open node's folder. An existing file returns
        // empty; otherwise the full path is returned for the message.
        const std::string path = files::childPath(folder, text::trim(name)).string();
        return files::fileExists(path) ? std::string() : path;
    } catch (const RunTimeError &) {
        // A stored name that is no file name of the folder names no file there.
        return folder + "/" + name;
    }
}

void frmKesmarDat::DeleteSelection()
{
    // With nothing selected, the open page is deleted and the label is redrawn only when a work is
    // selected. Numbers 3 and up delete strip photographs, and 0 to 2 delete that slot.
    FindSelectedPhoto(pages_.SelectedPhotoCount, selection_.DetailPhotoNo);
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    if (pages_.SelectedPhotoCount == 0) {
        pages_.DeleteLedgerPage();
        long last = 0;
        pages_.LedgerLastPno(work, last);
        if (found == 1)
            pages_.ShowPageLabel(last);
        return;
    }
    if (selection_.DetailPhotoNo >= 3) {
        DeleteSelectedPhotos();
        return;
    }
    pages_.DeleteSlot(selection_.DetailPhotoNo);
}

// Each photograph goes with its detail row or not at all: the row's deletion is committed only
// once the file is gone, and the first failure stops with the file named.
void frmKesmarDat::DeleteSelectedPhotos()
{
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    // Both the strip list and the flags bound the loop, so neither is read past its end.
    const long n =
        std::min<long>(strip_.filGazou.ListCount(), static_cast<long>(selection_.SelectFlags.size()));
    // The first pass asks no questions. One selected photograph in the stored ledger, or with a
    // work selected in the unsaved working copy, stops the whole deletion.
    for (long i = 0; i < n; ++i) {
        if (selection_.SelectFlags[i] != 1)
            continue;
        long saved = 0;
        strip_.IsInLedger(saved, i, 0);
        const bool inWorkingCopy = found == 1 && pages_.HoldsFile(strip_.filGazou.Files[i]);
        if (saved == 1 || inWorkingCopy) {
            ui::MsgBox("台帳に登録されている画像は削除できません。");
            ui::Arrow();
            return;
        }
    }
    // The second question is asked only after OK on the first, and Cancel on either deletes
    // nothing.
    if (ui::MsgBox("選択された画像を削除してもよろしいですか？", ui::vbOKCancel | ui::vbCritical,
                   "画像削除") != ui::vbOK ||
        ui::MsgBox("本当によろしいですか？", ui::vbOKCancel | ui::vbCritical, "画像削除") != ui::vbOK) {
        ui::Arrow();
        return;
    }
    const std::string constructor = Caption();
    long sno = 0, kno = 0;
    // With no work selected the lookup uses an empty work. Without a register row only the files
    // are deleted.
    const bool registered =
        reg::FindNumbers(*common.PhotoDb, constructor, found == 1 ? work : std::string(), sno, kno);
    const std::vector<std::string> entries = strip_.filGazou.Files;
    for (long i = 0; i < n; ++i) {
        if (selection_.SelectFlags[i] != 1)
            continue;
        const std::string &file = entries[i];
        const std::string path = strip_.filGazou.Path + "/" + file;
        try {
            // A name with * or ? or a path outside common.FileDir is raised as error 53. It then
            // counts as a failure and ends the loop like any other.
            if (file.find_first_of("*?") != std::string::npos || !files::isInside(path, common.FileDir))
                throw RunTimeError(53, "File not found");
            db::Transaction transaction(*common.PhotoDb);
            if (registered)
                photos::DeletePhotoRow(*common.PhotoDb, sno, kno, file, db::dbFailOnError);
            files::deleteFile(path);
            // A RunTimeError from either step reaches the catch without Commit.
            transaction.Commit();
        } catch (const RunTimeError &err) {
            ui::MsgBox(file + "を削除できませんでした。\r\n" + err.description,
                       ui::vbOKOnly | ui::vbExclamation);
            break;
        }
    }
    // The list and strip are refreshed even when the loop stopped early.
    RefreshWorkList();
    strip_.SizeSelectFlags(true);
    strip_.LoadWorkStrip(strip_.StripPage - 1);
    strip_.ShowStripPageLabel();
    ui::Arrow();
}
