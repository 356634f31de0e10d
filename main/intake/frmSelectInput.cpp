// The import chooser.
#include "main/intake/frmSelectInput.h"

#include "main/core/common.h"
#include "platform/fs/fs.h"
#include "platform/ui/KeyedTree.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace
{

// Key and caption of the tree's top node; it stands for the photo root and is never taken as a
// target.
constexpr const char *RootKey = "Morlake";
// Added as a fixed child of the root and skipped in the listing, so it shows once and has no work
// nodes.
constexpr const char *UnsortedBox = "未整理BOX";

// The folder of a key: the key's "\" separates the constructor's folder from the work's.
std::string FolderOfKey(const std::string &key)
{
    std::filesystem::path folder(common.FileDir);
    std::size_t start = 0;
    for (std::size_t slash; (slash = key.find('\\', start)) != std::string::npos; start = slash + 1)
        folder /= key.substr(start, slash - start);
    return (folder / key.substr(start)).string();
}

} // namespace

frmSelectInput::frmSelectInput(EditorSelection &selection, const std::string &sourceFolder,
                               const std::vector<std::string> &sourceFiles, QWidget *parent)
    : QDialog(parent), selection_(selection)
{
    setObjectName("frmSelectInput");
    setWindowTitle(QString::fromUtf8("写真読込選択画面"));
    Toolbar1 = new ui::Toolbar(this);
    Toolbar1->AddButton("INPUT", "確定", "読込を開始します。");
    Toolbar1->AddButton("CANCEL", "中止", "読込を中止する");
    TreeView1 = new ui::KeyedTree(this);
    txtInput = new QLineEdit(this);
    txtOutput = new QLineEdit(this);
    txtInput->setReadOnly(true);
    txtOutput->setReadOnly(true);
    listInput = new QListWidget(this);
    listInput->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listOutput = new QListWidget(this);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QString::fromUtf8("読込先を選択してください"), this));
    left->addWidget(TreeView1, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QString::fromUtf8("読込元"), this));
    right->addWidget(txtInput);
    right->addWidget(listInput, 1);
    right->addWidget(new QLabel(QString::fromUtf8("読込先"), this));
    right->addWidget(txtOutput);
    right->addWidget(listOutput, 1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addLayout(columns, 1);
    resize(640, 480);
    ui::CentreOnScreen(*this);

    txtInput->setText(QString::fromStdString(sourceFolder));
    for (std::size_t i = 0; i < sourceFiles.size(); ++i) {
        listInput->addItem(QString::fromStdString(sourceFiles[i]));
        // A source row is preselected when its flag at the same index is 1; rows past the end of
        // SelectFlags stay unselected.
        if (i < selection_.SelectFlags.size() && selection_.SelectFlags[i] == 1)
            listInput->item(static_cast<int>(i))->setSelected(true);
    }
    // The destination list shows the current target's folder even when the tree has no node for
    // it.
    ShowDestination(FolderOfKey(selection_.ImportTarget));
    BuildDestinationTree();

    TreeView1->onNodeClick = [this] { RunEventHandler([this] { TreeView1_NodeClick(); }); };
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
}

void frmSelectInput::ShowDestination(const std::string &folder)
{
    txtOutput->setText(QString::fromStdString(folder));
    listOutput->clear();
    // The caption shows the folder even when it is missing; the list is then left empty.
    if (!files::folderExists(folder))
        return;
    for (const std::string &name : files::listFiles(folder, FilePattern))
        listOutput->addItem(QString::fromStdString(name));
}

void frmSelectInput::BuildDestinationTree()
{
    TreeView1->RemoveAll();
    // Two levels below the root: constructor folders, then their work folders keyed
    // "constructor\work", the form FolderOfKey splits.
    TreeView1->AddNode("", RootKey, RootKey, 1, 1);
    TreeView1->AddNode(RootKey, UnsortedBox, UnsortedBox, 5, 4);
    const std::filesystem::path root(common.FileDir);
    const std::vector<std::string> constructors = files::listFolders(root);
    for (const std::string &constructor : constructors) {
        if (constructor == UnsortedBox)
            continue;
        TreeView1->AddNode(RootKey, constructor, constructor, 5, 4);
        for (const std::string &work : files::listFolders(root / constructor))
            TreeView1->AddNode(constructor, constructor + "\\" + work, work, 5, 4);
    }
    TreeView1->ExpandNode(RootKey);
    // A target that names no node falls back to the root, which is then selected and expanded.
    const std::string target =
        TreeView1->HasNode(selection_.ImportTarget) ? selection_.ImportTarget : RootKey;
    TreeView1->SelectNode(target);
    TreeView1->ExpandNode(target);
}

void frmSelectInput::TreeView1_NodeClick()
{
    const std::string key = TreeView1->SelectedKey();
    // Clicking the root or nothing leaves the destination list as it was.
    if (key.empty() || key == RootKey)
        return;
    ShowDestination(FolderOfKey(key));
}

void frmSelectInput::Toolbar1_ButtonClick(const std::string &key)
{
    if (key == "CANCEL") {
        reject();
        return;
    }
    if (key != "INPUT")
        return;
    const std::string selected = TreeView1->SelectedKey();
    // With the root or nothing selected the previous ImportTarget is kept.
    if (!selected.empty() && selected != RootKey)
        selection_.ImportTarget = selected;
    // SelectFlags is rebuilt to the list's length: three rows with the second selected give {0, 1,
    // 0}.
    selection_.SelectFlags.assign(static_cast<std::size_t>(listInput->count()), 0);
    for (int i = 0; i < listInput->count(); ++i)
        selection_.SelectFlags[static_cast<std::size_t>(i)] = listInput->item(i)->isSelected() ? 1 : 0;
    accept();
}
