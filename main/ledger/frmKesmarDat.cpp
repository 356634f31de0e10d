// The editor window: its controls, its load, closing it, and the shared module's procedures
// that reach the open editor.
#include "main/ledger/frmKesmarDat.h"
#include "main/ledger/EditorKeys.h"

#include "main/core/common.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace
{

frmKesmarDat *openEditor = nullptr;

struct ButtonSpec {
    const char *key, *caption, *toolTip;
};
constexpr ButtonSpec toolbarButtons[] = {
    {"Hozon", "保存", "台帳保存をします"},
    {"PRT", "印刷", "台帳を印刷します"},
    {"KaniPRT", "簡易印刷", "今開かれているページの台帳印刷"},
    {"NewCo", "新規現場", "新しいフォルダを作成します"},
    {"Kesmar", "写真読込", "外部から画像を読込みます"},
    {"SCAN", "スキャン読込", "スキャナー画像の読込"},
    {"PageIns", "ページ挿入", "今開かれている台帳の前ページに追加"},
    {"GazouIns", "写真挿入", "新しく写真を挿入します"},
    {"NewDaichou", "最終ページ", "最終ページへ移動します"},
    {"CLEAR", "クリア", "台帳をクリアします"},
    {"PageDEL", "ページ削除", "開かれた台帳ページ削除"},
    {"DEL", "削除", "台帳・写真の削除"},
    {"Detail", "写真詳細", "写真詳細情報"},
    {"END", "終了", "終了します"},
};

// Layout in pixels (the original's twips divided by 15).
constexpr int stripLeft = 236, stripTop = 64;
constexpr int ledgerLeft = 580, ledgerTop = 0;
constexpr int slotTops[3] = {44, 235, 428};

// Ctrl+A on a strip cell or a strip page button selects every photograph of the strip's list.
class SelectAllKey : public QObject
{
  public:
    SelectAllKey(QObject *parent, std::function<void()> selectAll)
        : QObject(parent), selectAll_(std::move(selectAll))
    {
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto &key = static_cast<const QKeyEvent &>(*event);
            if (ui::vbKeyCode(key) == ui::vbKeyA && ui::vbShiftState(key) == ui::vbCtrlMask) {
                selectAll_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> selectAll_;
};

// A double click on a strip cell's date label opens its date edit instead of reaching the cell.
class DoubleClickFilter : public QObject
{
  public:
    DoubleClickFilter(QObject *parent, std::function<void()> onDoubleClick)
        : QObject(parent), onDoubleClick_(std::move(onDoubleClick))
    {
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            onDoubleClick_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onDoubleClick_;
};

} // namespace

frmKesmarDat::frmKesmarDat(QWidget *parent) : QDialog(parent)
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
    TreeLabel->onStart = nullptr;
    TreeLabel->onEnd = nullptr;
    if (openEditor == this) {
        openEditor = nullptr;
        SetCurrentWorkSource(nullptr);
    }
}

void frmKesmarDat::BuildControls()
{
    resize(1020, 760);
    Toolbar1 = new ui::Toolbar(this);
    Toolbar1->setGeometry(0, 0, 1020, 40);
    for (const ButtonSpec &b : toolbarButtons)
        Toolbar1->AddButton(b.key, b.caption, b.toolTip);

    TreeView1 = new ui::KeyedTree(this);
    TreeView1->setGeometry(0, 44, 228, 700);

    imGazou = new QLabel(this);
    imGazou->setGeometry(stripLeft, 44, 200, 18);
    for (int i = 0; i < 10; ++i) {
        PicMask[i] = new ui::PictureBox(this);
        PicMask[i]->setGeometry(stripLeft + (i / 5) * 168, stripTop + (i % 5) * 128, 169, 129);
        PicGazou[i] = new ui::PictureBox(PicMask[i]);
        PicGazou[i]->setGeometry(4, 4, 160, 120);
        LblGazou[i] = new QLabel(PicGazou[i]);
        LblGazou[i]->setGeometry(72, 0, 88, 17);
        LblGazou[i]->setStyleSheet("color: #ffff00; background: #808080;");
        imDate[i] = new ui::DateBox(i, PicGazou[i]);
        imDate[i]->setGeometry(72, 0, 88, 20);
        imDate[i]->hide();
    }
    CmdGazouDown = new QPushButton("▲", this);
    CmdGazouDown->setGeometry(stripLeft, 712, 60, 24);
    CmdGazouUp = new QPushButton("▼", this);
    CmdGazouUp->setGeometry(stripLeft + 64, 712, 60, 24);
    cmdAllselect = new QPushButton("●", this);
    cmdAllselect->setGeometry(stripLeft + 130, 712, 24, 24);

    LedgerArea = new QWidget(this);
    LedgerArea->setGeometry(ledgerLeft, ledgerTop, 440, 760);
    for (int s = 0; s < 3; ++s) {
        PicDai[s] = new ui::PictureBox(LedgerArea);
        PicDai[s]->setGeometry(0, slotTops[s], 429, 177);
        PicDaichou[s] = new ui::PictureBox(PicDai[s]);
        PicDaichou[s]->setGeometry(8, 8, 212, 159);
        for (int n = 0; n < 8; ++n) {
            QLabel *label = Label1[s * 8 + n] = new QLabel(PicDai[s]);
            label->setGeometry(228, 8 + n * 20, 196, 17);
            // The ruled line under each item, light blue as on the printed ledger.
            auto *rule = new QFrame(PicDai[s]);
            rule->setGeometry(228, 8 + n * 20 + 18, 196, 1);
            rule->setStyleSheet("background: #87cefa;");
            rule->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    imDaichou = new QLabel(LedgerArea);
    imDaichou->setGeometry(0, 620, 240, 18);
    CmdDaichouDown = new QPushButton("▲", this);
    CmdDaichouDown->setGeometry(ledgerLeft + 250, 616, 60, 24);
    CmdDaichouUp = new QPushButton("▼", this);
    CmdDaichouUp->setGeometry(ledgerLeft + 314, 616, 60, 24);
}

void frmKesmarDat::ConnectEvents()
{
    auto guarded = [](std::function<void()> f) { return [f] { RunEventHandler(f); }; };
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] { Toolbar1_ButtonClick(key); });
    };
    TreeView1->onNodeClick = guarded([this] { OpenSelectedNode(); });
    TreeView1->onExpand = [this](const std::string &key) {
        // Expanding selects the node, which opens nothing.
        if (key != editor::RootKey)
            TreeView1->SelectNode(key);
    };
    TreeView1->onKeyDown = [this](int &keyCode, int &shift) {
        if (keyCode == ui::vbKeyA && shift == ui::vbCtrlMask)
            RunEventHandler([this] { SelectAllStripPhotos(); });
    };
    connect(CmdGazouDown, &QPushButton::clicked, this, guarded([this] { CmdGazouDown_Click(); }));
    connect(CmdGazouUp, &QPushButton::clicked, this, guarded([this] { CmdGazouUp_Click(); }));
    connect(cmdAllselect, &QPushButton::clicked, this, guarded([this] { SelectAllStripPhotos(); }));
    connect(CmdDaichouDown, &QPushButton::clicked, this, guarded([this] { CmdDaichouDown_Click(); }));
    connect(CmdDaichouUp, &QPushButton::clicked, this, guarded([this] { CmdDaichouUp_Click(); }));

    auto *selectAllKey =
        new SelectAllKey(this, [this] { RunEventHandler([this] { SelectAllStripPhotos(); }); });
    CmdGazouDown->installEventFilter(selectAllKey);
    CmdGazouUp->installEventFilter(selectAllKey);
    for (int c = 0; c < 10; ++c) {
        ui::PictureBox *cell = PicGazou[c];
        cell->setFocusPolicy(Qt::ClickFocus);
        cell->installEventFilter(selectAllKey);
        cell->onMouseDown = [this, c](int button, int shift, int, int) {
            RunEventHandler([&] { PicGazou_MouseDown(c, button, shift); });
        };
        cell->onMouseMove = [this, c, cell](int button, int, int x, int y) {
            RunEventHandler([&] { PicGazou_MouseMove(c, button, cell->mapToGlobal(QPoint(x, y))); });
        };
        cell->onMouseUp = [this, c, cell](int button, int, int x, int y) {
            RunEventHandler([&] { PicGazou_MouseUp(c, button, cell->mapToGlobal(QPoint(x, y))); });
        };
        cell->onDblClick = [this, c] { RunEventHandler([&] { PicGazou_DblClick(c); }); };
        LblGazou[c]->installEventFilter(
            new DoubleClickFilter(this, [this, c] { RunEventHandler([&] { OpenDateEdit(c); }); }));
        imDate[c]->onKeyDown = [this](int index, int &keyCode, int &) {
            if (keyCode == ui::vbKeyReturn) {
                RunEventHandler([&] { CommitDate(index); });
                keyCode = 0;
            }
        };
        imDate[c]->onLostFocus = [this](int index) { RunEventHandler([&] { LeaveDate(index); }); };
    }
    for (int s = 0; s < 3; ++s) {
        PicDai[s]->onClick = [this, s] { RunEventHandler([&] { SelectSlot(s + 1); }); };
        PicDaichou[s]->onClick = [this, s] { RunEventHandler([&] { SelectSlot(s + 1); }); };
        PicDai[s]->onDblClick = [this] { RunEventHandler([this] { OpenSelectedPhotoDetail(); }); };
        PicDaichou[s]->onDblClick = [this] { RunEventHandler([this] { OpenSelectedPhotoDetail(); }); };
        for (int n = 0; n < 8; ++n)
            Label1[s * 8 + n]->installEventFilter(new DoubleClickFilter(this, [this, s] {
                RunEventHandler([&] {
                    SelectSlot(s + 1);
                    OpenSelectedPhotoDetail();
                });
            }));
        drag_.AddTarget(
            PicDaichou[s], [this, s](QWidget *, QPoint, int state) { PicDaichou_DragOver(s + 1, state); },
            [this, s](QWidget *, QPoint) { PicDaichou_DragDrop(s + 1); });
    }
    // Over the tree the drop highlight follows the pointer; a drop moves the strip's selection.
    drag_.AddTarget(
        TreeView1->viewport(),
        [this](QWidget *, QPoint pos, int state) {
            TreeView1->SetDropHighlight(state == ui::vbLeave ? std::string() : TreeView1->HitTest(pos));
        },
        [this](QWidget *, QPoint pos) {
            TreeView1->SetDropHighlight(TreeView1->HitTest(pos));
            RunEventHandler([this] { TreeView1_DragDrop(); });
        });
    ConnectTreeEvents();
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
    if (!loaded_) {
        loaded_ = true;
        RunEventHandler([this] { Form_Load(); });
    }
}

void frmKesmarDat::Form_Load()
{
    loaded_ = true;
    common.ImportStripMode = 0;
    if (ui::PrevInstance())
        return;
    for (auto *label : LblGazou)
        label->show();
    CmdDaichouUp->setEnabled(true);
    CmdDaichouDown->setEnabled(true);
    Toolbar1->show();
    SetCaption(common.CurrentConstructor);
    long mode = 1;
    BuildWorkTree(mode);
    for (auto *label : Label1)
        label->clear();
    common.CurrentPage = 1;
    SetLedgerVisible(0);
    openedKey_ = common.CurrentConstructor;
    RefreshWorkList();
    common.StripPage = 1;
    ShowStripLabel(filGazou.ListCount());
    if (filGazou.ListCount() > 0)
        SizeSelectFlags(true);
    LoadWorkStrip(0);
    ui::Arrow();
}

// END's question; false when the user chose to stay.
bool frmKesmarDat::AskSaveOnEnd()
{
    if (LedgerDirty != 1)
        return true;
    const int answer = ui::MsgBox(OpenWork + "の台帳内容が変更されています。保存してもよろしいですか？",
                                  ui::vbYesNoCancel, "台帳保存");
    if (answer == ui::vbCancel)
        return false;
    if (answer == ui::vbYes) {
        long mode = 0;
        // A refused save keeps the window open with its changes, so nothing is lost silently.
        if (!SaveLedger(mode) && LedgerDirty == 1)
            return false;
    }
    LedgerDirty = 0;
    return true;
}

// Closing by the title bar asks END's question too: it used to drop unsaved changes unasked.
void frmKesmarDat::closeEvent(QCloseEvent *event)
{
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

// Escape closes the window like its close box.
void frmKesmarDat::reject()
{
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

std::string frmKesmarDat::StripListFolder()
{
    return common.ImportStripMode == 1 ? FilGazouInput.Path : filGazou.Path;
}

std::vector<std::string> frmKesmarDat::StripListEntries()
{
    return common.ImportStripMode == 1 ? FilGazouInput.Files : filGazou.Files;
}

frmKesmarDat *OpenLedgerEditorWindow()
{
    return openEditor;
}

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
    if (openEditor)
        openEditor->StripLoadImport(page);
}
