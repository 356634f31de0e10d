// Building the tree of constructors and works from the photo root.
#include "main/ledger/WorkTree.h"
#include "main/ledger/EditorKeys.h"

#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace
{

constexpr int picRoot = 18, picBox = 19, picFolder = 15, picSelected = 16;

// A folder name that cannot be part of a work key (it would split in the wrong place).
bool FitsInKey(const std::string &name)
{
    return name.find('\\') == std::string::npos;
}

} // namespace

void WorkTree::LastPathPart(std::string &path)
{
    const std::string s = path;
    for (std::size_t i = s.size(); i >= 2; --i) {
        if (s[i - 1] == '\\') {
            path = s.substr(i);
            return;
        }
    }
}

std::string WorkTree::FolderOfKey(const std::string &key)
{
    if (key == editor::RootKey || key.empty())
        return common.FileDir;
    std::string relative = key;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return common.FileDir + "/" + relative;
}

void WorkTree::BuildWorkTree(long &mode)
{
    ConstructorFolders lists;
    CO_FOLDER_LIST(lists);
    const std::string current = common.CurrentConstructor;
    std::vector<std::string> leftOut, unreadable;
    // Works of one folder, named by their last path component; a folder gone since the listing
    // gives none. A constructor's folder that is there but cannot be read is named afterwards:
    // it would otherwise look as if it had no works (the box never shows any).
    auto worksOf = [&](const std::string &constructor) {
        std::vector<std::string> works;
        const std::string folder = common.FileDir + "/" + constructor;
        try {
            for (const std::string &name : files::listFolders(folder))
                if (FitsInKey(name))
                    works.push_back(name);
                else
                    leftOut.push_back(constructor + "/" + name);
        } catch (const RunTimeError &e) {
            if (constructor != "未整理BOX" && files::folderExists(folder))
                unreadable.push_back(e.description);
        }
        return works;
    };

    TreeView1->RemoveAll();
    if (!picturesSet_) {
        // The picture list of the tree: the root, the unsorted box, closed and open folders.
        TreeView1->SetPictures([this](int picture) {
            const QStyle *style = window_->style();
            switch (picture) {
            case picRoot:
                return style->standardIcon(QStyle::SP_DriveHDIcon);
            case picBox:
                return style->standardIcon(QStyle::SP_TrashIcon);
            case picSelected:
                return style->standardIcon(QStyle::SP_DirOpenIcon);
            default:
                return style->standardIcon(QStyle::SP_DirClosedIcon);
            }
        });
        picturesSet_ = true;
    }
    TreeView1->AddNode("", editor::RootKey, "Morlake", picRoot, picRoot);
    TreeView1->AddNode(editor::RootKey, "未整理BOX", "未整理BOX", picBox, picSelected);
    if (current != "未整理BOX" && !current.empty() && FitsInKey(current)) {
        TreeView1->AddNode(editor::RootKey, current, current, picFolder, picSelected);
        for (const std::string &work : worksOf(current))
            TreeView1->AddNode(current, current + "\\" + work, work, picFolder, picSelected);
    }
    for (const std::string &folder : lists.CoFolders) {
        if (folder == "未整理BOX" || folder == current)
            continue;
        if (!FitsInKey(folder)) {
            leftOut.push_back(folder);
            continue;
        }
        TreeView1->AddNode(editor::RootKey, folder, folder, picFolder, picSelected);
    }
    for (const std::string &folder : lists.CoFolders) {
        if (folder == current || !FitsInKey(folder))
            continue;
        const std::vector<std::string> works = worksOf(folder);
        if (works.empty())
            continue;
        WorkFolders = works;
        if (folder == "未整理BOX")
            continue;
        for (const std::string &work : works)
            TreeView1->AddNode(folder, folder + "\\" + work, work, picFolder, picSelected);
    }
    TreeView1->ExpandNode(editor::RootKey);

    const std::string wanted = mode == 1 ? current : hooks_.caption();
    if (mode == 1)
        mode = 0;
    // A node that is gone (a folder removed outside) leaves the root selected.
    const std::string select = TreeView1->HasNode(wanted) ? wanted : editor::RootKey;
    TreeView1->SelectNode(select);
    TreeView1->ExpandNode(select);
    if (!leftOut.empty()) {
        std::string names;
        for (const std::string &name : leftOut)
            names += "\r\n" + name;
        ui::MsgBox("名前に「\\」を含むフォルダは表示できません。" + names, ui::vbOKOnly | ui::vbExclamation);
    }
    if (!unreadable.empty()) {
        std::string reasons;
        for (const std::string &reason : unreadable)
            reasons += "\r\n" + reason;
        ui::MsgBox("次の施工者フォルダの中を読めないため、その現場を表示できません。" + reasons,
                   ui::vbOKOnly | ui::vbExclamation);
    }
}

void WorkTree::Build(QWidget *window, int top, int height)
{
    window_ = window;
    TreeView1 = new ui::KeyedTree(window);
    TreeView1->setGeometry(0, top, 228, height);
}
