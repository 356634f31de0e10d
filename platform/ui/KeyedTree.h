// The tree of the windows: nodes known by a key (unique within the tree) with a text and a
// picture number. Code selects and expands nodes without raising the node click, which only a
// click of the user raises; labels are never edited by a click. While something is dragged over
// it the tree shows a drop highlight, set by the window from a hit test.
//
// Keys are byte strings as the folders are named on disk; the text shown is read as UTF-8.
#pragma once

#include <QIcon>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui
{

class KeyedTree : public QTreeWidget
{
  public:
    explicit KeyedTree(QWidget *parent = nullptr);

    // Adds a node under the node `parentKey` (a root node when it is empty). A key already in
    // the tree is refused with run-time error 35602; an unknown parent with 35601.
    void AddNode(const std::string &parentKey, const std::string &key, const std::string &text,
                 int picture = 0, int selectedPicture = 0);
    void RemoveAll();

    bool HasNode(const std::string &key) const;
    std::string NodeText(const std::string &key) const;
    int NodePicture(const std::string &key) const;
    // Keys of the children of `key` in their order (of the root nodes when `key` is empty).
    std::vector<std::string> ChildKeys(const std::string &key) const;
    bool IsExpanded(const std::string &key) const;

    // Selection and expansion in code: nothing is raised. 35601 for an unknown key.
    void SelectNode(const std::string &key);
    void ExpandNode(const std::string &key);
    // The selected node's key and text; empty when none is selected.
    std::string SelectedKey() const;
    std::string SelectedText() const;

    // The node under a point of the tree's own area (viewport coordinates); "" over empty space.
    std::string HitTest(const QPoint &viewportPos) const;
    // The drop highlight; "" removes it.
    void SetDropHighlight(const std::string &key);
    std::string DropHighlight() const;

    // The picture list: the icon of each picture number (none when unset or null). Nodes show
    // their selected picture while selected.
    void SetPictures(std::function<QIcon(int picture)> pictureIcon);

    // A click of the user on a node, after the selection has followed it.
    std::function<void()> onNodeClick;
    // A node was expanded by the user, with its key.
    std::function<void(const std::string &key)> onExpand;
    // Key down, before the tree moves its selection.
    std::function<void(int &keyCode, int &shift)> onKeyDown;

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    QTreeWidgetItem *item(const std::string &key) const;
    QTreeWidgetItem *requireItem(const std::string &key) const;
    std::string keyOf(const QTreeWidgetItem *item) const;
    void showPicture(QTreeWidgetItem *node, bool selected) const;
    std::function<QIcon(int)> pictureIcon_;
    std::unordered_map<std::string, QTreeWidgetItem *> byKey_;
    QTreeWidgetItem *dropHighlight_ = nullptr;
    bool expandingInCode_ = false;
};

} // namespace ui
