/*
 * Adds clicks, program-made row selection, row borders and cell alignment on top of the grid's
 * table, mapping the grid's 1-based addresses to the table's 0-based indices. Borders and
 * alignment are stored as data on the table's items. Setters create missing items through
 * cellItem; getters read existing items only and answer a default when none exists.
 */
#include "platform/ui/GridRows.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace ui
{
namespace
{

// Kept apart from the grid's other user roles (42 to 44), so that border data never clashes with
// them.
constexpr int kBorderRole = Qt::UserRole + 41;

QColor fromBgr(std::uint32_t c)
{
    // Unpacks 0x00BBGGRR with red in the low byte: 0x000000FF gives red 255, green 0, blue 0.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Paints the border a row's cells carry, over the cell as the default delegate draws it.
class BorderDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant border = index.data(kBorderRole);
        if (!border.isValid())
            return;
        painter->save();
        painter->setPen(fromBgr(border.toUInt()));
        // Pulling the right and bottom edges in by one keeps the outline drawn by the one-pixel
        // pen within option.rect.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

QTableWidgetItem *cellItem(Grid &grid, int col, int row)
{
    QTableWidget &t = grid.table();
    // Gives null for any address outside the data cells, including the caption row 0 and column 0.
    if (row < 1 || row > t.rowCount() || col < 1 || col > t.columnCount())
        return nullptr;
    QTableWidgetItem *it = t.item(row - 1, col - 1);
    if (!it) {
        it = new QTableWidgetItem;
        // New items start read-only, which matches the grid's default of read-only cells.
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        t.setItem(row - 1, col - 1, it);
    }
    return it;
}

} // namespace

void OnGridClick(Grid &grid, std::function<void(int col, int row)> handler)
{
    QTableWidget &t = grid.table();
    QObject::connect(&t, &QTableWidget::cellClicked, &grid,
                     [handler](int row, int col) { handler(col + 1, row + 1); });
    t.horizontalHeader()->setSectionsClickable(true);
    QObject::connect(t.horizontalHeader(), &QHeaderView::sectionClicked, &grid,
                     [handler](int col) { handler(col + 1, 0); });
}

void SelectGridRow(Grid &grid, int row)
{
    QTableWidget &t = grid.table();
    if (row < 1 || row > t.rowCount())
        return;
    // Selecting with Rows adds the whole row and keeps the rows already selected.
    t.selectionModel()->select(t.model()->index(row - 1, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void SetGridRowBorder(Grid &grid, int row, std::uint32_t color)
{
    QTableWidget &t = grid.table();
    // The delegate is installed only once; later calls find the BorderDelegate already in place.
    if (!dynamic_cast<BorderDelegate *>(t.itemDelegate()))
        t.setItemDelegate(new BorderDelegate(&t));
    for (int col = 1; col <= t.columnCount(); ++col)
        if (QTableWidgetItem *it = cellItem(grid, col, row))
            it->setData(kBorderRole, QVariant::fromValue(color));
}

std::int64_t GridRowBorder(Grid &grid, int row)
{
    QTableWidget &t = grid.table();
    // Only the row's first cell is read, so a row with no item in column 1 answers -1.
    const QTableWidgetItem *it = row >= 1 && row <= t.rowCount() ? t.item(row - 1, 0) : nullptr;
    const QVariant v = it ? it->data(kBorderRole) : QVariant();
    // The wider return type lets -1 stand apart from every 32-bit colour.
    return v.isValid() ? std::int64_t(v.toUInt()) : -1;
}

void SetGridCellAlign(Grid &grid, int col, int row, CellAlign align)
{
    const Qt::Alignment h = align == CellAlign::Left    ? Qt::AlignLeft
                            : align == CellAlign::Right ? Qt::AlignRight
                                                        : Qt::AlignHCenter;
    // The grid aligns a cell by its content whenever the cell changes; an alignment set here
    // is the program's choice and stays.
    if (QTableWidgetItem *it = cellItem(grid, col, row)) {
        it->setData(kChosenAlignmentRole, true);
        it->setTextAlignment(h | Qt::AlignVCenter);
    }
}

CellAlign GridCellAlign(Grid &grid, int col, int row)
{
    QTableWidget &t = grid.table();
    const QTableWidgetItem *it = row >= 1 && row <= t.rowCount() && col >= 1 && col <= t.columnCount()
                                     ? t.item(row - 1, col - 1)
                                     : nullptr;
    // A cell with no item reads as 0 and falls through to Left. HCenter is tested first, so a
    // centred cell reads as Center.
    const int a = it ? it->textAlignment() : 0;
    if (a & Qt::AlignHCenter)
        return CellAlign::Center;
    if (a & Qt::AlignRight)
        return CellAlign::Right;
    return CellAlign::Left;
}

} // namespace ui
