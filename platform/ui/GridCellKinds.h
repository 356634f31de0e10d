// The cell kinds a grid column can have beyond plain text, and the drop-down editor of list
// cells. Internal to the layer.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

namespace ui::detail
{

enum class CellKind { Text, CheckBox, List };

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

} // namespace ui::detail
