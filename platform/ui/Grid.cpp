#include "platform/ui/Grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace ui
{

namespace
{

constexpr std::uint32_t kWhite = 0xFFFFFF;

QColor toQColor(std::uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

std::uint32_t fromQColor(const QColor &color)
{
    return std::uint32_t(color.red()) | std::uint32_t(color.green()) << 8 | std::uint32_t(color.blue()) << 16;
}

} // namespace

// The table raises the owner's key-down before it acts on a key.
class Grid::Table : public QTableWidget
{
  public:
    Table(Grid &owner, int rows, int cols) : QTableWidget(rows, cols, &owner), owner_(owner) {}

    QTableWidgetItem *cell(int col, int row, bool create)
    {
        QTableWidgetItem *it = item(row - 1, col - 1);
        if (!it && create) {
            it = new QTableWidgetItem;
            setItem(row - 1, col - 1, it);
        }
        return it;
    }

  protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        std::unique_ptr<QKeyEvent> replacement;
        switch (raiseKeyDown(*event, owner_.onKeyDown, replacement)) {
        case KeyDownOutcome::Unchanged:
            QTableWidget::keyPressEvent(event);
            break;
        case KeyDownOutcome::Cancelled:
            event->accept();
            break;
        case KeyDownOutcome::Replaced:
            QTableWidget::keyPressEvent(replacement.get());
            event->setAccepted(replacement->isAccepted());
            break;
        }
    }

  private:
    Grid &owner_;
};

Grid::Grid(int maxCols, int maxRows, QWidget *parent)
    : QWidget(parent), table_(new Table(*this, std::max(maxRows, 1), std::max(maxCols, 1)))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    setFocusProxy(table_);

    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetMultiRowSelect(false);
    table_->setCurrentCell(0, 0);

    QObject::connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (onDblClick)
            onDblClick(col + 1, row + 1);
    });
    QObject::connect(table_->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int col) {
        if (onDblClick)
            onDblClick(col + 1, 0);
    });
    QObject::connect(table_->verticalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int row) {
        if (onDblClick)
            onDblClick(0, row + 1);
    });
    QObject::connect(table_, &QTableWidget::currentCellChanged, this,
                     [this](int row, int, int previousRow, int) {
                         if (previousRow >= 0 && previousRow != row && onLeaveRow)
                             onLeaveRow(previousRow + 1, row + 1);
                     });
}

Grid::~Grid() = default;

QTableWidget &Grid::table()
{
    return *table_;
}

void Grid::SetCol(int col)
{
    col_ = col;
}
int Grid::Col() const
{
    return col_;
}
void Grid::SetRow(int row)
{
    row_ = row;
}
int Grid::Row() const
{
    return row_;
}
void Grid::SetCol2(int col)
{
    col2_ = col;
}
int Grid::Col2() const
{
    return col2_;
}
void Grid::SetRow2(int row)
{
    row2_ = row;
}
int Grid::Row2() const
{
    return row2_;
}
void Grid::SetBlockMode(bool on)
{
    blockMode_ = on;
}
bool Grid::BlockMode() const
{
    return blockMode_;
}
int Grid::MaxCols() const
{
    return table_->columnCount();
}
int Grid::MaxRows() const
{
    return table_->rowCount();
}

int Grid::ActiveCol() const
{
    return table_->currentColumn() + 1;
}

int Grid::ActiveRow() const
{
    return table_->currentRow() + 1;
}

bool Grid::inGrid(int col, int row) const
{
    return col >= 1 && col <= MaxCols() && row >= 1 && row <= MaxRows();
}

// The data cells addressed, clipped to the grid; an empty range (col1 > col2) when none is.
Grid::Range Grid::addressed() const
{
    auto span = [](int a, int b, bool block, int max) {
        if (a == -1 || (block && b == -1))
            return std::pair{1, max};
        if (!block)
            b = a;
        return std::pair{std::max(std::min(a, b), 1), std::min(std::max(a, b), max)};
    };
    const auto [c1, c2] = span(col_, col2_, blockMode_, MaxCols());
    const auto [r1, r2] = span(row_, row2_, blockMode_, MaxRows());
    if (!blockMode_ && (row_ < 1 || row_ > MaxRows() || (col_ != -1 && !inGrid(col_, row_))))
        return {1, 1, 0, 0};
    return {c1, r1, c2, r2};
}

void Grid::SetActiveCell()
{
    const int col = col_ == -1 ? 1 : col_;
    if (!inGrid(col, row_))
        return;
    const auto command = multiRow_ ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect;
    table_->setCurrentCell(row_ - 1, col - 1, command);
}

std::string Grid::Text() const
{
    if (row_ == 0 && col_ >= 1 && col_ <= MaxCols()) {
        const QTableWidgetItem *header = table_->horizontalHeaderItem(col_ - 1);
        return header ? header->text().toStdString() : std::string();
    }
    if (col_ == 0 && row_ >= 1 && row_ <= MaxRows()) {
        const QTableWidgetItem *header = table_->verticalHeaderItem(row_ - 1);
        return header ? header->text().toStdString() : std::string();
    }
    const Range r = addressed();
    if (r.col1 > r.col2 || r.row1 > r.row2)
        return {};
    const QTableWidgetItem *it = table_->cell(r.col1, r.row1, false);
    return it ? it->text().toStdString() : std::string();
}

void Grid::SetText(const std::string &text)
{
    const QString value = QString::fromStdString(text);
    if (row_ == 0 && col_ >= 1 && col_ <= MaxCols()) {
        table_->setHorizontalHeaderItem(col_ - 1, new QTableWidgetItem(value));
        return;
    }
    if (col_ == 0 && row_ >= 1 && row_ <= MaxRows()) {
        table_->setVerticalHeaderItem(row_ - 1, new QTableWidgetItem(value));
        return;
    }
    const Range r = addressed();
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            table_->cell(col, row, true)->setText(value);
}

void Grid::SetText(int col, int row, const std::string &value)
{
    if (!inGrid(col, row))
        return;
    QTableWidgetItem *it = table_->cell(col, row, !value.empty());
    if (it)
        it->setText(QString::fromStdString(value));
}

void Grid::ClearText()
{
    const Range r = addressed();
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            if (QTableWidgetItem *it = table_->cell(col, row, false))
                it->setText(QString());
}

int Grid::DataRowCnt() const
{
    for (int row = MaxRows(); row >= 1; --row)
        for (int col = 1; col <= MaxCols(); ++col)
            if (const QTableWidgetItem *it = table_->cell(col, row, false); it && !it->text().isEmpty())
                return row;
    return 0;
}

std::uint32_t Grid::BackColor() const
{
    const Range r = addressed();
    if (r.col1 > r.col2 || r.row1 > r.row2)
        return kWhite;
    const QTableWidgetItem *it = table_->cell(r.col1, r.row1, false);
    if (!it || it->background().style() == Qt::NoBrush)
        return kWhite;
    return fromQColor(it->background().color());
}

void Grid::SetBackColor(std::uint32_t color)
{
    const QBrush brush(toQColor(color & 0xFFFFFF));
    const Range r = addressed();
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            table_->cell(col, row, true)->setBackground(brush);
}

void Grid::SetReDraw(bool on)
{
    table_->setUpdatesEnabled(on);
    if (on)
        table_->viewport()->update();
}

bool Grid::ReDraw() const
{
    return table_->updatesEnabled();
}

void Grid::SetMultiRowSelect(bool on)
{
    multiRow_ = on;
    table_->clearSelection();
    table_->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    table_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool Grid::MultiRowSelect() const
{
    return multiRow_;
}

namespace
{

std::set<int> selectedRows(const QTableWidget &table)
{
    std::set<int> rows;
    for (const QModelIndex &index : table.selectionModel()->selectedIndexes())
        rows.insert(index.row() + 1);
    return rows;
}

} // namespace

int Grid::SelCount() const
{
    return int(selectedRows(*table_).size());
}

int Grid::NextSelectedRow(int row) const
{
    const std::set<int> rows = selectedRows(*table_);
    const auto next = rows.upper_bound(row);
    return next == rows.end() ? -1 : *next;
}

} // namespace ui
