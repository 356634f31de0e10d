/*
 * Lists the work folders of the chosen constructor that have a register row, one grid row each
 * with their SNO and KNO, and opens the review window for the row the user picks. The constructor
 * builds the toolbar and the three-column grid, and it sets the design colours on cell (1, 1).
 * showEvent runs Form_Load only on the first show. Form_Load fills the rows, and StripeGrid
 * restripes them from cell (1, 1)'s colours. The print button reads the active row, checks its
 * numbers and the ledger slots, and then hands a PrintTarget to ShowReviewWindow.
 */
#include "main/printing/frmPrt.h"

#include "main/core/ListGrid.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"
#include "main/printing/frmReview.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/GridRows.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include <cstdint>
#include <filesystem>

namespace
{

// The colours the list is designed with in cell (1, 1): pale blue rows framed in grey (BGR).
constexpr std::uint32_t kDesignBackColour = 0xF8F0E0;
constexpr std::uint32_t kDesignBorderColour = 0xC0C0C0;
constexpr std::uint32_t kWhite = 0xFFFFFF;

} // namespace

frmPrt::frmPrt(const std::string &constructor, ReviewServices review, QWidget *parent)
    : QDialog(parent), constructor_(constructor), review_(std::move(review))
{
    setObjectName("frmPrt");
    setWindowTitle(QString::fromUtf8("台帳印刷"));
    resize(520, 460);
    Toolbar1 = new ui::Toolbar(this);
    Toolbar1->AddButton("PRT", "印刷", "台帳を印刷します");
    Toolbar1->SetButtonPicture("PRT", "document-print");
    Toolbar1->AddButton("END", "終了", "この画面を閉じます");
    Toolbar1->SetButtonPicture("END", "system-log-out");
    SS = new ui::Grid(3, DesignRows, this);
    SS->setObjectName("SS");
    SS->table().verticalHeader()->hide();
    const char *const headings[] = {"現場名", "SNO", "KNO"};
    for (int col = 1; col <= 3; ++col) {
        SS->SetCol(col);
        SS->SetRow(0);
        SS->SetText(headings[col - 1]);
    }
    SS->table().setColumnWidth(0, 340);
    SS->table().setColumnWidth(1, 60);
    SS->table().setColumnWidth(2, 60);
    SS->SetCol(1);
    SS->SetRow(1);
    // These colours must be set before the first StripeGrid, which reads them back from cell (1,
    // 1) and copies them to every odd row.
    SS->SetBackColor(kDesignBackColour);
    ui::SetGridRowBorder(*SS, 1, kDesignBorderColour);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addWidget(SS, 1);
    // Each click goes through RunEventHandler, so a handler's uncaught error is handled the same
    // way as in the window's other event handlers.
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
}

void frmPrt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent fires on every show, so the flag stops later shows from clearing and refilling the
    // list.
    if (!loaded_) {
        loaded_ = true;
        RunEventHandler([this] { Form_Load(); });
    }
}

void frmPrt::Form_Load()
{
    ui::CentreOnScreen(*this);
    ClearGrid(*SS);
    StripeGrid();
    const std::string &constructor = constructor_;
    const std::vector<std::string> works =
        files::listFolders(std::filesystem::path(common.FileDir) / constructor);
    // The row count goes up only for listed works, so skipped folders leave no gaps. For example,
    // with folders A, B and C where B has no register row, A fills row 1 and C fills row 2.
    int row = 0;
    for (const std::string &work : works) {
        long sno = 0, kno = 0;
        // A folder without a register row is no work of the ledger: it is passed over, and the
        // works after it are still listed.
        if (!reg::FindNumbers(*common.PhotoDb, constructor, work, sno, kno))
            continue;
        ++row;
        // The rows added beyond the design's 20 are not yet striped, so StripeGrid runs again over
        // every row up to the new MaxRows.
        if (row > SS->MaxRows()) {
            SS->EnsureRows(row);
            StripeGrid();
        }
        SS->SetText(1, row, work);
        SS->SetText(2, row, std::to_string(sno));
        SS->SetText(3, row, std::to_string(kno));
    }
}

void frmPrt::StripeGrid()
{
    SS->SetReDraw(false);
    SS->SetCol(1);
    SS->SetRow(1);
    // Both colours are read from cell (1, 1), so every restripe follows the design set in the
    // constructor.
    const std::uint32_t design = SS->BackColor();
    const std::int64_t border = ui::GridRowBorder(*SS, 1);
    SS->SetCol(-1);
    for (int row = 1; row <= SS->MaxRows(); ++row) {
        SS->SetRow(row);
        // Row 1 takes the design colour, row 2 is white, row 3 takes the design colour again, and
        // so on.
        SS->SetBackColor(row % 2 == 0 ? kWhite : design);
        // A negative border value leaves the rows unframed.
        if (border >= 0)
            ui::SetGridRowBorder(*SS, row, std::uint32_t(border));
    }
    SS->SetReDraw(true);
}

void frmPrt::Toolbar1_ButtonClick(const std::string &key)
{
    if (key == "PRT")
        PrintActiveRow();
    else if (key == "END")
        accept();
}

void frmPrt::PrintActiveRow()
{
    const int row = SS->ActiveRow();
    SS->SetRow(row);
    SS->SetCol(1);
    PrintTarget target;
    target.Work = SS->Text();
    // An empty first cell means the active row lists no work, as in an unfilled design row.
    if (target.Work.empty()) {
        ui::MsgBox("印刷する現場を選択してください。");
        return;
    }
    SS->SetCol(2);
    target.SnoText = SS->Text();
    SS->SetCol(3);
    target.KnoText = SS->Text();
    target.Constructor = constructor_;
    target.ByNumbers = true;
    // Every early return below calls ui::Arrow to undo this hourglass.
    ui::Hourglass();
    long sno = 0, kno = 0;
    // A number that fails to convert raises RunTimeError, and the user is asked to reopen the
    // window instead of printing.
    try {
        sno = text::cLng(text::trim(target.SnoText));
        kno = text::cLng(text::trim(target.KnoText));
    } catch (const RunTimeError &) {
        ui::MsgBox("もう一度画面を開き直してください");
        ui::Arrow();
        return;
    }
    if (!photos::HasLedgerSlots(*common.PhotoDb, sno, kno)) {
        ui::MsgBox("台帳登録されていません");
        ui::Arrow();
        return;
    }
    ShowReviewWindow(target, review_, this);
    ui::Arrow();
}
