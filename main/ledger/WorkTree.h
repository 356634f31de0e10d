// The editor's tree of constructors and works: building it from the photo root, its label edit
// and right-button popup, and the works it makes, renames and deletes. A work's folder and its
// register row always change together.
//
// The tree owns its controls and the values of a label edit under way; which node the editor
// has opened, its caption and its ledger stay with the editor, which the tree asks through hooks.
#pragma once

#include "platform/RunTimeError.h"
#include "platform/ui/KeyedTree.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/TreeLabelEdit.h"

#include <QPoint>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

class WorkTree
{
  public:
    struct Hooks {
        // The editor's caption: the constructor a rebuilt tree selects again.
        std::function<std::string()> caption;
        // Key of the node the editor has opened.
        std::function<std::string()> openedKey;
        // The work `old` of `constructor` is now `typed`, folder and row.
        std::function<void(const std::string &constructor, const std::string &old, const std::string &typed)>
            workRenamed;
        // Deletes a work folder; every failure comes back (none on success).
        std::function<std::optional<RunTimeError>(const std::string &folder)> deleteWorkFolder;
        // The open work's folder is gone: its working copy goes with it.
        std::function<void()> openedWorkDeleted;
        // Opens the selected node again.
        std::function<void()> reopen;
        // The popup's "現場読込" for `constructor`.
        std::function<void(const std::string &constructor)> takeWorksOver;
        // True while the editor shows its import view, where the popup stays closed.
        std::function<bool()> importView;
    };

    // Makes the tree on `window` at (0, top), `height` tall.
    void Build(QWidget *window, int top, int height);
    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The label edit's and the right button's events, each under RunEventHandler.
    void ConnectEvents();
    // Nothing of the editor may run once it goes: a label edit still open is closed by the tree.
    void Disconnect();

    // ---- controls ----
    ui::KeyedTree *TreeView1 = nullptr;
    ui::TreeLabelEdit *TreeLabel = nullptr;
    ui::PopupMenu op;

    // ---- a tree build and a label edit under way ----
    std::vector<std::string> WorkFolders; // works of the constructor last listed
    std::string NewWorkParentKey, NewWorkName;
    long RenameMode = 0;      // 1 while the rename command's label edit is under way
    long RightButtonDown = 0; // 1 from a right press on the tree until its release
    std::string LabelEditConstructor, LabelEditOldName;

    // mode 1 selects CurrentConstructor (and comes back 0), else the caption's node.
    void BuildWorkTree(long &mode);
    static void LastPathPart(std::string &path);
    // The folder of a key ("ctor\work" or "ctor") under the photo root.
    static std::string FolderOfKey(const std::string &key);
    // Shows the tree again with the constructor's node selected and expanded.
    void RebuildTreeAt(const std::string &constructor);

    // ---- works ----
    void opNewgenba_Click();
    static void NewWorkStamp(std::string &stamp);
    void NewFolder(std::string &name);
    void opGenbaEdit_Click();
    void EditFolder(std::string &newName);
    void opGenbaDel_Click();

  private:
    // The work's key parts of the selected node: false for the root, the box or a constructor.
    bool SelectedWorkKey(std::string &constructor, std::string &work) const;
    // Folder of a work, checked to lie under the photo root; empty when it would not.
    static std::string WorkFolder(const std::string &constructor, const std::string &work);
    // True (with a message) when the typed name cannot become a work folder.
    static bool RefuseWorkName(const std::string &name);
    void TreeView1_MouseUp(int button, const QPoint &globalPos);
    void RunPopupItem(const std::string &key);

    QWidget *window_ = nullptr;
    Hooks hooks_;
    bool picturesSet_ = false;
    bool newWorkMade_ = false;
};
