// The backup window's two lists, their filling in both views and orders, and their selection.
#include "main/backup/BackupListing.h"

#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupDrive.h"
#include "main/backup/FolderOperations.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/ui.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

namespace
{

// The row count each grid is made with; a listing calls EnsureRows before writing further down.
constexpr int kDesignRows = 500;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kLightYellow = 0xC0FFFF;

// A snoWidth of 0 falls back to 8 characters. Grid columns here are 1-based while the Qt table is
// 0-based, hence col - 1; row 0 holds the headings.
ui::Grid *makeGrid(QWidget *parent, double snoWidth)
{
    auto *grid = new ui::Grid(4, kDesignRows, parent);
    grid->table().verticalHeader()->hide();
    grid->SetMultiRowSelect(true);
    // The design widths in characters, widened where the font's digits or heading need more;
    // the name column takes what the others leave, so that every column stays in sight.
    const QFontMetrics metrics = grid->table().fontMetrics();
    const int charWidth = metrics.averageCharWidth();
    const auto fitting = [&](double chars, std::initializer_list<const char *> widest) {
        int width = int(chars * charWidth);
        for (const char *text : widest)
            width = std::max(width, metrics.horizontalAdvance(QString::fromUtf8(text)) + 12);
        return width;
    };
    const char *const headings[] = {"業者", "最終更新日", "SNO", "KNO"};
    const int widths[] = {0, fitting(11.0, {"0000/00/00", headings[1]}),
                          fitting(snoWidth > 0 ? snoWidth : 8.0, {"99999", headings[2]}),
                          fitting(8.0, {"99999", headings[3]})};
    for (int col = 1; col <= 4; ++col) {
        if (widths[col - 1] > 0)
            grid->table().setColumnWidth(col - 1, widths[col - 1]);
        grid->SetCol(col);
        grid->SetRow(0);
        grid->SetText(headings[col - 1]);
    }
    grid->table().horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return grid;
}

std::string numberCell(const std::optional<long> &n)
{
    return n ? std::to_string(*n) : std::string();
}

// Clears from row 1 and column 1 to the last cell, so the heading row stays; with redraw off, the
// grid repaints once at the end.
void clearGrid(ui::Grid &grid)
{
    grid.SetReDraw(false);
    grid.SetBlockMode(true);
    grid.SetCol(1);
    grid.SetRow(1);
    grid.SetCol2(grid.MaxCols());
    grid.SetRow2(grid.MaxRows());
    grid.ClearText();
    grid.SetBlockMode(false);
    grid.table().clearSelection();
    grid.SetReDraw(true);
}

void stripeGrid(ui::Grid &grid, std::uint32_t oddColour)
{
    grid.SetReDraw(false);
    // Row 1's border colour is read once and applied to every row; when it cannot be read
    // (negative), 0x808080 is used. Even rows are white and odd rows take `oddColour`.
    const std::int64_t border = ui::GridRowBorder(grid, 1);
    const std::uint32_t c = border >= 0 ? std::uint32_t(border) : 0x808080;
    for (int i = 1; i <= grid.MaxRows(); ++i) {
        grid.SetRow(i);
        grid.SetCol(-1);
        grid.SetBackColor(i % 2 == 0 ? kWhite : oddColour);
        ui::SetGridRowBorder(grid, i, c);
    }
    grid.SetReDraw(true);
}

// Leaves the grid's current cell at (col, row); each caller sets the cell it needs afterwards.
std::uint32_t backColourOf(ui::Grid &grid, int col, int row)
{
    grid.SetCol(col);
    grid.SetRow(row);
    return grid.BackColor();
}

void setRowColour(ui::Grid &grid, int row, std::uint32_t colour)
{
    grid.SetRow(row);
    grid.SetCol(-1);
    grid.SetBackColor(colour);
}

void setHeading(ui::Grid &grid, const char *heading)
{
    grid.SetCol(1);
    grid.SetRow(0);
    grid.SetText(heading);
}

} // namespace

// One state for the whole run, made on the first call.
BckWindowState &BackupWindowState()
{
    static BckWindowState state;
    return state;
}

// The numbers treated as a drive not ready; ListPcSide shows a different message for any other
// number.
bool IsDriveNotReady(int number)
{
    return number == 52 || number == 68 || number == 71;
}

std::string LetterDrive(char letter)
{
    return std::string(1, letter) + ":";
}

// Both grids end up with an 8-character SNO column, SS1 through makeGrid's fallback for 0.
BackupListing::BackupListing(QWidget *owner) : SS1(makeGrid(owner, 0)), SS2(makeGrid(owner, 8.0)) {}

void BackupListing::ActivateTopLeft(ui::Grid &grid)
{
    grid.SetCol(1);
    grid.SetRow(1);
    grid.SetActiveCell();
}

void BackupListing::ClearPcGrid()
{
    clearGrid(*SS1);
}

void BackupListing::ClearBackupGrid()
{
    clearGrid(*SS2);
}

void BackupListing::StripePcGrid()
{
    stripeGrid(*SS1, kLightYellow);
}

void BackupListing::StripeBackupGrid()
{
    stripeGrid(*SS2, backColourOf(*SS2, 1, 1));
}

// `count` takes SelCount, and the vector is sized to it (a negative count gives 0). Rows come from
// NextSelectedRow, starting after row 0; if it returns -1 early, the slots left over stay 0.
void BackupListing::CollectSelectedRows(ui::Grid &grid, long &count)
{
    std::vector<long> &rows = RowsOfGrid(grid);
    count = grid.SelCount();
    rows.assign(std::size_t(std::max(count, 0L)), 0);
    int r = 0;
    for (long i = 0; i != grid.SelCount(); ++i) {
        r = grid.NextSelectedRow(r);
        if (r == -1)
            break;
        rows[std::size_t(i)] = r;
    }
}

void BackupListing::WriteRow(ui::Grid &grid, int row, const std::string &name, const std::string &date,
                             const std::optional<long> &sno, const std::optional<long> &kno)
{
    // The date goes through the ####/##/## digit mask; an absent sno or kno leaves its cell empty.
    grid.SetText(1, row, name);
    grid.SetText(2, row, text::formatDigits(date, "####/##/##"));
    grid.SetText(3, row, numberCell(sno));
    grid.SetText(4, row, numberCell(kno));
}

void BackupListing::ListPcConstructor(int row, const std::string &name)
{
    // A constructor folder without a register row is still listed, blank apart from its name,
    // after a message; the recordset is closed either way.
    auto rs = reg::FindRow(*common.PhotoDb, name);
    if (rs->Eof()) {
        ui::MsgBox("管理情報に施工者データがありません");
        WriteRow(*SS1, row, name, "", std::nullopt, std::nullopt);
    } else {
        const db::Field date = rs->Fields("更新日付");
        const db::Field sno = rs->Fields("sno");
        const db::Field kno = rs->Fields("kno");
        WriteRow(*SS1, row, name, date.IsNull() ? "" : date.AsText(),
                 sno.IsNull() ? std::nullopt : std::optional<long>(sno.AsLong()),
                 kno.IsNull() ? std::nullopt : std::optional<long>(kno.AsLong()));
    }
    rs->Close();
}

void BackupListing::ListPcData(int mode)
{
    const BackupPath root = PhotoRootPath();
    if (PcDrive) {
        // A photo root under no lettered folder (an installation outside the home folder) is
        // shown as its folder: the first drive of the list would be another disk.
        if (const auto letter = drive::driveOf(root))
            PcDrive->SetDrive(LetterDrive(*letter));
        else
            PcDrive->ShowFolder(root.string());
    }
    std::vector<std::string> names = files::listFolders(root);
    const bool desc = BackupWindowState().PcSortDesc != 0;
    if (mode == 0) {
        setHeading(*SS1, "業者");
        SS1->EnsureRows(int(names.size()));
        // Striping comes after EnsureRows, so rows added for this listing are striped too.
        StripePcGrid();
        // Descending fills from the bottom: with three names, the folders in listing order go to
        // rows 3, 2 and 1, so no reverse is needed here.
        int row = desc ? int(names.size()) : 1;
        for (const std::string &name : names) {
            ui::SetGridCellAlign(*SS1, 1, row, ui::CellAlign::Center);
            ListPcConstructor(row, name);
            row += desc ? -1 : 1;
        }
        return;
    }
    // In the work view each constructor's row depends on how many works come before it, so the
    // order comes from reversing the names rather than counting down.
    if (desc)
        std::reverse(names.begin(), names.end());
    setHeading(*SS1, "業者・現場");
    int row = 1;
    for (const std::string &name : names) {
        const std::vector<std::string> works = files::listFolders(root / name);
        // The constructor takes `row` and its works take the rows after it, so row + works.size()
        // is the last row this constructor uses.
        SS1->EnsureRows(row + int(works.size()));
        setRowColour(*SS1, row, kLightYellow);
        ui::SetGridCellAlign(*SS1, 1, row, ui::CellAlign::Left);
        ListPcConstructor(row, name);
        ++row;
        for (const std::string &work : works) {
            setRowColour(*SS1, row, kWhite);
            ui::SetGridCellAlign(*SS1, 1, row, ui::CellAlign::Center);
            // Names are trimmed for the lookup, but shown as the folders have them.
            auto rs = reg::FindRow(*common.PhotoDb, text::trim(name), text::trim(work));
            if (rs->Eof()) {
                ui::MsgBox(name + "," + work + "は管理情報MSデータにありません");
                WriteRow(*SS1, row, work, "", std::nullopt, std::nullopt);
            } else {
                const db::Field date = rs->Fields("更新日付");
                WriteRow(*SS1, row, work, date.IsNull() ? "" : date.AsText(),
                         rs->Fields("sno").IsNull() ? std::nullopt
                                                    : std::optional<long>(rs->Fields("sno").AsLong()),
                         rs->Fields("kno").IsNull() ? std::nullopt
                                                    : std::optional<long>(rs->Fields("kno").AsLong()));
            }
            rs->Close();
            ++row;
        }
    }
}

void ReadBackupKanri(const std::string &folderPath, std::string &date, std::optional<long> &sno,
                     long workFlag, const std::string &workName, std::optional<long> &kno)
{
    // Only the last part of folderPath is kept and joined to BackupRootPath().
    const BackupPath folder = BackupRootPath() / BackupPath(folderPath).filename();
    // A missing file clears the date only; sno and kno keep whatever the caller passed in.
    if (!files::fileExists(folder / "kanri.csv")) {
        date.clear();
        return;
    }
    const std::string wanted = text::trim(workName);
    for (const backup::CsvRow &line : backup::ReadBackupCsv(backup::CsvTable::Kanri, folder)) {
        const std::optional<long> lineKno =
            line[1].IsNull() ? std::nullopt : std::optional<long>(line[1].AsLong());
        // The constructor's line is the one whose kno is 0, and a Null kno never matches. A work
        // line matches on column 5 (工事名フォルダ) against the trimmed name, and there is no break, so a
        // later match overwrites an earlier one.
        const bool match = workFlag == 0 ? lineKno == 0L : line[5].AsText() == wanted;
        if (!match)
            continue;
        date = line[7].AsText();
        sno = line[0].IsNull() ? std::nullopt : std::optional<long>(line[0].AsLong());
        kno = lineKno;
    }
}

void BackupListing::ListBackupRow(int row, const std::string &name, const std::string &work, bool workRow)
{
    // Every row starts empty: a row whose line is missing must never show another row's numbers,
    // which a restore or a deletion would then act on.
    std::string date;
    std::optional<long> sno, kno;
    try {
        // In the constructor view the work is empty and the flag is 0, so the line with kno 0 is
        // sought.
        ReadBackupKanri((BackupRootPath() / name).string(), date, sno, workRow ? 1 : 0, work, kno);
    } catch (const RunTimeError &e) {
        // The failure is shown and the row is still written blank, so the listing goes on with the
        // next folder.
        ui::MsgBox("バックアップ先の管理情報を読めません\n" + e.description);
        date.clear();
        sno.reset();
        kno.reset();
    }
    WriteRow(*SS2, row, workRow ? work : name, date, sno, kno);
}

void BackupListing::ListBackupData(int mode)
{
    try {
        // Read before anything is listed, so the work view paints constructor rows in the colour
        // row 1 already had.
        const std::uint32_t constructorColour = backColourOf(*SS2, 1, 1);
        const BackupPath root = BackupRootPath();
        if (BackupDrive)
            BackupDrive->SetDrive(common.BackDir);
        const char letter = DriveLetterOf(common.BackDir);
        // Checked after the drive list is set, so the list names the drive even when it is not
        // ready; the throw lands in the catch below.
        if (letter == 0 || !drive::isReady(letter))
            throw RunTimeError(71, text::vbErrorMessage(71) + " (" + common.BackDir + ")");
        std::vector<std::string> names = files::listFolders(root);
        const bool desc = BackupWindowState().BackupSortDesc != 0;
        if (mode != 0) {
            setHeading(*SS2, "業者・現場");
            if (desc)
                std::reverse(names.begin(), names.end());
            int row = 1;
            for (const std::string &name : names) {
                const std::vector<std::string> works = files::listFolders(root / name);
                SS2->EnsureRows(row + int(works.size()));
                setRowColour(*SS2, row, constructorColour);
                ui::SetGridCellAlign(*SS2, 1, row, ui::CellAlign::Left);
                // Post-increment: the constructor takes this row, and its works follow on the next
                // ones.
                ListBackupRow(row++, name, "", false);
                for (const std::string &work : works) {
                    setRowColour(*SS2, row, kWhite);
                    ui::SetGridCellAlign(*SS2, 1, row, ui::CellAlign::Center);
                    ListBackupRow(row++, name, work, true);
                }
            }
            return;
        }
        setHeading(*SS2, "業者");
        SS2->EnsureRows(int(names.size()));
        int row = desc ? int(names.size()) : 1;
        // The stripe colour is row 1's current back colour, so the existing odd-row colour is
        // kept.
        StripeBackupGrid();
        for (const std::string &name : names) {
            ui::SetGridCellAlign(*SS2, 1, row, ui::CellAlign::Center);
            ListBackupRow(row, name, "", false);
            row += desc ? -1 : 1;
        }
    } catch (const RunTimeError &) {
        // The window stays, with an empty backup side; the user can pick another drive.
        ui::MsgBox("デバイスが準備されておりません");
        ++BackupWindowState().BckListMode;
        ClearBackupGrid();
    }
}

void BackupListing::RefreshPcSide(int mode)
{
    // Clearing first means that rows left over from a longer earlier listing do not remain.
    ClearPcGrid();
    ListPcSide(mode);
    ActivateTopLeft(*SS1);
}

void BackupListing::ListPcSide(int mode)
{
    // Outside the loading a failed listing leaves the side empty and the window open.
    try {
        ListPcData(mode);
    } catch (const RunTimeError &e) {
        ui::MsgBox(IsDriveNotReady(e.number) ? "デバイスが準備されておりません"
                                             : "デバイス準備以外に原因が考えられます");
        ClearPcGrid();
    }
}

void BackupListing::RefreshBackupSide(int mode)
{
    ClearBackupGrid();
    ListBackupData(mode);
    ActivateTopLeft(*SS2);
}

void BackupListing::SelectAllRows(ui::Grid &grid)
{
    // Selects each row up to DataRowCnt, so empty rows below the data stay unselected.
    for (int row = 1; row <= grid.DataRowCnt(); ++row)
        ui::SelectGridRow(grid, row);
}

OperationRequest BackupListing::SelectionRequest(ui::Grid &grid, bool workView)
{
    OperationRequest request;
    request.selectedCount = grid.SelCount();
    if (request.selectedCount != 0) {
        // This overwrites selectedCount with the same SelCount and fills the grid's row vector.
        // backupSide takes every row of SS2, whichever grid is passed.
        CollectSelectedRows(grid, request.selectedCount);
        request.rows = RowsOf(grid, RowsOfGrid(grid));
        request.backupSide = AllRowsOf(*SS2);
    }
    request.workView = workView;
    return request;
}

OperationRequest BackupListing::SelectedRows(ui::Grid &grid, bool workView)
{
    OperationRequest request;
    // Unlike SelectionRequest, this collects even when nothing is selected, which gives an empty
    // row list, and it leaves backupSide unset.
    CollectSelectedRows(grid, request.selectedCount);
    request.rows = RowsOf(grid, RowsOfGrid(grid));
    request.workView = workView;
    return request;
}
