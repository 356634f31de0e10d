#include "main/core/frmMS.h"

#include "main/core/common.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QVBoxLayout>

#include <array>
#include <cstdint>
#include <utility>

namespace
{

constexpr int kItemRows = 8;
constexpr int colCaption = 1;
constexpr int colTitle = 2;
constexpr int colContent = 3;
constexpr int colHide = 4;
constexpr int colKind = 5;

constexpr std::uint32_t kWhite = 0xFFFFFF;
// The back colour the grid's cells are designed with; StripeGrid keeps it on the odd rows.
constexpr std::uint32_t kDesignBackColor = 0xC0FFFF;

// The kind texts in the order the list shows them, with the 属性FLG code each stands for.
const std::array<std::pair<const char *, long>, 6> kKinds{{
    {"通常", 0},
    {"ファイル名", 3},
    {"日付(西暦)", 1},
    {"日付(和暦)", 2},
    {"施工者名", 4},
    {"現場名", 5},
}};

std::string KindText(const db::Field &flag)
{
    if (!flag.IsNull()) {
        const long code = flag.AsLong();
        for (const auto &[kindText, kindCode] : kKinds)
            if (kindCode == code)
                return kindText;
    }
    return "通常";
}

// A text that names no kind stores as 通常.
long KindCode(const std::string &kindText)
{
    for (const auto &[entry, code] : kKinds)
        if (kindText == entry)
            return code;
    return 0;
}

std::string FlagText(const db::Field &flag)
{
    return flag.IsNull() ? std::string("0") : text::trim(flag.AsText());
}

long FlagValue(const std::string &cellText)
{
    return cellText.empty() ? 0 : text::cLng(cellText);
}

} // namespace

frmMS::frmMS(QWidget *parent)
    : QDialog(parent), SS(new ui::Grid(5, kItemRows, this)),
      checkMS(new QCheckBox(QString::fromUtf8("台帳上部に業者、現場名を表示する"), this)),
      checkMS1(new QCheckBox(QString::fromUtf8("台帳罫線を出力しない"), this)),
      Toolbar1(new ui::Toolbar(this))
{
    setObjectName("frmMS");
    setWindowTitle(QString::fromUtf8("項目マスタ"));

    Toolbar1->AddButton("KAKUTEI", "確定");
    Toolbar1->AddButton("END", "終了");
    Toolbar1->onButtonClick = [this](const std::string &key) { Toolbar1_ButtonClick(key); };

    const std::array<const char *, 5> headers{"項目名", "ﾀｲﾄﾙ", "詳細", "未ﾃﾞｰﾀ非表示", "区分"};
    const std::array<int, 5> widths{200, 60, 60, 110, 120};
    SS->SetRow(0);
    for (int col = 1; col <= 5; ++col) {
        SS->SetCol(col);
        SS->SetText(headers[col - 1]);
        SS->table().setColumnWidth(col - 1, widths[col - 1]);
    }
    SS->SetEditableColumn(colCaption);
    SS->SetCheckBoxColumn(colTitle);
    SS->SetCheckBoxColumn(colContent);
    SS->SetCheckBoxColumn(colHide);
    std::vector<std::string> kindTexts;
    for (const auto &kind : kKinds)
        kindTexts.emplace_back(kind.first);
    SS->SetListColumn(colKind, kindTexts);
    SS->SetCol(-1);
    for (int row = 1; row <= kItemRows; ++row) {
        SS->SetRow(row);
        SS->SetBackColor(kDesignBackColor);
    }
    SS->SetCol(1);
    SS->SetRow(1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addWidget(SS);
    layout->addWidget(checkMS);
    layout->addWidget(checkMS1);
    resize(620, 380);
}

void frmMS::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        RunEventHandler([this] { Form_Load(); });
    }
}

void frmMS::Form_Load()
{
    checkMS->setChecked(common.PrintHeaderNames == 1);
    checkMS1->setChecked(common.PrintNoRules == 1);
    ui::CentreOnScreen(*this);
    StripeGrid();

    const auto rs = common.PhotoDb->OpenRecordset("SELECT * FROM 表示項目MS");
    // The table holds the eight rows in 行番号 order, so grid row r is the item numbered r. A
    // table short of rows leaves the rest of the grid as designed rather than failing.
    for (int row = 1; row <= kItemRows && !rs->Eof(); ++row) {
        const db::Field caption = rs->Fields("項目名");
        SS->SetText(colCaption, row, caption.IsNull() ? std::string() : text::trim(caption.AsText()));
        SS->SetText(colTitle, row, FlagText(rs->Fields("タイトル表示")));
        SS->SetText(colContent, row, FlagText(rs->Fields("内容表示")));
        SS->SetText(colKind, row, KindText(rs->Fields("属性FLG")));
        SS->SetText(colHide, row, FlagText(rs->Fields("データ非表示")));
        rs->MoveNext();
    }
}

void frmMS::StripeGrid()
{
    SS->SetCol(1);
    SS->SetRow(2);
    const std::uint32_t designColor = SS->BackColor();
    SS->SetCol(-1);
    for (int row = 1; row <= kItemRows; ++row) {
        SS->SetRow(row);
        SS->SetBackColor(row % 2 == 0 ? kWhite : designColor);
    }
}

bool frmMS::SaveDisplayItems()
{
    // All eight rows are written, changed or not, and together: a row that fails leaves the
    // table as it was.
    db::Transaction transaction(*common.PhotoDb);
    for (int row = 1; row <= kItemRows; ++row) {
        auto cell = [this, row](int col) {
            SS->SetCol(col);
            SS->SetRow(row);
            return SS->Text();
        };
        const std::string caption = text::trim(cell(colCaption));
        const long title = FlagValue(cell(colTitle));
        const long content = FlagValue(cell(colContent));
        const long hide = FlagValue(cell(colHide));
        const long kind = KindCode(text::trim(cell(colKind)));
        common.PhotoDb->Execute(
            "Update 表示項目MS set 行番号 = ?, 項目名 = ?, タイトル表示 = ?, 内容表示 = ?, "
            "属性FLG = ?, データ非表示 = ? where 行番号 = ?",
            {row, caption, title, content, kind, hide, row}, db::dbFailOnError);
        // An update that found no row would report a save that did not happen.
        if (common.PhotoDb->RecordsAffected() != 1) {
            ui::MsgBox("表示項目の登録データが見つかりません。");
            return false; // the transaction rolls back the rows written so far
        }
    }
    transaction.Commit();
    // A greyed box counts as unchecked.
    common.PrintHeaderNames = checkMS->checkState() == Qt::Checked ? 1 : 0;
    common.PrintNoRules = checkMS1->checkState() == Qt::Checked ? 1 : 0;
    return true;
}

void frmMS::Toolbar1_ButtonClick(const std::string &key)
{
    RunEventHandler([this, &key] {
        if (key == "KAKUTEI") {
            // A caption still being typed is part of what the user confirms.
            SS->CommitEdit();
            if (SaveDisplayItems())
                accept();
        } else if (key == "END") {
            reject();
        }
    });
}
