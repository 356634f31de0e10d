/*
 * Wraps a QTableWidget subclass in a widget that addresses cells by 1-based column and row, with
 * row or column 0 naming the headers. Most operations act on the cells that addressed() derives
 * from col_, row_, col2_, row2_ and blockMode_, so a caller sets those first and then reads or
 * writes. The inner table knows each column's kind and refuses editors on read-only or locked
 * cells. It queues each changed edit until its editor closes. The owner's onEditEnd then accepts
 * the edit, marking the cell edited, or refuses it, which restores the former text.
 */
#include "platform/ui/Grid.h"

#include "platform/ui/GridCellKinds.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace ui
{

namespace
{

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Red sits in the low byte: 0x0000FF gives QColor(255, 0, 0), and fromQColor packs the colour back
// the same way.
QColor toQColor(std::uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// A number ("12", "-3", "1,234", "0.5") stands right-aligned in its cell, as in the office
// programs the users know; any other text stands left.
bool readsAsNumber(const QString &text)
{
    // Thousands separators count only in whole groups of three: "1,234" and " -12.5 " match,
    // "12,34" does not.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[-+]?(\\d{1,3}(,\\d{3})+|\\d+)(\\.\\d+)?\\s*$"));
    return number.match(text).hasMatch();
}

void alignByContent(QTableWidgetItem &item)
{
    // Cells marked with kFixedAlignmentRole keep the alignment they were given.
    if (item.data(kFixedAlignmentRole).toBool())
        return;
    const Qt::Alignment horizontal = readsAsNumber(item.text()) ? Qt::AlignRight : Qt::AlignLeft;
    // Setting the same alignment again changes nothing and raises no further change.
    item.setTextAlignment(horizontal | Qt::AlignVCenter);
}

std::uint32_t fromQColor(const QColor &color)
{
    return std::uint32_t(color.red()) | std::uint32_t(color.green()) << 8 | std::uint32_t(color.blue()) << 16;
}

} // namespace

// The table raises the owner's key-down before it acts on a key, and knows the kind of each
// column's cells.
class Grid::Table : public QTableWidget
{
  public:
    // Each column starts as read-only text.
    Table(Grid &owner, int rows, int cols)
        : QTableWidget(rows, cols, &owner), owner_(owner), columns_(std::size_t(cols))
    {
    }

    QTableWidgetItem *cell(int col, int row, bool create)
    {
        // Qt counts from 0, so column 1, row 1 is item(0, 0). A new cell is shaped for its column
        // before it is placed.
        QTableWidgetItem *it = item(row - 1, col - 1);
        if (!it && create) {
            it = new QTableWidgetItem;
            shape(*it, col);
            setItem(row - 1, col - 1, it);
        }
        return it;
    }

    detail::CellKind kind(int col) const
    {
        // Any column outside 1 to the column count reads as text.
        return col >= 1 && col <= int(columns_.size()) ? columns_[col - 1].kind : detail::CellKind::Text;
    }

    bool editable(int col) const
    {
        const detail::CellKind k = kind(col);
        // List cells are always editable and check boxes never are, since their check toggles
        // them; text cells follow the column's flag.
        return k == detail::CellKind::List || (k == detail::CellKind::Text && columns_[col - 1].editable);
    }

    void setKind(int col, detail::CellKind kind) { columns_[col - 1].kind = kind; }
    void setEditable(int col, bool on) { columns_[col - 1].editable = on; }

    // Gives the column's existing cells its kind; check boxes need a cell in every row to show.
    void reshapeColumn(int col, int fromRow = 1)
    {
        // For other kinds only cells that already exist are reshaped.
        const bool everyRow = kind(col) == detail::CellKind::CheckBox;
        for (int row = fromRow; row <= rowCount(); ++row)
            if (QTableWidgetItem *it = cell(col, row, everyRow))
                shape(*it, col);
        // Edit triggers are switched on for the whole table once any column is editable; edit()
        // then refuses the columns that are not.
        if (editable(col))
            setEditTriggers(DoubleClicked | SelectedClicked | EditKeyPressed | AnyKeyPressed);
    }

    std::string text(int col, int row)
    {
        const QTableWidgetItem *it = cell(col, row, false);
        if (kind(col) == detail::CellKind::CheckBox)
            return it && it->checkState() == Qt::Checked ? "1" : "0";
        return it ? it->text().toStdString() : std::string();
    }

    void setText(int col, int row, const QString &value, bool createEmpty)
    {
        if (kind(col) == detail::CellKind::CheckBox)
            cell(col, row, true)->setCheckState(detail::checksBox(value) ? Qt::Checked : Qt::Unchecked);
        else if (QTableWidgetItem *it = cell(col, row, createEmpty || !value.isEmpty()))
            it->setText(it->data(detail::kDateCellRole).toBool() ? detail::dateCellText(value) : value);
    }

    using QTableWidget::edit;

  protected:
    // An empty cell has no item whose flags could refuse an editor, so read-only text columns
    // are refused here as well.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        const int col = index.column() + 1;
        // List and check-box columns pass this test, and Qt's edit then goes by their cells'
        // flags.
        if (kind(col) == detail::CellKind::Text && !editable(col))
            return false;
        if (index.data(detail::kLockedRole).toBool())
            return false;
        const bool started = QTableWidget::edit(index, trigger, event);
        if (started)
            editing_ = index;
        return started;
    }

    // The user's edit is committed: a changed text waits until its editor is gone to be judged.
    void commitData(QWidget *editor) override
    {
        // An invalid index means no edit was started through edit() here, and the commit passes
        // straight to Qt.
        const QPersistentModelIndex index = editing_;
        if (!index.isValid())
            return QTableWidget::commitData(editor);
        const int col = index.column() + 1, row = index.row() + 1;
        const std::string before = text(col, row);
        QTableWidget::commitData(editor);
        const std::string after = text(col, row);
        // Only a real change is queued; it is judged in settleEdits once the editor has closed.
        if (after != before)
            ended_.push_back({col, row, before, after});
    }

    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QTableWidget::closeEditor(editor, hint);
        settleEdits();
    }

  public:
    // Ends an edit in progress as leaving the cell does: its text is committed and judged.
    void commitOpenEditor()
    {
        // Without an open editor only the queue is settled.
        if (QWidget *editor = editing_.isValid() ? indexWidget(editing_) : nullptr) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        settleEdits();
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
    struct Column {
        detail::CellKind kind = detail::CellKind::Text;
        bool editable = false;
    };
    struct EndedEdit {
        int col, row;
        std::string before, after;
    };

    // Each changed text is offered to the owner, which may refuse it (the cell gets its former
    // text back), and otherwise counts as the user's change. This runs once the editor is
    // closed, so that a message the owner shows cannot end the same edit a second time.
    void settleEdits()
    {
        while (!ended_.empty()) {
            // Taken off the queue before the owner is called, so an edit queued during that call
            // is settled by this same loop.
            const EndedEdit edit = ended_.front();
            ended_.erase(ended_.begin());
            if (owner_.onEditEnd && !owner_.onEditEnd(edit.col, edit.row, edit.after)) {
                // Refused: the former text is written back, and with keepRefusedText_ the editor
                // reopens holding what the user typed.
                setText(edit.col, edit.row, QString::fromStdString(edit.before), true);
                if (owner_.keepRefusedText_)
                    reopen(edit.col, edit.row, QString::fromStdString(edit.after));
            } else
                owner_.markEdited(edit.col, edit.row);
        }
    }

    void reopen(int col, int row, const QString &typed)
    {
        setCurrentCell(row - 1, col - 1);
        const QModelIndex index = model()->index(row - 1, col - 1);
        // edit() may refuse, for instance on a cell locked meanwhile; the cell then simply keeps
        // its former text.
        if (!edit(index, QAbstractItemView::EditKeyPressed, nullptr))
            return;
        if (auto *line = qobject_cast<QLineEdit *>(indexWidget(index)))
            line->setText(typed);
    }

    void shape(QTableWidgetItem &it, int col) const
    {
        Qt::ItemFlags flags = it.flags();
        flags.setFlag(Qt::ItemIsEditable, editable(col));
        if (kind(col) == detail::CellKind::CheckBox) {
            flags |= Qt::ItemIsUserCheckable;
            // A cell turned into a check box keeps what its text said, and shows no text.
            if (!it.data(Qt::CheckStateRole).isValid()) {
                it.setCheckState(detail::checksBox(it.text()) ? Qt::Checked : Qt::Unchecked);
                it.setText(QString());
            }
        }
        it.setFlags(flags);
    }

    Grid &owner_;
    std::vector<Column> columns_;
    QPersistentModelIndex editing_;
    std::vector<EndedEdit> ended_;
};

// At least one row and one column; QTableWidget takes rows before columns, while the Grid takes
// columns first.
Grid::Grid(int maxCols, int maxRows, QWidget *parent)
    : QWidget(parent), table_(new Table(*this, std::max(maxRows, 1), std::max(maxCols, 1)))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    setFocusProxy(table_);

    // No cell can be edited until reshapeColumn finds an editable column.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setItemDelegate(new detail::DateCellDelegate(table_));
    SetMultiRowSelect(false);
    table_->setCurrentCell(0, 0);

    // Written by the program or typed by the user alike.
    QObject::connect(table_, &QTableWidget::itemChanged, this,
                     [](QTableWidgetItem *item) { alignByContent(*item); });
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
                         // Raised only when the current row changes from an existing row, with
                         // both rows given 1-based.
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
    // -1 stands for the whole axis, and in block mode also when it is the second bound; otherwise
    // the bounds are ordered and clipped. Example in block mode with 5 columns: col_ = 4 and col2_
    // = 2 give 2 to 4, while col_ = 0 and col2_ = 9 give 1 to 5.
    auto span = [](int a, int b, bool block, int max) {
        if (a == -1 || (block && b == -1))
            return std::pair{1, max};
        if (!block)
            b = a;
        return std::pair{std::max(std::min(a, b), 1), std::min(std::max(a, b), max)};
    };
    const auto [c1, c2] = span(col_, col2_, blockMode_, MaxCols());
    const auto [r1, r2] = span(row_, row2_, blockMode_, MaxRows());
    // Outside block mode, a row off the grid (including -1) or a column off the grid other than -1
    // addresses nothing; {1,1,0,0} is empty because col1 > col2.
    if (!blockMode_ && (row_ < 1 || row_ > MaxRows() || (col_ != -1 && !inGrid(col_, row_))))
        return {1, 1, 0, 0};
    return {c1, r1, c2, r2};
}

void Grid::KeepRefusedText(bool on)
{
    keepRefusedText_ = on;
}

void Grid::SetActiveCell()
{
    // A whole-row address (col_ = -1) activates the row's first cell.
    const int col = col_ == -1 ? 1 : col_;
    if (!inGrid(col, row_))
        return;
    // With multi-row selection the current cell moves without touching the rows already selected.
    const auto command = multiRow_ ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect;
    table_->setCurrentCell(row_ - 1, col - 1, command);
}

std::string Grid::Text() const
{
    // Row 0 addresses a column header and column 0 a row header; otherwise only the first
    // addressed cell is read.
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
    return table_->text(r.col1, r.row1);
}

void Grid::SetText(const std::string &text)
{
    const QString value = QString::fromStdString(text);
    if (row_ == 0 && col_ >= 1 && col_ <= MaxCols()) {
        // Each call puts a new header item in place of the old one.
        table_->setHorizontalHeaderItem(col_ - 1, new QTableWidgetItem(value));
        return;
    }
    if (col_ == 0 && row_ >= 1 && row_ <= MaxRows()) {
        table_->setVerticalHeaderItem(row_ - 1, new QTableWidgetItem(value));
        return;
    }
    const Range r = addressed();
    // Writes every addressed cell, creating cells even for an empty text.
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            table_->setText(col, row, value, true);
}

void Grid::SetText(int col, int row, const std::string &value)
{
    // Addresses outside the grid are ignored, and an empty text creates no cell.
    if (!inGrid(col, row))
        return;
    table_->setText(col, row, QString::fromStdString(value), false);
}

void Grid::ClearText()
{
    const Range r = addressed();
    // Existing cells are emptied; absent ones stay absent.
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            table_->setText(col, row, QString(), false);
}

void Grid::EnsureRows(int rows)
{
    const int before = MaxRows();
    // Only grows the table; the added rows are shaped so that check-box columns get their boxes
    // there too.
    if (rows <= before)
        return;
    table_->setRowCount(rows);
    for (int col = 1; col <= MaxCols(); ++col)
        table_->reshapeColumn(col, before + 1);
}

void Grid::SetCheckBoxColumn(int col)
{
    if (col < 1 || col > MaxCols())
        return;
    table_->setKind(col, detail::CellKind::CheckBox);
    table_->reshapeColumn(col);
}

void Grid::SetListColumn(int col, const std::vector<std::string> &entries)
{
    if (col < 1 || col > MaxCols())
        return;
    QStringList list;
    for (const std::string &entry : entries)
        list.push_back(QString::fromStdString(entry));
    QAbstractItemDelegate *previous = table_->itemDelegateForColumn(col - 1);
    table_->setItemDelegateForColumn(col - 1, new detail::ListCellDelegate(list, table_));
    // The old per-column delegate is deleted only when it is a list delegate, and only after the
    // view holds the new one; any other delegate is left alone.
    if (dynamic_cast<detail::ListCellDelegate *>(previous))
        delete previous;
    table_->setKind(col, detail::CellKind::List);
    table_->reshapeColumn(col);
}

void Grid::SetEditableColumn(int col, bool on)
{
    if (col < 1 || col > MaxCols())
        return;
    table_->setEditable(col, on);
    table_->reshapeColumn(col);
}

void Grid::CommitEdit()
{
    table_->commitOpenEditor();
}

void Grid::SetLock(bool on)
{
    const Range r = addressed();
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            table_->cell(col, row, true)->setData(detail::kLockedRole, on);
}

bool Grid::Lock() const
{
    const Range r = addressed();
    if (r.col1 > r.col2 || r.row1 > r.row2)
        return false;
    // Only the first addressed cell is read, and an absent cell counts as unlocked.
    const QTableWidgetItem *it = table_->cell(r.col1, r.row1, false);
    return it && it->data(detail::kLockedRole).toBool();
}

void Grid::SetDateCell()
{
    const Range r = addressed();
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col) {
            QTableWidgetItem *it = table_->cell(col, row, true);
            it->setData(detail::kDateCellRole, true);
            // Existing text is reformatted at once; later writes pass through dateCellText in
            // setText.
            it->setText(detail::dateCellText(it->text()));
        }
}

bool Grid::ChangeMade() const
{
    return changeMade_;
}

void Grid::SetChangeMade(bool on)
{
    changeMade_ = on;
    // Clearing the flag also forgets which cells were edited; setting it keeps them.
    if (!on)
        edited_.clear();
}

bool Grid::CellEdited(int col, int row) const
{
    return edited_.count({col, row}) > 0;
}

void Grid::markEdited(int col, int row)
{
    changeMade_ = true;
    edited_.insert({col, row});
}

// Check-box cells hold no text, so a ticked box alone does not make a row count as data.
int Grid::DataRowCnt() const
{
    // Scans upwards from the last row and returns the first row holding any text, or 0 when none
    // does.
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
    // An absent cell, or one whose background was never set, reads as white.
    if (!it || it->background().style() == Qt::NoBrush)
        return kWhite;
    return fromQColor(it->background().color());
}

void Grid::SetBackColor(std::uint32_t color)
{
    // Bits above the low 24 are dropped before the colour is built.
    const QBrush brush(toQColor(color & 0xFFFFFF));
    const Range r = addressed();
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            table_->cell(col, row, true)->setBackground(brush);
}

void Grid::SetReDraw(bool on)
{
    table_->setUpdatesEnabled(on);
    // Re-enabling repaints the viewport, so changes made while drawing was off appear.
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
    // The selection is cleared before the behaviour and mode change, so nothing selected under the
    // former mode remains.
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
    // selectedIndexes lists cells, so a row with several selected cells counts once.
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
    // Example with rows 2 and 5 selected: 0 gives 2, 2 gives 5, and 5 gives -1.
    const auto next = rows.upper_bound(row);
    return next == rows.end() ? -1 : *next;
}

} // namespace ui
