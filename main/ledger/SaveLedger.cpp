// Saving the ledger, the update stamp, and the slot and page edits of the working copy; the
// deletion of a work's folder.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmKesmarDat.h"

#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QLabel>

void frmKesmarDat::LastUsedSlot(long &n) const
{
    n = 0;
    for (long i = 1; i <= editor::SlotCount; ++i)
        if (!LedgerSlotFiles[i].empty())
            n = i;
}

// The whole ledger of the work is replaced in one transaction by one row per filled slot: a
// photograph placed in two slots keeps both (slot by slot, the later slot used to take it from
// the earlier one), and a failure leaves the stored ledger, the working copy and LedgerDirty as
// they were and says so.
bool frmKesmarDat::SaveLedger(long &mode)
{
    SaveOpenWork = mode;
    ui::Hourglass();
    std::string constructor, work;
    bool root = false;
    if (mode != 0) {
        constructor = OpenConstructor;
        work = OpenWork;
    } else {
        long found = 0;
        SplitSelectedWork(work, found);
        constructor = Caption();
        root = openedKey_ == editor::RootKey;
    }
    long sno = 0, kno = 0;
    if (root || !RegisterRow(constructor, work, sno, kno)) {
        ui::MsgBox("管理情報MSに該当施工者、現場名がありませんので保存できません。");
        ui::Arrow();
        return false;
    }
    try {
        db::Transaction transaction(*common.PhotoDb);
        reg::DeleteLedgerSlots(*common.PhotoDb, sno, kno, db::dbFailOnError);
        for (long i = 1; i <= editor::SlotCount; ++i)
            if (!LedgerSlotFiles[i].empty())
                common.PhotoDb->Execute("insert into アルバムDT values(?,?,?,?)",
                                        {sno, kno, i, LedgerSlotFiles[i]}, db::dbFailOnError);
        transaction.Commit();
    } catch (const RunTimeError &err) {
        ui::MsgBox("台帳を保存できませんでした。台帳は変更前のままです。\r\n" + err.description,
                   ui::vbOKOnly | ui::vbExclamation);
        ui::Arrow();
        return false;
    }
    LedgerDirty = 0;

    if (mode == 0) {
        LoadLedgerSlots();
        ReadLedgerPage();
        long last = 0;
        LedgerLastPno(work, last);
        ShowPageLabel(last);
        RefreshWorkList();
        strip_.LoadWorkStrip(common.StripPage - 1);
    }
    if (mode != 2 && strip_.filGazou.ListCount() > 0)
        strip_.SizeSelectFlags(true);
    StampUpdateDate(constructor, work);
    strip_.ShowStripPageLabel();
    ui::Arrow();
    return true;
}

// Stamps the saved work and its constructor, named by the caller: in every mode that is the
// work whose ledger was written, not whatever the tree selects by then.
void frmKesmarDat::StampUpdateDate(const std::string &constructor, const std::string &work)
{
    reg::StampUpdateDate(*common.PhotoDb, constructor, work, text::formatYyyymmdd(text::today()));
}

void frmKesmarDat::NewLedgerPage()
{
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    if (found != 1) {
        const std::string nodeText = tree_.TreeView1->HasNode(openedKey_)
                                         ? tree_.TreeView1->NodeText(openedKey_)
                                         : tree_.TreeView1->SelectedText();
        ui::MsgBox("台帳登録できません(" + nodeText + ")");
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
    common.CurrentPage = page;
    long lastPno = 0;
    LedgerLastPno(work, lastPno);
    ShowPageLabel(lastPno);
    for (int s = 0; s < 3; ++s) {
        ClearSlot(s, true);
        PicDai[s]->SetBackColor(editor::White);
    }
}

void frmKesmarDat::ClearSelectedSlot()
{
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    // Without an open work there is no ledger to edit.
    if (found != 1)
        return;
    LedgerDirty = 1;
    long any = 0, index = -1;
    FindSelectedPhoto(any, index);
    if (any != 1 || index < 0 || index > 2)
        return;
    const long pno = (common.CurrentPage - 1) * 3 + index + 1;
    if (pno >= 1 && pno <= editor::SlotCount)
        LedgerSlotFiles[pno].clear();
    ClearSlot(static_cast<int>(index), true);
}

// Every failure comes back to the caller, which decides what the work's deletion does next;
// nothing here ends the program.
std::optional<RunTimeError> frmKesmarDat::DeleteWorkFolder(const std::string &path)
{
    try {
        files::deleteFolder(path);
        return std::nullopt;
    } catch (const RunTimeError &err) {
        if (err.number == 75) {
            ui::MsgBox("パス名が無効です。うまく現場フォルダを削除できませんでした。");
            if (LedgerDirty == 1) {
                const std::string node = tree_.TreeView1->SelectedText();
                if (ui::MsgBox(node + "の台帳内容が変更されています。保存してもよろしいですか？",
                               ui::vbOKCancel, node + "の保存") == ui::vbOK) {
                    long mode = 0;
                    SaveLedger(mode);
                }
            }
            ui::MsgBox("もう一度やり直してください");
        }
        ui::Arrow();
        return err;
    }
}
