// The tree of constructors and works, opening its nodes, and the work key.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmKesmarDat.h"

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

void frmKesmarDat::LastPathPart(std::string &path)
{
    const std::string s = path;
    for (std::size_t i = s.size(); i >= 2; --i) {
        if (s[i - 1] == '\\') {
            path = s.substr(i);
            return;
        }
    }
}

std::string frmKesmarDat::FolderOfKey(const std::string &key) const
{
    if (key == editor::RootKey || key.empty())
        return common.FileDir;
    std::string relative = key;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return common.FileDir + "/" + relative;
}

void frmKesmarDat::BuildWorkTree(long &mode)
{
    CO_FOLDER_LIST();
    const std::string current = common.CurrentConstructor;
    std::vector<std::string> leftOut;
    // Works of one folder, named by their last path component; a folder gone since the listing
    // gives none.
    auto worksOf = [&](const std::string &constructor) {
        std::vector<std::string> works;
        try {
            for (const std::string &name : files::listFolders(common.FileDir + "/" + constructor))
                if (FitsInKey(name))
                    works.push_back(name);
                else
                    leftOut.push_back(constructor + "/" + name);
        } catch (const RunTimeError &) {
        }
        return works;
    };

    TreeView1->RemoveAll();
    if (!picturesSet_) {
        // The picture list of the tree: the root, the unsorted box, closed and open folders.
        TreeView1->SetPictures([this](int picture) {
            switch (picture) {
            case picRoot:
                return style()->standardIcon(QStyle::SP_DriveHDIcon);
            case picBox:
                return style()->standardIcon(QStyle::SP_TrashIcon);
            case picSelected:
                return style()->standardIcon(QStyle::SP_DirOpenIcon);
            default:
                return style()->standardIcon(QStyle::SP_DirClosedIcon);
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
    for (const std::string &folder : common.CoFolders) {
        if (folder == "未整理BOX" || folder == current)
            continue;
        if (!FitsInKey(folder)) {
            leftOut.push_back(folder);
            continue;
        }
        TreeView1->AddNode(editor::RootKey, folder, folder, picFolder, picSelected);
    }
    for (const std::string &folder : common.CoFolders) {
        if (folder == current || !FitsInKey(folder))
            continue;
        const std::vector<std::string> works = worksOf(folder);
        if (works.empty())
            continue;
        common.WorkFolders = works;
        if (folder == "未整理BOX")
            continue;
        for (const std::string &work : works)
            TreeView1->AddNode(folder, folder + "\\" + work, work, picFolder, picSelected);
    }
    TreeView1->ExpandNode(editor::RootKey);

    const std::string wanted = mode == 1 ? current : Caption();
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
}

void frmKesmarDat::SplitSelectedWork(std::string &work, long &found)
{
    const std::string key = openedKey_ == editor::RootKey ? std::string() : openedKey_;
    const auto backslash = key.find('\\');
    if (backslash == std::string::npos)
        return;
    SetCaption(key.substr(0, backslash));
    work = key.substr(backslash + 1);
    found = 1;
}

void frmKesmarDat::SetLedgerVisible(long show)
{
    LedgerArea->setVisible(show != 0);
}

void frmKesmarDat::SetEnabledForNode(bool enabled)
{
    for (const std::string &key : Toolbar1->Keys())
        if (key != "END")
            Toolbar1->SetButtonEnabled(key, enabled);
    strip_.SetEnabled(enabled);
}

void frmKesmarDat::RefreshWorkList()
{
    strip_.filGazou.Path = FolderOfKey(openedKey_);
    if (!strip_.filGazou.Refresh() && !files::folderExists(strip_.filGazou.Path)) {
        // Removed outside since the tree was built: say which, and show the tree as it is now.
        ui::MsgBox("フォルダが見つかりません。" + drive::shownPath(strip_.filGazou.Path),
                   ui::vbOKOnly | ui::vbExclamation);
        long mode = 0;
        BuildWorkTree(mode);
    }
    // Files added or removed outside change the list's length: the flags follow it.
    strip_.SizeSelectFlags(false);
}

void frmKesmarDat::OpenSelectedNode()
{
    if (common.ImportStripMode == 1)
        return;
    if (LedgerDirty == 1) {
        const int answer = ui::MsgBox(OpenWork + "の台帳内容が変更されています。保存してもよろしいですか？",
                                      ui::vbOKCancel, OpenWork + "の保存");
        LedgerDirty = 0;
        if (answer == ui::vbOK) {
            long mode = 1;
            SaveLedger(mode);
        }
        SaveOpenWork = 0;
    }
    openedKey_ = TreeView1->SelectedKey();
    LedgerDirty = 0;
    LedgerSlotFiles.fill("");
    for (auto *label : Label1)
        label->clear();
    LoadLedgerSlots();
    for (int s = 0; s < 3; ++s) {
        PicDaichou[s]->ClearPicture();
        PicDai[s]->SetBackColor(ui::vbWhite);
        PageSlotFiles[s].clear();
    }
    common.SlotFile1 = common.SlotFile2 = common.SlotFile3 = "";
    const bool root = openedKey_ == editor::RootKey;
    SetEnabledForNode(!root);

    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    if (found == 0)
        SetCaption(TreeView1->SelectedText());

    if (openedKey_ == "未整理BOX") {
        RefreshWorkList();
        if (strip_.filGazou.ListCount() > 0)
            strip_.SizeSelectFlags(true);
        common.StripPage = 1;
        SetLedgerVisible(0);
        strip_.ShowStripLabel(strip_.filGazou.ListCount());
        strip_.LoadWorkStrip(0);
        return;
    }
    if (root) {
        SetLedgerVisible(0);
        return;
    }
    RefreshWorkList();
    if (found == 1) {
        OpenConstructor = Caption();
        OpenWork = work;
    }
    common.StripPage = 1;
    if (strip_.filGazou.ListCount() > 0)
        strip_.SizeSelectFlags(true);
    strip_.ShowStripLabel(strip_.filGazou.ListCount());
    strip_.LoadWorkStrip(0);
    if (found != 1) {
        SetLedgerVisible(0);
        return;
    }
    common.CurrentPage = 1;
    SetLedgerVisible(1);
    ReadLedgerPage();
    long last = 0;
    LedgerLastPno(work, last);
    ShowPageLabel(last);
    OpenConstructor = Caption();
    OpenWork = work;
}
