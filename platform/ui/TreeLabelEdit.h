// The in-place edit of a tree node's label. Only the program starts it (the tree itself never
// does, neither by a click nor by a key); the window hears when it starts, and when it ends with
// the text typed or with Escape.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QWidget;

namespace ui
{

class KeyedTree;

class TreeLabelEdit : public QObject
{
  public:
    explicit TreeLabelEdit(KeyedTree *tree);

    // Starts editing the label of the tree's selected node: onStart runs first and may cancel.
    void StartLabelEdit();
    bool Editing() const { return editing_; }

    std::function<void(bool &cancel)> onStart;
    // `cancelled` for Escape; otherwise the text as typed (untrimmed).
    std::function<void(bool cancelled, const std::string &newText)> onEnd;

  private:
    void Closed(QWidget *editor, bool reverted);
    KeyedTree *tree_;
    // A flag, not the node: the tree may be rebuilt while its label is edited.
    bool editing_ = false;
};

} // namespace ui
