#include "platform/ui/TreeLabelEdit.h"

#include "platform/ui/KeyedTree.h"

#include <QLineEdit>
#include <QStyledItemDelegate>

namespace ui
{

namespace
{

// The edit box is as wide as the label it starts with needs (a new work's proposed name is
// long): it reaches left over the indentation rather than past the tree's edge.
class LabelDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        const auto *line = qobject_cast<QLineEdit *>(editor);
        const QWidget *area = editor->parentWidget();
        if (!line || !area)
            return;
        const int needed = line->fontMetrics().horizontalAdvance(index.data().toString()) + 16;
        QRect box = editor->geometry();
        if (box.width() >= needed)
            return;
        box.setWidth(needed);
        if (box.right() > area->width() - 1)
            box.moveRight(area->width() - 1);
        if (box.left() < 0)
            box.setLeft(0);
        editor->setGeometry(box);
    }
};

} // namespace

TreeLabelEdit::TreeLabelEdit(KeyedTree *tree) : QObject(tree), tree_(tree)
{
    tree->setItemDelegate(new LabelDelegate(tree));
    connect(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
                Closed(editor, hint == QAbstractItemDelegate::RevertModelCache);
            });
}

void TreeLabelEdit::StartLabelEdit()
{
    QTreeWidgetItem *node = tree_->currentItem();
    if (!node || editing_)
        return;
    bool cancel = false;
    if (onStart)
        onStart(cancel);
    // The start may have rebuilt the tree: edit the node selected now.
    node = tree_->currentItem();
    if (cancel || !node)
        return;
    editing_ = true;
    // Editable stays set: the tree's edit triggers are off, so only this class starts an edit.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    tree_->editItem(node, 0);
}

void TreeLabelEdit::Closed(QWidget *editor, bool reverted)
{
    if (!editing_)
        return;
    auto *line = qobject_cast<QLineEdit *>(editor);
    const std::string typed = line ? line->text().toStdString() : std::string();
    editing_ = false;
    if (onEnd)
        onEnd(reverted || !line, typed);
}

} // namespace ui
