#include "platform/ui/TreeLabelEdit.h"

#include "platform/ui/KeyedTree.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>

namespace ui
{

TreeLabelEdit::TreeLabelEdit(KeyedTree *tree) : QObject(tree), tree_(tree)
{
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
