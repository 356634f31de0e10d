// The print-site list, the review window and the roads into them from the hub and the editor,
// with the report control's recording double and scripted dialogs.
#include "tests/main/printing/PrintingFixture.h"

#include "main/hub/Wiring.h"
#include "main/printing/frmPrt.h"

#include "engine/control/typelib/Sheltra.h"
#include "platform/com/com.h"
#include "platform/print/PrintJob.h"
#include "platform/registry/registry.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/PrintDialog.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SilentPrintService.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QToolButton>

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace
{

class PrintWindows : public PrintingTest
{
  protected:
    void SetUp() override
    {
        PrintingTest::SetUp();
        // SetUp runs the base first so its state exists, then names the same constructor that the
        // tests use for folders, work rows and list windows.
        common.CurrentConstructor = "山田建設";
    }
    // A dynamic_cast on a reference throws std::bad_cast when the modal dialog is some other
    // window, so driving the wrong dialog fails the test instead of going on.
    static frmReview &Review(QDialog &window) { return dynamic_cast<frmReview &>(window); }
    // The box reads as current page over page count, for example "1/3" for the first of three
    // pages.
    static std::string PageBox(frmReview &w) { return w.imText1->Text(); }
    // Presses a toolbar button where it is on the screen.
    static void Press(ui::Toolbar &toolbar, const std::string &caption)
    {
        // Only a visible button whose caption matches counts. The first such button ends the
        // search, so a hidden button with the same caption is never pressed.
        for (QToolButton *button : toolbar.findChildren<QToolButton *>())
            if (button->text().toStdString() == caption && button->isVisible()) {
                const QPoint centre = button->rect().center();
                // The widget at the button's centre, mapped into toolbar coordinates, must be the
                // button itself. If another widget covers it, a user's click would land there, so
                // the assertion fails and names the caption.
                QWidget *hit = toolbar.childAt(button->mapTo(&toolbar, centre));
                ASSERT_EQ(hit, button) << caption;
                // The click goes to the same centre point that was just checked, so what is
                // pressed is what the user could reach.
                QTest::mouseClick(button, Qt::LeftButton, {}, centre);
                return;
            }
        // This is reached only when no visible button carries the caption. The caller then goes on
        // with the failure recorded.
        ADD_FAILURE() << "no button " << caption;
    }
    // Opens the review window on the site road for the work's ledger and runs `drive` in it.
    void OnReview(const std::function<void(frmReview &)> &drive, const PrintTarget &target)
    {
        // The responder runs `drive` inside the review dialog while it is shown modally.
        // ShowReviewWindow returns once `drive` has closed it or returned.
        ui::ScopedModalResponder modal([&](QDialog &window) { drive(Review(window)); });
        ShowReviewWindow(target, review_, nullptr);
        // Exactly one modal window, frmReview, must have opened. A build that stops before the
        // window opens fails here.
        EXPECT_EQ(modal.Shown(), std::vector<std::string>{"frmReview"});
    }
};

TEST_F(PrintWindows, SiteListSkipsAFolderWithoutRegisterRowAndStripesEveryRow)
{
    // Both folders exist, but only C工事 gets a work row. B工事 has none and must not be listed. The
    // A工事 row expected below is not added in this test.
    MakeFolder("山田建設/B工事");
    MakeFolder("山田建設/C工事");
    AddWorkRow(1, 3, "山田建設", "C工事");
    frmPrt window("山田建設", review_);
    window.show();
    std::vector<std::string> rows;
    // Each cell is read by setting column then row and taking Text. The three columns are joined
    // with "|", so row 3, past the listed works, reads "||".
    for (int row = 1; row <= 3; ++row) {
        std::string line;
        for (int col = 1; col <= 3; ++col) {
            window.SS->SetCol(col);
            window.SS->SetRow(row);
            line += (col > 1 ? "|" : "") + window.SS->Text();
        }
        rows.push_back(line);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"A工事|1|1", "C工事|1|3", "||"}));
    // The rows alternate the design colour with white and every cell is framed, so the stripes
    // show whatever the list holds.
    window.SS->SetCol(1);
    window.SS->SetRow(1);
    // Row 1 is odd, so it takes the design colour. It must differ from white (0xFFFFFF), or the
    // stripes below would prove nothing.
    const std::uint32_t design = window.SS->BackColor();
    EXPECT_NE(design, 0xFFFFFFu);
    // Row 1's border is the reference that every other row must match.
    const std::int64_t border = ui::GridRowBorder(*window.SS, 1);
    EXPECT_GE(border, 0);
    // The loop runs to MaxRows, not just to the filled rows. Empty trailing rows must carry the
    // stripes and borders as well.
    for (int row = 1; row <= window.SS->MaxRows(); ++row) {
        window.SS->SetRow(row);
        for (int col = 1; col <= 3; ++col) {
            window.SS->SetCol(col);
            EXPECT_EQ(window.SS->BackColor(), row % 2 == 0 ? 0xFFFFFFu : design) << row << "," << col;
        }
        EXPECT_EQ(ui::GridRowBorder(*window.SS, row), border) << row;
    }
}

TEST_F(PrintWindows, SiteListPrintRefusesUntilAWorkWithLedgerIsChosen)
{
    AddWorkRow(1, 2, "山田建設", "B工事");
    MakeFolder("山田建設/B工事");
    // Four ledger entries give two pages here, which is why the review below shows "1/2" and two
    // pages are recorded.
    Ledger({1, 2, 3, 4});
    // With header names on, each page gets the **sekou and **genba cells checked below, including
    // the second page.
    common.PrintHeaderNames = 1;
    // Every message box is answered OK. Texts() below lists what the boxes said, in order.
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    std::vector<std::string> boxes;
    // Each review window that opens records its page box, so the test sees how many windows opened
    // and on which page.
    ui::ScopedModalResponder modal([&](QDialog &window) { boxes.push_back(PageBox(Review(window))); });
    frmPrt window("山田建設", review_);
    window.show();
    // A row is chosen the way the user does it: column 1, that row made the active cell, then the
    // print button pressed.
    auto choose = [&](int row) {
        window.SS->SetCol(1);
        window.SS->SetRow(row);
        window.SS->SetActiveCell();
        Press(*window.Toolbar1, "印刷");
    };
    // The order matters for the messages: the empty row asks for a site first, B工事 then says it
    // has no ledger, and only row 1 opens the review.
    choose(3); // an empty row
    choose(2); // B工事, no ledger
    choose(1);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"印刷する現場を選択してください。", "台帳登録されていません"}));
    EXPECT_EQ(modal.Shown(), std::vector<std::string>{"frmReview"});
    EXPECT_EQ(boxes, std::vector<std::string>{"1/2"});
    const auto pages = script_->Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].cells.at("**sekou"), "施工者名:山田建設");
    EXPECT_EQ(pages[1].cells.at("**genba"), "現場名:A工事");
    // The busy cursor must be gone once the review has closed, whatever path led there.
    EXPECT_FALSE(ui::IsHourglass());
    // The end button hides the list rather than leaving it open behind the review.
    Press(*window.Toolbar1, "終了");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PrintWindows, PagingZoomAndEndKeys)
{
    Ledger({1, 2, 3, 4, 5, 6, 7});
    OnReview(
        [&](frmReview &w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "台帳印刷");
            EXPECT_EQ(PageBox(w), "1/3");
            // The zoom combo opens on its whole-page entry and holds eight entries.
            EXPECT_EQ(w.Combo1->currentText().toStdString(), "全体の表示");
            EXPECT_EQ(w.Combo1->count(), 8);
            // The calls made while the preview was built are dropped, so each step below sees only
            // its own calls.
            script_->calls.clear();
            struct Step {
                const char *caption;
                std::string box;
                std::vector<std::string> calls;
            };
            // Trace from page 1 at zoom 80: previous does nothing, next goes 2 then 3, and a
            // further next stays at 3/3 with no ViewPage call. Enlarge goes to 100. Shrink steps
            // 80, 60, 40, and a fourth shrink makes no call.
            const Step steps[] = {
                {"前ページ", "1/3", {}},
                {"次ページ", "2/3", {"ViewPage 2"}},
                {"次ページ", "3/3", {"ViewPage 3"}},
                {"次ページ", "3/3", {}},
                {"前ページ", "2/3", {"ViewPage 2"}},
                {"拡大", "2/3", {"Zoom 100"}},
                {"縮小", "2/3", {"Zoom 80"}},
                {"縮小", "2/3", {"Zoom 60"}},
                {"縮小", "2/3", {"Zoom 40"}},
                {"縮小", "2/3", {}},
            };
            for (const Step &step : steps) {
                script_->calls.clear();
                Press(*w.Toolbar1, step.caption);
                EXPECT_EQ(PageBox(w), step.box) << step.caption;
                EXPECT_EQ(script_->calls, step.calls) << step.caption;
            }
            // BIG steps from its own value up to 620, whatever the zoom list says.
            for (int i = 0; i < 40; ++i)
                w.Toolbar1->Click("BIG");
            EXPECT_EQ(w.ViewZoomPercent, 620);
            // Each zoom entry chosen in the combo and clicked yields exactly one Zoom call with
            // that entry's value.
            for (const ZoomEntry &entry : ZoomEntries) {
                script_->calls.clear();
                w.Combo1->setCurrentText(QString::fromUtf8(entry.text));
                w.Combo1_Click();
                EXPECT_EQ(script_->calls, std::vector<std::string>{"Zoom " + std::to_string(entry.zoom)});
            }
            // BIG steps from ViewZoomPercent itself: set to 80 it goes to 100, while the combo is
            // expected to still read 600％.
            w.ViewZoomPercent = 80;
            w.Toolbar1->Click("BIG");
            EXPECT_EQ(script_->calls.back(), "Zoom 100");
            EXPECT_EQ(w.Combo1->currentText().toStdString(), "600％");
            // The end button closes the review, which lets OnReview return.
            Press(*w.Toolbar1, "終了");
            EXPECT_FALSE(w.isVisible());
        },
        SiteTarget());
}

// The keys of both windows answer a click where they are drawn: a key another widget covers
// works when called but never for the user.
TEST_F(PrintWindows, EveryKeyAnswersAClickWhereItIsDrawn)
{
    AddWorkRow(1, 2, "山田建設", "B工事");
    MakeFolder("山田建設/B工事");
    Ledger({1, 2, 3, 4});
    {
        // This window lives in its own block, so the list is destroyed before the review opens.
        frmPrt window("山田建設", review_);
        // The click walk clicks each control where it is drawn. `missed` must list none, and
        // `clicked` must not be empty, or a walk that found no controls would pass.
        const auto report = clickthrough::ClickEveryControl(window);
        EXPECT_EQ(report.missed, std::vector<std::string>{});
        EXPECT_FALSE(report.clicked.empty());
    }
    OnReview(
        [&](frmReview &w) {
            const auto report = clickthrough::ClickEveryControl(w);
            EXPECT_EQ(report.missed, std::vector<std::string>{});
            EXPECT_FALSE(report.clicked.empty());
            Press(*w.Toolbar1, "終了");
        },
        SiteTarget());
}

// The keys of both windows carry pictures from the program's picture theme, as the hub's and the
// editor's do. With KESMAR_PRINT_SCREENSHOTS naming a folder and the windows on an X server
// (QT_QPA_PLATFORM=xcb under Xvfb), `import` also takes each window as the screen shows it.
TEST_F(PrintWindows, EveryKeyOfBothWindowsShowsAPicture)
{
    // The program's look is applied first, so the pictures checked are the themed ones.
    ui::ApplyProgramLook();
    AddWorkRow(1, 2, "山田建設", "B工事");
    MakeFolder("山田建設/B工事");
    Ledger({1, 2, 3, 4});
    // Without the environment variable the shot is skipped. With it, the window must be exposed
    // and pending events processed before `import` grabs the window by its id, and the command
    // must exit 0.
    const auto shoot = [](QWidget &window, const std::string &name) {
        const char *folder = std::getenv("KESMAR_PRINT_SCREENSHOTS");
        if (!folder)
            return;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        const std::string file = std::string(folder) + "/" + name + ".png";
        EXPECT_EQ(
            std::system(("import -window " + std::to_string(window.winId()) + " '" + file + "'").c_str()), 0);
    };
    frmPrt list("山田建設", review_);
    list.show();
    // The list has two keys, the print and end buttons pressed elsewhere. Every one of them must
    // have a picture.
    EXPECT_EQ(list.Toolbar1->Keys().size(), 2u);
    for (const std::string &key : list.Toolbar1->Keys())
        EXPECT_TRUE(list.Toolbar1->HasPicture(key)) << key;
    shoot(list, "frmPrt");
    OnReview(
        [&](frmReview &w) {
            // The review has seven keys, and each needs a picture.
            EXPECT_EQ(w.Toolbar1->Keys().size(), 7u);
            for (const std::string &key : w.Toolbar1->Keys())
                EXPECT_TRUE(w.Toolbar1->HasPicture(key)) << key;
            shoot(w, "frmReview");
            Press(*w.Toolbar1, "終了");
        },
        SiteTarget());
}

TEST_F(PrintWindows, PrintTakesRangeAndCopiesFromTheDialogAndSaysWhatStopsIt)
{
    Ledger({1, 2, 3, 4, 5, 6, 7});
    struct Case {
        bool queues;
        bool chosen;
        bool printerOpens;
        std::string failAt;
        std::vector<std::string> texts;
        std::string printed; // the print call, "" for none
    };
    // Traces: a chosen dialog sets pages 2 to 3 and 2 copies, recorded as "Print Morlake.xls 2-3
    // 2". A declined dialog prints and says nothing. A printer that will not open is named. A
    // failing Print call still records the call and shows the error. No queues means no dialog at
    // all.
    const Case cases[] = {
        {true, true, true, "", {}, "Print Morlake.xls 2-3 2"},
        {true, false, true, "", {}, ""},
        {true, true, false, "", {"プリンタ「cups-pdf」を使用できません"}, ""},
        {true,
         true,
         true,
         "Print Morlake",
         {"台帳印刷エラー(frmReview)\r\nジョブを開始できません"},
         "Print Morlake.xls 2-3 2"},
        {false, true, true, "", {"利用可能なプリンタが存在しません"}, ""},
    };
    for (const Case &c : cases) {
        std::vector<std::pair<long, long>> offered;
        // Seven entries make three pages, so the dialog must be offered 1 to 3, with 1 to 3
        // preset.
        review_.choosePrint = [&](QWidget *, long lowest, long highest, PrintChoice &choice) {
            offered.emplace_back(lowest, highest);
            EXPECT_EQ(std::make_pair(lowest, highest), std::make_pair(1L, 3L));
            EXPECT_EQ(std::make_pair(choice.FromPage, choice.ToPage), std::make_pair(1L, 3L));
            choice = {"cups-pdf", 2, 3, 2, true};
            return c.chosen;
        };
        // The recording control opens or refuses the printer as each case says.
        script_->printerOpens = c.printerOpens;
        review_.availablePrinters = [&] {
            return c.queues ? std::vector<std::string>{"cups-pdf"} : std::vector<std::string>{};
        };
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        OnReview(
            [&](frmReview &w) {
                script_->calls.clear();
                // The call named in failAt throws `failure`, whose text becomes the message in the
                // fourth case.
                script_->failAt = c.failAt;
                script_->failure = RunTimeError(222, "ジョブを開始できません");
                Press(*w.Toolbar1, "印刷");
                // failAt is cleared before the window closes, so the close and the next case run
                // without the injected failure.
                script_->failAt.clear();
                // The review stays open whatever the print's outcome.
                EXPECT_TRUE(w.isVisible());
            },
            SiteTarget());
        // The dialog is offered only when a queue exists.
        EXPECT_EQ(offered.size(), c.queues ? 1u : 0u);
        EXPECT_EQ(Texts(), c.texts);
        // The printer is chosen only after a queue exists and the dialog was accepted.
        EXPECT_EQ(script_->Count("Printer cups-pdf"), c.queues && c.chosen ? 1 : 0);
        // An rfind at position 0 is a prefix test. It counts every call starting "Print ", so no
        // second print hides behind the expected one.
        const auto prints = std::count_if(script_->calls.begin(), script_->calls.end(),
                                          [](const std::string &s) { return s.rfind("Print ", 0) == 0; });
        EXPECT_EQ(prints, c.printed.empty() ? 0 : 1);
        if (!c.printed.empty()) {
            EXPECT_EQ(script_->Count(c.printed), 1);
        }
    }
}

// The platform's print dialog: the queues with the pages offered; its range, copies and queue
// make the print; a range outside the pages is said and asked again. It opens in portrait, which
// the queue's jobs then take, whatever the queue was set to before.
TEST_F(PrintWindows, PrintTakesThePlatformDialogsRangeCopiesAndQueue)
{
    Ledger({1, 2, 3, 4, 5, 6, 7});
    using Answer = std::optional<ui::PrintDialogAnswer>;
    struct Case {
        std::vector<Answer> answers; // one per time the dialog is shown
        std::string printed;         // "" for no print
        int warnings;                // range messages
    };
    // Answers are queue, copies, collate and range. Trace: "2-3" with 2 copies prints 2-3 2. An
    // empty range prints all pages, 1-3. " 2 " is trimmed to 2-2. "2-9" runs past page 3, so it
    // warns, asks again and then prints "3-3". "3-2" and "x" warn, then the second dialog is
    // cancelled.
    const Case cases[] = {
        {{ui::PrintDialogAnswer{"cups-pdf", 2, true, "2-3"}}, "Print Morlake.xls 2-3 2", 0},
        {{ui::PrintDialogAnswer{"cups-pdf", 1, false, ""}}, "Print Morlake.xls 1-3 1", 0},
        {{ui::PrintDialogAnswer{"cups-pdf", 3, false, " 2 "}}, "Print Morlake.xls 2-2 3", 0},
        {{ui::PrintDialogAnswer{"cups-pdf", 1, false, "2-9"},
          ui::PrintDialogAnswer{"cups-pdf", 1, false, "3-3"}},
         "Print Morlake.xls 3-3 1",
         1},
        {{ui::PrintDialogAnswer{"cups-pdf", 1, false, "3-2"}, std::nullopt}, "", 1},
        {{ui::PrintDialogAnswer{"cups-pdf", 1, false, "x"}, std::nullopt}, "", 1},
        {{std::nullopt}, "", 0},
    };
    // Landscape is orientation 2, marked as set in the field mask. It is stored before each case
    // so every case starts from landscape.
    print::PrinterSettings landscape;
    landscape.orientation = 2;
    landscape.fields = print::kFieldOrientation;
    for (const Case &c : cases) {
        print::RememberDialogChoice("cups-pdf", landscape);
        std::vector<ui::PrintDialogCall> calls;
        ui::ScopedPrintDialogResponder dialog([&](const ui::PrintDialogCall &call) {
            calls.push_back(call);
            // The dialog gets the answers in order and cancels (nullopt) once they run out.
            // `calls` counts how often it was shown.
            return calls.size() <= c.answers.size() ? c.answers[calls.size() - 1] : std::nullopt;
        });
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        OnReview(
            [&](frmReview &w) {
                script_->calls.clear();
                Press(*w.Toolbar1, "印刷");
            },
            SiteTarget());
        // The dialog must have been shown exactly once per scripted answer, no more and no fewer.
        ASSERT_EQ(calls.size(), c.answers.size()) << c.printed;
        EXPECT_TRUE(calls[0].offerPageRange);
        // The first showing offers the whole document, pages 1 to 3.
        EXPECT_EQ(calls[0].pageRange, "1-3");
        ASSERT_EQ(calls[0].printers.size(), 1u);
        EXPECT_EQ(calls[0].printers[0].name, "cups-pdf");
        EXPECT_EQ(static_cast<int>(Texts().size()), c.warnings);
        if (c.warnings) {
            // A rejected range is offered again with the text the user typed.
            EXPECT_EQ(calls[1].pageRange, c.answers[0]->pageRange); // asked again with what was typed
        }
        const auto prints = std::count_if(script_->calls.begin(), script_->calls.end(),
                                          [](const std::string &s) { return s.rfind("Print ", 0) == 0; });
        EXPECT_EQ(prints, c.printed.empty() ? 0 : 1);
        EXPECT_EQ(script_->Count("Printer cups-pdf"), c.printed.empty() ? 0 : 1);
        if (!c.printed.empty()) {
            EXPECT_EQ(script_->Count(c.printed), 1);
            // The collation chosen goes with the queue's jobs.
            print::PrinterSettings kept;
            ASSERT_TRUE(print::DialogChoice("cups-pdf", kept));
            // The kept collation follows the last accepted answer.
            EXPECT_EQ(kept.collate != 0, c.answers.back()->collate);
            EXPECT_TRUE(kept.fields & print::kFieldOrientation);
            // Orientation 1 replaces the landscape stored before the case. Empty job settings for
            // the queue then take it as well.
            EXPECT_EQ(kept.orientation, 1);
            EXPECT_EQ(print::EffectiveJobSettings("cups-pdf", print::PrinterSettings{}).orientation, 1);
        }
    }
}

// A stopped queue takes the job and holds it: the print is done, and the control says that the
// printer is stopped, the job waits there and why. The user is told just that in an information
// box, with that the ledger prints once the printer is started and need not be printed again,
// and never of a failure; a queue that prints says nothing.
TEST_F(PrintWindows, APrintOnAStoppedQueueIsToldAsWaitingNotFailed)
{
    Ledger({1, 2, 3});
    // The expected text is what the control reports for a held job. The case below adds the
    // sentence for the user after a blank line.
    const std::string held =
        "プリンタ「PDF-STOPPED」は停止しています。印刷はプリンタが再開されるまでそのプリンタで"
        "待機します\r\n停止の理由: paper jam";
    struct Case {
        std::string queue, held;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"PDF-STOPPED",
         held,
         {held + "\r\n\r\n台帳はプリンタが再開されると印刷されます。もう一度印刷する必要はありません。"}},
        {"cups-pdf", "", {}},
    };
    for (const Case &c : cases) {
        review_.availablePrinters = [&] { return std::vector<std::string>{c.queue}; };
        review_.choosePrint = [&](QWidget *, long, long, PrintChoice &choice) {
            choice.Printer = c.queue;
            return true;
        };
        // A non-empty `held` makes the control report the job as held with this text. An empty one
        // prints normally.
        script_->held = c.held;
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        OnReview([&](frmReview &w) { Press(*w.Toolbar1, "印刷"); }, SiteTarget());
        // Three entries make one page, so the print is 1-1 with one copy on either queue.
        EXPECT_EQ(script_->Count("Print Morlake.xls 1-1 1"), 1) << c.queue;
        EXPECT_EQ(Texts(), c.texts);
        // Every box shown, held or not, must be an information box titled 台帳印刷, never an error.
        for (const ui::MsgBoxCall &call : ui::MsgBoxCalls()) {
            EXPECT_EQ(call.icon, ui::vbInformation);
            EXPECT_EQ(call.title, "台帳印刷");
        }
        // The calls are cleared so the next case counts only its own print.
        script_->calls.clear();
    }
}

// The printer dialog opens on the printer last chosen in it, kept for the user with the
// orientation it was chosen with, while that printer is there; else on the default printer. A
// cancelled dialog keeps the earlier choice.
TEST_F(PrintWindows, ThePrinterDialogOpensOnThePrinterLastChosen)
{
    Ledger({1, 2, 3});
    std::vector<std::string> queues{"cups-pdf", "Q2"};
    review_.availablePrinters = [&] { return queues; };
    struct Case {
        std::optional<std::string> chosen; // none: cancelled
        std::string opened;                // the printer the dialog opened on
    };
    // The fallback is whatever the platform reports as the default printer when the test runs.
    const std::string fallback = print::DefaultPrinter();
    // Trace: with nothing kept, the dialog opens on the default and Q2 is chosen. Next it opens on
    // Q2 and is cancelled, keeping Q2. It opens on Q2 and cups-pdf is chosen. Last it opens on
    // cups-pdf and Q2 is chosen.
    const Case cases[] = {
        {"Q2", fallback},
        {std::nullopt, "Q2"},
        {"cups-pdf", "Q2"},
        {"Q2", "cups-pdf"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> opened;
        ui::ScopedPrintDialogResponder dialog([&](const ui::PrintDialogCall &call) {
            opened.push_back(call.printer);
            return c.chosen ? std::optional(ui::PrintDialogAnswer{*c.chosen, 1, false, ""}) : std::nullopt;
        });
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        OnReview([&](frmReview &w) { Press(*w.Toolbar1, "印刷"); }, SiteTarget());
        EXPECT_EQ(opened, std::vector<std::string>{c.opened});
    }
    // Kept for the user, with the orientation and collation chosen.
    EXPECT_EQ(print::LastDialogPrinter(), "Q2");
    print::PrinterSettings kept;
    ASSERT_TRUE(print::DialogChoice("Q2", kept));
    EXPECT_EQ(kept.orientation, 1);
    EXPECT_TRUE(kept.fields & print::kFieldOrientation);
    EXPECT_TRUE(kept.fields & print::kFieldCollate);
    // The choice is written under the test root's config/kesmar, so the user's own settings folder
    // is where it persists.
    EXPECT_TRUE(std::filesystem::exists(root_ / "config" / "kesmar")) << "kept in the user's own folder";
    // A printer that is gone is not offered.
    queues = {"cups-pdf"};
    std::vector<std::string> opened;
    ui::ScopedPrintDialogResponder dialog([&](const ui::PrintDialogCall &call) {
        opened.push_back(call.printer);
        return std::nullopt;
    });
    OnReview([&](frmReview &w) { Press(*w.Toolbar1, "印刷"); }, SiteTarget());
    EXPECT_EQ(opened, std::vector<std::string>{fallback});
}

// A ledger that cannot be built whole has said what stopped it, and the window does not open on
// it: it never shows a page count it cannot print. A rebuild after a save that stops closes it.
TEST_F(PrintWindows, AStoppedBuildOpensNoWindowAndAStoppedRebuildClosesIt)
{
    Ledger({1, 2, 3, 4});
    struct Case {
        std::string missing; // a photograph gone from its folder, or none
        bool quick;
        std::string said;
    };
    const std::string stopped = "台帳を作成できませんでした。\r\n現場「A工事」の写真「";
    // P04 sits on the second page, so even a photo missing only from a later page stops the whole
    // build. In the quick case P02 is one of the quick files and stops it. The last case names a
    // target with no registered ledger.
    const Case cases[] = {
        {"P04.jpg", false, stopped + "P04.jpg」が見つかりません。"},
        {"P01.jpg", false, stopped + "P01.jpg」が見つかりません。"},
        {"P02.jpg", true, stopped + "P02.jpg」が見つかりません。"},
        // The work's ledger is gone since the list showed it.
        {"", false, "台帳が登録されていません。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        const auto photo = photoRoot() / "山田建設" / "A工事" / c.missing;
        // The photo is moved aside and restored after the case, so each case lacks only its own
        // file.
        if (!c.missing.empty())
            std::filesystem::rename(photo, root_ / "kept.jpg");
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        // The responder does nothing, so an empty Shown() proves that no window opened.
        ui::ScopedModalResponder modal([](QDialog &) {});
        PrintTarget printed = c.missing.empty() ? SiteTarget("1", "2") : SiteTarget();
        printed.QuickPrint = c.quick;
        printed.QuickPrintFiles = {"P01.jpg", "P02.jpg", ""};
        ShowReviewWindow(printed, review_, nullptr);
        EXPECT_EQ(modal.Shown(), std::vector<std::string>{});
        EXPECT_EQ(Texts(), std::vector<std::string>{c.said});
        if (!c.missing.empty())
            std::filesystem::rename(root_ / "kept.jpg", photo);
    }

    // Saving to root_/saved succeeds, and saved.xls exists afterwards.
    review_.chooseSaveFile = [&](QWidget *, const std::string &, const std::string &) {
        return std::optional<std::string>((root_ / "saved").string());
    };
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    script_->calls.clear();
    OnReview(
        [&](frmReview &w) {
            EXPECT_EQ(PageBox(w), "1/2");
            // The save is written first. Then the rebuild's preview throws, so the window must
            // close after both the save message and the build error.
            script_->failAt = "PreView";
            script_->failure = RunTimeError(50, "engine failure");
            Press(*w.Toolbar1, "保存");
            EXPECT_FALSE(w.isVisible());
        },
        SiteTarget());
    EXPECT_EQ(Texts(), (std::vector<std::string>{"保存してもよろしいですか？", "保存しました",
                                                 "台帳を作成できませんでした。\r\nengine failure"}));
    EXPECT_EQ(script_->Count("Cancel"), 2);
    EXPECT_TRUE(std::filesystem::exists(root_ / "saved.xls"));
}

TEST_F(PrintWindows, SaveAsksThenTakesThePathAndRebuildsFromPageOneWhateverBecameOfIt)
{
    Ledger({1, 2, 3, 4, 5, 6, 7});
    const auto target = root_ / "saved";
    const std::string ask = "保存してもよろしいですか？";
    const std::string failed = "実行時エラー 202: Excelオブジェクトが見つかりません ";
    struct Case {
        bool quick;
        int answer;                        // to the question
        std::optional<std::string> chosen; // from the save dialog
        std::string failAt;
        std::vector<std::string> texts;
        bool written, rebuilt;
    };
    // Each pair of rows runs once full and once quick. Cancelling the question opens no dialog. A
    // cancelled dialog writes nothing. A good save writes and rebuilds. An OutFile failure shows
    // the 202 message with its trailing space, writes nothing, yet still rebuilds.
    const Case cases[] = {
        {false, ui::vbCancel, target.string(), "", {ask}, false, false},
        {false, ui::vbOK, std::nullopt, "", {ask}, false, false},
        {false, ui::vbOK, target.string(), "", {ask, "保存しました"}, true, true},
        {false, ui::vbOK, target.string(), "OutFile", {ask, failed}, false, true},
        {true, ui::vbCancel, target.string(), "", {ask}, false, false},
        {true, ui::vbOK, std::nullopt, "", {ask}, false, false},
        {true, ui::vbOK, target.string(), "", {ask, "保存しました"}, true, true},
        {true, ui::vbOK, target.string(), "OutFile", {ask, failed}, false, true},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(root_ / "saved.xls");
        std::vector<std::string> dialogs;
        review_.chooseSaveFile = [&](QWidget *, const std::string &title, const std::string &start) {
            dialogs.push_back(title + "@" + start);
            return c.chosen;
        };
        // The question and the save failure carry their own titles, and any other box the
        // program's title.
        ui::ScopedMsgBoxResponder answer([&](const ui::MsgBoxCall &call) {
            EXPECT_EQ(call.title, call.text == ask      ? "台帳EXCEL保存"
                                  : call.text == failed ? "EXCEL_Preserve"
                                                        : ui::AppTitle());
            return c.answer;
        });
        PrintTarget printed = c.quick ? EditorTarget() : SiteTarget();
        printed.QuickPrint = c.quick;
        printed.QuickPrintFiles = {"P01.jpg", "P02.jpg", ""};
        OnReview(
            [&](frmReview &w) {
                // Moving to page 3 and enlarging to 100 before saving makes any rebuild visible,
                // since a rebuild returns to 1/3 at zoom 80.
                w.Toolbar1->Click("NEXTPAGE");
                w.Toolbar1->Click("NEXTPAGE");
                w.Toolbar1->Click("BIG");
                script_->calls.clear();
                script_->failAt = c.failAt;
                script_->failure = RunTimeError(202, "Excelオブジェクトが見つかりません");
                Press(*w.Toolbar1, "保存");
                script_->failAt.clear();
                // A quick print has one page, so next cannot move it. Otherwise 1/3 means rebuilt,
                // and 3/3 means the earlier state was kept.
                EXPECT_EQ(PageBox(w), c.quick ? "1/1" : c.rebuilt ? "1/3" : "3/3");
                EXPECT_EQ(w.ViewZoomPercent, c.rebuilt ? 80 : 100);
                EXPECT_TRUE(w.isVisible());
            },
            printed);
        EXPECT_EQ(Texts(), c.texts);
        // The file dialog opens only after the question is answered OK.
        EXPECT_EQ(dialogs.size(), c.answer == ui::vbOK ? 1u : 0u);
        if (!dialogs.empty()) {
            // The save dialog starts in the user's home folder under the question's title.
            EXPECT_EQ(dialogs[0], "台帳EXCEL保存@" + QDir::homePath().toStdString());
        }
        EXPECT_EQ(std::filesystem::exists(root_ / "saved.xls"), c.written);
        // Each rebuild cancels the old preview once, turns to page 1 once and ends with PreView.
        EXPECT_EQ(script_->Count("Cancel"), c.rebuilt ? 1 : 0);
        if (c.rebuilt) {
            EXPECT_EQ(script_->Count("ViewPage 1"), 1);
            EXPECT_EQ(script_->calls.back(), "PreView");
        }
    }
    // The extension is kept when it is already .xls in any case. Otherwise .xls is appended, so
    // "a.xlsx" becomes "a.xlsx.xls".
    EXPECT_EQ(WithXlsExtension("a.XLS"), "a.XLS");
    EXPECT_EQ(WithXlsExtension("a.xlsx"), "a.xlsx.xls");
}

// A workbook is never saved in the place of a folder of that name: the save stops before
// anything is built, naming the folder, and the folder keeps what it holds.
TEST_F(PrintWindows, SavingOntoAFolderNamesTheFolder)
{
    Ledger({1, 2, 3, 4});
    // A folder, holding a file, stands where the workbook would go once .xls is appended to the
    // chosen "台帳".
    const auto folder = root_ / "台帳.xls";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "keep.txt") << "kept";
    review_.chooseSaveFile = [&](QWidget *, const std::string &, const std::string &) {
        return std::optional<std::string>((root_ / "台帳").string());
    };
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    OnReview(
        [&](frmReview &w) {
            script_->calls.clear();
            Press(*w.Toolbar1, "保存");
        },
        SiteTarget());
    // Error 75 names the folder's full path. The save stops there, after the question and before
    // anything is written.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"保存してもよろしいですか？",
                                                 "実行時エラー 75: 保存先と同じ名前のフォルダがあります: " +
                                                     folder.string() + " "}));
    ASSERT_FALSE(ui::MsgBoxCalls().empty());
    EXPECT_EQ(ui::MsgBoxCalls().back().title, "EXCEL_Preserve");
    // OutFile is never reached. The single StartFile is the preview's rebuild, so no workbook
    // build ran for the save.
    EXPECT_EQ(script_->Count("OutFile"), 0);
    EXPECT_EQ(script_->Count("StartFile"), 1) << "only the rebuild of the preview";
    // The folder still holds its file as a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "keep.txt"));
}

TEST_F(PrintWindows, TheEditorsKeysOpenTheReviewOnItsOpenWork)
{
    // Slots 1, 2 and 4 are filled, so slot 3 is empty and slot 4 falls on a second page of the
    // full ledger.
    AddDetail(1, 1, "P01.jpg", "detail one");
    AddLedgerSlot(1, 1, 1, "P01.jpg");
    AddLedgerSlot(1, 1, 2, "P02.jpg");
    AddLedgerSlot(1, 1, 4, "P04.jpg");
    frmKesmarDat &editor = Open("山田建設", EditorWiring(review_));
    Click("山田建設\\A工事");
    std::vector<std::string> seen;
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    {
        ui::ScopedModalResponder modal([&](QDialog &window) {
            frmReview &w = Review(window);
            seen.push_back(PageBox(w));
            seen.push_back(std::to_string(w.Toolbar1->ButtonEnabled("PREPAGE")) +
                           std::to_string(w.Toolbar1->ButtonEnabled("NEXTPAGE")));
        });
        // PRT builds the full ledger: two pages, with the first drawing P01 and P02 next to the
        // detail and the work name.
        editor.Toolbar1->Click("PRT");
        auto pages = script_->Pages();
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].cells.at("**shousai13"), "detail one");
        EXPECT_EQ(pages[0].cells.at("**shousai11"), "A工事");
        EXPECT_EQ(pages[0].draws.size(), 2u);
        // KaniPRT builds only the open page, range "1", with the same two drawings.
        editor.Toolbar1->Click("KaniPRT");
        pages = script_->Pages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].range, "1");
        EXPECT_EQ(pages[0].draws.size(), 2u); // the open page: P01 and P02, slot 3 empty
        EXPECT_EQ(pages[0].cells.at("**shousai13"), "detail one");
        EXPECT_EQ(modal.Shown(), (std::vector<std::string>{"frmReview", "frmReview"}));
    }
    // The full review opens at 1/2 with both page keys enabled. The quick one opens at 1/1 with
    // both disabled.
    EXPECT_EQ(seen, (std::vector<std::string>{"1/2", "11", "1/1", "00"}));
    // The editor stays the current-work source after both reviews close, and no message was shown.
    EXPECT_EQ(CurrentWork(), static_cast<CurrentWorkSource *>(&editor));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(PrintWindows, TheEditorPrintsTheWorkOfItsExactName)
{
    // The work's name ends in a space. The editor must print that exact work and not the A工事
    // without it.
    AddWorkRow(1, 2, "山田建設", "A工事 ");
    MakePhotos("山田建設/A工事 ", 2);
    AddLedgerSlot(1, 1, 1, "P01.jpg");
    AddLedgerSlot(1, 2, 1, "P01.jpg");
    AddLedgerSlot(1, 2, 2, "P02.jpg");
    common.PrintHeaderNames = 1;
    frmKesmarDat &editor = Open("山田建設", EditorWiring(review_));
    Click("山田建設\\A工事 ");
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::ScopedModalResponder modal([](QDialog &) {});
    // The page draws two photos, matching the two slots added with the work row's number. The
    // header keeps the trailing space.
    editor.Toolbar1->Click("PRT");
    auto pages = script_->Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].draws.size(), 2u);
    EXPECT_EQ(pages[0].cells.at("**genba"), "現場名:A工事 ");
    editor.Toolbar1->Click("KaniPRT");
    pages = script_->Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].draws.size(), 2u);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(PrintWindows, AReportControlThatCannotBeMadeIsNamed)
{
    // Creating the control throws error 429. The message must carry its text under the review's
    // error title, and no window opens.
    review_.createControl = [](QWidget *) -> std::unique_ptr<ReportControl> {
        throw RunTimeError(429, "ActiveX コンポーネントはオブジェクトを作成できません");
    };
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::ScopedModalResponder modal([](QDialog &) {});
    ShowReviewWindow(SiteTarget(), review_, nullptr);
    EXPECT_TRUE(modal.Shown().empty());
    EXPECT_EQ(Texts(),
              std::vector<std::string>{
                  "台帳印刷エラー(frmReview)\r\nActiveX コンポーネントはオブジェクトを作成できません"});
}

// A report engine library refused as unsafe to load (here: the registry that names it may be
// written by others) is named with the reason, in words the user can act on; no window opens.
TEST_F(PrintWindows, AnEngineRefusedAsUnsafeSaysWhichFileAndWhy)
{
    Ledger({1});
    // A null createControl makes the review use the platform's own control creation. That path
    // reads the registry named by KESMAR_REGISTRY.
    review_.createControl = nullptr; // the platform's
    const std::filesystem::path file = root_ / "registry";
    const ScopedEnv registryFile("KESMAR_REGISTRY", file.string());
    // The entry names a full path under the test root, so the only reason left for refusing it is
    // the file's permissions.
    registry::SetValue(registry::Hive::ClassesRoot, "CLSID\\" + GuidText(CLSID_Sheltra) + "\\InprocServer32",
                       "", (root_ / "libSheltra.so").string());
    // Group and others write are added to the registry file, which must make the engine be
    // refused.
    std::filesystem::permissions(file,
                                 std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Any window that opens fails the test and names the window.
    ui::ScopedModalResponder modal(
        [](QDialog &window) { ADD_FAILURE() << window.objectName().toStdString(); });
    ShowReviewWindow(SiteTarget(), review_, nullptr);
    ASSERT_EQ(Texts().size(), 1u);
    const std::string text = Texts()[0];
    // The text starts with the error title and the refusal, tells the user to mend owner and write
    // permission, and names the registry file.
    EXPECT_EQ(text.rfind("台帳印刷エラー(frmReview)\r\n帳票エンジン(Sheltra)を読み込みませんでした。", 0), 0u)
        << text;
    EXPECT_NE(text.find("持ち主と書き込みの許可を直してください。\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(file.string()), std::string::npos) << text;
}

// A report engine that the registry names by a relative path, or that is not where the registry
// says, is not loaded, and the user is told which entry names which file and how to mend it.
TEST_F(PrintWindows, AnEngineThatCannotBeLoadedSaysWhichEntryNamesWhichFile)
{
    Ledger({1});
    review_.createControl = nullptr; // the platform's
    const std::filesystem::path file = root_ / "registry", missing = root_ / "libSheltra.so";
    const ScopedEnv registryFile("KESMAR_REGISTRY", file.string());
    const std::string entry = "CLSID\\" + GuidText(CLSID_Sheltra) + "\\InprocServer32";
    struct Case {
        std::string library, said, why;
    } cases[] = {
        {"libSheltra.so", "登録されたライブラリの場所が完全なパスではありません。",
         "the registry " + file.string() + " names the library of class " + GuidText(CLSID_Sheltra) +
             " as \"libSheltra.so\", not by its full path"},
        {missing.string(), "登録されたライブラリのファイルがないか、読み込めません。",
         "the registry " + file.string() + ", at " + entry + ", names the library \"" + missing.string() +
             "\", which is not there"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.library);
        // The same entry is overwritten for each case, so only that case's library is named.
        registry::SetValue(registry::Hive::ClassesRoot, entry, "", c.library);
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedModalResponder modal(
            [](QDialog &window) { ADD_FAILURE() << window.objectName().toStdString(); });
        ShowReviewWindow(SiteTarget(), review_, nullptr);
        ASSERT_EQ(Texts().size(), 1u);
        const std::string text = Texts()[0];
        EXPECT_EQ(text.rfind("台帳印刷エラー(frmReview)\r\n帳票エンジン(Sheltra)を読み込", 0), 0u) << text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
}

TEST_F(PrintWindows, QuickPrintOffersOnlyItsOnePage)
{
    // A quick print with one file and two empty slots gives a single page.
    PrintTarget target = EditorTarget();
    target.QuickPrint = true;
    target.QuickPrintFiles = {"P01.jpg", "", ""};
    std::vector<std::pair<long, long>> offered;
    // Both the offered bounds and the preset range are recorded. Declining the dialog means
    // nothing is printed.
    review_.choosePrint = [&](QWidget *, long lowest, long highest, PrintChoice &choice) {
        offered.emplace_back(lowest, highest);
        offered.emplace_back(choice.FromPage, choice.ToPage);
        return false;
    };
    OnReview(
        [&](frmReview &w) {
            EXPECT_EQ(PageBox(w), "1/1");
            // NEXTPAGE is disabled on a one-page review, so clicking it leaves the box at 1/1.
            w.Toolbar1->Click("NEXTPAGE"); // disabled
            EXPECT_EQ(PageBox(w), "1/1");
            w.Toolbar1->Click("PRINT");
        },
        target);
    EXPECT_EQ(offered, (std::vector<std::pair<long, long>>{{1, 1}, {1, 1}}));
}

// A print service that takes questions and never answers (a socket of the test's own, this
// thread's service for the test): a press of 印刷 answers within seconds, naming the service, and
// prints nothing.
TEST_F(PrintWindows, APrintServiceThatDoesNotAnswerIsNamedWithinSeconds)
{
    Ledger({1, 2, 3});
    SilentPrintService silent;
    // CUPS is pointed at the silent server. ServiceBack's destructor resets it with a null server
    // on every exit from the test, so later tests reach the default server.
    cupsSetServer(silent.Server().c_str());
    struct ServiceBack {
        ~ServiceBack() { cupsSetServer(nullptr); }
    } back;
    // A null availablePrinters makes the review ask the platform, and so the silent service, for
    // queues.
    review_.availablePrinters = nullptr; // the platform's
    // With no answer there are no printers, so reaching the dialog at all fails the test.
    review_.choosePrint = [](QWidget *, long, long, PrintChoice &) {
        ADD_FAILURE() << "a print dialog without printers";
        return false;
    };
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    double seconds = -1;
    OnReview(
        [&](frmReview &w) {
            script_->calls.clear();
            // The press is timed on a steady clock, so the check below holds even if the wall
            // clock changes.
            const auto start = std::chrono::steady_clock::now();
            Press(*w.Toolbar1, "印刷");
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_TRUE(w.isVisible());
        },
        SiteTarget());
    // The press must return within ten seconds, show one message naming the silent server, and
    // never select cups-pdf.
    EXPECT_LT(seconds, 10.0);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("印刷サービス「" + silent.Server() + "」が応答しません"), std::string::npos)
        << Texts()[0];
    EXPECT_EQ(script_->Count("Printer cups-pdf"), 0);
}

} // namespace
