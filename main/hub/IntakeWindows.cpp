#include "main/hub/IntakeWindows.h"

#include "main/core/common.h"
#include "main/intake/CmdLoad.h"
#include "main/intake/frmDirSel.h"
#include "main/intake/frmInDat.h"
#include "main/intake/frmScan.h"
#include "main/ledger/EditorKeys.h"
#include "main/ledger/frmKesmarDat.h"

#include "platform/ui/ModalWindow.h"
#include "platform/ui/Toolbar.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <memory>

namespace
{

constexpr const char *targetPrefix = "読込先場所　";

// The import view's controls, made on the editor the first time they are needed.
struct ImportControls {
    std::array<QPushButton *, 3> CmdLoad{};
    QLabel *lblInput = nullptr;
};

ImportControls ControlsOf(frmKesmarDat &editor);

void ShowTarget(frmKesmarDat &editor)
{
    ControlsOf(editor).lblInput->setText(editor::ToQt(targetPrefix + editor.Selection().ImportTarget));
}

// Selects the import's target in the rebuilt tree: the work's node, or the constructor's when no
// work was named. A node that is not there (the work was filed somewhere the tree does not show)
// leaves the selection alone rather than ending the program.
void SelectTarget(frmKesmarDat &editor, const std::string &constructor, const std::string &work)
{
    ui::KeyedTree *tree = editor.Tree().TreeView1;
    const std::string caption = editor.Caption();
    if (tree->HasNode(caption))
        tree->ExpandNode(caption);
    const std::string key = work.empty() ? constructor : constructor + "\\" + work;
    if (tree->HasNode(key))
        tree->SelectNode(key);
}

void ImportFlagged(frmKesmarDat &editor)
{
    const intake::ImportResult result = intake::ImportFromImportList(
        editor.Selection(), editor.Strip().FilGazouInput.Path, editor.Strip().FilGazouInput.Files);
    if (!result.filed)
        return;
    intake_wiring::LeaveImportView(editor);
    SelectTarget(editor, result.constructor, result.work);
    editor.OpenSelectedNode();
}

// "中止": back to the normal view on the import's target, the work the user came from or the
// place chosen since; nothing is filed.
void CancelImport(frmKesmarDat &editor)
{
    std::string constructor, work;
    intake::SplitTargetFolder(editor.Selection().ImportTarget, constructor, work);
    intake_wiring::LeaveImportView(editor);
    SelectTarget(editor, constructor, work);
    editor.OpenSelectedNode();
}

void ChooseTarget(frmKesmarDat &editor)
{
    if (!intake::ChooseImportTarget(&editor, editor.Selection(), editor.Strip().FilGazouInput.Path,
                                    editor.Strip().FilGazouInput.Files))
        return;
    ShowTarget(editor);
    editor.Strip().StripLoadImport(editor.Strip().StripPage - 1);
}

ImportControls ControlsOf(frmKesmarDat &editor)
{
    ImportControls controls;
    controls.lblInput = editor.findChild<QLabel *>("lblInput");
    if (controls.lblInput) {
        for (int i = 0; i < 3; ++i)
            controls.CmdLoad[static_cast<std::size_t>(i)] =
                editor.findChild<QPushButton *>(QString("CmdLoad%1").arg(i));
        return controls;
    }
    // The buttons take the toolbar's place, each as wide as its caption needs, and the target's
    // label follows them.
    static constexpr std::array<const char *, 3> captions{"読込", "読込先 選択", "中止"};
    int left = 4;
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(editor::ToQt(captions[static_cast<std::size_t>(i)]), &editor);
        button->setObjectName(QString("CmdLoad%1").arg(i));
        const int width = std::max(60, button->sizeHint().width());
        button->setGeometry(left, 4, width, 32);
        left += width + 4;
        controls.CmdLoad[static_cast<std::size_t>(i)] = button;
    }
    controls.lblInput = new QLabel(&editor);
    controls.lblInput->setObjectName("lblInput");
    controls.lblInput->setGeometry(left + 12, 7, std::max(400, editor.width() - left - 16), 26);
    frmKesmarDat *owner = &editor;
    QObject::connect(controls.CmdLoad[0], &QPushButton::clicked, owner,
                     [owner] { RunEventHandler([owner] { ImportFlagged(*owner); }); });
    QObject::connect(controls.CmdLoad[1], &QPushButton::clicked, owner,
                     [owner] { RunEventHandler([owner] { ChooseTarget(*owner); }); });
    QObject::connect(controls.CmdLoad[2], &QPushButton::clicked, owner,
                     [owner] { RunEventHandler([owner] { CancelImport(*owner); }); });
    return controls;
}

void SetImportControlsVisible(frmKesmarDat &editor, bool visible)
{
    const ImportControls controls = ControlsOf(editor);
    for (QPushButton *button : controls.CmdLoad)
        button->setVisible(visible);
    controls.lblInput->setVisible(visible);
}

} // namespace

namespace intake_wiring
{

void ShowFolderInEditor(frmKesmarDat &editor, const std::string &folder)
{
    editor.Strip().ImportStripMode = 1;
    editor.SetCaption(folder);
    editor.Tree().TreeView1->RemoveAll();
    editor.Toolbar1->hide();
    editor.Pages().CmdDaichouUp->setEnabled(false);
    editor.Pages().CmdDaichouDown->setEnabled(false);
    SetImportControlsVisible(editor, true);
    ShowTarget(editor);
    editor.SetLedgerVisible(0);
    editor.Strip().FilGazouInput.Path = folder;
    editor.Strip().FilGazouInput.Refresh();
    editor.Selection().SelectFlags.assign(static_cast<std::size_t>(editor.Strip().FilGazouInput.ListCount()),
                                          0);
    editor.Strip().StripPage = 1;
    editor.Strip().ShowStripPageLabel();
    editor.Strip().StripLoadImport(0);
}

void LeaveImportView(frmKesmarDat &editor)
{
    SetImportControlsVisible(editor, false);
    // The editor's load puts back its normal view: the toolbar, the page buttons, the caption,
    // the tree and the strip of the constructor.
    editor.Form_Load();
}

} // namespace intake_wiring

void AddIntakeWindows(EditorServices &services)
{
    services.showIntakeWindow = [](frmKesmarDat &editor) {
        DirSelServices roads;
        roads.showInEditor = [&editor](const std::string &folder) {
            intake_wiring::ShowFolderInEditor(editor, folder);
        };
        roads.importFinished = [&editor](const intake::ImportResult &result) {
            if (editor.Strip().ImportStripMode == 1)
                intake_wiring::LeaveImportView(editor);
            SelectTarget(editor, result.constructor, result.work);
        };
        frmDirSel window(editor.Selection(), roads, &editor);
        ui::ShowModal(window);
    };
    // The page the SCAN key read, waiting for the key to show it.
    auto scannedPage = std::make_shared<std::unique_ptr<frmScan>>();
    services.twainScan = [scannedPage](frmKesmarDat &editor) {
        *scannedPage = std::make_unique<frmScan>(&editor);
        ScanImage(&editor, **scannedPage);
    };
    services.showScanWindow = [scannedPage](frmKesmarDat &) {
        const std::unique_ptr<frmScan> window = std::move(*scannedPage);
        if (window)
            ui::ShowModal(*window);
    };
    // The editor has set DetailPhotoNo and refreshes itself after a save.
    services.showDetailWindow = [](frmKesmarDat &editor) {
        frmInDat window(editor.Selection(), &editor);
        ui::ShowModal(window);
        return window.DetailSaved == 1;
    };
}
