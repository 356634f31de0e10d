// A program that says nobody can answer its windows (a host without a display): each window no
// responder answers gets its cancel button's answer (a message box its default button's) without
// being shown, and the texts of the boxes are kept for the program to report.
#include "platform/ui/ColourDialog.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/OpenFileDialog.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/PrinterProperties.h"
#include "platform/ui/SaveDialog.h"
#include "platform/ui/ui.h"

#include <QDialog>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

struct ScopedUnattended {
    ScopedUnattended() { ui::SetUnattended(true); }
    ~ScopedUnattended()
    {
        ui::SetUnattended(false);
        ui::TakeUnansweredTexts();
    }
};

TEST(Unattended, MessageBoxesAnswerTheirDefaultButtonAndKeepTheirTexts)
{
    const ScopedUnattended unattended;
    ASSERT_TRUE(ui::NobodyToAnswer()); // the tests' platform is offscreen
    struct Case {
        int buttons;
        int answer;
    };
    const Case cases[] = {
        {ui::vbOKOnly | ui::vbCritical, ui::vbOK},
        {ui::vbOKCancel, ui::vbOK},
        {ui::vbOKCancel | ui::vbDefaultButton2, ui::vbCancel},
        {ui::vbYesNo | ui::vbDefaultButton2, ui::vbNo},
        {ui::vbYesNoCancel | ui::vbDefaultButton3, ui::vbCancel},
        {ui::vbAbortRetryIgnore | ui::vbDefaultButton2, ui::vbRetry},
    };
    std::vector<std::string> texts;
    for (const Case &c : cases) {
        texts.push_back("box " + std::to_string(c.buttons));
        EXPECT_EQ(ui::MsgBox(texts.back(), c.buttons, "エラー"), c.answer) << c.buttons;
    }
    EXPECT_EQ(ui::TakeUnansweredTexts(), texts);
    EXPECT_TRUE(ui::TakeUnansweredTexts().empty()) << "taken once";
}

TEST(Unattended, EveryOtherWindowIsAnsweredAsCancelledWithoutBeingShown)
{
    const ScopedUnattended unattended;
    QDialog window;
    bool shown = false;
    QObject::connect(&window, &QDialog::finished, [&] { shown = true; });
    EXPECT_EQ(ui::ShowModal(window), QDialog::Rejected);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(window.isVisible());

    ui::PrintDialogCall print;
    print.printers.push_back({"PDF", "", "", "", ""});
    EXPECT_FALSE(ui::ShowPrintDialog(nullptr, print));
    ui::PrinterPropertiesCall properties;
    properties.printer = "PDF";
    EXPECT_FALSE(ui::ShowPrinterProperties(nullptr, properties));
    EXPECT_FALSE(ui::ChooseSaveFile(nullptr, ui::SaveDialogCall{"保存", "", {}, 0, "xls"}));
    EXPECT_FALSE(ui::ChooseFolder(nullptr, ui::FolderDialogCall{"フォルダ", "", {}}));
    EXPECT_FALSE(ui::ChooseOpenFile(nullptr, ui::OpenFileDialogCall{"開く", "", "", "", ""}));
    EXPECT_FALSE(ui::ShowColourDialog(nullptr, ui::ColourKind::Hue, -100, 100, [](int) { return QImage(); }));
    ui::PopupMenu menu;
    menu.AddItem("a", "A");
    EXPECT_EQ(menu.Popup(nullptr, QPoint(0, 0)), "");
    EXPECT_TRUE(ui::TakeUnansweredTexts().empty()) << "only message boxes have texts to report";
}

TEST(UnattendedDeathTest, WithoutItAWindowNobodyAnswersStillAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_FALSE(ui::NobodyToAnswer());
    QDialog window;
    EXPECT_DEATH(ui::ShowModal(window), "nobody to answer it");
}

// Only the application's thread can show a window: on any other thread of the program (a host's
// worker with a control of its own) nobody can answer one, wherever the program runs, and its
// boxes' texts are that thread's to report.
TEST(Unattended, AWindowAskedForOnAnotherThreadIsAnsweredUnseen)
{
    ASSERT_FALSE(ui::NobodyToAnswer()); // this program says nothing of itself
    bool nobody = false;
    int answer = 0;
    std::vector<std::string> texts;
    std::thread worker([&] {
        nobody = ui::NobodyToAnswer();
        answer = ui::MsgBox("from a worker", ui::vbYesNo | ui::vbDefaultButton2, "");
        texts = ui::TakeUnansweredTexts();
    });
    worker.join();
    EXPECT_TRUE(nobody);
    EXPECT_EQ(answer, ui::vbNo);
    EXPECT_EQ(texts, std::vector<std::string>{"from a worker"});
    EXPECT_TRUE(ui::TakeUnansweredTexts().empty()) << "the worker's texts are its own";
}

// Off the application's thread no window is made at all, so a modal responder is handed none:
// each window of the layer that a responder could drive is answered as cancelled.
TEST(Unattended, OnAnotherThreadNoWindowIsMadeEvenForAResponder)
{
    const ui::ScopedModalResponder responder([](QDialog &window) { window.accept(); });
    ui::PrintDialogCall print;
    print.printers.push_back({"PDF", "", "", "", ""});
    ui::PrinterPropertiesCall properties;
    properties.printer = "PDF";
    const std::pair<const char *, std::function<bool()>> windows[] = {
        {"print dialog", [&] { return ui::ShowPrintDialog(nullptr, print).has_value(); }},
        {"printer properties", [&] { return ui::ShowPrinterProperties(nullptr, properties).has_value(); }},
        {"save dialog",
         [] {
             return ui::ChooseSaveFile(nullptr, ui::SaveDialogCall{"保存", "", {}, 0, "xls"}).has_value();
         }},
    };
    for (const auto &window : windows) {
        bool answered = true;
        std::thread([&] { answered = window.second(); }).join();
        EXPECT_FALSE(answered) << window.first;
    }
    EXPECT_TRUE(responder.Shown().empty());
}

} // namespace
