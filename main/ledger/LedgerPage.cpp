// The ledger page: the working copy's load, the page read from the database or shown from the
// working copy, the page buttons and labels, and the three slots with their drops.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmKesmarDat.h"

#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QLabel>

namespace
{

// The size each slot picture is loaded at for display.
const QSize slotPictureSize(212, 159);

// Slot 0, 1 and 2 map to common's SlotFile1, SlotFile2 and SlotFile3; any other value falls to
// SlotFile3.
std::string &SlotValue(int s)
{
    return s == 0 ? common.SlotFile1 : s == 1 ? common.SlotFile2 : common.SlotFile3;
}

} // namespace

bool frmKesmarDat::RegisterRow(const std::string &constructor, const std::string &work, long &sno, long &kno)
{
    return reg::FindNumbers(*common.PhotoDb, constructor, work, sno, kno);
}

// The working copy is emptied first, so the root node or no open node leaves it empty. The key
// splits at its first backslash: A\B\C gives constructor A and work B\C, and a key without one
// gives an empty work.
void frmKesmarDat::LoadLedgerSlots()
{
    LedgerSlotFiles.fill("");
    const std::string key = openedKey_;
    if (openedKey_ == editor::RootKey || key.empty())
        return;
    const auto backslash = key.find('\\');
    const std::string constructor = key.substr(0, backslash);
    const std::string work = backslash == std::string::npos ? std::string() : key.substr(backslash + 1);
    auto rs = reg::LedgerSlots(*common.PhotoDb, constructor, work);
    std::string outside;
    // Each stored row fills LedgerSlotFiles[pno], so the copy is indexed from 1. Out-of-range rows
    // are gathered into one message after the loop.
    for (; !rs->Eof(); rs->MoveNext()) {
        const long pno = rs->Fields("pno").AsLong();
        const std::string file = text::trim(rs->Fields("file").AsText());
        if (pno < 1 || pno > editor::SlotCount) {
            // A slot the pages cannot show: writing it into the working copy would reach past it.
            outside += "\r\n" + std::to_string(pno) + ": " + file;
            continue;
        }
        LedgerSlotFiles[pno] = file;
    }
    if (!outside.empty())
        ui::MsgBox("台帳の範囲外の番号の写真は表示されません。" + outside, ui::vbOKOnly | ui::vbExclamation);
}

void frmKesmarDat::LedgerLastPno(const std::string &work, long &result)
{
    // The result stays 0 with no register row, with no work given, or when the work has no slots
    // and max is null.
    result = 0;
    long sno = 0, kno = 0;
    if (!RegisterRow(Caption(), work, sno, kno) || work.empty())
        return;
    auto rs = common.PhotoDb->OpenRecordset(
        "select max(pno) as maxpno from アルバムDT where sno = ? and kno = ?", {sno, kno});
    if (!rs->Eof() && !rs->Fields("maxpno").IsNull())
        result = rs->Fields("maxpno").AsLong();
}

void frmKesmarDat::ShowPageLabel(long lastPno)
{
    // Pages of three are rounded up: lastPno 7 gives 3 pages, 6 gives 2, and 0 gives 0.
    const long pages = (lastPno + 2) / 3;
    imDaichou->setText(editor::ToQt("台帳イメージ  " + std::to_string(common.CurrentPage) + "/" +
                                    std::to_string(pages) + "ﾍﾟｰｼﾞ"));
}

// The file of a stored photograph name in the open work's folder; empty for a name that is not
// one path component (a row brought in from elsewhere), which then reads as a missing file.
std::string frmKesmarDat::SlotFilePath(const std::string &file) const
{
    try {
        return files::childPath(WorkTree::FolderOfKey(openedKey_), text::trim(file)).string();
    } catch (const RunTimeError &) {
        return {};
    }
}

void frmKesmarDat::DrawSlot(int s, const std::string &file)
{
    // A file that fails to load, including the empty path SlotFilePath returns for a bad name,
    // leaves no picture and shows the stored name as text.
    const auto loaded = imaging::LoadForDisplay(SlotFilePath(file), slotPictureSize);
    if (loaded.ok()) {
        PicDaichou[s]->SetPicture(loaded.image);
        PicDaichou[s]->SetEmptyText({});
    } else {
        PicDaichou[s]->ClearPicture();
        PicDaichou[s]->SetEmptyText(editor::ToQt(file));
    }
}

void frmKesmarDat::ClearSlot(int s, bool labels)
{
    // The slot is cleared on screen, in PageSlotFiles and in common's slot value; its eight labels
    // are cleared only when labels is true.
    PicDaichou[s]->ClearPicture();
    PicDaichou[s]->SetEmptyText({});
    PageSlotFiles[s].clear();
    SlotValue(s).clear();
    if (labels)
        for (int n = 0; n < 8; ++n)
            Label1[s * 8 + n]->clear();
}

// The eight items of slot s through the display items. A photograph without a detail row shows
// its items empty; one whose file is missing shows its date items empty.
void frmKesmarDat::FillSlotLabels(int s, const std::string &file, long sno, long kno, bool haveRow)
{
    // The labels are cleared first, so a photograph without a detail row, or called with haveRow
    // false, ends with empty labels.
    for (int n = 0; n < 8; ++n)
        Label1[s * 8 + n]->clear();
    std::unique_ptr<db::Recordset> detail;
    if (haveRow)
        detail = common.PhotoDb->OpenRecordset(
            "select * from 写真詳細DT where sno = ? and kno = ? and ファイル名 = ?", {sno, kno, file});
    if (!detail || detail->Eof())
        return;
    const std::string path = SlotFilePath(file);
    auto items = common.PhotoDb->OpenRecordset("select * from 表示項目MS");
    for (; !items->Eof(); items->MoveNext()) {
        // Row number n picks column 項目n and label s*8+n-1, so slot 1, row 3 goes to Label1[10].
        const long n = items->Fields("行番号").AsLong();
        if (n < 1 || n > 8)
            continue;
        std::string caption, value = detail->Fields("項目" + std::to_string(n)).AsText();
        try {
            DISP_ITEM(caption, value, path, n);
        } catch (const RunTimeError &) {
            // A failing item shows an empty value, with the caption as DISP_ITEM left it.
            value.clear();
        }
        Label1[s * 8 + n - 1]->setText(editor::ToQt(caption.empty() ? value : caption + ":" + value));
    }
}

// The open page as the database holds it; slots the database has no row for show the working
// copy. A slot whose photograph has no detail row still comes back (its items empty).
void frmKesmarDat::ReadLedgerPage()
{
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    long sno = 0, kno = 0;
    const bool registered = found == 1 && RegisterRow(Caption(), work, sno, kno);
    // Page p holds pno (p-1)*3+1 to (p-1)*3+3, and the query's open bounds first and first+4
    // select exactly those. Page 2 gives 4 to 6, and pno 5 lands in slot (5-1)%3 = 1.
    const long first = (common.CurrentPage - 1) * 3;
    std::array<bool, 3> fromDatabase{};
    if (registered) {
        auto rs =
            common.PhotoDb->OpenRecordset("select pno, ファイル名 as file from アルバムDT"
                                          " where sno = ? and kno = ? and pno > ? and pno < ? order by pno",
                                          {sno, kno, first, first + 4});
        for (; !rs->Eof(); rs->MoveNext()) {
            const long pno = rs->Fields("pno").AsLong();
            const int s = static_cast<int>((pno - 1) % 3);
            const std::string file = text::trim(rs->Fields("file").AsText());
            fromDatabase[s] = true;
            DrawSlot(s, file);
            PageSlotFiles[s] = file;
            SlotValue(s) = file;
            FillSlotLabels(s, file, sno, kno, true);
        }
    }
    // When the database holds no slot of this page, all three slots are cleared and the working
    // copy is not shown here.
    if (fromDatabase == std::array<bool, 3>{}) {
        for (int s = 0; s < 3; ++s)
            ClearSlot(s, true);
        return;
    }
    for (int s = 0; s < 3; ++s) {
        if (fromDatabase[s])
            continue;
        const std::string &file = LedgerSlotFiles[first + s + 1];
        if (file.empty()) {
            ClearSlot(s, true);
            continue;
        }
        DrawSlot(s, file);
        PageSlotFiles[s] = file;
        SlotValue(s) = file;
    }
}

void frmKesmarDat::ShowLedgerPage()
{
    // All 24 labels are cleared before the range check, so a page outside FirstPage..LastPage
    // keeps its pictures but loses its labels.
    for (auto *label : Label1)
        label->clear();
    if (common.CurrentPage < editor::FirstPage || common.CurrentPage > editor::LastPage)
        return;
    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    long sno = 0, kno = 0;
    const bool registered = found == 1 && RegisterRow(Caption(), work, sno, kno);
    // Only the working copy is shown. Labels are filled from detail rows only when a selected work
    // has a register row.
    for (int s = 0; s < 3; ++s) {
        const std::string &file = LedgerSlotFiles[(common.CurrentPage - 1) * 3 + s + 1];
        if (file.empty()) {
            ClearSlot(s, true);
            continue;
        }
        DrawSlot(s, file);
        PageSlotFiles[s] = file;
        SlotValue(s) = file;
        FillSlotLabels(s, file, sno, kno, registered);
    }
}

void frmKesmarDat::CmdDaichouDown_Click()
{
    // Each step reads the label's page count again from the database.
    if (common.CurrentPage <= editor::FirstPage)
        return;
    --common.CurrentPage;
    std::string work;
    long found = 0, last = 0;
    SplitSelectedWork(work, found);
    ShowLedgerPage();
    LedgerLastPno(work, last);
    ShowPageLabel(last);
}

// The working copy holds 100 pages: the button stops at the last.
void frmKesmarDat::CmdDaichouUp_Click()
{
    if (common.CurrentPage >= editor::LastPage)
        return;
    ++common.CurrentPage;
    std::string work;
    long found = 0, last = 0;
    SplitSelectedWork(work, found);
    ShowLedgerPage();
    LedgerLastPno(work, last);
    ShowPageLabel(last);
}

void frmKesmarDat::SelectSlot(int s)
{
    // s is one-based, so s 2 highlights PicDai[1], and an s outside 1..3 leaves all three frames
    // white. Clearing the strip marks and common.SelectFlags keeps a slot and strip photographs
    // from being selected together.
    strip_.UnmarkSelectedCells();
    for (int k = 0; k < 3; ++k)
        PicDai[k]->SetBackColor(k == s - 1 ? editor::SelectionColour : editor::White);
    std::fill(common.SelectFlags.begin(), common.SelectFlags.end(), 0);
}

void frmKesmarDat::PicDaichou_DragOver(int s, int state)
{
    // s is one-based. Any drag state blanks the slot. On leaving, the slot's stored value, which
    // this method never changes, is drawn again.
    const int k = s - 1;
    PicDaichou[k]->ClearPicture();
    PicDaichou[k]->SetEmptyText({});
    PageSlotFiles[k].clear();
    if (state == ui::vbLeave && !SlotValue(k).empty()) {
        DrawSlot(k, SlotValue(k));
        PageSlotFiles[k] = SlotValue(k);
    }
}

void frmKesmarDat::PicDaichou_DragDrop(int s)
{
    const int k = s - 1;
    const std::string &offered = k == 0 ? strip_.DragFile1 : k == 1 ? strip_.DragFile2 : strip_.DragFile3;
    const std::string file = offered;
    // An empty name or a page outside FirstPage..LastPage is ignored.
    if (file.empty() || common.CurrentPage < editor::FirstPage || common.CurrentPage > editor::LastPage)
        return;
    DrawSlot(k, file);
    PageSlotFiles[k] = file;
    SlotValue(k) = file;
    // Slot s of page p is working-copy index (p-1)*3+s, so page 2, slot 3 gives 6. The page is
    // then redrawn with its labels and marked unsaved.
    LedgerSlotFiles[(common.CurrentPage - 1) * 3 + s] = file;
    ShowLedgerPage();
    LedgerDirty = 1;
}
