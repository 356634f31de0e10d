// The viewer dialog as the control opens it (OutPreView in object mode 0): its buttons' enabling,
// the page counter and the zoom box, the printer menu, printing through the print settings, the
// save with its overwrite question, and the geometry it leaves for Resume.
#include "ViewerTesting.h"

#include "engine/control/support/DialogUnits.h"
#include "engine/control/support/ResourcePicture.h"
#include "engine/control/viewer/BitmapButton.h"
#include "engine/control/viewer/ViewerDialog.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/PrinterProperties.h"
#include "platform/ui/SaveDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ui.h"
#include "platform/win/win.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace viewertest
{
namespace
{

namespace fs = std::filesystem;

// Looks up the child whose object name is the item number written in decimal, such as "5" for item
// 5; findChild gives nullptr when no such BitmapButton exists, and most callers dereference the
// result unchecked.
BitmapButton *ButtonOf(QDialog &d, int item)
{
    return d.findChild<BitmapButton *>(QString::number(item));
}

QLineEdit *Counter(QDialog &d)
{
    // Finds the page counter by the same naming rule as ButtonOf, with the kItemPageCounter number
    // as its object name.
    return d.findChild<QLineEdit *>(QString::number(kItemPageCounter));
}

QComboBox *ZoomBox(QDialog &d)
{
    return d.findChild<QComboBox *>(QString::number(kItemZoomBox));
}

ViewerDialog &Viewer(QDialog &d)
{
    // The reference form of dynamic_cast throws std::bad_cast rather than returning null, so a
    // dialog of any other type fails the test loudly.
    return dynamic_cast<ViewerDialog &>(d);
}

void Leave(QWidget *w)
{
    // Sends a synthetic focus-out straight to the widget, without moving real focus, so whatever
    // the widget does on losing focus (reading the typed text) runs before the next line.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(w, &out);
}

// Opens the viewer of a report as the control does and runs `act` on it, answering each other
// modal window by its name.
void WithViewer(Report &r, LONG zoom, const std::function<void(QDialog &)> &act,
                const std::map<std::string, std::function<void(QDialog &)>> &others = {})
{
    // The flag is read only after OutPreView returns, so it proves the viewer was shown modally at
    // least once during that call.
    bool opened = false;
    // While this responder lives, each modal dialog is handed to the lambda and dispatched on its
    // object name: the viewer to `act`, a listed name to its handler, anything else to a test
    // failure.
    ui::ScopedModalResponder responder([&](QDialog &d) {
        const std::string name = d.objectName().toStdString();
        if (name == "ViewerDialog") {
            opened = true;
            act(d);
        } else if (others.count(name)) {
            others.at(name)(d);
        } else {
            ADD_FAILURE() << "unexpected window " << name;
        }
    });
    // Opens the preview at 0,0 sized 640 x 480, with `zoom` passed as the starting zoom; a
    // negative zoom picks a fit mode, as ZoomBoxAndZoomButtons shows.
    EXPECT_EQ(r.c->OutPreView(0, 0, 640, 480, zoom), S_OK);
    EXPECT_TRUE(opened);
}

// Holds the enabled state of the six buttons, the counter and the zoom box, in that order; the
// defaulted == compares all eight members.
struct Enabling {
    bool save, print, previous, next, zoomIn, zoomOut, counter, zoomBox;
    friend bool operator==(const Enabling &, const Enabling &) = default;
};

std::ostream &operator<<(std::ostream &o, const Enabling &e)
{
    // Prints the eight flags with no separators, so a failure reads as a digit string; with
    // default stream flags the one-page case prints 11001111.
    return o << e.save << e.print << e.previous << e.next << e.zoomIn << e.zoomOut << e.counter << e.zoomBox;
}

Enabling EnablingOf(QDialog &d)
{
    // Buttons are asked through BitmapButton::Enabled(), while the counter and zoom box use
    // QWidget::isEnabled().
    return {ButtonOf(d, kItemSave)->Enabled(),
            ButtonOf(d, kItemPrint)->Enabled(),
            ButtonOf(d, kItemPrevious)->Enabled(),
            ButtonOf(d, kItemNext)->Enabled(),
            ButtonOf(d, kItemZoomIn)->Enabled(),
            ButtonOf(d, kItemZoomOut)->Enabled(),
            Counter(d)->isEnabled(),
            ZoomBox(d)->isEnabled()};
}

TEST(ViewerDialog, ButtonsFollowThePagesExcelAndTheViewsSettings)
{
    SKIP_WITHOUT_PRINTERS();
    // Each case gives the page count, the Excel argument to Report, the view's save and print
    // switches, and the enabling and counter text expected at open.
    struct Case {
        const char *name;
        int pages;
        int excel;
        LONG saveEnable, printEnable;
        Enabling want;
        const char *counter;
    };
    // Previous is always off because the viewer opens on page 1, and Next is on only with more
    // than one page. Excel 0 turns Save off, and the host's switches at 0 turn off both Save and
    // Print even when Excel is present. Zoom stays on at 100 in every case.
    const Case cases[] = {
        {"one page", 1, 8, 1, 1, {true, true, false, false, true, true, true, true}, "1/1"},
        {"three pages", 3, 8, 1, 1, {true, true, false, true, true, true, true, true}, "1/3"},
        {"no Excel", 3, 0, 1, 1, {false, true, false, true, true, true, true, true}, "1/3"},
        {"the host's choice", 1, 8, 0, 0, {false, false, false, false, true, true, true, true}, "1/1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Report r(c.pages, c.excel);
        IXlsView *v = nullptr;
        // The settings go onto the view the control hands out, before OutPreView, so the dialog
        // reads them when it opens.
        r.c->GetXlsView(&v);
        v->SetSaveEnable(c.saveEnable);
        v->SetPrintEnable(c.printEnable);
        WithViewer(r, 100, [&](QDialog &d) {
            EXPECT_EQ(EnablingOf(d), c.want);
            EXPECT_EQ(Counter(d)->text().toStdString(), c.counter);
            // Part 1 of the status bar shows the sheet name "S", and part 0 must contain the
            // character searched for.
            auto *status = d.findChild<ui::StatusBar *>(QString::number(kItemStatusBar));
            EXPECT_EQ(status->PartText(1), "S");
            EXPECT_NE(status->PartText(0).find("縦"), std::string::npos);
            EXPECT_EQ(d.windowTitle(), "Vendrake Viewer");
        });
    }
    // A view of no pages: everything that needs one is off. (The control never opens it so; the
    // dialog stands on its own.)
    Report empty(0);
    bool shown = false;
    // RunViewerDialog is called directly, without the control, because the control's path is not
    // used for an empty view.
    ui::ScopedModalResponder responder([&](QDialog &d) {
        shown = true;
        EXPECT_EQ(EnablingOf(d), (Enabling{false, false, false, false, false, false, false, false}));
    });
    // Arguments are the view, a null second argument, zoom 100, 0, the geometry and the caption.
    RunViewerDialog(*empty.view, nullptr, 100, 0, ViewerGeometry{0, 0, 640, 480}, u"caption");
    EXPECT_TRUE(shown);
}

// The dialog's template is 326 x 228 dialog units of its font, "ＭＳ Ｐゴシック" 9 points; it is
// never made smaller. Its small icon is the engine's icon 208.
TEST(ViewerDialog, ItsIconAndItsTemplatesSizeInUnitsOfItsFont)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(1);
    WithViewer(r, 100, [&](QDialog &d) {
        EXPECT_EQ(d.font(), DialogFont());
        // The 326 x 228 template is converted through the dialog font. The EXPECT_NE that follows
        // guards that the conversion is not the identity, so the minimum really is in dialog
        // units.
        const QSize smallest = DialogUnits(d.font()).Size(326, 228);
        EXPECT_NE(smallest, QSize(326, 228)) << "units, not pixels";
        EXPECT_EQ(d.minimumSize(), smallest);
        // Asking for 100 x 100 must leave the dialog at its minimum size, because the dialog never
        // shrinks below its template.
        d.resize(100, 100);
        EXPECT_EQ(d.size(), smallest);
        const QImage icon = ResourcePicture(208, "ICON");
        ASSERT_EQ(icon.size(), QSize(16, 16));
        // The window icon is rendered at 16 x 16 and converted to the resource image's format, so
        // the two compare pixel for pixel.
        EXPECT_EQ(d.windowIcon().pixmap(16, 16).toImage().convertToFormat(icon.format()), icon);
    });
}

TEST(ViewerDialog, PageCounterAndButtonsGoToPagesWithinTheReport)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(5);
    WithViewer(r, 100, [&](QDialog &d) {
        ViewerDialog &viewer = Viewer(d);
        struct Step {
            std::function<void()> act;
            const char *counter;
            bool previous, next;
        };
        // Trace from page 1 of 5: Next gives 2. Typed "0" clamps up to 1, and "99" clamps down to
        // 5. Next on the last page stays at 5. "3/10" committed with Return keeps only the leading
        // 3. Previous then gives 2.
        const Step steps[] = {
            {[&] { QTest::mouseClick(ButtonOf(d, kItemNext), Qt::LeftButton); }, "2/5", true, true},
            {[&] { Counter(d)->setText("0"), Leave(Counter(d)); }, "1/5", false, true},
            {[&] { Counter(d)->setText("99"), Leave(Counter(d)); }, "5/5", true, false},
            {[&] { QTest::mouseClick(ButtonOf(d, kItemNext), Qt::LeftButton); }, "5/5", true, false},
            {[&] { Counter(d)->setText("3/10"), QTest::keyClick(&d, Qt::Key_Return); }, "3/5", true, true},
            {[&] { QTest::mouseClick(ButtonOf(d, kItemPrevious), Qt::LeftButton); }, "2/5", true, true},
        };
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(i);
            steps[i].act();
            EXPECT_EQ(Counter(d)->text().toStdString(), steps[i].counter);
            EXPECT_EQ(ButtonOf(d, kItemPrevious)->Enabled(), steps[i].previous);
            EXPECT_EQ(ButtonOf(d, kItemNext)->Enabled(), steps[i].next);
            LONG page = 0;
            r.view->GetPage(&page);
            // Each step also checks that the page the view reports agrees with the page the dialog
            // shows.
            EXPECT_EQ(page, viewer.PageShown());
        }
        // A disabled button draws its disabled image and sends nothing.
        EXPECT_EQ(ButtonOf(d, kItemNext)->Drawn(), BitmapButton::Normal);
        Counter(d)->setText("5");
        Leave(Counter(d));
        EXPECT_EQ(ButtonOf(d, kItemNext)->Drawn(), BitmapButton::Disabled);
        QTest::mouseClick(ButtonOf(d, kItemNext), Qt::LeftButton);
        // The click on the disabled Next must leave the viewer on page 5.
        EXPECT_EQ(viewer.PageShown(), 5);
    });
}

// Every button lies uncovered where it is drawn, and a click at its on-screen centre reaches it.
TEST(ViewerDialog, EveryButtonAnswersAClickWhereItIsDrawn)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(5);
    WithViewer(r, 100, [&](QDialog &d) {
        for (int item : {kItemSave, kItemPrint, kItemPrevious, kItemNext, kItemZoomIn, kItemZoomOut}) {
            SCOPED_TRACE(item);
            BitmapButton *button = ButtonOf(d, item);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            // childAt at the button's centre must return the button itself; any sibling laid over
            // it would be returned instead.
            EXPECT_EQ(d.childAt(button->mapTo(&d, button->rect().center())), button);
        }
        BitmapButton *next = ButtonOf(d, kItemNext);
        const QPoint centre = next->mapTo(&d, next->rect().center());
        // The click goes to whatever widget really lies at the centre point, as a user's click
        // would, rather than straight to the button.
        QWidget *hit = d.childAt(centre);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(&d, centre));
        EXPECT_EQ(Counter(d)->text().toStdString(), "2/5");
    });
}

TEST(ViewerDialog, ZoomBoxAndZoomButtons)
{
    SKIP_WITHOUT_PRINTERS();
    Report r(2);
    WithViewer(r, -2, [&](QDialog &d) {
        QComboBox *box = ZoomBox(d);
        // Opened with zoom -2, the box starts at entry 1, the fit entry whose text the next line
        // checks.
        EXPECT_EQ(box->currentIndex(), 1);
        EXPECT_EQ(box->currentText(), "横に合わせる");
        // Replaces the box's text by typing, then commits it with a focus-out, as a user leaving
        // the field would.
        const auto type = [&](const char *text) {
            box->lineEdit()->clear();
            QTest::keyClicks(box->lineEdit(), text);
            Leave(box->lineEdit());
        };
        struct Step {
            const char *name;
            std::function<void()> act;
            const char *shown;
            LONG zoom;
            bool zoomIn, zoomOut;
        };
        // Trace: typed 10 rises to the 20% floor, which turns zoom-out off. + then adds 10 to
        // reach 30. Entry 7 picks 600, the top, which turns zoom-in off. A further zoom-in stays
        // at 600. A typed "150%" is read with its percent sign.
        const Step steps[] = {
            {"10 typed becomes 20", [&] { type("10"); }, "20%", 20, true, false},
            {"+ adds 10", [&] { QTest::mouseClick(ButtonOf(d, kItemZoomIn), Qt::LeftButton); }, "30%", 30,
             true, true},
            {"600 chosen", [&] { box->setCurrentIndex(7), box->activated(7); }, "600%", 600, false, true},
            {"+ at 600 keeps 600", [&] { Viewer(d).Command(kItemZoomIn); }, "600%", 600, false, true},
            {"typed 150%", [&] { type("150%"); }, "150%", 150, true, true},
        };
        for (const Step &s : steps) {
            SCOPED_TRACE(s.name);
            s.act();
            EXPECT_EQ(box->currentText().toStdString(), s.shown);
            EXPECT_EQ(r.view->GetZoomPercent(), s.zoom);
            EXPECT_EQ(ButtonOf(d, kItemZoomIn)->Enabled(), s.zoomIn);
            EXPECT_EQ(ButtonOf(d, kItemZoomOut)->Enabled(), s.zoomOut);
        }
        // "-" in a fit mode starts from the zoom that fit shows.
        box->setCurrentIndex(0);
        box->activated(0);
        // Entry 0 is a fit mode, so the zoom read here is whatever fit produced, not a value from
        // the list.
        const LONG fit = r.view->GetZoomPercent();
        QTest::mouseClick(ButtonOf(d, kItemZoomOut), Qt::LeftButton);
        // Zoom-out subtracts 10 from the fitted zoom with 20 as the floor; for example, a fit of
        // 25 gives 20, not 15.
        EXPECT_EQ(r.view->GetZoomPercent(), std::max<LONG>(fit - 10, 20));
    });
}

TEST(ViewerDialog, PrintSettingsPrintThroughTheControl)
{
    SKIP_WITHOUT_PRINTERS();
    struct Case {
        const char *name;
        const char *radio;
        const char *pages; // typed into the page box
        HRESULT printResult;
        bool held;
        std::string sent;
        std::string box; // the title of the box the user is told in; empty: none
    };
    // The radios are found by object name: 237 sends every page as "1-9999", 225 the page shown,
    // and 228 the pages typed. errPrintStart brings a box titled "Error". errPrintEnd with a held
    // job brings an information box titled "印刷" carrying the queue's own words.
    const Case cases[] = {
        {"every page", "237", "", 0, false, "1-9999", ""},
        {"the page shown", "225", "", 0, false, "2", ""},
        {"pages chosen", "228", "1,3", 0, false, "1,3", ""},
        // A print the queue refused fails: the user is told.
        {"refused by the queue", "237", "", errPrintStart, false, "1-9999", "Error"},
        // Jobs a stopped queue holds print once it is started: the user is told so, not of a failure.
        {"held on a stopped queue", "237", "", errPrintEnd, true, "1-9999", "印刷"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Report(3, 0) gives three pages and no Excel, which is why box 241 must be disabled.
        Report r(3, 0);
        r.view->printResult = c.printResult;
        r.view->printHeld = c.held;
        r.view->printReason = "the queue's words";
        ui::ScopedMsgBoxResponder answers([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedPopupResponder menu(
            [](const std::vector<ui::PopupItem> &) { return std::to_string(kCommandPrintSettings); });
        WithViewer(r, 100,
                   [&](QDialog &d) {
                       // Next is pressed first, so the page shown is 2, and the settings dialog
                       // copies it into page box 221.
                       EXPECT_EQ(clickthrough::PressButton(d, *ButtonOf(d, kItemNext)), "");
                       EXPECT_EQ(clickthrough::PressButton(d, *ButtonOf(d, kItemPrint)), "");
                   },
                   {{"PrintSettingsDialog", [&](QDialog &s) {
                         EXPECT_EQ(s.findChild<QLineEdit *>("221")->text(), "2");
                         EXPECT_TRUE(s.findChild<QRadioButton *>("237")->isChecked());
                         EXPECT_FALSE(s.findChild<QLineEdit *>("221")->isEnabled());
                         EXPECT_FALSE(s.findChild<QCheckBox *>("241")->isEnabled()); // no Excel
                         EXPECT_EQ(clickthrough::PressButton(s, *s.findChild<QRadioButton *>(c.radio)), "");
                         // Page box 221 is enabled only while radio 228 is checked.
                         EXPECT_EQ(s.findChild<QLineEdit *>("221")->isEnabled(),
                                   std::string(c.radio) == "228");
                         if (*c.pages)
                             s.findChild<QLineEdit *>("221")->setText(c.pages);
                         // Copies box 233 set to 3 must reach the recorded job's copies.
                         s.findChild<QLineEdit *>("233")->setText("3");
                         EXPECT_EQ(clickthrough::PressButton(s, *s.findChild<QPushButton *>("1")), "");
                     }}});
        // Exactly one job must reach the view per case, including the refused and held ones.
        ASSERT_EQ(r.view->prints.size(), 1u);
        EXPECT_EQ(r.view->prints[0].document, "Vendrake ver1.0");
        EXPECT_EQ(r.view->prints[0].pages, c.sent);
        EXPECT_EQ(r.view->prints[0].copies, 3);
        // Compares the title of the last message box shown, or "" when none appeared, with the
        // case's expected box.
        EXPECT_EQ(ui::MsgBoxCalls().empty() ? "" : ui::MsgBoxCalls().back().title, c.box);
        if (c.held) {
            EXPECT_EQ(ui::MsgBoxCalls().back().text, "the queue's words");
            EXPECT_EQ(ui::MsgBoxCalls().back().icon, ui::vbInformation);
        }
    }
}

TEST(ViewerDialog, PrinterMenuListsTheQueuesAndSelectsOne)
{
    SKIP_WITHOUT_PRINTERS();
    // The menu lists the queues this test lists, whatever other tests add or remove meanwhile.
    const print::KeepAnswers oneState;
    const std::vector<std::string> queues = print::Printers();
    if (!QueueThere("PDF-MARGINS"))
        GTEST_SKIP() << "needs the second queue of scripts/cups-queue";
    ASSERT_GE(queues.size(), 2u);
    Report r(2);
    std::vector<std::vector<ui::PopupItem>> shown;
    std::string pick;
    ui::ScopedPopupResponder menu([&](const std::vector<ui::PopupItem> &items) {
        shown.push_back(items);
        return pick;
    });
    ui::ScopedPrinterPropertiesResponder properties(
        [](const ui::PrinterPropertiesCall &) { return std::nullopt; });
    WithViewer(r, 100, [&](QDialog &d) {
        ViewerDialog &viewer = Viewer(d);
        const std::string first = r.view->View().printerName;
        int other = 0;
        // Finds the first queue whose name differs from the current printer; menu command ids
        // count up from kCommandFirstPrinter in list order.
        while (queues[static_cast<std::size_t>(other)] == first)
            ++other;
        pick = std::to_string(kCommandFirstPrinter + other);
        // Print opens the menu, and the responder's answer, `pick`, selects that queue as the
        // view's printer.
        QTest::mouseClick(ButtonOf(d, kItemPrint), Qt::LeftButton);
        EXPECT_EQ(r.view->View().printerName, queues[static_cast<std::size_t>(other)]);
        EXPECT_EQ(viewer.SelectedPrinter(), other);
        // The properties command opens the properties dialog for the queue now selected; the
        // responder answers nullopt.
        pick = std::to_string(kCommandProperties);
        QTest::mouseClick(ButtonOf(d, kItemPrint), Qt::LeftButton);
        ASSERT_EQ(ui::PrinterPropertiesCalls().size(), 1u);
        EXPECT_EQ(ui::PrinterPropertiesCalls()[0].printer, queues[static_cast<std::size_t>(other)]);
        // An empty answer chooses nothing, but the menu is still recorded, making three menus in
        // all.
        pick = "";
        QTest::mouseClick(ButtonOf(d, kItemPrint), Qt::LeftButton);
    });
    ASSERT_EQ(shown.size(), 3u);
    const std::vector<ui::PopupItem> &items = shown.back();
    // Two command items and a separator come first, then at most kMenuPrinters queues in list
    // order; for example, two queues give five items.
    ASSERT_EQ(items.size(), 3 + std::min<std::size_t>(queues.size(), kMenuPrinters));
    EXPECT_EQ(items[0].key, "5000");
    EXPECT_EQ(items[1].key, "5001");
    EXPECT_TRUE(items[2].separator);
    for (std::size_t i = 3; i < items.size(); ++i) {
        EXPECT_EQ(items[i].caption, queues[i - 3]);
        EXPECT_EQ(items[i].checked, items[i].caption == r.view->View().printerName);
    }
}

TEST(ViewerDialog, SaveAsksBeforeOverwritingAndKeepsThePathChosen)
{
    SKIP_WITHOUT_PRINTERS();
    const TempFolder work;
    // Pointing XDG_CONFIG_HOME at the temporary folder puts Vendrake.ini under work/kesmar, which
    // is where the next lines seed SAVEPATH.
    const ScopedEnv config("XDG_CONFIG_HOME", work.path().string());
    fs::create_directories(work.path() / "kesmar");
    std::ofstream(work.path() / "kesmar" / "Vendrake.ini") << "[PreView]\r\nSAVEPATH=/old/book.xls\r\n";
    const fs::path target = work.path() / "out.xls";
    struct Case {
        const char *name;
        bool exists;
        int answer;
        int filter;
        std::vector<LONG> made;
        std::string message;
    };
    // Filter 0 makes an Excel 97 book and filter 1 an Excel 95 one. Answering No to the overwrite
    // question makes nothing and leaves the old file's "mine" in place.
    const Case cases[] = {
        {"a new file", false, 0, 0, {97}, "保存しました"},
        {"over a file, No", true, ui::vbNo, 1, {}, ""},
        {"over a file, Yes, as Excel 95", true, ui::vbYes, 1, {95}, "保存しました"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        if (c.exists)
            std::ofstream(target) << "mine";
        Report r(1);
        std::vector<ui::MsgBoxCall> asked;
        ui::ScopedMsgBoxResponder answers([&](const ui::MsgBoxCall &call) {
            asked.push_back(call);
            // Only the yes/no overwrite question gets the case's answer; every other box is
            // answered OK.
            return call.buttons == ui::vbYesNo ? c.answer : ui::vbOK;
        });
        ui::ScopedSaveDialogResponder save([&](const ui::SaveDialogCall &call) {
            // The save dialog must start at the SAVEPATH seeded in the ini, with filter 0
            // preselected among two filters.
            EXPECT_EQ(call.startPath, "/old/book.xls");
            EXPECT_EQ(call.filter, 0);
            EXPECT_EQ(call.filters.size(), 2u);
            return ui::SaveDialogAnswer{target.string(), c.filter};
        });
        WithViewer(r, 100, [&](QDialog &d) { QTest::mouseClick(ButtonOf(d, kItemSave), Qt::LeftButton); });
        EXPECT_EQ(r.excel->made, c.made);
        // SAVEPATH holds the chosen path afterwards in every case, even after answering No.
        EXPECT_EQ(win::GetProfileString("Vendrake.ini", "PREVIEW", "SAVEPATH", ""), target.string());
        std::ifstream in(target);
        std::stringstream content;
        content << in.rdbuf();
        // The fake Excel writes "workbook " followed by the version, so the content shows which
        // format, if any, was made.
        const std::string expected = c.made.empty() ? "mine" : "workbook " + std::to_string(c.made[0]);
        EXPECT_EQ(content.str(), expected);
        // `asked` is empty only when neither a completion message nor an overwrite question is
        // expected.
        ASSERT_EQ(asked.empty(), c.message.empty() && !c.exists);
        if (c.exists) {
            EXPECT_EQ(asked[0].text, "ファイルが既に存在します。\n上書きしますか？");
            // The overwrite question is titled with the full target path.
            EXPECT_EQ(asked[0].title, target.string());
        }
        if (!c.message.empty()) {
            EXPECT_EQ(asked.back().text, c.message);
        }
        // The ini is rewritten so that the next case's save dialog again starts from the old path.
        std::ofstream(work.path() / "kesmar" / "Vendrake.ini") << "[PreView]\r\nSAVEPATH=/old/book.xls\r\n";
    }
}

TEST(ViewerDialog, TheSaveDialogsOwnButtonsReadJapanese)
{
    SKIP_WITHOUT_PRINTERS();
    const TempFolder work;
    const ScopedEnv config("XDG_CONFIG_HOME", work.path().string());
    Report r(1);
    QStringList captions;
    // The dialog named "SaveDialog" has its button captions collected and is then rejected, so
    // nothing is saved.
    WithViewer(r, 100, [](QDialog &d) { QTest::mouseClick(ButtonOf(d, kItemSave), Qt::LeftButton); },
               {{"SaveDialog", [&captions](QDialog &d) {
                     for (const QAbstractButton *b : d.findChild<QDialogButtonBox *>()->buttons())
                         captions << b->text();
                     d.reject();
                 }}});
    // "保存" need only appear somewhere in the joined captions, while "キャンセル" must be one caption
    // exactly.
    EXPECT_TRUE(captions.join('|').contains("保存")) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.contains("キャンセル")) << captions.join('|').toStdString();
}

TEST(ViewerDialog, ClosingLeavesItsGeometryForResumeAndTheCleanUpClosesIt)
{
    SKIP_WITHOUT_PRINTERS();
    const TempFolder work;
    const ScopedEnv config("XDG_CONFIG_HOME", work.path().string());
    fs::create_directories(work.path() / "kesmar");
    // Seeds the geometry that Resume must open the viewer with: position 10,20, size 700 x 520.
    std::ofstream(work.path() / "kesmar" / "Vendrake.ini")
        << "[PreView]\r\nx=10\r\ny=20\r\nWidth=700\r\nHeight=520\r\n";
    Report r(2);
    QPoint opened;
    QSize size;
    {
        // The braces end this responder before the second one below is made, so each modal run is
        // answered only once.
        ui::ScopedModalResponder responder([&](QDialog &d) {
            opened = d.pos();
            size = d.size();
            // Zoom-in from 100 gives 110, the Zoom value expected in the ini after the dialog
            // closes.
            QTest::mouseClick(ButtonOf(d, kItemZoomIn), Qt::LeftButton);
            d.move(33, 44);
            d.resize(720, 530);
            // Escape must close the dialog at once; the geometry it leaves is the moved and
            // resized one, 33,44 at 720 x 530.
            QTest::keyClick(&d, Qt::Key_Escape);
            EXPECT_FALSE(d.isVisible());
        });
        r.c->Resume();
    }
    EXPECT_EQ(opened, QPoint(10, 20));
    EXPECT_EQ(size, QSize(700, 520));
    const auto key = [](const char *name) { return win::GetProfileInt("Vendrake.ini", "PreView", name, -1); };
    EXPECT_EQ(key("x"), 33);
    EXPECT_EQ(key("y"), 44);
    EXPECT_EQ(key("Width"), 720);
    EXPECT_EQ(key("Height"), 530);
    EXPECT_EQ(key("Zoom"), 110);

    // Out.Cancel2 while the viewer is open discards the pages and closes it.
    bool closed = false;
    ui::ScopedModalResponder responder([&](QDialog &d) {
        // OutCancel2 is called while the viewer is running modally, and the dialog must already be
        // hidden when it returns.
        EXPECT_EQ(r.c->OutCancel2(), S_OK);
        closed = !d.isVisible();
    });
    r.c->OutPreView(0, 0, 640, 480, 100);
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace viewertest
