#include "main/backup/frmBck.h"

#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupOperations.h"
#include "main/backup/FolderOperations.h"
#include "main/backup/OperationMarker.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/ToolbarButtons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr int kDesignRows = 500;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kLightYellow = 0xC0FFFF;
const char *const kConstructorView = "業者表示";

QPointer<frmBck> &openWindow()
{
    static QPointer<frmBck> window;
    return window;
}

// Errors by which a drive says it cannot be used now.
bool isNotReady(int number)
{
    return number == 52 || number == 68 || number == 71;
}

QIcon pictureOf(int image)
{
    // The pictures are ours to choose; only their numbers are fixed.
    static const std::pair<int, QStyle::StandardPixmap> kPictures[] = {
        {2, QStyle::SP_TrashIcon},
        {10, QStyle::SP_DialogCloseButton},
        {13, QStyle::SP_DialogSaveButton},
        {14, QStyle::SP_DialogOpenButton},
        {15, QStyle::SP_DialogDiscardButton},
        {16, QStyle::SP_DirIcon},
        {17, QStyle::SP_FileDialogDetailedView},
    };
    for (const auto &[n, pixmap] : kPictures)
        if (n == image)
            return QApplication::style()->standardIcon(pixmap);
    return {};
}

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

std::string letterDrive(char letter)
{
    return std::string(1, letter) + ":";
}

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

void activateTopLeft(ui::Grid &grid)
{
    grid.SetCol(1);
    grid.SetRow(1);
    grid.SetActiveCell();
}

} // namespace

BckWindowState &BackupWindowState()
{
    static BckWindowState state;
    return state;
}

frmBck::frmBck(QWidget *owner)
    : QWidget(owner, Qt::Window), SS1(makeGrid(this, 0)), SS2(makeGrid(this, 8.0)),
      imText4(new ui::TextBox(this)), imText2(new ui::TextBox(this)),
      cmdBckAllAct(new QPushButton("●", this)), cmdInputAllAct(new QPushButton("●", this)),
      Drive1(new ui::DriveList(this)), Drive2(new ui::DriveList(this)), imSpace1(new QLineEdit(this)),
      imSpace2(new QLineEdit(this)), Toolbar1(new ui::Toolbar(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("frmBck");
    setWindowTitle("データバックアップ");
    cmdBckAllAct->setObjectName("cmdBckAllAct");
    cmdInputAllAct->setObjectName("cmdInputAllAct");
    imText4->SetText("本体データ");
    imText2->SetText("バックアップ先");
    imText4->setReadOnly(true);
    imSpace1->setReadOnly(true);
    imSpace2->setReadOnly(true);

    static const struct {
        const char *key, *caption, *toolTip;
        int image;
    } kButtons[] = {
        {"HOZON", "保存", "保存", 13},
        {"INPUT", "読込", "リストア", 14},
        {"DELETE", "本体削除", "本体ﾃﾞｰﾀ削除", 2},
        {"DELETE2", "ﾊﾞｯｸｱｯﾌﾟ削除", "ﾊﾞｯｸｱｯﾌﾟ削除", 15},
        {"KIRIKAE", kConstructorView, "業者のみを表示します", 16},
        {"END", "終了", "終了します", 10},
    };
    for (const auto &b : kButtons) {
        Toolbar1->AddButton(b.key, b.caption, b.toolTip);
        ui::SetButtonImage(*Toolbar1, b.key, b.image, pictureOf);
    }

    // The drive lists show the drives of the letter table; the backup drive is the design value
    // of Drive2, so that opening the window rewrites nothing.
    try {
        std::vector<std::pair<std::string, std::string>> drives;
        for (char letter : drive::letters())
            drives.emplace_back(letterDrive(letter), drive::label(letter));
        Drive1->SetDrives(drives);
        Drive2->SetDrives(drives);
    } catch (const RunTimeError &) {
    }
    Drive2->SetDriveQuietly(common.BackDir);

    auto *sides = new QHBoxLayout;
    const std::pair<QWidget *, std::vector<QWidget *>> columns[] = {
        {SS1, {imText4, cmdBckAllAct, Drive1, imSpace1}},
        {SS2, {imText2, cmdInputAllAct, Drive2, imSpace2}},
    };
    for (const auto &[grid, above] : columns) {
        auto *side = new QVBoxLayout;
        auto *head = new QHBoxLayout;
        head->addWidget(above[0]);
        head->addWidget(above[1]);
        side->addLayout(head);
        side->addWidget(grid);
        auto *foot = new QHBoxLayout;
        foot->addWidget(above[2]);
        foot->addWidget(above[3]);
        side->addLayout(foot);
        sides->addLayout(side);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addLayout(sides);
    resize(1000, 600);

    // No operation of the window runs from an event without its error box.
    ui::OnGridClick(*SS1, [this](int col, int row) { RunEventHandler([&] { Grid_Click(*SS1, col, row); }); });
    ui::OnGridClick(*SS2, [this](int col, int row) { RunEventHandler([&] { Grid_Click(*SS2, col, row); }); });
    QObject::connect(cmdBckAllAct, &QPushButton::clicked, this,
                     [this] { RunEventHandler([&] { cmdBckAllAct_Click(); }); });
    QObject::connect(cmdInputAllAct, &QPushButton::clicked, this,
                     [this] { RunEventHandler([&] { cmdInputAllAct_Click(); }); });
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
    Drive2->onChange = [this] { RunEventHandler([&] { Drive2_Change(); }); };
    imText2->onKeyDown = [this](int &keyCode, int &shift) {
        RunEventHandler([&] { imText2_KeyDown(keyCode, shift); });
    };
}

int frmBck::ListMode() const
{
    return Toolbar1->Caption("KIRIKAE") == kConstructorView ? 0 : 1;
}

// ---- loading ----------------------------------------------------------------------------------

void frmBck::Form_Load()
{
    RecoverInterruptedOperations();
    try {
        LoadSteps(true);
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        const RunTimeError e = CurrentRunTimeError();
        ++BackupWindowState().LoadErrorCount;
        if (isNotReady(e.number)) {
            ui::MsgBox("デバイスが準備されておりません");
            ResetBackupDrive();
        } else {
            ui::MsgBox("デバイス準備以外に原因が考えられます");
        }
        ui::Arrow();
    }
}

void frmBck::LoadSteps(bool backupSide)
{
    bool morbeck = backupSide;
    if (backupSide) {
        const char letter = DriveLetterOf(common.BackDir);
        if (letter == 0 || !drive::isReady(letter))
            throw RunTimeError(71, text::vbErrorMessage(71) + " (" + common.BackDir + ")");
        const BackupPath root = BackupRootPath();
        if (!File_Exists(root) && !Folder_Exists(root)) {
            ui::MsgBox("Morbeckフォルダがありません。新規フォルダを作成します。");
            const FolderResult made = NewFolder(common.BackDir);
            if (!made) {
                // A write-protected medium: this drive cannot hold the backup.
                ui::MsgBox("このドライブにはバックアップ先フォルダを作成できません\n" + made.description);
                morbeck = false;
            }
        }
    }
    ClearPcGrid();
    ClearBackupGrid();
    StripePcGrid();
    StripeBackupGrid();
    ListPcData(0);
    if (morbeck) {
        ListBackupData(0);
        NoteBackupDevice();
    }
    ShowFreeSpace(*imSpace1, 1);
    if (morbeck)
        ShowFreeSpace(*imSpace2, 2);
    else
        imSpace2->clear();
    ui::Arrow();
}

void frmBck::ResetBackupDrive()
{
    // The backup is never moved to the program's own disk behind the user's back: the drive,
    // BackDir and the INI file stay, the backup side stays empty, and the user picks another
    // drive in Drive2 when there is one.
    try {
        LoadSteps(false);
    } catch (const ui::ProgramEnded &) {
        throw;
    } catch (...) {
        ++BackupWindowState().LoadErrorCount;
        ui::MsgBox("デバイス準備以外に原因が考えられます");
    }
}

// ---- grids ------------------------------------------------------------------------------------

void frmBck::ClearPcGrid()
{
    clearGrid(*SS1);
}

void frmBck::ClearBackupGrid()
{
    clearGrid(*SS2);
}

void frmBck::StripePcGrid()
{
    stripeGrid(*SS1, kLightYellow);
}

void frmBck::StripeBackupGrid()
{
    stripeGrid(*SS2, backColourOf(*SS2, 1, 1));
}

void frmBck::CollectSelectedRows(ui::Grid &grid, long &count)
{
    std::vector<long> &rows = &grid == SS1 ? BckPcRows : BckBackupRows;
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

void frmBck::WriteRow(ui::Grid &grid, int row, const std::string &name, const std::string &date,
                      const std::optional<long> &sno, const std::optional<long> &kno)
{
    grid.SetText(1, row, name);
    grid.SetText(2, row, text::formatDigits(date, "####/##/##"));
    grid.SetText(3, row, numberCell(sno));
    grid.SetText(4, row, numberCell(kno));
}

// ---- computer side ----------------------------------------------------------------------------

void frmBck::ListPcConstructor(int row, const std::string &name)
{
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

void frmBck::ListPcData(int mode)
{
    const BackupPath root = PhotoRootPath();
    if (const auto letter = drive::driveOf(root))
        Drive1->SetDrive(letterDrive(*letter));
    std::vector<std::string> names = files::listFolders(root);
    const bool desc = BackupWindowState().PcSortDesc != 0;
    if (mode == 0) {
        setHeading(*SS1, "業者");
        SS1->EnsureRows(int(names.size()));
        StripePcGrid();
        int row = desc ? int(names.size()) : 1;
        for (const std::string &name : names) {
            ui::SetGridCellAlign(*SS1, 1, row, ui::CellAlign::Center);
            ListPcConstructor(row, name);
            row += desc ? -1 : 1;
        }
        return;
    }
    if (desc)
        std::reverse(names.begin(), names.end());
    setHeading(*SS1, "業者・現場");
    int row = 1;
    for (const std::string &name : names) {
        const std::vector<std::string> works = files::listFolders(root / name);
        SS1->EnsureRows(row + int(works.size()));
        setRowColour(*SS1, row, kLightYellow);
        ui::SetGridCellAlign(*SS1, 1, row, ui::CellAlign::Left);
        ListPcConstructor(row, name);
        ++row;
        for (const std::string &work : works) {
            setRowColour(*SS1, row, kWhite);
            ui::SetGridCellAlign(*SS1, 1, row, ui::CellAlign::Center);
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

// ---- backup side ------------------------------------------------------------------------------

void ReadBackupKanri(const std::string &folderPath, std::string &date, std::optional<long> &sno,
                     long workFlag, const std::string &workName, std::optional<long> &kno)
{
    const BackupPath folder = BackupRootPath() / BackupPath(folderPath).filename();
    if (!files::fileExists(folder / "kanri.csv")) {
        date.clear();
        return;
    }
    const std::string wanted = text::trim(workName);
    for (const backup::CsvRow &line : backup::ReadBackupCsv(backup::CsvTable::Kanri, folder)) {
        const std::optional<long> lineKno =
            line[1].IsNull() ? std::nullopt : std::optional<long>(line[1].AsLong());
        const bool match = workFlag == 0 ? lineKno == 0L : line[5].AsText() == wanted;
        if (!match)
            continue;
        date = line[7].AsText();
        sno = line[0].IsNull() ? std::nullopt : std::optional<long>(line[0].AsLong());
        kno = lineKno;
    }
}

void frmBck::ListBackupRow(int row, const std::string &name, const std::string &work, bool workRow)
{
    // Every row starts empty: a row whose line is missing must never show another row's numbers,
    // which a restore or a deletion would then act on.
    std::string date;
    std::optional<long> sno, kno;
    try {
        ReadBackupKanri((BackupRootPath() / name).string(), date, sno, workRow ? 1 : 0, work, kno);
    } catch (const RunTimeError &e) {
        ui::MsgBox("バックアップ先の管理情報を読めません\n" + e.description);
        date.clear();
        sno.reset();
        kno.reset();
    }
    WriteRow(*SS2, row, workRow ? work : name, date, sno, kno);
}

void frmBck::ListBackupData(int mode)
{
    try {
        const std::uint32_t constructorColour = backColourOf(*SS2, 1, 1);
        const BackupPath root = BackupRootPath();
        Drive2->SetDrive(common.BackDir);
        const char letter = DriveLetterOf(common.BackDir);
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

// ---- drives and free space --------------------------------------------------------------------

void frmBck::NoteBackupDevice()
{
    try {
        backupDevice_ = std::make_unique<files::SameDeviceGuard>(BackupRootPath());
    } catch (const RunTimeError &) {
        backupDevice_.reset();
    }
}

void frmBck::GetDriveFreeSpace(FreeSpaceAmount &amount, int which)
{
    if (which != 1 && which != 2)
        throw RunTimeError(5, text::vbErrorMessage(5));
    if (which == 2 && backupDevice_ && backupDevice_->root() == files::resolve(BackupRootPath()))
        backupDevice_->check();
    amount = DriveFreeSpace((which == 1 ? Drive1 : Drive2)->Drive());
}

void frmBck::ShowFreeSpace(QLineEdit &box, int which)
{
    FreeSpaceAmount amount;
    GetDriveFreeSpace(amount, which);
    box.setText(QString::fromStdString(FreeSpaceText(amount)));
}

void frmBck::SaveIniFile()
{
    SaveIniFileWith(Drive2->Drive());
}

void frmBck::Drive2_Change()
{
    ui::Hourglass();
    try {
        const std::string d = text::trim(Drive2->Drive()).substr(0, 2);
        const std::string refusal = BackupDriveRefusal(d);
        if (!refusal.empty()) {
            ui::MsgBox(refusal);
            Drive2->SetDrive(common.BackDir);
            ui::Arrow();
            return;
        }
        const char letter = DriveLetterOf(d);
        if (!drive::isReady(letter))
            throw RunTimeError(71, text::vbErrorMessage(71) + " (" + d + ")");
        const BackupPath root = drive::root(letter) / "Morbeck";
        if (!File_Exists(root) && !Folder_Exists(root)) {
            if (ui::MsgBox("バックアップ先が見つかりません。新しく作成してもよろしいですか？", ui::vbOKCancel,
                           "バックアップ先フォルダ") != ui::vbOK) {
                Drive2->SetDrive(common.BackDir);
                ui::Arrow();
                return;
            }
            const FolderResult made = NewFolder(d);
            if (!made) {
                ui::MsgBox("このドライブにはバックアップ先フォルダを作成できません\n" + made.description);
                Drive2->SetDrive(common.BackDir);
                ui::Arrow();
                return;
            }
        }
        FreeSpaceAmount unused;
        GetDriveFreeSpace(unused, 2);
        SaveIniFile();
        ClearBackupGrid();
        ListBackupData(ListMode());
        NoteBackupDevice();
        activateTopLeft(*SS2);
        ShowFreeSpace(*imSpace2, 2);
        ui::Arrow();
    } catch (const RunTimeError &) {
        ui::MsgBox("デバイスが準備されておりません");
        try {
            Drive2->SetDrive(common.BackDir);
        } catch (const RunTimeError &) {
        }
        ui::Arrow();
    }
}

void RefreshFreeSpace(frmBck &window, int which)
{
    try {
        FreeSpaceAmount amount;
        window.GetDriveFreeSpace(amount, which);
        (which == 1 ? window.imSpace1 : window.imSpace2)
            ->setText(QString::fromStdString(FreeSpaceText(amount)));
    } catch (const RunTimeError &) {
        // A drive gone since the operation: its last figure would be a figure of nothing.
        (which == 1 ? window.imSpace1 : window.imSpace2)->setText(QString::fromUtf8(NotReadyFreeSpaceText));
    }
}

// ---- operations -------------------------------------------------------------------------------

// Nothing is read of the grids when nothing is selected: the operation only says so.
OperationRequest frmBck::SelectionRequest(ui::Grid &grid)
{
    OperationRequest request;
    request.selectedCount = grid.SelCount();
    if (request.selectedCount != 0) {
        CollectSelectedRows(grid, request.selectedCount);
        request.rows = RowsOf(grid, &grid == SS1 ? BckPcRows : BckBackupRows);
        request.backupSide = AllRowsOf(*SS2);
    }
    request.workView = ListMode() == 1;
    return request;
}

OperationOutcome frmBck::BackupSelectedRows()
{
    const OperationRequest request = SelectionRequest(*SS1);
    const OperationOutcome outcome = DoBackup(request);
    if (outcome != OperationOutcome::Finished)
        return outcome;
    RefreshFreeSpace(*this, 1);
    RefreshFreeSpace(*this, 2);
    ClearBackupGrid();
    try {
        ListBackupData(ListMode());
    } catch (const RunTimeError &) {
        // The drive went away after the pass: the backup side stays empty until it is back.
        ClearBackupGrid();
    }
    return outcome;
}

OperationOutcome frmBck::RestoreSelectedRows()
{
    OperationRequest request = SelectionRequest(*SS2);
    request.showPcSide = [this] {
        RefreshFreeSpace(*this, 1);
        RefreshPcSide();
    };
    const OperationOutcome outcome = DoRestore(request);
    if (outcome == OperationOutcome::Finished)
        RefreshFreeSpace(*this, 1);
    return outcome;
}

OperationOutcome frmBck::DeleteSelectedPcRows()
{
    OperationRequest request;
    CollectSelectedRows(*SS1, request.selectedCount);
    request.rows = RowsOf(*SS1, BckPcRows);
    request.workView = ListMode() == 1;
    request.showPcSide = [this] { RefreshPcSide(); };
    return DeletePcData(request);
}

OperationOutcome frmBck::DeleteSelectedBackupRows(bool wholeBackup)
{
    OperationRequest request;
    if (!wholeBackup) {
        CollectSelectedRows(*SS2, request.selectedCount);
        request.rows = RowsOf(*SS2, BckBackupRows);
    }
    request.workView = ListMode() == 1;
    return DeleteBackupData(request, wholeBackup);
}

// ---- events -----------------------------------------------------------------------------------

void frmBck::Grid_Click(ui::Grid &grid, int col, int row)
{
    if (col != 1 || row != 0)
        return;
    ui::Hourglass();
    if (&grid == SS1) {
        BackupWindowState().PcSortDesc ^= 1;
        RefreshPcSide();
    } else {
        BackupWindowState().BackupSortDesc ^= 1;
        RefreshBackupSide();
    }
    ui::Arrow();
}

void frmBck::RefreshPcSide()
{
    ClearPcGrid();
    ListPcSide(ListMode());
    activateTopLeft(*SS1);
}

void frmBck::ListPcSide(int mode)
{
    // Outside the loading a failed listing leaves the side empty and the window open.
    try {
        ListPcData(mode);
    } catch (const RunTimeError &e) {
        ui::MsgBox(isNotReady(e.number) ? "デバイスが準備されておりません"
                                        : "デバイス準備以外に原因が考えられます");
        ClearPcGrid();
    }
}

void frmBck::RefreshBackupSide()
{
    ClearBackupGrid();
    ListBackupData(ListMode());
    activateTopLeft(*SS2);
}

void frmBck::cmdBckAllAct_Click()
{
    for (int row = 1; row <= SS1->DataRowCnt(); ++row)
        ui::SelectGridRow(*SS1, row);
}

void frmBck::cmdInputAllAct_Click()
{
    for (int row = 1; row <= SS2->DataRowCnt(); ++row)
        ui::SelectGridRow(*SS2, row);
}

void frmBck::Toolbar1_ButtonClick(const std::string &key)
{
    const auto confirmed = [](const char *question, const char *title, int icon = 0) {
        return ui::MsgBox(question, ui::vbOKCancel | icon, title) == ui::vbOK;
    };
    if (key == "HOZON") {
        if (!confirmed("保存してもよろしいですか？", "データのバックアップ"))
            return;
        ui::Hourglass();
        BackupSelectedRows();
        ui::Arrow();
    } else if (key == "INPUT") {
        if (!confirmed("データを読みこんでもよろしいですか？", "データの読込"))
            return;
        ui::Hourglass();
        RestoreSelectedRows();
        ui::Arrow();
    } else if (key == "DELETE") {
        if (SS1->SelCount() == 0) {
            ui::MsgBox("削除する施工者、現場を選択してください");
            return;
        }
        if (!confirmed("削除してもよろしいですか？", "本体データの削除", ui::vbCritical) ||
            !confirmed("本当によろしいですか？", "本体データの削除", ui::vbCritical))
            return;
        ui::Hourglass();
        DeleteSelectedPcRows();
        RefreshPcSide();
        ui::Arrow();
    } else if (key == "DELETE2") {
        if (!confirmed("削除してもよろしいですか？", "バックアップ先データの削除", ui::vbCritical))
            return;
        const bool whole = SS2->SelCount() == 0;
        if (!whole && !confirmed("本当によろしいですか？", "バックアップ先データの削除", ui::vbCritical))
            return;
        if (whole && (!confirmed("バックアップ先データを全て削除してよろしいですか？",
                                 "バックアップ先データ全削除", ui::vbCritical) ||
                      !confirmed("本当によろしいですか？", "バックアップ先データ全削除", ui::vbCritical)))
            return;
        ui::Hourglass();
        DeleteSelectedBackupRows(whole);
        RefreshBackupSide();
        ui::Arrow();
    } else if (key == "KIRIKAE") {
        ui::Hourglass();
        const int mode = ListMode() == 0 ? 1 : 0;
        ClearPcGrid();
        ListPcSide(mode);
        ClearBackupGrid();
        ListBackupData(mode);
        ui::SetButtonCaption(*Toolbar1, "KIRIKAE", mode == 1 ? "現場表示" : kConstructorView);
        ui::SetButtonToolTip(*Toolbar1, "KIRIKAE", mode == 1 ? "現場表示します" : "業者のみを表示します");
        ui::SetButtonImage(*Toolbar1, "KIRIKAE", mode == 1 ? 17 : 16, pictureOf);
        activateTopLeft(*SS1);
        activateTopLeft(*SS2);
        ui::Arrow();
    } else if (key == "END") {
        // The window's owner is the hub, which comes to the front again.
        QWidget *hub = parentWidget();
        close();
        if (hub) {
            hub->show();
            hub->raise();
            hub->activateWindow();
        }
    }
}

void frmBck::imText2_KeyDown(int &keyCode, int &shift)
{
    if (keyCode != ui::vbKeyReturn || shift != ui::vbShiftMask)
        return;
    ui::Hourglass();
    if (ui::MsgBox(
            "本体のデータが全て削除され、バックアップ先データに置き換えられます。それでもよろしいですか？",
            ui::vbOKCancel | ui::vbCritical, "全データ読込") != ui::vbOK ||
        ui::MsgBox("本当によろしいですか？", ui::vbOKCancel | ui::vbCritical, "全データ読込") != ui::vbOK) {
        ui::Arrow();
        return;
    }
    ReloadAllData();
    ui::Arrow();
}

// ---- opening ----------------------------------------------------------------------------------

void frmBck::closeEvent(QCloseEvent *event)
{
    if (openWindow() == this)
        openWindow() = nullptr;
    QWidget::closeEvent(event);
}

void ShowBackupWindow(QWidget *hub)
{
    ui::Hourglass();
    BackupWindowState().BckListMode = 0;
    const bool made = !openWindow();
    if (made) {
        openWindow() = new frmBck(hub);
        openWindow()->Form_Load();
    }
    openWindow()->show();
    if (made)
        ui::CentreOnScreen(*openWindow());
    openWindow()->raise();
}

frmBck *BackupWindow()
{
    return openWindow().data();
}
