// The photo strip: filling its ten cells, its page buttons and label, and what the mouse does
// on its cells (selection, the photograph offered to the slots, the drag, the enlarged view).
#include "main/ledger/PhotoStrip.h"
#include "main/ledger/DoubleClickFilter.h"
#include "main/ledger/EditorKeys.h"

#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

namespace
{

// Matches the 160 by 120 picture that Build gives each cell, so a thumbnail fills its cell.
const QSize thumbnailSize(160, 120);

// Pages needed for n photographs at ten a page, rounding up: 25 gives 3, 20 gives 2, and 0 gives
// 0.
long PageCount(long n)
{
    return n % 10 == 0 ? n / 10 : n / 10 + 1;
}

// Ctrl+A on a strip cell or a strip page button selects every photograph of the strip's list.
class SelectAllKey : public QObject
{
  public:
    // The filter is parented to `parent`, which owns it, and one instance can watch several
    // widgets.
    SelectAllKey(QObject *parent, std::function<void()> selectAll)
        : QObject(parent), selectAll_(std::move(selectAll))
    {
    }

  protected:
    // Only a key press of A with Ctrl alone is taken, so Ctrl+Shift+A still reaches the widget.
    // Returning true keeps the watched widget from also handling the Ctrl+A it consumed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto &key = static_cast<const QKeyEvent &>(*event);
            if (ui::vbKeyCode(key) == ui::vbKeyA && ui::vbShiftState(key) == ui::vbCtrlMask) {
                selectAll_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> selectAll_;
};

} // namespace

// Returns true when the cached listing is reused or a new one is taken. Returns false when listing
// fails, leaving Files empty. The stamp is the folder's change time in nanoseconds, or -1 when
// stat fails, and -1 never reuses the cache.
bool PhotoFileList::Refresh()
{
    struct stat st {
    };
    const long long stamp =
        ::stat(Path.c_str(), &st) == 0
            ? static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec
            : -1;
    // The folder's time moves in coarse ticks: a listing taken within a second of its last change
    // may have missed a change in the same tick, so only an older one is trusted.
    if (stamp != -1 && stamp == listedStamp_ && trustListing_ && Path == listedPath_ &&
        Pattern == listedPattern_)
        return true;
    // Cleared and invalidated before listing, so a throw leaves an empty list that the next call
    // lists again.
    Files.clear();
    listedStamp_ = -1;
    try {
        Files = files::listFiles(Path, Pattern);
    } catch (const RunTimeError &) {
        return false;
    }
    listedPath_ = Path;
    listedPattern_ = Pattern;
    listedStamp_ = stamp;
    // A listing is trusted only when the folder's change is over a second old. For example, a
    // change at 10.2 s listed at 10.5 s is 0.3 s old, so the next call lists again even with an
    // unchanged stamp.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    trustListing_ = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec - stamp > 1000000000LL;
    return true;
}

// The colour a cell goes back to when it is not selected. It is the ledger colour for a work strip
// cell marked as held by the saved ledger, and white otherwise. It is always white on the import
// strip.
long PhotoStrip::BaseMaskColour(int i) const
{
    return StripMarks[i] != 0 && ImportStripMode == 0 ? editor::LedgerColour : editor::White;
}

// The entry is page * 10 + cell with a 0-based page: cell 3 of page 2 is entry 23. Called with
// page 0, the cell is the list index itself. The opened key splits at its backslash into
// constructor and work, with an empty work for a constructor key. found stays 0 for the root or an
// entry outside the list.
void PhotoStrip::IsInLedger(long &found, long cell, long page)
{
    found = 0;
    const long entry = page * 10 + cell;
    const std::string key = hooks_.openedKey();
    if (entry < 0 || entry >= filGazou.ListCount() || key == editor::RootKey)
        return;
    const auto backslash = key.find('\\');
    const std::string constructor = key.substr(0, backslash);
    const std::string work = backslash == std::string::npos ? std::string() : key.substr(backslash + 1);
    if (reg::IsInSavedLedger(*common.PhotoDb, constructor, work, filGazou.Files[entry]))
        found = 1;
}

// Fills cell i with the thumbnail, file name and date. On the work strip it also records in
// StripMarks whether the saved ledger holds the photograph and paints that. On the import strip it
// paints the selection instead. The work strip's selection is painted afterwards by StepStrip.
void PhotoStrip::FillStripCell(int i, const std::string &folder, const std::string &name, bool workMode,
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
    StripFiles[i] = name;
    LblGazou[i]->show();
    // A date that cannot be read leaves the label empty instead of stopping the fill.
    std::string date;
    try {
        FILE_DATE(path, date);
    } catch (const RunTimeError &) {
        date.clear();
    }
    LblGazou[i]->setText(editor::ToQt(date));
    if (workMode) {
        // The hidden date box is given the date so an edit opened later starts from it.
        imDate[i]->hide();
        imDate[i]->SetValue(date);
        long found = 0;
        IsInLedger(found, i, page);
        PicMask[i]->SetBackColor(found ? editor::LedgerColour : editor::White);
        StripMarks[i] = found ? 1 : 0;
    } else {
        PicMask[i]->SetBackColor(Flag(page * 10 + i) == 1 ? editor::SelectionColour : editor::White);
        // No photograph of an import source is in a saved ledger.
        StripMarks[i] = 0;
    }
}

// Resets every trace of an earlier page. An empty StripFiles entry also makes MouseMove refuse a
// drag from this cell.
void PhotoStrip::EmptyStripCell(int i)
{
    imDate[i]->hide();
    LblGazou[i]->hide();
    PicGazou[i]->setEnabled(false);
    PicGazou[i]->hide();
    PicGazou[i]->ClearPicture();
    PicGazou[i]->SetEmptyText({});
    StripFiles[i].clear();
    StripMarks[i] = 0;
    PicMask[i]->SetBackColor(editor::White);
}

// page is 0-based. With 23 files, page 2 fills cells 0 to 2 from entries 20 to 22 and empties
// cells 3 to 9.
void PhotoStrip::LoadWorkStrip(long page)
{
    for (int i = 0; i < 10; ++i) {
        const long entry = page * 10 + i;
        if (entry >= 0 && entry < filGazou.ListCount())
            FillStripCell(i, filGazou.Path, filGazou.Files[entry], true, page);
        else
            EmptyStripCell(i);
    }
}

void PhotoStrip::StripLoadImport(long page)
{
    for (int i = 0; i < 10; ++i) {
        const long entry = page * 10 + i;
        if (entry >= 0 && entry < FilGazouInput.ListCount())
            FillStripCell(i, FilGazouInput.Path, FilGazouInput.Files[entry], false, page);
        else
            EmptyStripCell(i);
    }
}

// Filled cells run from cell 0 and the rest are hidden, so the count of visible cells is the count
// of filled cells.
void PhotoStrip::CountStripCells(long &count)
{
    count = 0;
    for (auto *cell : PicGazou)
        if (cell->isVisibleTo(window_))
            ++count;
}

// StripPage is 1-based here, unlike the page argument of the loaders.
void PhotoStrip::ShowStripPageLabel()
{
    const PhotoFileList &list = ShownList();
    if (list.ListCount() == 0) {
        imGazou->clear();
        return;
    }
    imGazou->setText(editor::ToQt("写真　" + std::to_string(StripPage) + "/" +
                                  std::to_string(PageCount(list.ListCount())) + "ﾍﾟｰｼﾞ"));
}

namespace
{

// One step of the strip's page, `step` -1 or +1, and the label with the button's own prefix.
void StepStripPage(long &page, long n, long step, QLabel *label)
{
    // With no photographs the page is left as it was and only the label clears.
    if (n == 0) {
        label->clear();
        return;
    }
    // The page is clamped to 1 through PageCount(n). With n = 25 at page 3, a step of +1 stays at
    // 3.
    if (step < 0 && page != 1)
        --page;
    if (step > 0 && page < PageCount(n))
        ++page;
    // The two directions write the label with different spacing: two half-width spaces for a step
    // back, one full-width space for a step forward.
    const std::string prefix = step < 0 ? "写真  " : "写真　";
    label->setText(
        editor::ToQt(prefix + std::to_string(page) + "/" + std::to_string(PageCount(n)) + "ﾍﾟｰｼﾞ"));
}

} // namespace

// Both page buttons: the step, the list refreshed and shown, the selection painted again.
void PhotoStrip::StepStrip(long step)
{
    // The work list is refreshed before loading, so files added or removed since appear on the new
    // page. The masks are then repainted: the selection colour wherever a flag is set, and
    // BaseMaskColour elsewhere.
    if (ImportStripMode == 1) {
        StepStripPage(StripPage, FilGazouInput.ListCount(), step, imGazou);
        StripLoadImport(StripPage - 1);
    } else {
        StepStripPage(StripPage, filGazou.ListCount(), step, imGazou);
        hooks_.refreshWorkList();
        LoadWorkStrip(StripPage - 1);
    }
    long shown = 0;
    CountStripCells(shown);
    for (int i = 0; i < shown; ++i)
        PicMask[i]->SetBackColor(Flag((StripPage - 1) * 10 + i) == 1 ? editor::SelectionColour
                                                                     : BaseMaskColour(i));
}

void PhotoStrip::CmdGazouDown_Click()
{
    StepStrip(-1);
}

void PhotoStrip::CmdGazouUp_Click()
{
    StepStrip(1);
}

// Counts flags equal to 1 across the whole list, not just the shown page.
long PhotoStrip::CountSelectedPhotos() const
{
    return static_cast<long>(std::count(selection_.SelectFlags.begin(), selection_.SelectFlags.end(), 1));
}

// While a date is being edited, a press first tries to close that edit and is ignored if the edit
// stays open. Like the other handlers, e uses the 1-based StripPage.
void PhotoStrip::PicGazou_MouseDown(int c, int button, int shift)
{
    if (DateEditing == 1 && !CloseEditOnPress(c))
        return;
    const long e = (StripPage - 1) * 10 + c;
    SizeSelectFlags(false);
    if (button == 2) {
        // Strip cells are numbered from 3 up, apart from the slots 0 to 2 that the ledger pages
        // check for.
        selection_.DetailPhotoNo = c + 3;
        hooks_.showEnlarged();
        return;
    }
    if (button != 1)
        return;
    pressedCell_ = c;
    // Shift selects every cell between the anchor and this cell, adding to the existing selection,
    // and leaves the anchor where it was.
    if (shift == ui::vbShiftMask) {
        PressShift = 1;
        PressPlain = PressCtrl = 0;
        const int a = static_cast<int>(StripAnchorCell);
        if (a == c)
            return;
        for (int i = std::min(a, c); i <= std::max(a, c); ++i) {
            PicMask[i]->SetBackColor(editor::SelectionColour);
            const long entry = (StripPage - 1) * 10 + i;
            if (entry < static_cast<long>(selection_.SelectFlags.size()))
                selection_.SelectFlags[entry] = 1;
        }
        return;
    }
    // Ctrl toggles one photograph. Deselecting it returns the cell to the ledger colour or white.
    if (shift == ui::vbCtrlMask) {
        PressCtrl = 1;
        PressPlain = PressShift = 0;
        if (e >= static_cast<long>(selection_.SelectFlags.size()))
            return;
        if (selection_.SelectFlags[e] == 0) {
            selection_.SelectFlags[e] = 1;
            PicMask[c]->SetBackColor(editor::SelectionColour);
        } else {
            selection_.SelectFlags[e] = 0;
            PicMask[c]->SetBackColor(StripMarks[c] == 1 ? editor::LedgerColour : editor::White);
        }
        return;
    }
    PressPlain = 1;
    PressShift = PressCtrl = 0;
    // A plain press on an already selected photograph keeps the whole selection, so a drag can
    // start from it.
    if (Flag(e) == 1)
        return;
    // Otherwise, the earlier selection is cleared on screen and in the flags. This photograph then
    // becomes the only selection, the offered file and the new anchor.
    if (CountSelectedPhotos() > 0 && ImportStripMode == 0)
        for (int i = 0; i < 10; ++i)
            PicMask[i]->SetBackColor(StripMarks[i] != 0 ? editor::LedgerColour : editor::White);
    std::fill(selection_.SelectFlags.begin(), selection_.SelectFlags.end(), 0);
    if (e < static_cast<long>(selection_.SelectFlags.size()))
        selection_.SelectFlags[e] = 1;
    if (ImportStripMode == 1)
        for (auto *mask : PicMask)
            mask->SetBackColor(editor::White);
    const int a = static_cast<int>(StripAnchorCell);
    if (a != c && a >= 0 && a < 10)
        PicMask[a]->SetBackColor(BaseMaskColour(a));
    PicMask[c]->SetBackColor(editor::SelectionColour);
    hooks_.clearSlotSelection();
    DragFile1 = DragFile2 = DragFile3 = StripFiles[c];
    PressedInLedger = StripMarks[c] == 1 ? 1 : 0;
    StripAnchorCell = c;
}

// The drag carries the photograph of the cell it starts from and is refused for one that the
// saved ledger holds, whatever press came before (after a Ctrl or Shift press an earlier
// photograph used to travel, even one of the saved ledger).
void PhotoStrip::PicGazou_MouseMove(int c, int button, const QPoint &globalPos)
{
    // StripPage 0 means no page has been shown, so there is no entry to name.
    if (StripPage == 0)
        return;
    const PhotoFileList &list = ShownList();
    const long e = (StripPage - 1) * 10 + c;
    if (e >= 0 && e < list.ListCount())
        PicGazou[c]->setToolTip(editor::ToQt(list.Files[e]));
    if (drag_.Active()) {
        drag_.Move(globalPos);
        return;
    }
    // A drag starts only on the work strip, with the left button held after a press. It must come
    // from the pressed cell itself, which has to be filled and not held by the saved ledger.
    if (ImportStripMode == 1 || button != 1 || !(PressPlain || PressShift || PressCtrl))
        return;
    if (pressedCell_ != c || StripMarks[c] == 1 || StripFiles[c].empty())
        return;
    DragFile1 = DragFile2 = DragFile3 = StripFiles[c];
    drag_.Begin(PicGazou[c]);
    drag_.Move(globalPos);
}

// Ending the drag at the release point happens only on the work strip. Clearing pressedCell_ stops
// a later move with the button held from starting a drag from another cell.
void PhotoStrip::PicGazou_MouseUp(int, int button, const QPoint &globalPos)
{
    if (button == 1 && ImportStripMode == 0)
        drag_.End(globalPos);
    if (button == 1)
        pressedCell_ = -1;
}

// Makes this photograph alone selected and offered, dropping any multiple selection.
void PhotoStrip::PicGazou_DblClick(int c)
{
    std::fill(selection_.SelectFlags.begin(), selection_.SelectFlags.end(), 0);
    for (int i = 0; i < 10; ++i)
        PicMask[i]->SetBackColor(ImportStripMode == 1 ? editor::White
                                 : StripMarks[i] == 1 ? editor::LedgerColour
                                                      : editor::White);
    PicMask[c]->SetBackColor(editor::SelectionColour);
    const long e = (StripPage - 1) * 10 + c;
    if (e >= 0 && e < static_cast<long>(selection_.SelectFlags.size()))
        selection_.SelectFlags[e] = 1;
    DragFile1 = DragFile2 = DragFile3 = StripFiles[c];
}

// On the work strip the root has nothing to select. The list is refreshed first so the flags match
// the files now present. Only visible cells are painted; the other pages are painted by StepStrip
// when shown.
void PhotoStrip::SelectAllStripPhotos()
{
    hooks_.clearSlotSelection();
    if (ImportStripMode != 1) {
        if (hooks_.openedKey() == editor::RootKey)
            return;
        hooks_.refreshWorkList();
    }
    const PhotoFileList &list = ShownList();
    if (list.ListCount() == 0)
        return;
    selection_.SelectFlags.assign(static_cast<std::size_t>(list.ListCount()), 1);
    for (int i = 0; i < 10; ++i)
        if (PicGazou[i]->isVisibleTo(window_))
            PicMask[i]->SetBackColor(editor::SelectionColour);
}

// Cells sit in two columns of five, with cell i in column i / 5 and row i % 5. Cell 7 is at (left
// + 168, cellsTop + 256). Each picture is inset 4 px in its slightly larger mask, whose colour
// shows the selection and ledger marks. The ▲ button steps back and ▼ steps forward.
void PhotoStrip::Build(QWidget *window, int left, int top)
{
    window_ = window;
    imGazou = new QLabel(window);
    imGazou->setGeometry(left, top, 200, 18);
    const int cellsTop = top + 20;
    for (int i = 0; i < 10; ++i) {
        PicMask[i] = new ui::PictureBox(window);
        PicMask[i]->setGeometry(left + (i / 5) * 168, cellsTop + (i % 5) * 128, 169, 129);
        PicGazou[i] = new ui::PictureBox(PicMask[i]);
        PicGazou[i]->setGeometry(4, 4, 160, 120);
        LblGazou[i] = new QLabel(PicGazou[i]);
        LblGazou[i]->setGeometry(72, 0, 88, 17);
        LblGazou[i]->setStyleSheet("color: #ffff00; background: #808080;");
        imDate[i] = new ui::DateBox(i, PicGazou[i]);
        imDate[i]->setGeometry(72, 0, 88, 20);
        imDate[i]->hide();
    }
    const int buttonsTop = cellsTop + 5 * 128 + 8;
    CmdGazouDown = new QPushButton("▲", window);
    CmdGazouDown->setObjectName("CmdGazouDown");
    CmdGazouDown->setGeometry(left, buttonsTop, 60, 24);
    CmdGazouUp = new QPushButton("▼", window);
    CmdGazouUp->setObjectName("CmdGazouUp");
    CmdGazouUp->setGeometry(left + 64, buttonsTop, 60, 24);
    cmdAllselect = new QPushButton("●", window);
    cmdAllselect->setObjectName("cmdAllselect");
    cmdAllselect->setGeometry(left + 130, buttonsTop, 24, 24);
}

// Must run after Build, as it wires the controls Build made. Every handler runs under
// RunEventHandler. One Ctrl+A filter, owned by the window, serves the page buttons and the cells.
// ClickFocus lets a clicked cell receive that key.
void PhotoStrip::ConnectEvents()
{
    auto guarded = [](std::function<void()> f) { return [f] { RunEventHandler(f); }; };
    QObject::connect(CmdGazouDown, &QPushButton::clicked, window_, guarded([this] { CmdGazouDown_Click(); }));
    QObject::connect(CmdGazouUp, &QPushButton::clicked, window_, guarded([this] { CmdGazouUp_Click(); }));
    QObject::connect(cmdAllselect, &QPushButton::clicked, window_,
                     guarded([this] { SelectAllStripPhotos(); }));

    auto *selectAllKey =
        new SelectAllKey(window_, [this] { RunEventHandler([this] { SelectAllStripPhotos(); }); });
    CmdGazouDown->installEventFilter(selectAllKey);
    CmdGazouUp->installEventFilter(selectAllKey);
    for (int c = 0; c < 10; ++c) {
        ui::PictureBox *cell = PicGazou[c];
        cell->setFocusPolicy(Qt::ClickFocus);
        cell->installEventFilter(selectAllKey);
        cell->onMouseDown = [this, c](int button, int shift, int, int) {
            RunEventHandler([&] { PicGazou_MouseDown(c, button, shift); });
        };
        cell->onMouseMove = [this, c, cell](int button, int, int x, int y) {
            RunEventHandler([&] { PicGazou_MouseMove(c, button, cell->mapToGlobal(QPoint(x, y))); });
        };
        cell->onMouseUp = [this, c, cell](int button, int, int x, int y) {
            RunEventHandler([&] { PicGazou_MouseUp(c, button, cell->mapToGlobal(QPoint(x, y))); });
        };
        cell->onDblClick = [this, c] { RunEventHandler([&] { PicGazou_DblClick(c); }); };
        LblGazou[c]->installEventFilter(
            new editor::DoubleClickFilter(window_, [this, c] { RunEventHandler([&] { OpenDateEdit(c); }); }));
        // Enter commits the date, and zeroing keyCode keeps the key from going further.
        imDate[c]->onKeyDown = [this](int index, int &keyCode, int &) {
            if (keyCode == ui::vbKeyReturn) {
                RunEventHandler([&] { CommitDate(index); });
                keyCode = 0;
            }
        };
        imDate[c]->onLostFocus = [this](int index) { RunEventHandler([&] { LeaveDate(index); }); };
    }
}

// Pages round up as in PageCount: a count of 25 gives 3.
void PhotoStrip::ShowStripLabel(long count)
{
    if (count == 0) {
        imGazou->clear();
        return;
    }
    const long pages = (count + 9) / 10;
    imGazou->setText(
        editor::ToQt("写真  " + std::to_string(StripPage) + "/" + std::to_string(pages) + "ﾍﾟｰｼﾞ"));
}

// Only the three buttons change; the cells keep their state.
void PhotoStrip::SetEnabled(bool enabled)
{
    cmdAllselect->setEnabled(enabled);
    CmdGazouDown->setEnabled(enabled);
    CmdGazouUp->setEnabled(enabled);
}

const PhotoFileList &PhotoStrip::ShownList() const
{
    return ImportStripMode == 1 ? FilGazouInput : filGazou;
}

// A reset clears every flag. Otherwise the existing flags are kept, and the vector is padded with
// 0 or cut to the list's length.
void PhotoStrip::SizeSelectFlags(bool reset)
{
    const auto n = static_cast<std::size_t>(ShownList().ListCount());
    if (reset)
        selection_.SelectFlags.assign(n, 0);
    else
        selection_.SelectFlags.resize(n, 0);
}

// An entry outside the flags reads as 0, so callers may pass cells past the list's end.
short PhotoStrip::Flag(long entry) const
{
    return entry >= 0 && entry < static_cast<long>(selection_.SelectFlags.size())
               ? selection_.SelectFlags[entry]
               : 0;
}

// Finds selected cells by their mask colour and repaints them as unselected. SelectFlags are left
// unchanged.
void PhotoStrip::UnmarkSelectedCells()
{
    for (int i = 0; i < 10; ++i)
        if (PicMask[i]->BackColor() == editor::SelectionColour)
            PicMask[i]->SetBackColor(StripMarks[i] != 0 ? editor::LedgerColour : editor::White);
}
