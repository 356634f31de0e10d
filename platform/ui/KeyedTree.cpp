/*
 * A single-column, single-selection tree whose labels cannot be edited, and whose nodes are found
 * by string key. The map byKey_ keeps one item per key, and each item stores its own key and two
 * picture numbers under user roles. Qt's click, current-item and expand signals become the
 * onNodeClick, onExpand and icon-swap paths, and expansions made through ExpandNode are kept from
 * onExpand by expandingInCode_. Icons come from the pictureIcon_ function, which SetPictures
 * reapplies to every node. RemoveAll clears the map and the drop highlight along with the items,
 * because both hold raw pointers to them.
 */
#include "platform/ui/KeyedTree.h"

#include "platform/RunTimeError.h"
#include "platform/ui/VbKeys.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace ui
{
namespace
{

// Data roles on column 0: the key's bytes, the picture number shown normally, and the one shown
// while selected.
constexpr int keyRole = Qt::UserRole;
constexpr int pictureRole = Qt::UserRole + 1;
constexpr int selectedPictureRole = Qt::UserRole + 2;

// Copies exactly s.size() bytes, so a key holding NUL or non-UTF-8 bytes survives unchanged; keyOf
// reads it back through toByteArray.
QByteArray Bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

KeyedTree::KeyedTree(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *, int) {
        if (onNodeClick)
            onNodeClick();
    });
    // The old item goes back to its normal picture and the new one shows its selected picture.
    // Either pointer may be null, as on the first selection or after clear().
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *now, QTreeWidgetItem *before) {
                if (before)
                    showPicture(before, false);
                if (now)
                    showPicture(now, true);
            });
    // expandingInCode_ is raised only around ExpandNode's setExpanded, so only expansions by the
    // user reach onExpand.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *expanded) {
        if (!expandingInCode_ && onExpand)
            onExpand(keyOf(expanded));
    });
}

// Unknown keys give null instead of throwing; HasNode and SetDropHighlight depend on this.
QTreeWidgetItem *KeyedTree::item(const std::string &key) const
{
    const auto found = byKey_.find(key);
    return found == byKey_.end() ? nullptr : found->second;
}

QTreeWidgetItem *KeyedTree::requireItem(const std::string &key) const
{
    QTreeWidgetItem *found = item(key);
    if (!found)
        throw RunTimeError(35601, "要素が見つかりません。");
    return found;
}

// A null item gives "", which is how SelectedKey, HitTest and DropHighlight report that there is
// no node.
std::string KeyedTree::keyOf(const QTreeWidgetItem *node) const
{
    if (!node)
        return {};
    return node->data(0, keyRole).toByteArray().toStdString();
}

void KeyedTree::AddNode(const std::string &parentKey, const std::string &key, const std::string &text,
                        int picture, int selectedPicture)
{
    // The duplicate check runs before the parent lookup, so a duplicate key under an unknown
    // parent reports the duplicate error.
    if (item(key))
        throw RunTimeError(35602, "キーがコレクションの既存の要素と重複しています。");
    // An empty parentKey makes the item a top-level child of the tree, appended after the existing
    // roots.
    QTreeWidgetItem *parentItem = parentKey.empty() ? nullptr : requireItem(parentKey);
    auto *node = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
    node->setText(0, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    node->setData(0, keyRole, Bytes(key));
    node->setData(0, pictureRole, picture);
    node->setData(0, selectedPictureRole, selectedPicture);
    byKey_.emplace(key, node);
    // A new node is not current, so it starts with its normal picture; nothing is drawn until
    // SetPictures supplies icons.
    showPicture(node, false);
}

void KeyedTree::SetPictures(std::function<QIcon(int picture)> pictureIcon)
{
    pictureIcon_ = std::move(pictureIcon);
    // The iterator also visits children of collapsed nodes; only the current item gets its
    // selected picture.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        showPicture(*it, *it == currentItem());
}

void KeyedTree::showPicture(QTreeWidgetItem *node, bool selected) const
{
    if (pictureIcon_)
        node->setIcon(0, pictureIcon_(node->data(0, selected ? selectedPictureRole : pictureRole).toInt()));
}

void KeyedTree::RemoveAll()
{
    // Reset before clear() deletes the items, so a later SetDropHighlight never resets the
    // background of a deleted item.
    dropHighlight_ = nullptr;
    byKey_.clear();
    clear();
}

bool KeyedTree::HasNode(const std::string &key) const
{
    return item(key) != nullptr;
}

std::string KeyedTree::NodeText(const std::string &key) const
{
    return requireItem(key)->text(0).toStdString();
}

int KeyedTree::NodePicture(const std::string &key) const
{
    QTreeWidgetItem *node = requireItem(key);
    return node->data(0, node->isSelected() ? selectedPictureRole : pictureRole).toInt();
}

std::vector<std::string> KeyedTree::ChildKeys(const std::string &key) const
{
    std::vector<std::string> keys;
    // An empty key lists the root nodes in their order.
    if (key.empty()) {
        for (int i = 0; i < topLevelItemCount(); ++i)
            keys.push_back(keyOf(topLevelItem(i)));
        return keys;
    }
    QTreeWidgetItem *node = requireItem(key);
    for (int i = 0; i < node->childCount(); ++i)
        keys.push_back(keyOf(node->child(i)));
    return keys;
}

bool KeyedTree::IsExpanded(const std::string &key) const
{
    return requireItem(key)->isExpanded();
}

void KeyedTree::SelectNode(const std::string &key)
{
    QTreeWidgetItem *node = requireItem(key);
    // Only a click of the user raises onNodeClick: moving the current item here raises nothing
    // the windows handle.
    setCurrentItem(node);
    node->setSelected(true);
}

void KeyedTree::ExpandNode(const std::string &key)
{
    QTreeWidgetItem *node = requireItem(key);
    expandingInCode_ = true;
    node->setExpanded(true);
    expandingInCode_ = false;
}

std::string KeyedTree::SelectedKey() const
{
    return keyOf(currentItem());
}

std::string KeyedTree::SelectedText() const
{
    return currentItem() ? currentItem()->text(0).toStdString() : std::string();
}

std::string KeyedTree::HitTest(const QPoint &viewportPos) const
{
    return keyOf(itemAt(viewportPos));
}

void KeyedTree::SetDropHighlight(const std::string &key)
{
    // An unknown key is treated like an empty one: the highlight is removed, and nothing is
    // thrown.
    QTreeWidgetItem *node = key.empty() ? nullptr : item(key);
    if (node == dropHighlight_)
        return;
    // The old node gets its default brush back first, so at most one node is highlighted at a
    // time.
    if (dropHighlight_)
        dropHighlight_->setBackground(0, QBrush());
    dropHighlight_ = node;
    if (node)
        node->setBackground(0, palette().highlight());
}

std::string KeyedTree::DropHighlight() const
{
    return keyOf(dropHighlight_);
}

void KeyedTree::keyPressEvent(QKeyEvent *event)
{
    // code and shift pass by reference, so the handler can change them. If code is 0 afterwards,
    // the event goes no further: for example, a handler that zeroes the code for Down keeps the
    // selection where it is.
    if (onKeyDown) {
        int code = vbKeyCode(*event);
        int shift = vbShiftState(*event);
        onKeyDown(code, shift);
        if (code == 0)
            return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace ui
