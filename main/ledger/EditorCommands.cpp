// The toolbar's keys and the detail window of the selected photograph.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmKesmarDat.h"

#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"

std::function<void(QWidget *)> frmKesmarDat::ShowReviewWindow, frmKesmarDat::ShowIntakeWindow,
    frmKesmarDat::ShowScanWindow, frmKesmarDat::ShowDetailWindow;
std::function<void()> frmKesmarDat::TwainScan;
std::function<void(const std::string &, const std::function<void()> &, QWidget *)>
    frmKesmarDat::TakeWorksOver;

namespace
{

constexpr const char *changedQuestion = "の台帳内容が変更されています。保存してもよろしいですか？";

} // namespace

void frmKesmarDat::Toolbar1_ButtonClick(const std::string &key)
{
    std::string work;
    long found = 0;
    if (key == "Hozon") {
        long mode = 0;
        SaveLedger(mode);
    } else if (key == "PRT") {
        SplitSelectedWork(work, found);
        if (found != 1) {
            ui::MsgBox("印刷したい現場を選択してください");
            return;
        }
        long sno = 0, kno = 0;
        const bool stored =
            RegisterRow(Caption(), work, sno, kno) && reg::HasLedgerSlots(*common.PhotoDb, sno, kno);
        if (!stored) {
            ui::MsgBox("台帳が登録されておりません。");
            return;
        }
        ui::Hourglass();
        common.PrintMode = 1;
        if (ShowReviewWindow)
            ShowReviewWindow(this);
        ui::Arrow();
    } else if (key == "KaniPRT") {
        common.PrintMode = 1;
        SplitSelectedWork(work, found);
        for (long i = 1; i <= 3; ++i) {
            common.QuickPrintFiles[i].clear();
            const long pno = (common.CurrentPage - 1) * 3 + i;
            if (found != 0 && pno >= 1 && pno <= editor::SlotCount)
                common.QuickPrintFiles[i] = text::trim(LedgerSlotFiles[pno]);
        }
        common.QuickPrint = 1;
        if (ShowReviewWindow)
            ShowReviewWindow(this);
        common.QuickPrint = 0;
    } else if (key == "NewCo") {
        if (ui::MsgBox("新規現場を作成してもよろしいですか？", ui::vbOKCancel, "新規現場") != ui::vbOK)
            return;
        const std::string selected = tree_.TreeView1->SelectedKey();
        if (selected.empty() || selected == editor::RootKey || selected == "未整理BOX") {
            ui::MsgBox("選択フォルダ以下に現場フォルダは作成できません");
            return;
        }
        tree_.opNewgenba_Click();
    } else if (key == "Kesmar") {
        common.CurrentConstructor = Caption();
        SplitSelectedWork(common.TreeWorkKey, found);
        if (found == 0)
            common.TreeWorkKey.clear();
        common.ImportTarget = common.CurrentConstructor + "\\" + common.TreeWorkKey;
        if (!ShowIntakeWindow)
            return;
        ShowIntakeWindow(this);
        OpenSelectedNode();
    } else if (key == "SCAN") {
        if (!TwainScan || !ShowScanWindow)
            return;
        TwainScan();
        ShowScanWindow(this);
    } else if (key == "PageIns") {
        InsertLedgerPage();
    } else if (key == "GazouIns") {
        InsertLedgerSlot();
    } else if (key == "NewDaichou") {
        SplitSelectedWork(work, found);
        SetLedgerVisible(found == 1 ? 1 : 0);
        NewLedgerPage();
    } else if (key == "CLEAR") {
        ClearSelectedSlot();
    } else if (key == "PageDEL") {
        DeleteLedgerPage();
    } else if (key == "DEL") {
        DeleteSelection();
    } else if (key == "Detail") {
        OpenSelectedPhotoDetail();
    } else if (key == "END") {
        if (AskSaveOnEnd()) {
            closing_ = true;
            accept();
        }
    }
}

void frmKesmarDat::OpenSelectedPhotoDetail()
{
    FindSelectedPhoto(common.SelectedPhotoCount, common.DetailPhotoNo);
    if (common.SelectedPhotoCount != 1) {
        ui::MsgBox("画像を選択してください");
        return;
    }
    if (LedgerDirty == 1) {
        if (ui::MsgBox(OpenWork + changedQuestion, ui::vbOKCancel, "台帳保存") != ui::vbOK)
            return;
        long mode = 0;
        SaveLedger(mode);
        LedgerDirty = 0;
    }
    if (common.DetailPhotoNo >= 0 && common.DetailPhotoNo <= 2) {
        std::string work;
        long found = 0;
        SplitSelectedWork(work, found);
        const long pno = (common.CurrentPage - 1) * 3 + common.DetailPhotoNo + 1;
        auto rs = common.PhotoDb->OpenRecordset(
            "select album.pno from 管理情報MS kanri, 写真詳細DT syasin, アルバムDT album"
            " where kanri.sno = syasin.sno and kanri.sno = album.sno and kanri.kno = syasin.kno"
            " and kanri.kno = album.kno and syasin.ファイル名 = album.ファイル名"
            " and " +
                std::string(reg::ConstructorIs) + " and " + reg::WorkIs + " and album.pno = ?",
            {Caption(), work, pno});
        if (found != 1 || rs->Eof()) {
            ui::MsgBox("台帳画像情報がありません。");
            return;
        }
    }
    // The detail window belongs to photo intake; the hub installs it (a lone editor, as in some
    // tests, ends the command here).
    if (!ShowDetailWindow)
        return;
    ShowDetailWindow(this);
    if (common.DetailSaved == 1) {
        std::string work;
        long found = 0;
        SplitSelectedWork(work, found);
        StampUpdateDate(Caption(), work);
        ReadLedgerPage();
        RefreshWorkList();
        strip_.LoadWorkStrip(common.StripPage - 1);
        strip_.SizeSelectFlags(true);
    }
    // Cleared after every showing, so that an earlier save never refreshes a later one.
    common.DetailSaved = 0;
    ui::Arrow();
}
