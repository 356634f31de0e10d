#include "platform/ui/GridCellKinds.h"

#include <QComboBox>

namespace ui::detail
{

bool checksBox(const QString &text)
{
    bool isNumber = false;
    const double value = text.trimmed().toDouble(&isNumber);
    return isNumber && value != 0;
}

ListCellDelegate::ListCellDelegate(QStringList entries, QObject *parent)
    : QStyledItemDelegate(parent), entries_(std::move(entries))
{
}

QWidget *ListCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->addItems(entries_);
    auto *self = const_cast<ListCellDelegate *>(this);
    QObject::connect(combo, &QComboBox::activated, self, [self, combo] {
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    });
    return combo;
}

void ListCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    combo->setCurrentIndex(combo->findText(index.data(Qt::DisplayRole).toString()));
}

void ListCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    const auto *combo = static_cast<QComboBox *>(editor);
    // A cell showing a text that is no entry keeps it unless the user picks one.
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentText(), Qt::EditRole);
}

} // namespace ui::detail
