// The editor as the user meets it on the screen: every toolbar button and command button is
// clicked where it is drawn, in each state the window has, and its handler must run.
#include "EditorFixture.h"

#include "main/hub/IntakeWindows.h"
#include "main/ledger/EditorKeys.h"
#include "tests/support/ClickThrough.h"

#include "platform/ui/ModalWindow.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>

#include <cstdlib>

namespace
{

// Each test opens a window on 山田建設, which has one work; the photographs and the ledger slot made
// in SetUp give the strip and ledger something to show in each state.
class EditorScreen : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddConstructorRow(1, "山田建設", "やまだ");
        AddWorkRow(1, 1, "山田建設", "A工事");
        MakePhotos("山田建設/A工事", 4);
        // Two photographs prefixed U sit in the constructor's own folder and one prefixed S in the
        // unsorted box, so opening either without a work still fills the strip.
        MakePhotos("山田建設", 2, "U");
        MakePhotos("未整理BOX", 1, "S");
        AddLedgerSlot(1, 1, 1, "P01.jpg");
        AddDetail(1, 1, "P01.jpg", "基礎");
    }

    // The toolbar keys, in the order the click-through reports them; every expected list in the
    // first test begins with these 14.
    static std::vector<std::string> AllKeys()
    {
        return {"Hozon",    "PRT",        "KaniPRT", "NewCo",   "Kesmar", "SCAN",   "PageIns",
                "GazouIns", "NewDaichou", "CLEAR",   "PageDEL", "DEL",    "Detail", "END"};
    }
    static std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // For the whole test every message box is answered Cancel and every modal window rejected, so
    // a handler that asks or opens a window returns instead of holding up the click-through.
    ui::ScopedMsgBoxResponder answers_{[](const ui::MsgBoxCall &) { return ui::vbCancel; }};
    ui::ScopedModalResponder windows_{[](QDialog &window) { window.reject(); }};
};

// One window state: the constructor opened from the hub, an optional node clicked after it, and
// whether the ledger area must then be visible.
struct StateCase {
    const char *name;
    const char *constructor; // opened from the hub
    const char *node;        // then clicked in the tree, or nullptr
    bool ledgerShown;
};

TEST_F(EditorScreen, EveryButtonAnswersAClickWhereItIsDrawnInEachState)
{
    const StateCase cases[] = {
        {"work open", "山田建設", "山田建設\\A工事", true},
        {"constructor", "山田建設", nullptr, false},
        {"unsorted box", "未整理BOX", nullptr, false},
    };
    const std::vector<std::string> strip{"CmdGazouDown", "CmdGazouUp", "cmdAllselect"};
    const std::vector<std::string> pages{"CmdDaichouDown", "CmdDaichouUp"};
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.name);
        frmKesmarDat &editor = Open(c.constructor);
        if (c.node)
            Click(c.node);
        EXPECT_EQ(editor.Pages().LedgerArea->isVisible(), c.ledgerShown);
        const clickthrough::Report report = clickthrough::ClickEveryControl(editor);
        EXPECT_EQ(report.missed, std::vector<std::string>{});
        // Toolbar keys first, then the strip, then the page buttons when a work is open: 14 + 3 +
        // 2 = 19 names for the work state and 17 for the other two.
        EXPECT_EQ(report.clicked, Concat(AllKeys(), c.ledgerShown ? Concat(strip, pages) : strip));
        editor_.reset();
    }
}

TEST_F(EditorScreen, TheImportViewsButtonsAnswerWhereTheyAreDrawn)
{
    EditorServices services;
    AddIntakeWindows(services);
    frmKesmarDat &editor = Open("山田建設", services);
    // Puts the editor in the import view of the work folder, where the CmdLoad buttons are looked
    // for below.
    intake_wiring::ShowFolderInEditor(editor, (photoRoot() / "山田建設" / "A工事").string());
    // "中止" leaves the import view, so it goes last.
    const clickthrough::Report report = clickthrough::ClickEveryControl(editor, {"CmdLoad2"});
    EXPECT_EQ(report.missed, std::vector<std::string>{});
    EXPECT_EQ(report.clicked, (std::vector<std::string>{"CmdGazouDown", "CmdGazouUp", "cmdAllselect",
                                                        "CmdLoad0", "CmdLoad1"}));
    // The second pass holds back the two load buttons already tried; the toolbar showing again
    // proves the import view was left.
    const clickthrough::Report leave = clickthrough::ClickEveryControl(editor, {"CmdLoad0", "CmdLoad1"});
    EXPECT_EQ(leave.missed, std::vector<std::string>{});
    EXPECT_TRUE(editor.Toolbar1->isVisible());
}

// At 96 dpi in the program's font (IPA P Gothic 9 pt) no caption of the import view is clipped.
TEST_F(EditorScreen, TheImportViewsCaptionsFitTheirButtons)
{
    // The program's font is set before the window is opened, so the buttons are laid out in the
    // font the metrics below measure.
    ui::ApplyProgramLook();
    EditorServices services;
    AddIntakeWindows(services);
    frmKesmarDat &editor = Open("山田建設", services);
    intake_wiring::ShowFolderInEditor(editor, (photoRoot() / "山田建設" / "A工事").string());
    const QFontMetrics metrics(ui::ProgramFont());
    int right = 0;
    for (const char *name : {"CmdLoad0", "CmdLoad1", "CmdLoad2"}) {
        auto *button = editor.findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr) << name;
        // The caption plus a 12-pixel margin: a caption 60 wide needs a button at least 72 wide.
        EXPECT_GE(button->width(), metrics.horizontalAdvance(button->text()) + 12) << name;
        EXPECT_GE(button->x(), right) << name; // side by side, none over another
        // geometry().right() is the last pixel column, so a button at x 10 that is 80 wide ends at
        // 89, and the next must start at 90 or later.
        right = button->geometry().right() + 1;
    }
    auto *label = editor.findChild<QLabel *>("lblInput");
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->x(), right);
}

// With the root clicked only END can be pressed; the disabled buttons are still drawn on the bar.
TEST_F(EditorScreen, TheRootLeavesOnlyEndToPress)
{
    frmKesmarDat &editor = Open("山田建設");
    Click(editor::RootKey);
    const clickthrough::Report report = clickthrough::ClickEveryControl(editor);
    EXPECT_EQ(report.missed, std::vector<std::string>{});
    EXPECT_EQ(report.clicked, std::vector<std::string>{"END"});
}

TEST_F(EditorScreen, ToolbarButtonsShowPicturesAndThePageButtonsGoWithTheLedger)
{
    ui::ApplyProgramLook();
    frmKesmarDat &editor = Open("山田建設");
    for (const std::string &key : editor.Toolbar1->Keys())
        EXPECT_TRUE(editor.Toolbar1->HasPicture(key)) << key;
    // With only the constructor open the page buttons are hidden; clicking its work shows them.
    EXPECT_FALSE(editor.Pages().CmdDaichouUp->isVisible());
    EXPECT_FALSE(editor.Pages().CmdDaichouDown->isVisible());
    Click("山田建設\\A工事");
    EXPECT_TRUE(editor.Pages().CmdDaichouUp->isVisible());
    EXPECT_TRUE(editor.Pages().CmdDaichouDown->isVisible());

    // The window is grabbed and saved as PNG only when the variable names a path.
    if (const char *shot = std::getenv("KESMAR_EDITOR_SCREENSHOT")) {
        EXPECT_TRUE(editor.grab().save(QString::fromLocal8Bit(shot), "PNG"));
    }
}

TEST_F(EditorScreen, TheNewWorksNameBoxShowsTheWholeProposedName)
{
    ui::ApplyProgramLook();
    frmKesmarDat &editor = Open("山田建設");
    ui::ScopedMsgBoxResponder yes([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // The node is selected without a click, so NewCo runs with the work selected.
    editor.Tree().TreeView1->SelectNode("山田建設\\A工事");
    editor.Toolbar1->Click("NewCo");
    // Lets queued events run so the name box is on screen before it is looked for.
    QCoreApplication::processEvents();
    QWidget *viewport = editor.Tree().TreeView1->viewport();
    auto *box = viewport->findChild<QLineEdit *>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    const int needed = QFontMetrics(box->font()).horizontalAdvance(box->text());
    // The box must be at least 4 pixels wider than the whole proposed name.
    EXPECT_GE(box->width(), needed + 4) << box->text().toStdString();
    EXPECT_GE(box->x(), 0);
    // right() is the box's last pixel column, so it may not pass the viewport's last column, width
    // - 1.
    EXPECT_LE(box->geometry().right(), viewport->width() - 1);
}

} // namespace
