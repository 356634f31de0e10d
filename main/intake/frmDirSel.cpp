// The camera-folder window.
#include "main/intake/frmDirSel.h"

#include "main/core/common.h"
#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <filesystem>

namespace
{

// True for the folder a drive letter stands for, and for the file system's root.
bool IsDriveRoot(const std::string &path)
{
    // Made absolute first, so a relative path is compared as the folder it names; a folder equal
    // to its own root_path (such as "/" or "C:\") is a root at once.
    const std::filesystem::path here = std::filesystem::absolute(path);
    if (files::isSameFolder(here, here.root_path()))
        return true;
    // A path with a drive letter is also compared with that drive's root as drive::root gives it;
    // a path with no drive letter that is not its own root answers false.
    const auto letter = drive::driveOf(here);
    return letter && files::isSameFolder(here, drive::root(*letter));
}

} // namespace

// The window is built, wired and filled here, so both lists already hold the start folder when the
// caller shows it. `selection` is kept by reference, so the editor's EditorSelection must outlive
// the window.
frmDirSel::frmDirSel(EditorSelection &selection, DirSelServices services, QWidget *parent)
    : QDialog(parent), selection_(selection), services_(std::move(services))
{
    setObjectName("frmDirSel");
    setWindowTitle(QString::fromUtf8("読込元選択"));
    Toolbar1 = new ui::Toolbar(this);
    Toolbar1->AddButton("START", "確定");
    Toolbar1->AddButton("GAZOU", "写真確認");
    Toolbar1->AddButton("END", "終了");
    Drive1 = new QComboBox(this);
    Drive1->setObjectName("Drive1");
    DirCamera = new QListWidget(this);
    DirCamera->setObjectName("DirCamera");
    FilCamera = new QListWidget(this);
    FilCamera->setObjectName("FilCamera");
    // Several photographs can be picked for one import; ImportSelectedPhotos takes every selected
    // row in list order.
    FilCamera->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *left = new QVBoxLayout;
    left->addWidget(Drive1);
    left->addWidget(DirCamera, 1);
    auto *lists = new QHBoxLayout;
    lists->addLayout(left, 1);
    lists->addWidget(FilCamera, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addLayout(lists, 1);
    resize(560, 400);

    // Toolbar clicks and folder activations run through RunEventHandler; the drive box calls
    // Drive1_Change directly, which handles its own RunTimeError.
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
    connect(Drive1, &QComboBox::currentIndexChanged, this, [this] { Drive1_Change(); });
    connect(DirCamera, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // The item's text is copied before the handler runs: SetFolder clears DirCamera, which
        // deletes the item the pointer refers to.
        const std::string entry = item->text().toStdString();
        RunEventHandler([&] { DirCamera_Activate(entry); });
    });
    Form_Load();
}

// Rebuilds the drive list and picks the drive of `path`. The signal blocker keeps these changes
// from reaching Drive1_Change, which would list that drive's root over the folder the caller is
// about to set. A path with no drive letter leaves no entry current, so the box shows empty text.
void frmDirSel::SelectDriveOf(const std::string &path)
{
    const QSignalBlocker quiet(Drive1);
    Drive1->clear();
    for (char letter : drive::letters())
        Drive1->addItem(QString(QChar(letter)) + ":");
    if (const auto letter = drive::driveOf(path))
        Drive1->setCurrentText(QString(QChar(*letter)) + ":");
    else
        Drive1->setCurrentIndex(-1);
}

void frmDirSel::SetFolder(const std::string &path)
{
    // Both listings are read before anything changes: a folder that cannot be listed (76 when it
    // is gone, 70 when this user may not read it) leaves the window as it was.
    const std::vector<std::string> folders = files::listFolders(path);
    const std::vector<std::string> photos = files::listFiles(path, FilePattern);
    DirPath = path;
    DirCamera->clear();
    // The root of a drive has no parent to climb to: above it lies no folder of that drive.
    if (!IsDriveRoot(path))
        DirCamera->addItem("..");
    // Folders follow "..", so ".." stays the top row whenever it is there.
    for (const std::string &name : folders)
        DirCamera->addItem(QString::fromStdString(name));
    FilCamera->clear();
    for (const std::string &name : photos)
        FilCamera->addItem(QString::fromStdString(name));
}

// ".." climbs to DirPath's parent, any other entry goes down into that child: DirPath "D:\DCIM"
// with entry "100" lists "D:\DCIM\100". Only error 70 is handled here, through DriveNotReady; any
// other number is rethrown to RunEventHandler.
void frmDirSel::DirCamera_Activate(const std::string &entry)
{
    const std::filesystem::path here(DirPath);
    try {
        SetFolder(entry == ".." ? here.parent_path().string() : (here / entry).string());
    } catch (const RunTimeError &e) {
        if (e.number != 70)
            throw;
        DriveNotReady();
    }
}

void frmDirSel::DriveNotReady()
{
    ui::MsgBox("デバイスが準備されておりません");
    // The lists move to the drive that holds the photo root; if that path has no drive letter the
    // drive box shows no entry and the lists stay as they were.
    const std::filesystem::path photoRoot = SettingFolder(common.FileDir);
    SelectDriveOf(photoRoot.string());
    if (const auto fileDrive = drive::driveOf(photoRoot))
        SetFolder(drive::root(*fileDrive).string());
}

void frmDirSel::Form_Load()
{
    ui::CentreOnScreen(*this);
    // Any RunTimeError is caught here: 76 only shows its message and leaves the fresh lists empty,
    // 70 goes to DriveNotReady, other numbers show nothing.
    try {
        // A new installation names the camera's drive ("F:"): the letter table says where it is.
        const std::string folder = SettingFolder(common.DatDir).string();
        // The drive box is set before the listing, so it shows the drive even when SetFolder then
        // throws.
        SelectDriveOf(folder);
        SetFolder(folder);
    } catch (const RunTimeError &e) {
        if (e.number == 76)
            ui::MsgBox(
                "デバイスがみつかりません。または読込元のフォルダ名が変更されている可能性があります。");
        // A card this user may not read is there but cannot be used now, not an empty one.
        if (e.number == 70)
            DriveNotReady();
    }
}

void frmDirSel::Drive1_Change()
{
    const std::string text = Drive1->currentText().toStdString();
    // Empty text means no entry is current.
    if (text.empty())
        return;
    // Entries are written by SelectDriveOf as "X:", so the first character is the letter.
    const char letter = text[0];
    const drive::DriveType type = drive::type(letter);
    // Puts the box back on the drive of common.BackDir's first two characters ("E:\back" gives
    // "E:") with signals blocked, so it does not re-enter this handler; the lists are not touched.
    // With no matching entry the non-editable box keeps its current entry.
    const auto backToBackDrive = [this] {
        const QSignalBlocker quiet(Drive1);
        Drive1->setCurrentText(QString::fromStdString(common.BackDir.substr(0, 2)));
    };
    if (type == drive::DriveType::Unknown) {
        ui::MsgBox("未知のドライブです");
        backToBackDrive();
        return;
    }
    if (type == drive::DriveType::NoRootDir) {
        ui::MsgBox("ドライブが存在しません");
        backToBackDrive();
        return;
    }
    try {
        // A drive that is not ready is turned into a RunTimeError so it shares one catch with a
        // failed listing; any number caught here goes through DriveNotReady.
        if (!drive::isReady(letter))
            throw RunTimeError(71, "ディスクが準備されていません。");
        SetFolder(drive::root(letter).string());
    } catch (const RunTimeError &) {
        DriveNotReady();
    }
}

void frmDirSel::Toolbar1_ButtonClick(const std::string &key)
{
    if (key == "START")
        ImportSelectedPhotos();
    else if (key == "GAZOU")
        ShowSourceFolderPhotos();
    else if (key == "END")
        close();
}

std::string frmDirSel::SourceFolder() const
{
    return text::trim(DirPath);
}

void frmDirSel::ImportSelectedPhotos()
{
    // File names are read from the list's rows, so a file deleted since the listing is still
    // passed on.
    std::vector<std::string> selected;
    for (int i = 0; i < FilCamera->count(); ++i)
        if (FilCamera->item(i)->isSelected())
            selected.push_back(FilCamera->item(i)->text().toStdString());
    if (selected.empty()) {
        ui::MsgBox("取り込む写真ファイルを選択してください");
        return;
    }
    if (ui::MsgBox(selection_.ImportTarget + "へ読込開始してもよろしいですか？", ui::vbOKCancel,
                   "読込先確認") != ui::vbOK)
        return;
    const std::string folder = SourceFolder();
    // The folder is remembered before the import, so it is kept even when nothing is filed.
    intake::RememberSourceFolder(folder);
    const intake::ImportResult result = intake::ImportPhotos(folder, selected, selection_.ImportTarget);
    // Nothing filed: the window stays open and ImportTarget is unchanged.
    if (!result.filed)
        return;
    // Only after a filing is ImportTarget wrapped in backslashes: "A\W" becomes "\A\W\". The hook
    // sees the wrapped value.
    selection_.ImportTarget = "\\" + selection_.ImportTarget + "\\";
    common.CurrentConstructor = result.constructor;
    if (services_.importFinished)
        services_.importFinished(result);
    close();
}

void frmDirSel::ShowSourceFolderPhotos()
{
    const std::string folder = SourceFolder();
    // A folder with no file matching FilePattern is refused before anything changes.
    if (files::listFiles(folder, FilePattern).empty()) {
        ui::MsgBox("呼び込み元に画像が存在しません。");
        return;
    }
    // The target is rebuilt from the current constructor and the tree's work key: "A" and "W" give
    // "A\W", an empty key gives "A".
    selection_.ImportTarget = selection_.TreeWorkKey.empty()
                                  ? common.CurrentConstructor
                                  : common.CurrentConstructor + "\\" + selection_.TreeWorkKey;
    intake::RememberSourceFolder(folder);
    close();
    if (services_.showInEditor)
        services_.showInEditor(folder);
}
