// The ledger page: its controls, the working copy's load, the page read from the database or
// shown from the working copy, the page buttons and labels, the three slots with their drops,
// and the save.
#include "main/ledger/LedgerPages.h"
#include "main/ledger/DoubleClickFilter.h"
#include "main/ledger/EditorKeys.h"
#include "main/ledger/WorkTree.h"

#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "platform/text/text.h"
#include "platform/ui/InWindowDrag.h"
#include "platform/ui/ui.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <set>

namespace
{

const QSize slotPictureSize(212, 159);
constexpr int slotTops[3] = {0, 191, 384};

// The register row (sno, kno) of a work, or of the constructor itself with an empty work.
bool RegisterRow(const std::string &constructor, const std::string &work, long &sno, long &kno)
{
    return reg::FindNumbers(*common.PhotoDb, constructor, work, sno, kno);
}

} // namespace

void LedgerPages::Build(QWidget *window, int left, int top, int width, int height)
{
    LedgerArea = new QWidget(window);
    LedgerArea->setObjectName("LedgerArea");
    LedgerArea->setGeometry(left, top, width, height);
    for (int s = 0; s < 3; ++s) {
        PicDai[s] = new ui::PictureBox(LedgerArea);
        PicDai[s]->setGeometry(0, slotTops[s], 429, 177);
        PicDaichou[s] = new ui::PictureBox(PicDai[s]);
        PicDaichou[s]->setGeometry(8, 8, 212, 159);
        for (int n = 0; n < 8; ++n) {
            QLabel *label = Label1[s * 8 + n] = new QLabel(PicDai[s]);
            label->setGeometry(228, 8 + n * 20, 196, 17);
            // The ruled line under each item, light blue as on the printed ledger.
            auto *rule = new QFrame(PicDai[s]);
            rule->setGeometry(228, 8 + n * 20 + 18, 196, 1);
            rule->setStyleSheet("background: #87cefa;");
            rule->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    imDaichou = new QLabel(LedgerArea);
    imDaichou->setGeometry(0, 576, 240, 18);
    CmdDaichouDown = new QPushButton("▲", LedgerArea);
    CmdDaichouDown->setObjectName("CmdDaichouDown");
    CmdDaichouDown->setGeometry(250, 572, 60, 24);
    CmdDaichouUp = new QPushButton("▼", LedgerArea);
    CmdDaichouUp->setObjectName("CmdDaichouUp");
    CmdDaichouUp->setGeometry(314, 572, 60, 24);
}

void LedgerPages::ConnectEvents(const std::function<void()> &openDetail)
{
    QObject::connect(CmdDaichouDown, &QPushButton::clicked, LedgerArea,
                     [this] { RunEventHandler([this] { CmdDaichouDown_Click(); }); });
    QObject::connect(CmdDaichouUp, &QPushButton::clicked, LedgerArea,
                     [this] { RunEventHandler([this] { CmdDaichouUp_Click(); }); });
    for (int s = 0; s < 3; ++s) {
        PicDai[s]->onClick = [this, s] { RunEventHandler([&] { SelectSlot(s + 1); }); };
        PicDaichou[s]->onClick = [this, s] { RunEventHandler([&] { SelectSlot(s + 1); }); };
        PicDai[s]->onDblClick = [openDetail] { RunEventHandler(openDetail); };
        PicDaichou[s]->onDblClick = [openDetail] { RunEventHandler(openDetail); };
        for (int n = 0; n < 8; ++n)
            Label1[s * 8 + n]->installEventFilter(
                new editor::DoubleClickFilter(LedgerArea, [this, s, openDetail] {
                    RunEventHandler([&] {
                        SelectSlot(s + 1);
                        openDetail();
                    });
                }));
    }
}

void LedgerPages::ResetForNode()
{
    LedgerDirty = 0;
    LedgerSlotFiles.fill("");
    for (auto *label : Label1)
        label->clear();
    LoadLedgerSlots();
    for (int s = 0; s < 3; ++s) {
        PicDaichou[s]->ClearPicture();
        PicDai[s]->SetBackColor(ui::vbWhite);
        PageSlotFiles[s].clear();
    }
    SlotFile1 = SlotFile2 = SlotFile3 = "";
}

void LedgerPages::ShowFirstPage(const std::string &work)
{
    selection_.CurrentPage = 1;
    LedgerArea->setVisible(true);
    ReadLedgerPage();
    long last = 0;
    LedgerLastPno(work, last);
    ShowPageLabel(last);
}

void LedgerPages::LoadLedgerSlots()
{
    LedgerSlotFiles.fill("");
    const std::string key = hooks_.openedKey();
    if (key == editor::RootKey || key.empty())
        return;
    const auto backslash = key.find('\\');
    const std::string constructor = key.substr(0, backslash);
    const std::string work = backslash == std::string::npos ? std::string() : key.substr(backslash + 1);
    auto rs = reg::LedgerSlots(*common.PhotoDb, constructor, work);
    std::string outside;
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

void LedgerPages::LedgerLastPno(const std::string &work, long &result)
{
    result = 0;
    long sno = 0, kno = 0;
    if (!RegisterRow(hooks_.caption(), work, sno, kno) || work.empty())
        return;
    result = photos::LastSlot(*common.PhotoDb, sno, kno);
}

void LedgerPages::ShowPageLabel(long lastPno)
{
    const long pages = (lastPno + 2) / 3;
    imDaichou->setText(editor::ToQt("台帳イメージ  " + std::to_string(selection_.CurrentPage) + "/" +
                                    std::to_string(pages) + "ﾍﾟｰｼﾞ"));
}

// The file of a stored photograph name in the open work's folder; empty for a name that is not
// one path component (a row brought in from elsewhere), which then reads as a missing file.
std::string LedgerPages::SlotFilePath(const std::string &file) const
{
    try {
        return files::childPath(WorkTree::FolderOfKey(hooks_.openedKey()), text::trim(file)).string();
    } catch (const RunTimeError &) {
        return {};
    }
}

void LedgerPages::DrawSlot(int s, const std::string &file)
{
    const auto loaded = imaging::LoadForDisplay(SlotFilePath(file), slotPictureSize);
    if (loaded.ok()) {
        PicDaichou[s]->SetPicture(loaded.image);
        PicDaichou[s]->SetEmptyText({});
    } else {
        PicDaichou[s]->ClearPicture();
        PicDaichou[s]->SetEmptyText(editor::ToQt(file));
    }
}

void LedgerPages::PutInSlot(int s, const std::string &file)
{
    DrawSlot(s, file);
    PageSlotFiles[s] = file;
    SlotValue(s) = file;
}

void LedgerPages::ClearSlot(int s, bool labels)
{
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
void LedgerPages::FillSlotLabels(int s, const std::string &file, long sno, long kno, bool haveRow)
{
    for (int n = 0; n < 8; ++n)
        Label1[s * 8 + n]->clear();
    std::unique_ptr<db::Recordset> detail;
    if (haveRow)
        detail = photos::PhotoRow(*common.PhotoDb, sno, kno, file);
    if (!detail || detail->Eof())
        return;
    const std::string path = SlotFilePath(file);
    auto items = common.PhotoDb->OpenRecordset("select * from 表示項目MS");
    for (; !items->Eof(); items->MoveNext()) {
        const long n = items->Fields("行番号").AsLong();
        if (n < 1 || n > 8)
            continue;
        std::string caption, value = detail->Fields("項目" + std::to_string(n)).AsText();
        try {
            DISP_ITEM(caption, value, path, n);
        } catch (const RunTimeError &) {
            value.clear();
        }
        Label1[s * 8 + n - 1]->setText(editor::ToQt(caption.empty() ? value : caption + ":" + value));
    }
}

// The open page as the database holds it; slots the database has no row for show the working
// copy. A slot whose photograph has no detail row still comes back (its items empty).
void LedgerPages::ReadLedgerPage()
{
    std::string work;
    long found = 0;
    hooks_.splitSelectedWork(work, found);
    long sno = 0, kno = 0;
    const bool registered = found == 1 && RegisterRow(hooks_.caption(), work, sno, kno);
    const long first = (selection_.CurrentPage - 1) * 3;
    std::array<bool, 3> fromDatabase{};
    if (registered) {
        auto rs = photos::PageSlots(*common.PhotoDb, sno, kno, selection_.CurrentPage);
        for (; !rs->Eof(); rs->MoveNext()) {
            const long pno = rs->Fields("pno").AsLong();
            const int s = static_cast<int>((pno - 1) % 3);
            const std::string file = text::trim(rs->Fields("file").AsText());
            fromDatabase[s] = true;
            PutInSlot(s, file);
            FillSlotLabels(s, file, sno, kno, true);
        }
    }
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
        PutInSlot(s, file);
    }
}

bool LedgerPages::OnOpenPage() const
{
    return selection_.CurrentPage >= editor::FirstPage && selection_.CurrentPage <= editor::LastPage;
}

void LedgerPages::ShowLedgerPage()
{
    for (auto *label : Label1)
        label->clear();
    if (!OnOpenPage())
        return;
    std::string work;
    long found = 0;
    hooks_.splitSelectedWork(work, found);
    long sno = 0, kno = 0;
    const bool registered = found == 1 && RegisterRow(hooks_.caption(), work, sno, kno);
    for (int s = 0; s < 3; ++s) {
        const std::string &file = LedgerSlotFiles[(selection_.CurrentPage - 1) * 3 + s + 1];
        if (file.empty()) {
            ClearSlot(s, true);
            continue;
        }
        PutInSlot(s, file);
        FillSlotLabels(s, file, sno, kno, registered);
    }
}

void LedgerPages::StepPage(long step)
{
    selection_.CurrentPage += step;
    std::string work;
    long found = 0, last = 0;
    hooks_.splitSelectedWork(work, found);
    ShowLedgerPage();
    LedgerLastPno(work, last);
    ShowPageLabel(last);
}

void LedgerPages::CmdDaichouDown_Click()
{
    if (selection_.CurrentPage > editor::FirstPage)
        StepPage(-1);
}

// The working copy holds 100 pages: the button stops at the last.
void LedgerPages::CmdDaichouUp_Click()
{
    if (selection_.CurrentPage < editor::LastPage)
        StepPage(1);
}

void LedgerPages::SelectSlot(int s)
{
    hooks_.unmarkStrip();
    for (int k = 0; k < 3; ++k)
        PicDai[k]->SetBackColor(k == s - 1 ? editor::SelectionColour : editor::White);
    std::fill(selection_.SelectFlags.begin(), selection_.SelectFlags.end(), 0);
}

int LedgerPages::SelectedSlot() const
{
    int selected = -1;
    for (int s = 0; s < 3; ++s)
        if (PicDai[s]->BackColor() == editor::SelectionColour)
            selected = s;
    return selected;
}

void LedgerPages::ClearSlotSelection()
{
    for (auto *frame : PicDai)
        frame->SetBackColor(editor::White);
}

void LedgerPages::PicDaichou_DragOver(int s, int state)
{
    const int k = s - 1;
    PicDaichou[k]->ClearPicture();
    PicDaichou[k]->SetEmptyText({});
    PageSlotFiles[k].clear();
    if (state == ui::vbLeave && !SlotValue(k).empty()) {
        DrawSlot(k, SlotValue(k));
        PageSlotFiles[k] = SlotValue(k);
    }
}

void LedgerPages::PicDaichou_DragDrop(int s, const std::string &offered)
{
    const int k = s - 1;
    const std::string file = offered;
    if (file.empty() || !OnOpenPage())
        return;
    PutInSlot(k, file);
    LedgerSlotFiles[(selection_.CurrentPage - 1) * 3 + s] = file;
    ShowLedgerPage();
    LedgerDirty = 1;
}

// The whole ledger of the work is replaced in one transaction by one row per filled slot, and a
// failure leaves the stored ledger, the working copy and LedgerDirty as they were and says so. A
// photograph stands in one slot only: placed in a second slot it moves there, the later slot
// keeping it and the earlier one left empty (a user re-placing a photograph means to move it,
// not to print it twice). Names compare as the photo folders do, letter case aside.
bool LedgerPages::SaveLedger(long &mode)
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
        hooks_.splitSelectedWork(work, found);
        constructor = hooks_.caption();
        root = hooks_.openedKey() == editor::RootKey;
    }
    long sno = 0, kno = 0;
    if (root || !RegisterRow(constructor, work, sno, kno)) {
        ui::MsgBox("管理情報MSに該当施工者、現場名がありませんので保存できません。");
        ui::Arrow();
        return false;
    }
    try {
        db::Transaction transaction(*common.PhotoDb);
        photos::DeleteLedgerSlots(*common.PhotoDb, sno, kno, db::dbFailOnError);
        std::set<std::string> placed;
        for (long i = editor::SlotCount; i >= 1; --i)
            if (!LedgerSlotFiles[i].empty() && placed.insert(files::foldedName(LedgerSlotFiles[i])).second)
                photos::AddLedgerSlot(*common.PhotoDb, {sno, kno, i, LedgerSlotFiles[i]});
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
    }
    hooks_.saved(mode);
    StampUpdateDate(constructor, work);
    ui::Arrow();
    return true;
}

// Stamps the saved work and its constructor, named by the caller: in every mode that is the
// work whose ledger was written, not whatever the tree selects by then.
void LedgerPages::StampUpdateDate(const std::string &constructor, const std::string &work)
{
    reg::StampUpdateDate(*common.PhotoDb, constructor, work, text::formatYyyymmdd(text::today()));
}

void LedgerPages::Discard()
{
    LedgerDirty = 0;
    LedgerSlotFiles.fill("");
}

bool LedgerPages::HoldsFile(const std::string &file) const
{
    return std::find(LedgerSlotFiles.begin() + 1, LedgerSlotFiles.end(), file) != LedgerSlotFiles.end();
}
