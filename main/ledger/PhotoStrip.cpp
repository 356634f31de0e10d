// The photo strip: filling its ten cells, its page buttons and label, and what the mouse does
// on its cells (selection, the photograph offered to the slots, the drag, the enlarged view).
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmBig.h"
#include "main/ledger/frmKesmarDat.h"

#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/imaging/imaging.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QLabel>

#include <algorithm>

namespace
{

const QSize thumbnailSize(160, 120);

long PageCount(long n)
{
    return n % 10 == 0 ? n / 10 : n / 10 + 1;
}

} // namespace

long frmKesmarDat::BaseMaskColour(int i) const
{
    return common.StripMarks[i] != 0 && common.ImportStripMode == 0 ? editor::LedgerColour : editor::White;
}

void frmKesmarDat::IsInLedger(long &found, long cell, long page)
{
    found = 0;
    const long entry = page * 10 + cell;
    if (entry < 0 || entry >= filGazou.ListCount() || openedKey_ == editor::RootKey)
        return;
    const std::string key = openedKey_;
    const auto backslash = key.find('\\');
    const std::string constructor = key.substr(0, backslash);
    const std::string base = "select album.pno from 管理情報MS kanri, アルバムDT album"
                             " where kanri.sno = album.sno and kanri.kno = album.kno"
                             " and album.ファイル名 = ? and " +
                             std::string(reg::ConstructorIs);
    const std::string &file = filGazou.Files[entry];
    auto rs = backslash == std::string::npos
                  ? common.PhotoDb->OpenRecordset(base + " and kanri.kno = 0", {file, constructor})
                  : common.PhotoDb->OpenRecordset(base + " and " + reg::WorkIs,
                                                  {file, constructor, key.substr(backslash + 1)});
    if (!rs->Eof())
        found = 1;
}

void frmKesmarDat::FillStripCell(int i, const std::string &folder, const std::string &name, bool workMode,
                                 long page)
{
    ui::PictureBox *cell = PicGazou[i];
    cell->setEnabled(true);
    cell->show();
    const std::string path = folder + "/" + name;
    const auto loaded = imaging::LoadForDisplay(path, thumbnailSize);
    if (loaded.ok()) {
        cell->SetPicture(loaded.image);
        cell->SetEmptyText({});
    } else {
        // A missing or broken photograph is an empty cell that names it.
        cell->ClearPicture();
        cell->SetEmptyText(editor::ToQt(name));
    }
    common.StripFiles[i] = name;
    LblGazou[i]->show();
    std::string date;
    try {
        FILE_DATE(path, date);
    } catch (const RunTimeError &) {
        date.clear();
    }
    LblGazou[i]->setText(editor::ToQt(date));
    if (workMode) {
        imDate[i]->hide();
        imDate[i]->SetValue(date);
        long found = 0;
        IsInLedger(found, i, page);
        PicMask[i]->SetBackColor(found ? editor::LedgerColour : editor::White);
        common.StripMarks[i] = found ? 1 : 0;
    } else {
        PicMask[i]->SetBackColor(Flag(page * 10 + i) == 1 ? editor::SelectionColour : editor::White);
        // No photograph of an import source is in a saved ledger.
        common.StripMarks[i] = 0;
    }
}

void frmKesmarDat::EmptyStripCell(int i)
{
    imDate[i]->hide();
    LblGazou[i]->hide();
    PicGazou[i]->setEnabled(false);
    PicGazou[i]->hide();
    PicGazou[i]->ClearPicture();
    PicGazou[i]->SetEmptyText({});
    common.StripFiles[i].clear();
    common.StripMarks[i] = 0;
    PicMask[i]->SetBackColor(editor::White);
}

void frmKesmarDat::LoadWorkStrip(long page)
{
    for (int i = 0; i < 10; ++i) {
        const long entry = page * 10 + i;
        if (entry >= 0 && entry < filGazou.ListCount())
            FillStripCell(i, filGazou.Path, filGazou.Files[entry], true, page);
        else
            EmptyStripCell(i);
    }
}

void frmKesmarDat::StripLoadImport(long page)
{
    for (int i = 0; i < 10; ++i) {
        const long entry = page * 10 + i;
        if (entry >= 0 && entry < FilGazouInput.ListCount())
            FillStripCell(i, FilGazouInput.Path, FilGazouInput.Files[entry], false, page);
        else
            EmptyStripCell(i);
    }
}

void frmKesmarDat::CountStripCells(long &count)
{
    count = 0;
    for (auto *cell : PicGazou)
        if (cell->isVisibleTo(this))
            ++count;
}

void frmKesmarDat::ShowStripPageLabel()
{
    const PhotoFileList &list = common.ImportStripMode == 1 ? FilGazouInput : filGazou;
    if (list.ListCount() == 0) {
        imGazou->clear();
        return;
    }
    imGazou->setText(editor::ToQt("写真　" + std::to_string(common.StripPage) + "/" +
                                  std::to_string(PageCount(list.ListCount())) + "ﾍﾟｰｼﾞ"));
}

namespace
{

// One step of the strip's page, `step` -1 or +1, and the label with the button's own prefix.
void StepStripPage(long n, long step, QLabel *label)
{
    if (n == 0) {
        label->clear();
        return;
    }
    if (step < 0 && common.StripPage != 1)
        --common.StripPage;
    if (step > 0 && common.StripPage < PageCount(n))
        ++common.StripPage;
    const std::string prefix = step < 0 ? "写真  " : "写真　";
    label->setText(editor::ToQt(prefix + std::to_string(common.StripPage) + "/" +
                                std::to_string(PageCount(n)) + "ﾍﾟｰｼﾞ"));
}

} // namespace

// Both page buttons: the step, the list refreshed and shown, the selection painted again.
void frmKesmarDat::StepStrip(long step)
{
    if (common.ImportStripMode == 1) {
        StepStripPage(FilGazouInput.ListCount(), step, imGazou);
        StripLoadImport(common.StripPage - 1);
    } else {
        StepStripPage(filGazou.ListCount(), step, imGazou);
        RefreshWorkList();
        LoadWorkStrip(common.StripPage - 1);
    }
    long shown = 0;
    CountStripCells(shown);
    for (int i = 0; i < shown; ++i)
        PicMask[i]->SetBackColor(Flag((common.StripPage - 1) * 10 + i) == 1 ? editor::SelectionColour
                                                                            : BaseMaskColour(i));
}

void frmKesmarDat::CmdGazouDown_Click()
{
    StepStrip(-1);
}

void frmKesmarDat::CmdGazouUp_Click()
{
    StepStrip(1);
}

long frmKesmarDat::CountSelectedPhotos() const
{
    return static_cast<long>(std::count(common.SelectFlags.begin(), common.SelectFlags.end(), 1));
}

void frmKesmarDat::PicGazou_MouseDown(int c, int button, int shift)
{
    if (DateEditing == 1 && !CloseEditOnPress(c))
        return;
    const long e = (common.StripPage - 1) * 10 + c;
    SizeSelectFlags(false);
    if (button == 2) {
        common.DetailPhotoNo = c + 3;
        ShowEnlargedView(this);
        return;
    }
    if (button != 1)
        return;
    pressedCell_ = c;
    if (shift == ui::vbShiftMask) {
        PressShift = 1;
        PressPlain = PressCtrl = 0;
        const int a = static_cast<int>(common.StripAnchorCell);
        if (a == c)
            return;
        for (int i = std::min(a, c); i <= std::max(a, c); ++i) {
            PicMask[i]->SetBackColor(editor::SelectionColour);
            const long entry = (common.StripPage - 1) * 10 + i;
            if (entry < static_cast<long>(common.SelectFlags.size()))
                common.SelectFlags[entry] = 1;
        }
        return;
    }
    if (shift == ui::vbCtrlMask) {
        PressCtrl = 1;
        PressPlain = PressShift = 0;
        if (e >= static_cast<long>(common.SelectFlags.size()))
            return;
        if (common.SelectFlags[e] == 0) {
            common.SelectFlags[e] = 1;
            PicMask[c]->SetBackColor(editor::SelectionColour);
        } else {
            common.SelectFlags[e] = 0;
            PicMask[c]->SetBackColor(common.StripMarks[c] == 1 ? editor::LedgerColour : editor::White);
        }
        return;
    }
    PressPlain = 1;
    PressShift = PressCtrl = 0;
    if (Flag(e) == 1)
        return;
    if (CountSelectedPhotos() > 0 && common.ImportStripMode == 0)
        for (int i = 0; i < 10; ++i)
            PicMask[i]->SetBackColor(common.StripMarks[i] != 0 ? editor::LedgerColour : editor::White);
    std::fill(common.SelectFlags.begin(), common.SelectFlags.end(), 0);
    if (e < static_cast<long>(common.SelectFlags.size()))
        common.SelectFlags[e] = 1;
    if (common.ImportStripMode == 1)
        for (auto *mask : PicMask)
            mask->SetBackColor(editor::White);
    const int a = static_cast<int>(common.StripAnchorCell);
    if (a != c && a >= 0 && a < 10)
        PicMask[a]->SetBackColor(BaseMaskColour(a));
    PicMask[c]->SetBackColor(editor::SelectionColour);
    for (auto *frame : PicDai)
        frame->SetBackColor(editor::White);
    common.DragFile1 = common.DragFile2 = common.DragFile3 = common.StripFiles[c];
    PressedInLedger = common.StripMarks[c] == 1 ? 1 : 0;
    common.StripAnchorCell = c;
}

// The drag carries the photograph of the cell it starts from and is refused for one that the
// saved ledger holds, whatever press came before (after a Ctrl or Shift press an earlier
// photograph used to travel, even one of the saved ledger).
void frmKesmarDat::PicGazou_MouseMove(int c, int button, const QPoint &globalPos)
{
    if (common.StripPage == 0)
        return;
    const PhotoFileList &list = common.ImportStripMode == 1 ? FilGazouInput : filGazou;
    const long e = (common.StripPage - 1) * 10 + c;
    if (e >= 0 && e < list.ListCount())
        PicGazou[c]->setToolTip(editor::ToQt(list.Files[e]));
    if (drag_.Active()) {
        drag_.Move(globalPos);
        return;
    }
    if (common.ImportStripMode == 1 || button != 1 || !(PressPlain || PressShift || PressCtrl))
        return;
    if (pressedCell_ != c || common.StripMarks[c] == 1 || common.StripFiles[c].empty())
        return;
    common.DragFile1 = common.DragFile2 = common.DragFile3 = common.StripFiles[c];
    drag_.Begin(PicGazou[c]);
    drag_.Move(globalPos);
}

void frmKesmarDat::PicGazou_MouseUp(int, int button, const QPoint &globalPos)
{
    if (button == 1 && common.ImportStripMode == 0)
        drag_.End(globalPos);
    if (button == 1)
        pressedCell_ = -1;
}

void frmKesmarDat::PicGazou_DblClick(int c)
{
    std::fill(common.SelectFlags.begin(), common.SelectFlags.end(), 0);
    for (int i = 0; i < 10; ++i)
        PicMask[i]->SetBackColor(common.ImportStripMode == 1 ? editor::White
                                 : common.StripMarks[i] == 1 ? editor::LedgerColour
                                                             : editor::White);
    PicMask[c]->SetBackColor(editor::SelectionColour);
    const long e = (common.StripPage - 1) * 10 + c;
    if (e >= 0 && e < static_cast<long>(common.SelectFlags.size()))
        common.SelectFlags[e] = 1;
    common.DragFile1 = common.DragFile2 = common.DragFile3 = common.StripFiles[c];
}

void frmKesmarDat::SelectAllStripPhotos()
{
    for (auto *frame : PicDai)
        frame->SetBackColor(editor::White);
    if (common.ImportStripMode != 1) {
        if (openedKey_ == editor::RootKey)
            return;
        RefreshWorkList();
    }
    const PhotoFileList &list = common.ImportStripMode == 1 ? FilGazouInput : filGazou;
    if (list.ListCount() == 0)
        return;
    common.SelectFlags.assign(static_cast<std::size_t>(list.ListCount()), 1);
    for (int i = 0; i < 10; ++i)
        if (PicGazou[i]->isVisibleTo(this))
            PicMask[i]->SetBackColor(editor::SelectionColour);
}

void frmKesmarDat::FindSelectedPhoto(long &found, long &index)
{
    found = 0;
    for (int s = 0; s < 3; ++s) {
        if (PicDai[s]->BackColor() == editor::SelectionColour) {
            found = 1;
            index = s;
        }
    }
    const long n = std::min<long>(filGazou.ListCount(), static_cast<long>(common.SelectFlags.size()));
    for (long i = 0; i < n; ++i) {
        if (common.SelectFlags[i] == 1) {
            found = 1;
            index = i + 3;
        }
    }
}

void frmKesmarDat::ShowEnlargedView(QWidget *owner)
{
    frmBig view(owner);
    ui::ShowModal(view);
}
