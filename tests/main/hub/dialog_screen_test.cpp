// The smaller windows as the user meets them: each one's toolbar buttons and command buttons are
// clicked where they are drawn, and each click must reach its handler.
#include "main/core/frmMS.h"
#include "main/hub/frmInEditCo.h"
#include "main/hub/frmInNewCo.h"
#include "main/hub/frmSearch.h"
#include "main/intake/frmScan.h"
#include "main/intake/frmSelectInput.h"
#include "main/takeover/frmUpdate.h"

#include "tests/main/core/TestInstallation.h"
#include "tests/support/ClickThrough.h"

#include "platform/ui/ModalWindow.h"
#include "platform/ui/ui.h"

#include <functional>
#include <memory>

namespace
{

class DialogScreen : public TestInstallation
{
  protected:
    // The program look is applied so that controls are drawn, and so clicked, where the program
    // places them. The register row, its A工事 folder with one file, the current constructor and the
    // import target give each window something to show.
    void SetUp() override
    {
        TestInstallation::SetUp();
        ui::ApplyProgramLook();
        AddConstructorRow(1, "山田建設", "やまだ");
        MakeFolder("山田建設/A工事", 1);
        common.CurrentConstructor = "山田建設";
        // The target uses a backslash between constructor and work, the same form as the tree
        // keys.
        selection_.ImportTarget = "山田建設\\A工事";
    }

    // frmSelectInput is given this selection by reference; as a fixture member it outlives each
    // window made from it.
    EditorSelection selection_;
    // Every message box is answered Cancel and every modal window is rejected, so a click that
    // asks a question or opens a window returns without going further.
    ui::ScopedMsgBoxResponder answers_{[](const ui::MsgBoxCall &) { return ui::vbCancel; }};
    ui::ScopedModalResponder windows_{[](QDialog &window) { window.reject(); }};
};

// One window to check: how to make it, the names expected to be clicked, in order, and the names
// to skip.
struct WindowCase {
    const char *name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::vector<std::string> clicked;
    std::vector<std::string> leaveOut; // buttons whose handler would close the window first
};

TEST_F(DialogScreen, EveryButtonOfEachWindowAnswersAClickWhereItIsDrawn)
{
    // Every case leaves nothing out, so each button of these windows is expected to be clicked.
    const std::vector<WindowCase> cases = {
        {"frmInNewCo", [] { return std::make_unique<frmInNewCo>(); }, {"OK", "END"}, {}},
        {"frmInEditCo", [] { return std::make_unique<frmInEditCo>(""); }, {"OK", "END"}, {}},
        {"frmSearch", [] { return std::make_unique<frmSearch>(); }, {"OK", "END"}, {}},
        {"frmMS", [] { return std::make_unique<frmMS>(); }, {"KAKUTEI", "END"}, {}},
        {"frmSelectInput",
         [this] {
             return std::make_unique<frmSelectInput>(selection_,
                                                     (photoRoot() / "山田建設" / "A工事").string(),
                                                     std::vector<std::string>{"P1.jpg"});
         },
         {"INPUT", "CANCEL"},
         {}},
        {"frmScan", [] { return std::make_unique<frmScan>(); }, {"CmdLoad", "CmdCancel"}, {}},
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each window is made fresh and destroyed at the end of its own iteration.
        const std::unique_ptr<QWidget> window = c.make();
        const clickthrough::Report report = clickthrough::ClickEveryControl(*window, c.leaveOut);
        // A control that could not be reached where it is drawn is named in missed; none may be.
        EXPECT_EQ(report.missed, std::vector<std::string>{});
        EXPECT_EQ(report.clicked, c.clicked);
    }
}

// Each answer of the overwrite question closes it: one window per answer.
TEST_F(DialogScreen, EachAnswerOfTheOverwriteQuestionAnswersAClickWhereItIsDrawn)
{
    // For answer 1, the buttons cmdUpdate[0] and cmdUpdate[2] are left out, only cmdUpdate[1] is
    // clicked, and OverwriteAnswer must then be 1.
    for (int answer = 0; answer < 3; ++answer) {
        SCOPED_TRACE(answer);
        // A new window is made for each answer, because one click closes it.
        frmUpdate window;
        std::vector<std::string> others;
        for (int i = 0; i < 3; ++i)
            if (i != answer)
                others.push_back(clickthrough::NameOf(*window.cmdUpdate[i]));
        const clickthrough::Report report = clickthrough::ClickEveryControl(window, others);
        EXPECT_EQ(report.missed, std::vector<std::string>{});
        EXPECT_EQ(report.clicked, std::vector<std::string>{clickthrough::NameOf(*window.cmdUpdate[answer])});
        EXPECT_EQ(window.OverwriteAnswer, answer);
    }
}

} // namespace
