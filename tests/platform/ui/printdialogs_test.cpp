// The print, printer properties and save dialogs driven as a user drives them, their test
// answers, the popup menu's separators and the status bar's parts.
#include "platform/ui/PopupMenu.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/PrinterProperties.h"
#include "platform/ui/ProgressBox.h"
#include "platform/ui/SaveDialog.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ui.h"
#include "tests/support/ClickThrough.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// Each printer gives name, status, type, location and comment, in the order the labels are checked
// below.
ui::PrintDialogCall TwoPrinters()
{
    ui::PrintDialogCall call;
    call.printers = {{"PDF", "準備完了", "Generic CUPS-PDF", "here", "the PDF queue"},
                     {"Office", "停止", "Laser 9", "2F", "by the door"}};
    call.printer = "office"; // not the queue's spelling: the first is selected then
    call.copies = 2;
    return call;
}

TEST(PrintDialog, TheUserPicksAPrinterSeesItsFactsAndSetsCopiesCollationAndRange)
{
    struct Case {
        const char *name;
        bool offerRange;
        bool withProperties;
    };
    // Runs the dialog once with neither optional part and once with both the page range field and
    // the properties button.
    for (const Case c : {Case{"plain", false, false}, Case{"with range and properties", true, true}}) {
        SCOPED_TRACE(c.name);
        ui::PrintDialogCall call = TwoPrinters();
        call.offerPageRange = c.offerRange;
        std::vector<std::string> propertiesOf;
        // The dialog offers a properties button only when this callback is set.
        if (c.withProperties)
            call.properties = [&](QWidget *, const std::string &p) { propertiesOf.push_back(p); };
        // The responder runs while the modal dialog is open and drives it by object names; the
        // answer is read after it closes.
        ui::ScopedModalResponder responder([&](QDialog &w) {
            auto *printer = w.findChild<QComboBox *>("printer");
            ASSERT_NE(printer, nullptr);
            // No printer is named exactly "office", so the first one, PDF, is selected.
            EXPECT_EQ(printer->currentText(), "PDF");
            EXPECT_EQ(w.findChild<QLabel *>("status")->text(), "準備完了");
            // Changing the selection refreshes status, type, location and comment from the second
            // printer's entry.
            printer->setCurrentIndex(1);
            EXPECT_EQ(w.findChild<QLabel *>("status")->text(), "停止");
            EXPECT_EQ(w.findChild<QLabel *>("type")->text(), "Laser 9");
            EXPECT_EQ(w.findChild<QLabel *>("location")->text(), "2F");
            EXPECT_EQ(w.findChild<QLabel *>("comment")->text(), "by the door");
            EXPECT_EQ(w.findChild<QSpinBox *>("copies")->value(), 2);
            w.findChild<QSpinBox *>("copies")->setValue(3);
            w.findChild<QCheckBox *>("collate")->setChecked(true);
            auto *range = w.findChild<QLineEdit *>("pageRange");
            EXPECT_EQ(range != nullptr, c.offerRange);
            if (range)
                range->setText(" 2,4-5 ");
            auto *properties = w.findChild<QPushButton *>("properties");
            EXPECT_EQ(properties != nullptr, c.withProperties);
            if (properties)
                properties->click();
            w.findChild<QPushButton *>("ok")->click();
        });
        const auto answer = ui::ShowPrintDialog(nullptr, call);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->printer, "Office");
        EXPECT_EQ(answer->copies, 3);
        EXPECT_TRUE(answer->collate);
        // Without the range field the answer's range is empty.
        EXPECT_EQ(answer->pageRange, c.offerRange ? "2,4-5" : "");
        EXPECT_EQ(propertiesOf,
                  c.withProperties ? std::vector<std::string>{"Office"} : std::vector<std::string>{});
    }
}

// The dialog's own words are full-width, as the rest of the program's, and every label with an
// access key has the control the key leads to, so its "&" marks the key instead of showing.
TEST(PrintDialog, ItsWordsAreFullWidthAndItsLabelsShowTheirKeys)
{
    ui::PrintDialogCall call = TwoPrinters();
    call.offerPageRange = true;
    call.properties = [](QWidget *, const std::string &) {};
    ui::ScopedModalResponder responder([](QDialog &w) {
        std::vector<QString> words;
        for (const QLabel *label : w.findChildren<QLabel *>()) {
            words.push_back(label->text());
            // A label with "&" and no buddy would show the ampersand instead of marking a key.
            if (label->text().contains('&')) {
                EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
            }
            if (label->text().startsWith("プリンタ名")) {
                EXPECT_EQ(label->buddy(), w.findChild<QComboBox *>("printer"));
            }
        }
        for (const QGroupBox *box : w.findChildren<QGroupBox *>())
            words.push_back(box->title());
        for (const QAbstractButton *button : w.findChildren<QAbstractButton *>())
            words.push_back(button->text());
        // U+FF61 to U+FF9F is Unicode's half-width katakana and punctuation block; any such
        // character in a label, group title or button text fails the test.
        const auto halfWidthKana = [](QChar c) { return c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F; };
        for (const QString &text : words) {
            EXPECT_FALSE(std::any_of(text.begin(), text.end(), halfWidthKana)) << text.toStdString();
        }
        // This exact caption, with access key N, must be among the dialog's words.
        EXPECT_NE(std::find(words.begin(), words.end(), "プリンタ名(&N):"), words.end());
        w.findChild<QPushButton *>("cancel")->click();
    });
    EXPECT_FALSE(ui::ShowPrintDialog(nullptr, call).has_value());
}

TEST(PrintDialog, CancelAndTheTestAnswer)
{
    {
        // The block ends before the next responder is set up, so this one no longer answers
        // dialogs.
        ui::ScopedModalResponder responder([](QDialog &w) { w.findChild<QPushButton *>("cancel")->click(); });
        EXPECT_FALSE(ui::ShowPrintDialog(nullptr, TwoPrinters()).has_value());
    }
    // With this responder no dialog is shown: the call is recorded and the lambda's answer
    // returned, here the last printer with 4 copies.
    ui::ScopedPrintDialogResponder answers([](const ui::PrintDialogCall &call) {
        return ui::PrintDialogAnswer{call.printers.back().name, 4, false, ""};
    });
    const auto answer = ui::ShowPrintDialog(nullptr, TwoPrinters());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->printer, "Office");
    // The recorded call keeps the request's copies, 2, not the answer's 4.
    ASSERT_EQ(ui::PrintDialogCalls().size(), 1u);
    EXPECT_EQ(ui::PrintDialogCalls()[0].copies, 2);
}

TEST(PrinterProperties, OffersOnlyWhatThePrinterTakesAndAnswersTheChoice)
{
    ui::PrinterPropertiesCall call;
    call.printer = "PDF";
    // Each paper is a code with its name; the answer carries the code, so choosing index 1 answers
    // 13.
    call.papers = {{9, "A4"}, {13, "B5 (JIS)"}};
    call.qualities = {{-4, "300 dpi"}};
    call.colourAvailable = true;
    call.duplexAvailable = false;
    call.current = {9, 1, -4, 2, 1};
    ui::ScopedModalResponder responder([](QDialog &w) {
        // Duplex is disabled because the printer lacks it, quality because only one is offered.
        EXPECT_FALSE(w.findChild<QComboBox *>("duplex")->isEnabled());
        EXPECT_FALSE(w.findChild<QComboBox *>("quality")->isEnabled());
        // Current colour 2 shows "カラー"; selecting index 0 then answers colour 1.
        EXPECT_EQ(w.findChild<QComboBox *>("colour")->currentText(), "カラー");
        w.findChild<QComboBox *>("paper")->setCurrentIndex(1);
        w.findChild<QComboBox *>("orientation")->setCurrentIndex(1);
        w.findChild<QComboBox *>("colour")->setCurrentIndex(0);
        w.findChild<QPushButton *>("ok")->click();
    });
    const auto answer = ui::ShowPrinterProperties(nullptr, call);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->paper, 13);
    EXPECT_EQ(answer->orientation, 2);
    EXPECT_EQ(answer->quality, -4);
    EXPECT_EQ(answer->colour, 1);
    // Duplex is left alone and keeps its current value.
    EXPECT_EQ(answer->duplex, 1);
}

TEST(SaveDialog, TellsWhichOfTwoFiltersOfOneExtensionWasChosen)
{
    ui::SaveDialogCall call{
        "Excelファイルへの保存", "", {{"Excel 97-2002 ﾌｧｲﾙ", "*.xls"}, {"Excel 95 ﾌｧｲﾙ", "*.xls"}}, 1, "xls"};
    ui::ScopedModalResponder responder([](QDialog &w) {
        auto &dialog = dynamic_cast<QFileDialog &>(w);
        // Qt shows a filter as its name followed by its pattern in brackets.
        EXPECT_EQ(dialog.selectedNameFilter(), "Excel 95 ﾌｧｲﾙ (*.xls)");
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        dialog.selectNameFilter("Excel 97-2002 ﾌｧｲﾙ (*.xls)");
        dialog.selectFile("/tmp/out.xls");
        static_cast<QDialog &>(dialog).done(QDialog::Accepted);
    });
    const auto answer = ui::ChooseSaveFile(nullptr, call);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->path, "/tmp/out.xls");
    // The user switched to the first filter, so the answer's filter is 0.
    EXPECT_EQ(answer->filter, 0);

    // This responder answers without a dialog; returning nullopt acts as a cancel.
    ui::ScopedSaveDialogResponder answers([](const ui::SaveDialogCall &) { return std::nullopt; });
    EXPECT_FALSE(ui::ChooseSaveFile(nullptr, call).has_value());
    ASSERT_EQ(ui::SaveDialogCalls().size(), 1u);
    // The recorded call keeps the filter as requested, 1.
    EXPECT_EQ(ui::SaveDialogCalls()[0].filter, 1);
}

// A dialog's buttons must answer a click where they are drawn: a button another widget covers
// works when called but never for the user.
TEST(DialogButtons, AnswerAClickAtTheirCentres)
{
    // ClickAtCentre fills why with the reason when a click at the button's centre does not reach
    // it, so an empty why means the button took the click.
    const auto clickAtCentre = [](QDialog &w, const char *name) {
        auto *button = w.findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr) << name;
        std::string why;
        EXPECT_TRUE(clickthrough::detail::ClickAtCentre(w, *button, why)) << name << ": " << why;
        EXPECT_EQ(why, "") << name;
    };
    {
        SCOPED_TRACE("print dialog");
        ui::PrintDialogCall call = TwoPrinters();
        call.offerPageRange = true;
        int propertiesShown = 0;
        call.properties = [&](QWidget *, const std::string &) { ++propertiesShown; };
        ui::ScopedModalResponder responder([&](QDialog &w) {
            // Clicks every control except ok and cancel: missed lists those that did not take the
            // click, clicked those that did, here only the properties button.
            const auto report = clickthrough::ClickEveryControl(w, {"ok", "cancel"});
            EXPECT_EQ(report.missed, std::vector<std::string>{});
            EXPECT_EQ(report.clicked, std::vector<std::string>{"properties"});
            clickAtCentre(w, "ok");
        });
        EXPECT_TRUE(ui::ShowPrintDialog(nullptr, call).has_value());
        // The properties click reached the callback exactly once.
        EXPECT_EQ(propertiesShown, 1);
    }
    {
        SCOPED_TRACE("print dialog, cancel");
        ui::ScopedModalResponder responder([&](QDialog &w) { clickAtCentre(w, "cancel"); });
        EXPECT_FALSE(ui::ShowPrintDialog(nullptr, TwoPrinters()).has_value());
    }
    // ok must answer and cancel must not.
    for (const char *button : {"ok", "cancel"}) {
        SCOPED_TRACE(std::string("printer properties, ") + button);
        ui::PrinterPropertiesCall call;
        call.printer = "PDF";
        call.papers = {{9, "A4"}};
        call.current = {9, 1, -4, 1, 1};
        ui::ScopedModalResponder responder([&](QDialog &w) { clickAtCentre(w, button); });
        EXPECT_EQ(ui::ShowPrinterProperties(nullptr, call).has_value(), std::string(button) == "ok");
    }
    {
        SCOPED_TRACE("progress box");
        ui::ProgressBox box("印刷中");
        // Showing the box and processing events lays it out, so the stop button has a place on
        // screen to click.
        box.show();
        box.ShowProgress(1, 3);
        QApplication::processEvents();
        std::string why;
        EXPECT_TRUE(clickthrough::detail::ClickAtCentre(box, *box.StopButton(), why));
        EXPECT_EQ(why, "");
        EXPECT_TRUE(box.StopPressed());
    }
}

TEST(PopupMenu, ASeparatorIsShownButNeverChosen)
{
    ui::PopupMenu menu;
    menu.AddItem("5000", "ﾌﾟﾘﾝﾀの設定(&S)");
    menu.AddSeparator();
    menu.AddItem("5010", "PDF");
    menu.SetItemChecked("5010", true);
    // "" stands for choosing nothing and "5010" for the PDF item; Popup returns the responder's
    // answer as given.
    for (const std::string pick : {"", "5010"}) {
        ui::ScopedPopupResponder responder([&](const std::vector<ui::PopupItem> &items) {
            // Items keep the order they were added in: the separator is at index 1, the checked
            // PDF item at 2.
            EXPECT_TRUE(items[1].separator);
            EXPECT_TRUE(items[2].checked);
            return pick;
        });
        EXPECT_EQ(menu.Popup(nullptr, {}), pick);
    }
}

TEST(StatusBar, PartsEndAtTheirRightEdgesAndKeepTheirTexts)
{
    ui::StatusBar bar;
    bar.resize(400, 20);
    // Each number is a part's right edge in pixels: part 0 runs to 100, part 1 from 100 to 200.
    bar.SetParts({100, 200});
    bar.SetPartText(1, "Sheet1");
    // There is no part 5, so this text is not kept and reads back empty at the end.
    bar.SetPartText(5, "nowhere");
    EXPECT_EQ(bar.PartRect(0).left(), 0);
    // Part 0's rectangle ends at 97, three pixels short of its edge at 100, while part 1 starts at
    // 100.
    EXPECT_EQ(bar.PartRect(0).right(), 97);
    EXPECT_EQ(bar.PartRect(1).left(), 100);
    // A last edge of -1 stretches the part to the bar's width, so its rectangle ends at 397 in the
    // 400-pixel bar; the text of part 1 survives the new parts.
    bar.SetParts({100, 200, -1});
    EXPECT_EQ(bar.PartText(1), "Sheet1");
    EXPECT_EQ(bar.PartRect(2).right(), 397);
    EXPECT_EQ(bar.PartText(5), "");
}

} // namespace
