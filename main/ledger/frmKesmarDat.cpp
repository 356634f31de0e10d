// The editor window: its controls, its load, closing it, and the shared module's procedures
// that reach the open editor.
#include "main/ledger/frmKesmarDat.h"
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmBig.h"

#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace
{

// The last editor constructed. Every free procedure below goes through it, and the destructor
// clears it only when it still points to that editor.
frmKesmarDat *openEditor = nullptr;

// Its key is what Toolbar1_ButtonClick receives and what SetEnabledForNode matches, so END alone
// stays enabled.
struct ButtonSpec {
    const char *key, *caption, *toolTip;
    const char *picture; // a freedesktop icon name close in meaning
};
constexpr ButtonSpec toolbarButtons[] = {
    {"Hozon", "保存", "台帳保存をします", "document-save"},
    {"PRT", "印刷", "台帳を印刷します", "document-print"},
    {"KaniPRT", "簡易印刷", "今開かれているページの台帳印刷", "document-print-preview"},
    {"NewCo", "新規現場", "新しいフォルダを作成します", "folder-new"},
    {"Kesmar", "写真読込", "外部から画像を読込みます", "camera-photo"},
    {"SCAN", "スキャン読込", "スキャナー画像の読込", "image-x-generic"},
    {"PageIns", "ページ挿入", "今開かれている台帳の前ページに追加", "document-new"},
    {"GazouIns", "写真挿入", "新しく写真を挿入します", "list-add"},
    {"NewDaichou", "最終ページ", "最終ページへ移動します", "go-last"},
    {"CLEAR", "クリア", "台帳をクリアします", "edit-clear"},
    {"PageDEL", "ページ削除", "開かれた台帳ページ削除", "edit-cut"},
    {"DEL", "削除", "台帳・写真の削除", "edit-delete"},
    {"Detail", "写真詳細", "写真詳細情報", "document-properties"},
    {"END", "終了", "終了します", "system-log-out"},
};

// Layout in pixels (the original's twips divided by 15), measured from the top of the area
// under the toolbar: the toolbar is as tall as its pictures and captions need, and nothing may
// lie over it, or its buttons would not take their clicks.
constexpr int windowWidth = 1020, bodyHeight = 720;
// Left edges of the strip and the ledger area. The ledger area takes the rest of the width.
constexpr int stripLeft = 236;
constexpr int ledgerLeft = 580;

} // namespace

// A second editor replaces the first as both openEditor and the CurrentWorkSource.
frmKesmarDat::frmKesmarDat(EditorServices services, QWidget *parent)
    : QDialog(parent), services_(std::move(services))
{
    setObjectName("frmKesmarDat");
    BuildControls();
    ConnectEvents();
    openEditor = this;
    SetCurrentWorkSource(this);
}

frmKesmarDat::~frmKesmarDat()
{
    // A label edit still open is closed by the tree as it goes: nothing of this window may run then.
    tree_.Disconnect();
    if (openEditor == this) {
        openEditor = nullptr;
        SetCurrentWorkSource(nullptr);
    }
}

void frmKesmarDat::BuildControls()
{
    Toolbar1 = new ui::Toolbar(this);
    for (const ButtonSpec &b : toolbarButtons) {
        Toolbar1->AddButton(b.key, b.caption, b.toolTip);
        Toolbar1->SetButtonPicture(b.key, b.picture);
    }
    // The body starts 4 pixels under the toolbar's preferred height. With a 56-pixel, 900-wide
    // toolbar the top is 60 and the window 1020 × 780.
    const int top = Toolbar1->sizeHint().height() + 4;
    const int width = std::max(windowWidth, Toolbar1->sizeHint().width());
    Toolbar1->setGeometry(0, 0, width, top - 4);
    resize(width, top + bodyHeight);

    // The tree is 16 pixels shorter than the body.
    tree_.Build(this, top, bodyHeight - 16);

    strip_.Build(this, stripLeft, top);

    pages_.Build(this, ledgerLeft, top, width - ledgerLeft, bodyHeight);
}

void frmKesmarDat::ConnectEvents()
{
    // Wraps a handler in RunEventHandler for use as a plain callback.
    auto guarded = [](std::function<void()> f) { return [f] { RunEventHandler(f); }; };
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
    ui::KeyedTree *TreeView1 = tree_.TreeView1;
    TreeView1->onNodeClick = guarded([this] { OpenSelectedNode(); });
    TreeView1->onExpand = [TreeView1](const std::string &key) {
        // Expanding selects the node, which opens nothing.
        if (key != editor::RootKey)
            TreeView1->SelectNode(key);
    };
    TreeView1->onKeyDown = [this](int &keyCode, int &shift) {
        // Ctrl must be the only modifier; Ctrl+Shift+A does nothing.
        if (keyCode == ui::vbKeyA && shift == ui::vbCtrlMask)
            RunEventHandler([this] { strip_.SelectAllStripPhotos(); });
    };
    strip_.SetHooks({
        .openedKey = [this] { return openedKey_; },
        .refreshWorkList = [this] { RefreshWorkList(); },
        .clearSlotSelection = [this] { pages_.ClearSlotSelection(); },
        .dateChanged =
            [this](const std::string &file) {
                // The page is redrawn when the changed file is in any of the three slots.
                for (int k = 0; k < 3; ++k)
                    if (file == pages_.PageSlotFiles[k])
                        pages_.ShowLedgerPage();
            },
        .showEnlarged = [this] { ShowEnlargedView(this, selection_); },
    });
    strip_.ConnectEvents();
    tree_.SetHooks({
        .caption = [this] { return Caption(); },
        .openedKey = [this] { return openedKey_; },
        .workRenamed =
            [this](const std::string &constructor, const std::string &old, const std::string &typed) {
                // Only a rename of the opened work moves the opened key, the open work's name and
                // the strip list. The update date is stamped on every rename.
                if (openedKey_ == constructor + "\\" + old) {
                    openedKey_ = constructor + "\\" + typed;
                    pages_.OpenWork = typed;
                    RefreshWorkList();
                }
                LedgerPages::StampUpdateDate(constructor, typed);
            },
        .deleteWorkFolder = [this](const std::string &folder) { return DeleteWorkFolder(folder); },
        .openedWorkDeleted = [this] { pages_.Discard(); },
        .reopen = [this] { OpenSelectedNode(); },
        .takeWorksOver =
            [this](const std::string &constructor) {
                // Without the service nothing happens. When a take-over starts, the callback makes
                // the constructor current and rebuilds the tree in mode 1.
                if (services_.takeWorksOver)
                    services_.takeWorksOver(*this, constructor, [this](const std::string &rebuiltAt) {
                        common.CurrentConstructor = rebuiltAt;
                        long mode = 1;
                        tree_.BuildWorkTree(mode);
                    });
            },
        .importView = [this] { return strip_.ImportStripMode == 1; },
    });
    pages_.SetHooks({
        .openedKey = [this] { return openedKey_; },
        .caption = [this] { return Caption(); },
        .splitSelectedWork = [this](std::string &work, long &found) { SplitSelectedWork(work, found); },
        .findSelectedPhoto = [this](long &found, long &index) { FindSelectedPhoto(found, index); },
        .unmarkStrip = [this] { strip_.UnmarkSelectedCells(); },
        .openedNodeText =
            [this] {
                // When the opened key has no node after a rebuild, the selected node's text is
                // used instead.
                return tree_.TreeView1->HasNode(openedKey_) ? tree_.TreeView1->NodeText(openedKey_)
                                                            : tree_.TreeView1->SelectedText();
            },
        .saved =
            [this](long mode) {
                // After a mode 0 save the list is reread and the current page reloaded: StripPage
                // counts from 1, LoadWorkStrip from 0. Mode 2 leaves the flags unsized.
                if (mode == 0) {
                    RefreshWorkList();
                    strip_.LoadWorkStrip(strip_.StripPage - 1);
                }
                if (mode != 2 && strip_.filGazou.ListCount() > 0)
                    strip_.SizeSelectFlags(true);
                strip_.ShowStripPageLabel();
            },
    });
    pages_.ConnectEvents([this] { OpenSelectedPhotoDetail(); });
    // The slots' handlers count from 1, so s + 1.
    for (int s = 0; s < 3; ++s)
        strip_.Drag().AddTarget(
            pages_.PicDaichou[s],
            [this, s](QWidget *, QPoint, int state) { PicDaichou_DragOver(s + 1, state); },
            [this, s](QWidget *, QPoint) { PicDaichou_DragDrop(s + 1); });
    // Over the tree the drop highlight follows the pointer; a drop moves the strip's selection.
    strip_.Drag().AddTarget(
        TreeView1->viewport(),
        [TreeView1](QWidget *, QPoint pos, int state) {
            // A drag leaving the tree clears the highlight; otherwise it follows the node under
            // the pointer.
            TreeView1->SetDropHighlight(state == ui::vbLeave ? std::string() : TreeView1->HitTest(pos));
        },
        [this, TreeView1](QWidget *, QPoint pos) {
            TreeView1->SetDropHighlight(TreeView1->HitTest(pos));
            RunEventHandler([this] { TreeView1_DragDrop(); });
            // Once dropped, no node but the selected one stays drawn highlighted.
            if (TreeView1->DropHighlight() != TreeView1->SelectedKey())
                TreeView1->SetDropHighlight({});
        });
    tree_.ConnectEvents();
}

std::string frmKesmarDat::Caption() const
{
    return caption_;
}

void frmKesmarDat::SetCaption(const std::string &caption)
{
    caption_ = caption;
    setWindowTitle(editor::ToQt(caption));
}

void frmKesmarDat::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // loaded_ is set before Form_Load runs, so a later show does not load again.
    if (!loaded_) {
        loaded_ = true;
        RunEventHandler([this] { Form_Load(); });
    }
}

void frmKesmarDat::Form_Load()
{
    loaded_ = true;
    strip_.ImportStripMode = 0;
    // Another instance already running stops the load before the tree and strip are filled.
    if (ui::PrevInstance())
        return;
    for (auto *label : strip_.LblGazou)
        label->show();
    pages_.CmdDaichouUp->setEnabled(true);
    pages_.CmdDaichouDown->setEnabled(true);
    Toolbar1->show();
    SetCaption(common.CurrentConstructor);
    long mode = 1;
    tree_.BuildWorkTree(mode);
    for (auto *label : pages_.Label1)
        label->clear();
    selection_.CurrentPage = 1;
    SetLedgerVisible(0);
    // The opened key starts as the current constructor, so the strip lists that constructor's
    // folder.
    openedKey_ = common.CurrentConstructor;
    RefreshWorkList();
    strip_.StripPage = 1;
    strip_.ShowStripLabel(strip_.filGazou.ListCount());
    if (strip_.filGazou.ListCount() > 0)
        strip_.SizeSelectFlags(true);
    strip_.LoadWorkStrip(0);
    ui::Arrow();
}

// END's question; false when the user chose to stay.
bool frmKesmarDat::AskSaveOnEnd()
{
    // An unchanged ledger always lets the window close. "No" drops the changes and closes; Cancel
    // keeps the window open.
    if (pages_.LedgerDirty != 1)
        return true;
    const int answer =
        ui::MsgBox(pages_.OpenWork + "の台帳内容が変更されています。保存してもよろしいですか？",
                   ui::vbYesNoCancel, "台帳保存");
    if (answer == ui::vbCancel)
        return false;
    if (answer == ui::vbYes) {
        long mode = 0;
        // A refused save keeps the window open with its changes, so nothing is lost silently.
        if (!pages_.SaveLedger(mode) && pages_.LedgerDirty == 1)
            return false;
    }
    pages_.LedgerDirty = 0;
    return true;
}

// Closing by the title bar asks END's question too: it used to drop unsaved changes unasked.
void frmKesmarDat::closeEvent(QCloseEvent *event)
{
    // Set once the question has been answered, so the close that follows is not asked again.
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    bool leave = true;
    RunEventHandler([&] { leave = AskSaveOnEnd(); });
    if (!leave) {
        event->ignore();
        return;
    }
    closing_ = true; // the dialog's own close handling rejects, which must not ask again
    QDialog::closeEvent(event);
}

// The window has no cancel key: Escape leaves it open, whatever has focus in it. Its dialogs and
// message boxes are windows of their own and still close on Escape.
void frmKesmarDat::keyPressEvent(QKeyEvent *event)
{
    // Swallowed here rather than passed on, because the dialog's default handling would reject the
    // window.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The close box rejects through the dialog's close handling, after its question.
void frmKesmarDat::reject()
{
    // The same question and guard as closeEvent, for closes that come through reject.
    if (closing_) {
        QDialog::reject();
        return;
    }
    bool leave = true;
    RunEventHandler([&] { leave = AskSaveOnEnd(); });
    if (leave) {
        closing_ = true;
        QDialog::reject();
    }
}

// In import mode the strip shows the input list, so its folder and entries come from there.
std::string frmKesmarDat::StripListFolder()
{
    return strip_.ImportStripMode == 1 ? strip_.FilGazouInput.Path : strip_.filGazou.Path;
}

std::vector<std::string> frmKesmarDat::StripListEntries()
{
    return strip_.ImportStripMode == 1 ? strip_.FilGazouInput.Files : strip_.filGazou.Files;
}

void frmKesmarDat::FindSelectedPhoto(long &found, long &index)
{
    found = 0;
    // A selected slot gives 0 to 2, and any flagged strip entry then replaces it. The last flag
    // wins: flags 0, 1, 0, 1 give 6. Entries are capped at the shorter of the list and the flags.
    if (const int s = pages_.SelectedSlot(); s >= 0) {
        found = 1;
        index = s;
    }
    const long n =
        std::min<long>(strip_.filGazou.ListCount(), static_cast<long>(selection_.SelectFlags.size()));
    for (long i = 0; i < n; ++i) {
        if (selection_.SelectFlags[i] == 1) {
            found = 1;
            index = i + 3;
        }
    }
}

void frmKesmarDat::ShowEnlargedView(QWidget *owner, const EditorSelection &selection)
{
    frmBig view(selection, owner);
    ui::ShowModal(view);
}

void frmKesmarDat::SplitSelectedWork(std::string &work, long &found)
{
    // The root is treated as an empty key. With no backslash, found and work are left untouched,
    // so callers start found at 0.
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
    pages_.LedgerArea->setVisible(show != 0);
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
    // The opened key's folder is looked up on each refresh, so a rename or deletion is picked up.
    strip_.filGazou.Path = WorkTree::FolderOfKey(openedKey_);
    if (!strip_.filGazou.Refresh() && !files::folderExists(strip_.filGazou.Path)) {
        // Removed outside since the tree was built: say which, and show the tree as it is now.
        ui::MsgBox("フォルダが見つかりません。" + drive::shownPath(strip_.filGazou.Path),
                   ui::vbOKOnly | ui::vbExclamation);
        long mode = 0;
        tree_.BuildWorkTree(mode);
    }
    // Files added or removed outside change the list's length: the flags follow it.
    strip_.SizeSelectFlags(false);
}

void frmKesmarDat::OpenSelectedNode()
{
    // While the import list is shown, clicks on nodes open nothing.
    if (strip_.ImportStripMode == 1)
        return;
    if (pages_.LedgerDirty == 1) {
        const std::string &open = pages_.OpenWork;
        const int answer = ui::MsgBox(open + "の台帳内容が変更されています。保存してもよろしいですか？",
                                      ui::vbOKCancel, open + "の保存");
        // The dirty flag is cleared whatever the answer, so Cancel drops the changes. Only OK
        // saves, with mode 1.
        pages_.LedgerDirty = 0;
        if (answer == ui::vbOK) {
            long mode = 1;
            pages_.SaveLedger(mode);
        }
        pages_.SaveOpenWork = 0;
    }
    // The opened key is set before the pages are reset and the caption is split, because both read
    // it.
    openedKey_ = tree_.TreeView1->SelectedKey();
    pages_.ResetForNode();
    const bool root = openedKey_ == editor::RootKey;
    SetEnabledForNode(!root);

    std::string work;
    long found = 0;
    SplitSelectedWork(work, found);
    if (found == 0)
        SetCaption(tree_.TreeView1->SelectedText());

    // This folder has a strip but no ledger, so the ledger area is hidden after loading.
    if (openedKey_ == "未整理BOX") {
        RefreshWorkList();
        if (strip_.filGazou.ListCount() > 0)
            strip_.SizeSelectFlags(true);
        strip_.StripPage = 1;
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
        pages_.OpenConstructor = Caption();
        pages_.OpenWork = work;
    }
    strip_.StripPage = 1;
    if (strip_.filGazou.ListCount() > 0)
        strip_.SizeSelectFlags(true);
    strip_.ShowStripLabel(strip_.filGazou.ListCount());
    strip_.LoadWorkStrip(0);
    // A constructor node shows its folder's strip with the ledger hidden.
    if (found != 1) {
        SetLedgerVisible(0);
        return;
    }
    pages_.ShowFirstPage(work);
    pages_.OpenConstructor = Caption();
    pages_.OpenWork = work;
}

void frmKesmarDat::PicDaichou_DragOver(int s, int state)
{
    pages_.PicDaichou_DragOver(s, state);
}

void frmKesmarDat::PicDaichou_DragDrop(int s)
{
    // Each slot takes the strip's drag file of the same number.
    pages_.PicDaichou_DragDrop(s, s == 1 ? strip_.DragFile1 : s == 2 ? strip_.DragFile2 : strip_.DragFile3);
}

// Every failure comes back to the caller, which decides what the work's deletion does next;
// nothing here ends the program.
std::optional<RunTimeError> frmKesmarDat::DeleteWorkFolder(const std::string &path)
{
    try {
        files::deleteFolder(path);
        return std::nullopt;
    } catch (const RunTimeError &err) {
        // Only this error number gets the messages and the offer to save a changed ledger. Every
        // error, this one included, goes back to the caller.
        if (err.number == 75) {
            ui::MsgBox("パス名が無効です。うまく現場フォルダを削除できませんでした。");
            if (pages_.LedgerDirty == 1) {
                const std::string node = tree_.TreeView1->SelectedText();
                if (ui::MsgBox(node + "の台帳内容が変更されています。保存してもよろしいですか？",
                               ui::vbOKCancel, node + "の保存") == ui::vbOK) {
                    long mode = 0;
                    pages_.SaveLedger(mode);
                }
            }
            ui::MsgBox("もう一度やり直してください");
        }
        ui::Arrow();
        return err;
    }
}

frmKesmarDat *OpenLedgerEditorWindow()
{
    return openEditor;
}

// With no open editor, work and found keep their values.
void TREE_KEY_SPLIT(std::string &work, long &found)
{
    if (openEditor)
        openEditor->SplitSelectedWork(work, found);
}

void LEDGER_VISIBLE(long show)
{
    if (openEditor)
        openEditor->SetLedgerVisible(show);
}

void STRIP_LOAD(long page)
{
    // The page counts from 0, unlike StripPage.
    if (openEditor)
        openEditor->Strip().StripLoadImport(page);
}
