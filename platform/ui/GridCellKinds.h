// The cell kinds a grid column can have beyond plain text, and the drop-down editor of list
// cells. Internal to the layer.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

namespace ui::detail
{

enum class CellKind { Text, CheckBox, List };

// Item data roles of single cells: locked against typing, and a date cell.
inline constexpr int kLockedRole = Qt::UserRole + 43;
inline constexpr int kDateCellRole = Qt::UserRole + 44;

// The form a date cell shows and takes.
inline constexpr const char *kDateCellFormat = "yyyy/MM/dd";
// The text a date cell shows for `text`: the date in the cell's form when it reads as a date
// written year first ("2004/5/6", "2004-05-06"), else the text unchanged.
QString dateCellText(const QString &text);

// A text written into a check-box cell checks it when it reads as a non-zero number ("1", "-1").
bool checksBox(const QString &text);

// Edits a list cell with a drop-down of its entries; the choice is written as the cell's text
// as soon as it is picked.
class ListCellDelegate : public QStyledItemDelegate
{
  public:
    ListCellDelegate(QStringList entries, QObject *parent);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

  private:
    QStringList entries_;
};

// Edits date cells with a date editor in the cell's form; every other cell as a plain text.
class DateCellDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

} // namespace ui::detail
