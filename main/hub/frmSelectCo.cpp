/*
 * Runs the hub window, a grid listing the constructor folders under the photo root with photo,
 * work and ledger counts, dates and register number, filtered by a kana tab or by a search. Each
 * listing refreshes the shared Folders counts through ListFolders, then writes grid rows through
 * WriteListRow, which also keeps each row's exact folder name in listedFolders_. Every action on a
 * row (edit, print, rename, delete) first passes ListedConstructor, which checks that the register
 * row and the folder still match. listedAt_ holds the register change count of the last listing,
 * so Form_Activate lists again only after something changed the register. A single hub lives from
 * the first SelectCoWindow call until the application quits.
 */
#include "main/hub/frmSelectCo.h"

#include "main/backup/frmBck.h"
#include "main/core/ConstructorNames.h"
#include "main/core/InstallationLock.h"
#include "main/core/ListGrid.h"
#include "main/core/Register.h"
#include "main/core/RegisterChanges.h"
#include "main/core/common.h"
#include "main/core/frmMS.h"
#include "main/hub/ConstructorSearch.h"
#include "main/hub/Wiring.h"
#include "main/hub/frmInEditCo.h"
#include "main/hub/frmInNewCo.h"
#include "main/hub/frmSearch.h"
#include "main/ledger/frmKesmarDat.h"
#include "main/printing/frmPrt.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <filesystem>

namespace
{

// Seven grid columns: six shown values, then the sno in column 7, which every row action reads to
// find the register row.
constexpr int kColumns = 7;
// Rows the grid starts with; WriteListRow grows it when a listing needs more.
constexpr int kDesignRows = 100;
constexpr std::uint32_t kOddRowColour = 0xF8F0E0; // pale blue (BGR), the design colour of odd rows
// Tab indexes are 1-based, so 1 is 全行 and 12, the last entry of Tabs, is 検索.
constexpr int kSearchTab = 12;

// One tab of the strip; its position in Tabs plus one is its tab index.
struct TabSpec {
    const char *key;
    const char *caption;
    // The kana a reading of this row begins with; the rows marked `byPattern` are asked with a
    // like pattern, the others by the first character.
    std::vector<const char *> kana;
    bool byPattern;
};

// Built on the first call. KANA_SET indexes it by tab index minus one, so its order must stay the
// order in which the constructor adds the tabs.
const std::array<TabSpec, 12> &Tabs()
{
    static const std::array<TabSpec, 12> tabs{{
        {"all", "全行", {}, false},
        {"a", "あ行", {"あ", "い", "う", "え", "お"}, true},
        {"ka", "か行", {"か", "き", "く", "け", "こ"}, false},
        {"sa", "さ行", {"さ", "し", "す", "せ", "そ"}, false},
        {"ta", "た行", {"た", "ち", "つ", "て", "と"}, false},
        {"na", "な行", {"な", "に", "ぬ", "ね", "の"}, true},
        {"ha", "は行", {"は", "ひ", "ふ", "へ", "ほ"}, false},
        {"ma", "ま行", {"ま", "み", "む", "め", "も"}, true},
        {"ya", "や行", {"や", "ゆ", "よ"}, true},
        {"ra", "ら行", {"ら", "り", "る", "れ", "ろ"}, true},
        {"wa", "わ行", {"わ", "を", "ん"}, true},
        {"search", "検索", {}, false},
    }};
    return tabs;
}

// One toolbar button; its key is what Toolbar1_ButtonClick dispatches on.
struct ButtonSpec {
    const char *key, *caption, *toolTip;
    const char *picture; // a freedesktop icon name close in meaning
};

constexpr ButtonSpec kButtons[] = {
    {"EDIT", "台帳編集", "業者ごとの写真台帳を作成します", "x-office-document"},
    {"PRT", "印刷", "写真台帳を印刷します", "document-print"},
    {"Search", "検索", "業者名の検索をします", "system-search"},
    {"MS", "項目マスタ", "台帳の表示項目を設定します", "preferences-system"},
    {"Bck", "バックアップ", "バックアップを行ないます", "document-save"},
    {"NewCo", "新規業者", "新規業者を登録します", "contact-new"},
    {"EditCo", "業者編集", "業者名を変更します", "accessories-text-editor"},
    {"Del", "業者削除", "不要な業者を削除します", "edit-delete"},
    {"END", "終了", "終了します", "system-log-out"},
};

// Header texts of grid columns 1 to 7, written into row 0.
constexpr const char *kHeaders[kColumns] = {"業者",   "未整理枚数", "現場数", "台帳数",
                                            "登録日", "最終更新日", "sno"};

} // namespace

frmSelectCo::frmSelectCo(QWidget *parent) : QWidget(parent)
{
    setObjectName("frmSelectCo");
    setWindowTitle(QString::fromUtf8("施工者選択"));
    resize(960, 640);

    Toolbar1 = new ui::Toolbar(this);
    for (const ButtonSpec &b : kButtons) {
        Toolbar1->AddButton(b.key, b.caption, b.toolTip);
        Toolbar1->SetButtonPicture(b.key, b.picture);
    }
    TabStrip1 = new ui::TabStrip(this);
    for (const TabSpec &tab : Tabs())
        TabStrip1->AddTab(tab.key, tab.caption);
    SS = new ui::Grid(kColumns, kDesignRows, this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addWidget(TabStrip1);
    layout->addWidget(SS, 1);

    // Row 0 holds the headers; grid columns are numbered from 1.
    SS->SetRow(0);
    for (int col = 1; col <= kColumns; ++col) {
        SS->SetCol(col);
        SS->SetText(kHeaders[col - 1]);
    }
    SS->table().setColumnWidth(0, 260);
    for (int col = 1; col < kColumns; ++col)
        SS->table().setColumnWidth(col, 100);
    SS->SetCol(1);
    SS->SetRow(1);
    SS->SetBackColor(kOddRowColour);

    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
    TabStrip1->onBeforeClick = [this] { RunEventHandler([this] { TabStrip1_BeforeClick(); }); };
    TabStrip1->onClick = [this] { RunEventHandler([this] { TabStrip1_Click(); }); };
    SS->onDblClick = [this](int col, int row) { RunEventHandler([&] { SS_DblClick(col, row); }); };
    SS->onKeyDown = [this](int &keyCode, int &shift) {
        RunEventHandler([&] { SS_KeyDown(keyCode, shift); });
    };
}

void frmSelectCo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first show runs Form_Load once; loaded_ also keeps event() from calling Form_Activate
    // before that.
    if (!loaded_) {
        loaded_ = true;
        RunEventHandler([this] { Form_Load(); });
    } else {
        // Shown again (the backup window's END): as when it becomes active.
        RunEventHandler([this] { Form_Activate(); });
    }
}

bool frmSelectCo::event(QEvent *event)
{
    // The base class handles the event first. Activation is acted on only after the first load, so
    // the grid is never relisted before it is set up.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && loaded_)
        RunEventHandler([this] { Form_Activate(); });
    return handled;
}

void frmSelectCo::Form_Load()
{
    ui::CentreOnScreen(*this);
    ui::Hourglass();
    ClearGrid();
    StripeGrid();
    // The first listing is always 全行.
    SS_SET();
    // Taken after SS_SET, so rows that it registers for outside folders count as already listed.
    listedAt_ = RegisterChangeCount();
    // The print options of the display-item settings start off at every start of the program.
    common.PrintHeaderNames = 0;
    common.PrintNoRules = 0;
    TabStrip1->SelectTab(1);
    TabStrip1->SetHighlighted(1, true);
    ui::Arrow();
}

void frmSelectCo::Form_Activate()
{
    // An unchanged count means nothing to list again. Any change, from another window or from a
    // deletion here, relists the selected tab.
    if (RegisterChangeCount() == listedAt_)
        return;
    ui::Hourglass();
    ListSelectedTab();
    ui::Arrow();
}

// ---- listings ---------------------------------------------------------------------------------

std::string frmSelectCo::FormatListDate(const std::string &stored) const
{
    // Stored dates are plain digits; for example, "12345678" is shown as "1234/56/78".
    return text::formatDigits(stored, "####/##/##");
}

void frmSelectCo::WriteListRow(int row, const ListRow &cells)
{
    // A listing longer than the grid adds rows and stripes again, so the added rows get the row
    // colours too.
    if (row > SS->MaxRows()) {
        SS->EnsureRows(row);
        StripeGrid();
    }
    // Indexed by grid row, with index 0 unused. It keeps the exact folder bytes, which the grid
    // shows through ShownFolderName.
    if (listedFolders_.size() <= std::size_t(row))
        listedFolders_.resize(std::size_t(row) + 1);
    listedFolders_[std::size_t(row)] = cells.folder;
    SS->SetText(1, row, ShownFolderName(cells.folder));
    SS->SetText(2, row, std::to_string(cells.photos));
    SS->SetText(3, row, std::to_string(cells.works));
    SS->SetText(4, row, std::to_string(cells.ledgers));
    SS->SetText(5, row, cells.created);
    SS->SetText(6, row, cells.updated);
    SS->SetText(7, row, std::to_string(cells.sno));
}

// Writes one register row into the grid and returns whether it did, so callers advance their row
// number only for rows that were written.
bool frmSelectCo::ListRegisterRow(int row, const db::Recordset &rs, bool formatDates, bool reportMissingWorks)
{
    const std::string folder = rs.Fields("施工者フォルダ名").AsText();
    const auto found = std::find(Folders.CoFolders.begin(), Folders.CoFolders.end(), folder);
    if (found == Folders.CoFolders.end())
        return false; // a register row whose folder is gone is not listed
    // The folder's position, which also indexes the count vectors kept alongside it in Folders.
    const long i = found - Folders.CoFolders.begin();
    long count = 0;
    CountLedgerWorks(Folders, i, count, reportMissingWorks);
    // The ledger count has already been taken; a folder whose trimmed name is 未整理BOX is then left
    // out.
    if (text::trim(folder) == "未整理BOX")
        return false;
    // Dates are reformatted only when formatDates is set; KANA_SET sets it.
    auto date = [&](const char *column) {
        const std::string stored = rs.Fields(column).AsText();
        return formatDates ? FormatListDate(stored) : stored;
    };
    WriteListRow(row, {folder, Folders.CoPhotoCounts[std::size_t(i)], Folders.WorkCounts[std::size_t(i)],
                       count, date("作成日付"), date("更新日付"), rs.Fields("sno").AsLong()});
    return true;
}

void frmSelectCo::ClearGrid()
{
    ::ClearGrid(*SS);
    listedFolders_.clear();
}

void frmSelectCo::StripeGrid()
{
    ::StripeGrid(*SS);
}

void frmSelectCo::ListFolders()
{
    // The folder list is read first; the photo and work counts follow, indexed by the same
    // positions.
    CO_FOLDER_LIST(Folders);
    CO_PHOTO_COUNT(Folders);
    WORK_FOLDER_COUNT(Folders);
}

void frmSelectCo::LEDGER_COUNT(long index, long &count)
{
    // Always counted without reporting missing works.
    CountLedgerWorks(Folders, index, count, false);
}

// Lists every folder in Folders' order except 未整理BOX, registering any folder that has no register
// row. An error other than ProgramEnded is reported here, and the listing stops where it stood.
void frmSelectCo::SS_SET()
{
    try {
        ListFolders();
        int row = 1;
        for (long i = 0; i < Folders.CoFolderCount; ++i) {
            const std::string &folder = Folders.CoFolders[std::size_t(i)];
            long count = 0;
            LEDGER_COUNT(i, count);
            if (folder == "未整理BOX")
                continue;
            ListRow cells{folder,
                          Folders.CoPhotoCounts[std::size_t(i)],
                          Folders.WorkCounts[std::size_t(i)],
                          count,
                          "",
                          "",
                          0};
            // The folder's own row: names compared byte for byte, whatever the column's collation.
            auto rs = reg::FindRow(*common.PhotoDb, folder);
            if (rs->Eof()) {
                // A folder made outside the program: register it. Its 登録日 shows from the next
                // listing on.
                const std::string today = text::formatYyyymmdd(text::today());
                reg::Row added;
                added.sno = reg::NextConstructorNumber(*common.PhotoDb);
                added.constructor = folder;
                added.created = added.updated = today;
                reg::AddRow(*common.PhotoDb, added);
                // Read back so the grid shows the sno the register gave. If the new row is still
                // not found, the folder is listed with an empty sno and the listing stops there.
                rs = reg::FindRow(*common.PhotoDb, folder);
                if (rs->Eof()) {
                    WriteListRow(row, cells);
                    SS->SetText(7, row, "");
                    ui::MsgBox("エラー");
                    return;
                }
            } else {
                cells.created = FormatListDate(rs->Fields("作成日付").AsText());
            }
            cells.updated = FormatListDate(rs->Fields("更新日付").AsText());
            cells.sno = rs->Fields("sno").AsLong();
            // The row number moves only when a row is written, so skipped folders leave no gap.
            WriteListRow(row++, cells);
        }
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError("SS_SET");
    }
}

void frmSelectCo::KANA_SET(int tabIndex)
{
    ListFolders();

    // For example, tab 3 (か行) reads Tabs()[2] and asks for readings that begin with か, き, く, け or
    // こ, by first character. Tab 2 (あ行) asks through a pattern instead.
    const TabSpec &tab = Tabs().at(std::size_t(tabIndex - 1));
    auto rs = reg::ConstructorsByFirstKana(
        *common.PhotoDb, std::vector<std::string>(tab.kana.begin(), tab.kana.end()), tab.byPattern);
    int row = 1;
    // Register rows whose folder is gone, and 未整理BOX, are not written and take no grid row.
    for (; !rs->Eof(); rs->MoveNext())
        if (ListRegisterRow(row, *rs, true, false))
            ++row;
}

// ---- tab strip --------------------------------------------------------------------------------

void frmSelectCo::TabStrip1_BeforeClick()
{
    // Clears the highlight of the tab being left; ListSelectedTab highlights the new one.
    TabStrip1->SetHighlighted(TabStrip1->SelectedIndex(), false);
}

void frmSelectCo::TabStrip1_Click()
{
    // Lists first, then puts the cursor on the first data cell.
    ListSelectedTab();
    SS->SetCol(1);
    SS->SetRow(1);
    SS->SetActiveCell();
}

void frmSelectCo::ListSelectedTab()
{
    // Tab 1 lists every folder, tab 12 goes to CO_RELOAD, and any other tab lists by kana.
    ClearGrid();
    const int index = TabStrip1->SelectedIndex();
    TabStrip1->SetHighlighted(index, true);
    if (index == 1)
        SS_SET();
    else if (index == kSearchTab)
        CO_RELOAD();
    else
        KANA_SET(index);
    // Registering a folder made outside the program, as the 全行 listing does, is part of the list.
    listedAt_ = RegisterChangeCount();
}

// ---- grid -------------------------------------------------------------------------------------

void frmSelectCo::SS_DblClick(int, int row)
{
    // Row 0 is the header row.
    if (row >= 1)
        OpenEditorForRow(row);
}

void frmSelectCo::SS_KeyDown(int &keyCode, int &shift)
{
    // Only Enter without a modifier opens the editor for the active row.
    if (keyCode == ui::vbKeyReturn && shift == 0)
        OpenEditorForRow(SS->ActiveRow());
}

void frmSelectCo::OpenEditorForRow(int row)
{
    ui::Hourglass();
    // Emptied first, so a row that fails the checks below leaves no constructor chosen.
    common.CurrentConstructor = "";
    SS->SetCol(7);
    SS->SetRow(row);
    if (SS->Text().empty()) {
        common.CurrentConstructor = "未整理BOX"; // an empty row opens the unsorted box
    } else {
        const std::optional<std::string> folder = ListedConstructor(row);
        // ListedConstructor has already shown its message and listed again.
        if (!folder)
            return;
        common.CurrentConstructor = *folder;
    }
    {
        // The editor lives only in this block and is gone before the hub lists again.
        frmKesmarDat editor(EditorWiring(), this);
        ui::ShowModal(editor);
    }
    // The editor changes counts and dates: the hub lists again.
    ui::Hourglass();
    ClearGrid();
    TabStrip1_Click();
    ui::Arrow();
}

// ---- toolbar ----------------------------------------------------------------------------------

void frmSelectCo::Toolbar1_ButtonClick(const std::string &key)
{
    if (key == "EDIT") {
        OpenEditorForRow(SS->ActiveRow());
    } else if (key == "PRT") {
        ChoosePrintConstructor();
    } else if (key == "Search") {
        ShowSearch();
    } else if (key == "MS") {
        frmMS window(this);
        ui::ShowModal(window);
    } else if (key == "NewCo") {
        NewConstructor();
    } else if (key == "EditCo") {
        EditConstructor();
    } else if (key == "Del") {
        DeleteContractor();
    } else if (key == "Bck") {
        // What the backup window changes is listed anew whenever this window is active again.
        ShowBackupWindow(this);
    } else if (key == "END") {
        // The database is closed before the program is ended.
        DB_CLOSE();
        ui::EndProgram();
    }
}

// Returns the row's exact folder name only when the register still has that sno under that name
// and the folder still exists. Otherwise it shows which one is missing, lists the tab again and
// returns nothing. A row past the end of listedFolders_ counts as having no register row.
std::optional<std::string> frmSelectCo::ListedConstructor(int row)
{
    SS->SetCol(7);
    SS->SetRow(row);
    const std::string sno = SS->Text();
    // Untrimmed and byte for byte: "ABC " is another folder than "ABC".
    const std::string listed =
        std::size_t(row) < listedFolders_.size() ? listedFolders_[std::size_t(row)] : std::string();
    const char *missing = nullptr;
    if (listed.empty() || !reg::IsConstructorNamed(*common.PhotoDb, text::cLng(sno), listed))
        missing = MissingRowMessage;
    else if (!files::folderExistsExact(std::filesystem::path(common.FileDir) / listed))
        missing = MissingFolderMessage;
    if (!missing)
        return listed;
    ui::MsgBox(missing);
    ListAgain();
    return std::nullopt;
}

void frmSelectCo::ListAgain()
{
    ui::Hourglass();
    ClearGrid();
    TabStrip1_Click();
    ui::Arrow();
}

void frmSelectCo::ChoosePrintConstructor()
{
    SS->SetCol(7);
    SS->SetRow(SS->ActiveRow());
    const std::string sno = SS->Text();
    // A row with no sno, such as an empty one, is refused before the checks of ListedConstructor.
    if (sno.empty()) {
        ui::MsgBox("業者選択されていません。");
        return;
    }
    const std::optional<std::string> folder = ListedConstructor(SS->ActiveRow());
    if (!folder)
        return;
    // Set before the print window opens, to the exact folder name, not the grid's text.
    common.CurrentConstructor = *folder;
    frmPrt window(common.CurrentConstructor, ReviewServices{}, this);
    ui::ShowModal(window);
}

void frmSelectCo::ShowSearch()
{
    ui::Hourglass();
    // Switches the strip to the search tab by hand: the old tab loses its highlight and the grid
    // is emptied for the dialog's results.
    TabStrip1_BeforeClick();
    TabStrip1->SelectTab(kSearchTab);
    TabStrip1->SetHighlighted(kSearchTab, true);
    ClearGrid();
    ui::Arrow();
    {
        frmSearch window(this);
        ui::ShowModal(window);
    }
    // The cursor goes to the first cell after the dialog closes, whatever the searches listed.
    SS->SetCol(1);
    SS->SetRow(1);
    SS->SetActiveCell();
}

void frmSelectCo::NewConstructor()
{
    {
        frmInNewCo window(this);
        ui::ShowModal(window);
    }
    ui::Hourglass();
    ListSelectedTab();
    ui::Arrow();
}

void frmSelectCo::EditConstructor()
{
    const int row = SS->ActiveRow();
    // Only a cell in column 1 below the header is accepted as a choice.
    if (SS->ActiveCol() != 1 || row < 1) {
        ui::MsgBox("業者名を選択してください");
        return;
    }
    SS->SetCol(7);
    SS->SetRow(row);
    // A row with no sno opens the new-constructor dialog instead of the rename.
    if (SS->Text().empty()) {
        {
            frmInNewCo window(this);
            ui::ShowModal(window);
        }
        ListSelectedTab();
        return;
    }
    // The folder exactly as registered for the row's sno, not the grid's text: that shows
    // blanks and undecodable bytes in a readable form.
    const std::optional<std::string> editCoName = ListedConstructor(row);
    if (!editCoName)
        return;
    {
        // The rename dialog reads the hub's active row again at load to find the sno, so the
        // selection must not move while it opens.
        frmInEditCo window(*editCoName, this);
        ui::ShowModal(window);
    }
    ui::Hourglass();
    ListSelectedTab();
    ui::Arrow();
}

// ---- deleting a constructor -------------------------------------------------------------------

void frmSelectCo::DeleteContractor()
{
    // A row with no sno is ignored without a message.
    SS->SetCol(7);
    SS->SetRow(SS->ActiveRow());
    if (SS->Text().empty())
        return;
    // Untrimmed: deleting "ABC " must never reach "ABC".
    const std::optional<std::string> listed = ListedConstructor(SS->ActiveRow());
    if (!listed)
        return;
    const std::string &name = *listed;
    // Cancel leaves everything as it was.
    if (ui::MsgBox("削除してもよろしいですか?", ui::vbOKCancel | ui::vbCritical, "業者削除") == ui::vbCancel)
        return;
    // Only the folder goes: the register rows and the rows of its ledgers and photographs stay,
    // and a folder of that name made later is listed with them again.
    DelFolder((std::filesystem::path(common.FileDir) / name).string());
    ListSelectedTab();
}

// Checks the path again, since it is a plain string: its last part must be a valid constructor
// folder name, and its parent must be exactly the photo root. Any other path is refused with a
// message.
void frmSelectCo::DelFolder(const std::string &path)
{
    // Only a constructor folder, a direct child of the photo root, is ever deleted here.
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    if (ConstructorFolderPath(name).empty() ||
        target.parent_path() != std::filesystem::path(common.FileDir)) {
        ui::MsgBox(ForbiddenNameMessage);
        return;
    }
    const InstallationLock lock;
    // Nothing is deleted unless the installation lock is held.
    if (!lock.Held())
        return;
    // The rows stay: the count tells every list of the constructors that it went.
    NoteRegisterChange();
    try {
        files::deleteFolderExact(target, false);
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        HandleRunTimeError("DelFolder");
    }
}

// ---- the one hub --------------------------------------------------------------------------------

namespace
{
// The single hub, created on first use by SelectCoWindow.
frmSelectCo *hubWindow = nullptr;
}

frmSelectCo &SelectCoWindow()
{
    // Kept for the life of the program; it goes before the application object does, since a
    // widget must not outlive it.
    static bool unloadAtQuit = false;
    // The aboutToQuit connection is made once, on the first call only.
    if (!unloadAtQuit) {
        unloadAtQuit = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { UnloadSelectCoWindow(); });
    }
    if (!hubWindow)
        hubWindow = new frmSelectCo;
    return *hubWindow;
}

void UnloadSelectCoWindow()
{
    // Deletes the hub and clears the pointer, so a later SelectCoWindow call would build a new
    // one.
    delete hubWindow;
    hubWindow = nullptr;
}
