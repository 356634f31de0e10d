// Works made, renamed and deleted from the tree: a work's folder and its register row always
// change together.
#include "main/ledger/EditorKeys.h"
#include "main/ledger/WorkTree.h"

#include "main/core/ConstructorNames.h"
#include "main/core/InstallationLock.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace
{

// Image indices given to AddNode for the new node's picture and its selected picture.
constexpr int picFolder = 15, picSelected = 16;
// Joined with NewWorkStamp's YYYYMMDD-hhmmss to form the placeholder label of a new work.
const std::string proposedName = "新しい現場";
// Shown when a register row with the name already exists, or when one folder error number comes
// back from a create or rename.
constexpr const char *takenMessage = "同じ現場フォルダ名が存在します";
// Shown by EditFolder when any register row already carries the typed name for that constructor.
constexpr const char *historyMessage =
    "同じ現場フォルダ名が履歴に存在します。違うフォルダ名に変更してください。";

// Written as the created and updated stamp of new or renamed rows, and as the constructor's date
// after a deletion.
std::string Today()
{
    return text::formatYyyymmdd(text::today());
}

} // namespace

// A work key is "constructor\work", split at the first backslash, so "A\B" gives "A" and "B".
// Empty keys, the root and constructor keys without a backslash return false and leave both
// outputs untouched.
bool WorkTree::SelectedWorkKey(std::string &constructor, std::string &work) const
{
    const std::string key = TreeView1->SelectedKey();
    const auto backslash = key.find('\\');
    if (key.empty() || key == editor::RootKey || backslash == std::string::npos)
        return false;
    constructor = key.substr(0, backslash);
    work = key.substr(backslash + 1);
    return true;
}

// Both parts must pass isSafeName, and the joined path must stay inside FileDir. Otherwise the
// result is empty, and callers report that as a forbidden name. Whether the folder exists is not
// checked.
std::string WorkTree::WorkFolder(const std::string &constructor, const std::string &work)
{
    if (!files::isSafeName(constructor) || !files::isSafeName(work))
        return {};
    const std::string path = common.FileDir + "/" + constructor + "/" + work;
    return files::isInside(path, common.FileDir) ? path : std::string();
}

// Rebuilds with mode 0, then selects and expands the constructor when it still has a node.
void WorkTree::RebuildTreeAt(const std::string &constructor)
{
    long mode = 0;
    BuildWorkTree(mode);
    if (TreeView1->HasNode(constructor)) {
        TreeView1->SelectNode(constructor);
        TreeView1->ExpandNode(constructor);
    }
}

// Shows one message, for the first check that fails (empty, forbidden character, too long, not
// CP932), and returns true. False means the name may be used.
bool WorkTree::RefuseWorkName(const std::string &name)
{
    if (name.empty()) {
        ui::MsgBox("現場名を入力してください。");
        return true;
    }
    if (HasForbiddenCharacter(name)) {
        ui::MsgBox(ForbiddenNameMessage);
        return true;
    }
    if (IsTooLongForFolder(name)) {
        ui::MsgBox(TooLongWorkNameMessage);
        return true;
    }
    // Every ledger, backup list and workbook writes the name in CP932.
    if (const std::string refusal = Cp932RefusalMessage(name); !refusal.empty()) {
        ui::MsgBox(refusal);
        return true;
    }
    return false;
}

// Local time to the second; the 15 characters and terminator fit the buffer.
void WorkTree::NewWorkStamp(std::string &stamp)
{
    const text::DateTime now = text::now();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d-%02d%02d%02d", now.date.year, now.date.month,
                  now.date.day, now.hour, now.minute, now.second);
    stamp = buffer;
}

// Adds only a placeholder node and starts its label edit. The folder and register row are made
// when the edit ends, in NewFolder.
void WorkTree::opNewgenba_Click()
{
    const std::string selected = TreeView1->SelectedKey();
    if (selected.empty() || selected == editor::RootKey)
        return;
    const std::string key = selected;
    // The part before the first backslash, so a selected work adds a sibling under its
    // constructor. A key without a backslash is used whole.
    NewWorkParentKey = key.substr(0, key.find('\\'));
    if (NewWorkParentKey == "未整理BOX") {
        ui::MsgBox("選択フォルダ以下に現場フォルダは作成できません");
        return;
    }
    std::string stamp;
    NewWorkStamp(stamp);
    const std::string name = proposedName + stamp;
    // One AddNode error number gets its own message and any other a general one. Either way no
    // node is selected and no edit starts.
    try {
        TreeView1->AddNode(NewWorkParentKey, NewWorkParentKey + "\\" + name, name, picFolder, picSelected);
    } catch (const RunTimeError &err) {
        ui::MsgBox(err.number == 35602 ? "'新しい現場'フォルダは10までしか作成できません。"
                                       : "opNewgenba_Clickイベント内エラー:新しい現場を作成できませんでした");
        return;
    }
    TreeView1->SelectNode(NewWorkParentKey + "\\" + name);
    NewWorkName = name;
    // RenameMode 0 marks this label edit as a new work; opGenbaEdit_Click sets 1 for a rename.
    RenameMode = 0;
    TreeLabel->StartLabelEdit();
}

// The row is checked first, the folder made in place (an existing folder of that name, made
// outside, is refused and never taken over), and a row that cannot be written takes the empty
// folder with it.
void WorkTree::NewFolder(std::string &name)
{
    // Cleared first so that every early return leaves it false. It is set only once the row is
    // written.
    newWorkMade_ = false;
    const std::string parent = NewWorkParentKey;
    const std::string work = text::trim(name);
    // An empty message shows nothing, because RefuseWorkName has already shown its own. Every
    // refusal ends in a rebuild at the parent.
    auto refuse = [&](const std::string &message) {
        if (!message.empty())
            ui::MsgBox(message);
        RebuildTreeAt(parent);
    };
    if (RefuseWorkName(work))
        return refuse({});
    const std::string folder = WorkFolder(parent, work);
    if (folder.empty())
        return refuse(ForbiddenNameMessage);
    // A row that is not at Eof means this constructor already has a work of that name.
    if (!reg::FindRow(*common.PhotoDb, parent, work)->Eof())
        return refuse(takenMessage);
    long sno = 0, kno = 0;
    // The numbers come before the folder is made, so a failure here leaves nothing on disk.
    if (!reg::NextWorkOf(*common.PhotoDb, parent, sno, kno))
        return refuse(parent + "の最大工事コードを発行できません。");
    try {
        files::createFolderExact(folder);
    } catch (const RunTimeError &err) {
        // One error number is reported as a name already taken; any other gives the general
        // message.
        return refuse(err.number == 58 ? takenMessage : "NewFolderイベントエラー");
    }
    try {
        reg::Row added;
        added.sno = sno;
        added.kno = kno;
        added.constructor = parent;
        added.work = work;
        added.created = added.updated = Today();
        // With dbFailOnError a failed write throws, which removes the folder just made.
        reg::AddRow(*common.PhotoDb, added, db::dbFailOnError);
    } catch (const RunTimeError &) {
        try {
            // A folder that cannot be removed is left, and the user sees only the general message.
            files::deleteFolderExact(folder);
        } catch (const RunTimeError &) {
        }
        return refuse("NewFolderイベントエラー");
    }
    newWorkMade_ = true;
    if (TreeView1->HasNode(parent + "\\" + work))
        TreeView1->SelectNode(parent + "\\" + work);
}

void WorkTree::opGenbaEdit_Click()
{
    std::string constructor, work;
    if (!SelectedWorkKey(constructor, work)) {
        ui::MsgBox("施工者フォルダは変更できません。");
        return;
    }
    // RenameMode 1 marks this label edit as a rename.
    RenameMode = 1;
    TreeLabel->StartLabelEdit();
}

// Folder and row change together: a row that cannot be updated renames the folder back. The
// open ledger follows only when the renamed work is the open one.
void WorkTree::EditFolder(std::string &newName)
{
    // Puts RenameMode back to 0 on every way out, including an exception.
    struct EndRename {
        long &mode;
        ~EndRename() { mode = 0; }
    } endRename{RenameMode};
    const std::string constructor = LabelEditConstructor;
    const std::string old = LabelEditOldName;
    const std::string typed = text::trim(newName);
    // Compared after trimming, so " B " for B changes nothing.
    if (typed == old) {
        RebuildTreeAt(constructor);
        return;
    }
    if (RefuseWorkName(typed))
        return RebuildTreeAt(constructor);
    if (!reg::FindRow(*common.PhotoDb, constructor, typed)->Eof()) {
        ui::MsgBox(historyMessage);
        return RebuildTreeAt(constructor);
    }
    long sno = 0, kno = 0;
    // A kno of 0 is treated the same as no row.
    if (!reg::FindNumbers(*common.PhotoDb, constructor, old, sno, kno) || kno == 0) {
        ui::MsgBox(old + "は管理情報msにありません。");
        return RebuildTreeAt(constructor);
    }
    const std::string from = WorkFolder(constructor, old), to = WorkFolder(constructor, typed);
    if (from.empty() || to.empty()) {
        ui::MsgBox(ForbiddenNameMessage);
        return RebuildTreeAt(constructor);
    }
    // Without the lock the tree is only rebuilt; no folder or row changes.
    const InstallationLock lock;
    if (!lock.Held())
        return RebuildTreeAt(constructor);
    try {
        // Takes the new leaf name. The rollback below renames `to` back to `old`.
        files::renameExact(from, typed);
    } catch (const RunTimeError &err) {
        ui::MsgBox(err.number == 58 ? takenMessage : "EditFolderイベントエラー");
        return RebuildTreeAt(constructor);
    }
    try {
        reg::RenameWork(*common.PhotoDb, sno, kno, typed, Today());
    } catch (const RunTimeError &) {
        try {
            // If the folder cannot be renamed back, the user gets only the general message.
            files::renameExact(to, old);
        } catch (const RunTimeError &) {
        }
        ui::MsgBox("EditFolderイベントエラー");
        return RebuildTreeAt(constructor);
    }
    // Runs only after folder and row both changed. The editor then follows the open work and
    // stamps its update date.
    hooks_.workRenamed(constructor, old, typed);
    RebuildTreeAt(constructor);
}

// A work whose folder cannot be deleted keeps its rows and the user is told what was left; a work
// whose folder is already gone (removed outside since the tree was built) loses its ledger and
// detail rows all the same, since its node leaves the tree and nothing could reach them again.
// Deleting the open work empties the working copy, so no later save brings its rows back.
void WorkTree::opGenbaDel_Click()
{
    std::string constructor, work;
    if (!SelectedWorkKey(constructor, work)) {
        ui::MsgBox("施工者フォルダは削除できません");
        return;
    }
    // Both confirmations must be OK; anything else leaves everything as it is.
    if (ui::MsgBox(work + "の台帳データと画像ファイル全て削除してもよろしいですか？", ui::vbOKCancel,
                   "現場フォルダ削除") != ui::vbOK ||
        ui::MsgBox("本当に削除してもよろしいですか？", ui::vbOKCancel, "現場フォルダ削除") != ui::vbOK)
        return;
    const std::string folder = WorkFolder(constructor, work);
    if (folder.empty()) {
        ui::MsgBox("フォルダが見つかりません。" +
                       drive::shownPath(common.FileDir + "/" + constructor + "/" + work),
                   ui::vbOKOnly | ui::vbExclamation);
        return RebuildTreeAt(constructor);
    }
    // Without the lock it returns without rebuilding the tree.
    const InstallationLock lock;
    if (!lock.Held())
        return;
    // Taken before anything is deleted, while the key still names the open work.
    const bool open = hooks_.openedKey() == constructor + "\\" + work;
    ui::Hourglass();
    // deleteWorkFolder returns an error on failure, so a true value here means the folder stayed.
    // A folder already missing skips this and goes on to the rows.
    if (files::folderExistsExact(folder) && hooks_.deleteWorkFolder(folder)) {
        std::size_t left = 0;
        try {
            // Counted recursively; a listing that fails reports 0.
            left = files::listFiles(folder, "*.*", true).size();
        } catch (const RunTimeError &) {
        }
        ui::MsgBox(drive::shownPath(folder) + "を削除できませんでした。残っているファイル: " +
                       std::to_string(left) + "件。台帳と写真の情報は削除していません。",
                   ui::vbOKOnly | ui::vbExclamation);
        RebuildTreeAt(constructor);
        ui::Arrow();
        return;
    }
    if (open) {
        hooks_.openedWorkDeleted();
    }
    long sno = 0, kno = 0;
    const bool registered = reg::FindNumbers(*common.PhotoDb, constructor, work, sno, kno) && kno != 0;
    if (registered) {
        try {
            // Commit is reached only when the detail rows are deleted and the constructor's date
            // stamped, so both are done as one unit.
            db::Transaction transaction(*common.PhotoDb);
            photos::DeleteWorkData(*common.PhotoDb, sno, kno, db::dbFailOnError);
            reg::StampConstructorDate(*common.PhotoDb, sno, Today());
            transaction.Commit();
        } catch (const RunTimeError &err) {
            ui::MsgBox(work + "の台帳と写真の情報を削除できませんでした。\r\n" + err.description,
                       ui::vbOKOnly | ui::vbExclamation);
        }
    }
    RebuildTreeAt(constructor);
    // Reopens the selection RebuildTreeAt left on the constructor, so the editor drops the deleted
    // work's view.
    if (open && TreeView1->HasNode(constructor))
        hooks_.reopen();
    ui::Arrow();
    // Shown after the folder has already been deleted, when no register row existed.
    if (!registered)
        ui::MsgBox("現場名が存在しません");
}
