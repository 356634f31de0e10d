// The tree's label edit and right-button popup with the work commands.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/WorkTree.h"

#include "main/core/common.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QMouseEvent>

namespace
{

// A right press selects the node under the pointer (so the popup acts on the node pointed at)
// and opens nothing; the release brings up the popup.
class TreeMouse : public QObject
{
  public:
    TreeMouse(QObject *parent, ui::KeyedTree *tree, long &rightButtonDown,
              std::function<void(int, const QPoint &)> up)
        : QObject(parent), tree_(tree), rightButtonDown_(rightButtonDown), up_(std::move(up))
    {
    }

  protected:
    // Only presses and releases are filtered. A left press returns false, so the tree handles it
    // as usual. A right press sets the flag, selects any node under the pointer and is consumed.
    // Every release, left or right, reaches the callback, and only a right release is consumed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        const auto &mouse = static_cast<const QMouseEvent &>(*event);
        const bool right = mouse.button() == Qt::RightButton;
        if (event->type() == QEvent::MouseButtonPress) {
            if (!right)
                return false;
            rightButtonDown_ = 1;
            const std::string key = tree_->HitTest(mouse.position().toPoint());
            // A press on empty space gives an empty key and keeps the current selection.
            if (!key.empty())
                tree_->SelectNode(key);
            return true;
        }
        // Left releases pass through too, so the drop highlight still follows the selection after
        // a plain click.
        up_(right ? 2 : 1, mouse.globalPosition().toPoint());
        return right;
    }

  private:
    ui::KeyedTree *tree_;
    long &rightButtonDown_;
    std::function<void(int, const QPoint &)> up_;
};

} // namespace

void WorkTree::ConnectEvents()
{
    op.AddItem("opOpen", "開く");
    op.AddItem("opNewgenba", "新規現場作成");
    op.AddItem("opGenbaDel", "現場削除");
    op.AddItem("opGenbaEdit", "現場名変更");
    op.AddItem("opGenbaInput", "現場読込");
    op.AddItem("opCancel", "キャンセル");

    TreeLabel = new ui::TreeLabelEdit(TreeView1);
    TreeLabel->onStart = [this](bool &cancel) {
        RunEventHandler([&] {
            const std::string key = TreeView1->SelectedKey();
            // With no backslash, find gives npos and the whole key is kept, so a constructor node
            // names itself.
            LabelEditConstructor = key.substr(0, key.find('\\'));
            LabelEditOldName = TreeView1->SelectedText();
            // Outside the rename command, the edit starts on a new work whose folder NewFolder
            // makes first.
            if (RenameMode != 1) {
                NewFolder(NewWorkName);
                // A refused work has no node left to name.
                cancel = !newWorkMade_;
            }
        });
    };
    TreeLabel->onEnd = [this](bool cancelled, const std::string &typed) {
        RunEventHandler([&] {
            if (cancelled) {
                // Escape keeps the name the work has.
                RenameMode = 0;
                return;
            }
            std::string name = text::trim(typed);
            EditFolder(name);
        });
    };
    // The filter sits on the viewport, where the tree's mouse events arrive. Its parent is the
    // window.
    TreeView1->viewport()->installEventFilter(
        new TreeMouse(window_, TreeView1, RightButtonDown, [this](int button, const QPoint &pos) {
            RunEventHandler([&] { TreeView1_MouseUp(button, pos); });
        }));
}

void WorkTree::TreeView1_MouseUp(int button, const QPoint &globalPos)
{
    const std::string selected = TreeView1->SelectedKey();
    TreeView1->SetDropHighlight(selected);
    if (button != 2)
        return;
    // The popup opens only when the right press was also on this tree.
    if (RightButtonDown == 1) {
        op.SetItemEnabled("opGenbaInput", !common.NKdbH.empty());
        // There is no popup for an empty selection, the root, the unsorted box, or while the
        // import view shows.
        if (!selected.empty() && selected != editor::RootKey && selected != "未整理BOX" &&
            !hooks_.importView())
            RunPopupItem(op.Popup(window_, globalPos));
    }
    ui::Arrow();
    // The flag is cleared after every release, shown popup or not.
    RightButtonDown = 0;
}

void WorkTree::RunPopupItem(const std::string &key)
{
    if (key == "opNewgenba") {
        opNewgenba_Click();
    } else if (key == "opGenbaDel") {
        opGenbaDel_Click();
    } else if (key == "opGenbaEdit") {
        opGenbaEdit_Click();
    } else if (key == "opGenbaInput") {
        const std::string node = TreeView1->SelectedKey();
        // Only the constructor part of the selected key is passed.
        hooks_.takeWorksOver(node.substr(0, node.find('\\')));
    }
}

void WorkTree::Disconnect()
{
    // With both callbacks cleared, a label edit that ends later runs no handler.
    TreeLabel->onStart = nullptr;
    TreeLabel->onEnd = nullptr;
}
