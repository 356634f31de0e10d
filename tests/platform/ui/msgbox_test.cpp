// Message boxes answered by the test responder, and the end of the program observed in tests.
#include "platform/ui/Look.h"
#include "platform/ui/MsgBoxDialog.h"
#include "platform/ui/ui.h"

#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The title set here is used whenever a call passes an empty title.
TEST(MsgBox, ResponderAnswersAndEveryCallIsRecorded)
{
    ui::SetAppTitle("写真台帳");
    struct Case {
        std::string text;
        int buttons;
        std::string title;
        int answer;
        // The expected values split the single buttons argument into its button set, icon and
        // default button parts, as the recorded call holds them.
        int wantButtons, wantIcon, wantDefault;
        std::string wantTitle;
    };
    const std::vector<Case> cases = {
        {"INIファイルの設定が正しくありません", ui::vbOKOnly, "", ui::vbOK, 0, 0, 0, "写真台帳"},
        {"削除してもよろしいですか?", ui::vbOKCancel + ui::vbCritical, "業者削除", ui::vbCancel,
         ui::vbOKCancel, ui::vbCritical, 0, "業者削除"},
        {"保存しますか", ui::vbYesNoCancel + ui::vbQuestion + ui::vbDefaultButton2, "", ui::vbNo,
         ui::vbYesNoCancel, ui::vbQuestion, ui::vbDefaultButton2, "写真台帳"},
        {"実行時エラー 53: ファイルが見つかりません。 ", ui::vbOKOnly + ui::vbExclamation, "INI_PATH",
         ui::vbOK, ui::vbOKOnly, ui::vbExclamation, 0, "INI_PATH"},
    };
    std::vector<int> answers;
    for (const auto &c : cases)
        answers.push_back(c.answer);
    std::size_t next = 0;
    // Answers are handed back in the order of the cases; next indexes the one to give.
    ui::ScopedMsgBoxResponder responder([&](const ui::MsgBoxCall &) { return answers[next++]; });

    for (const auto &c : cases)
        EXPECT_EQ(ui::MsgBox(c.text, c.buttons, c.title), c.answer) << c.text;

    const auto &calls = ui::MsgBoxCalls();
    ASSERT_EQ(calls.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(calls[i].text, cases[i].text);
        EXPECT_EQ(calls[i].buttons, cases[i].wantButtons);
        EXPECT_EQ(calls[i].icon, cases[i].wantIcon);
        EXPECT_EQ(calls[i].defaultButton, cases[i].wantDefault);
        EXPECT_EQ(calls[i].title, cases[i].wantTitle);
    }
}

// A new responder stands in for the one before it and starts an empty record; once it goes out of
// scope the outer responder answers again.
TEST(MsgBox, ScopedRespondersNestAndEachStartsAFreshRecord)
{
    ui::ScopedMsgBoxResponder outer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::MsgBox("一");
    {
        ui::ScopedMsgBoxResponder inner([](const ui::MsgBoxCall &) { return ui::vbCancel; });
        EXPECT_EQ(ui::MsgBox("二", ui::vbOKCancel), ui::vbCancel);
        ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
        EXPECT_EQ(ui::MsgBoxCalls()[0].text, "二");
    }
    EXPECT_EQ(ui::MsgBox("三", ui::vbOKCancel), ui::vbOK);
    EXPECT_EQ(ui::MsgBoxCalls().back().text, "三");
}

TEST(MsgBoxDialog, ButtonsCaptionsIconAndAnswers)
{
    struct Case {
        int buttons;
        std::vector<QString> captions;
        std::vector<int> answers;
        QMessageBox::Icon icon;
    };
    const std::vector<Case> cases = {
        {ui::vbOKOnly, {"OK"}, {ui::vbOK}, QMessageBox::NoIcon},
        {ui::vbOKCancel + ui::vbCritical,
         {"OK", "キャンセル"},
         {ui::vbOK, ui::vbCancel},
         QMessageBox::Critical},
        {ui::vbYesNoCancel + ui::vbQuestion,
         {"はい(&Y)", "いいえ(&N)", "キャンセル"},
         {ui::vbYes, ui::vbNo, ui::vbCancel},
         QMessageBox::Question},
        {ui::vbYesNo + ui::vbExclamation,
         {"はい(&Y)", "いいえ(&N)"},
         {ui::vbYes, ui::vbNo},
         QMessageBox::Warning},
        {ui::vbRetryCancel + ui::vbInformation,
         {"再試行(&R)", "キャンセル"},
         {ui::vbRetry, ui::vbCancel},
         QMessageBox::Information},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.buttons);
        // The buttons argument is split by hand: the low three bits (& 7) select the button set
        // and & 0x70 keeps the icon bits.
        const ui::MsgBoxCall call{"本文", c.buttons & 7, c.buttons & 0x70, 0, "題"};
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            // A new box is built for each answer, because clicking a button finishes the box it
            // belongs to.
            auto dialog = ui::detail::makeMsgBoxDialog(call, nullptr);
            ASSERT_EQ(dialog.answers.size(), c.captions.size());
            EXPECT_EQ(dialog.answers[i].first->text(), c.captions[i]);
            EXPECT_EQ(dialog.box->icon(), c.icon);
            EXPECT_EQ(dialog.box->windowTitle(), "題");
            dialog.answers[i].first->click();
            // answer() maps the clicked button back to its program constant, for example the
            // second button of YesNoCancel to vbNo.
            EXPECT_EQ(dialog.answer(), c.answers[i]);
        }
    }
}

// The default button is the first one unless vbDefaultButton2 picks the second. Escape answers
// Cancel where a Cancel button exists, and otherwise OK for an OK-only box and No for a YesNo box.
TEST(MsgBoxDialog, DefaultButtonAndEscape)
{
    struct Case {
        int buttons, defaultButton;
        QString wantDefault;
        int escapeAnswer;
    };
    const Case cases[] = {
        {ui::vbOKOnly, 0, "OK", ui::vbOK},
        {ui::vbOKCancel, 0, "OK", ui::vbCancel},
        {ui::vbYesNoCancel, ui::vbDefaultButton2, "いいえ(&N)", ui::vbCancel},
        {ui::vbYesNo, ui::vbDefaultButton2, "いいえ(&N)", ui::vbNo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.buttons);
        auto dialog = ui::detail::makeMsgBoxDialog({"本文", c.buttons, 0, c.defaultButton, "題"}, nullptr);
        dialog.box->show(); // shown, not run: nothing waits on it
        ASSERT_NE(dialog.box->defaultButton(), nullptr);
        EXPECT_EQ(dialog.box->defaultButton()->text(), c.wantDefault);
        // Escape is sent to the box itself, so answer() reports the escape button's value.
        QTest::keyClick(dialog.box.get(), Qt::Key_Escape);
        EXPECT_EQ(dialog.answer(), c.escapeAnswer);
    }
}

// A box fits its screen whatever its text: a long line without a space and Japanese text are
// wrapped between characters, a text longer than the screen holds is cut with "…" (whether a
// few thousand characters fit depends on the screen), and a text that looks like markup is shown
// as it is.
TEST(MsgBoxDialog, LongTextsAreWrappedWithinTheScreen)
{
    // The program look is applied first so that the wrapping is measured in the font the program
    // uses.
    ui::ApplyProgramLook();
    // Either is for texts that may or may not fit the screen, depending on its size, so whether
    // they are cut is left unchecked.
    enum Cut { Whole, Cut, Either };
    struct Case {
        const char *what;
        QString text;
        enum Cut cut;
    };
    const std::vector<Case> cases = {
        {"a short text", "削除してもよろしいですか?", Whole},
        {"markup", "<b>太字</b> <img src=\"x.png\">", Whole},
        {"2,000 characters without a space", QString(2000, 'W'), Either},
        {"Japanese without a space", QString("写真台帳の工事名が長すぎます。").repeated(134), Either},
        {"a path in a sentence",
         "フォルダ " + QString("/very/long/folder").repeated(100) + " が見つかりません。", Either},
        {"a megabyte without a space", QString(1 << 20, 'x'), Cut},
        {"many short lines", QString("行を\r\n").repeated(5000), Cut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = ui::detail::makeMsgBoxDialog(
            {c.text.toStdString(), ui::vbOKCancel, ui::vbCritical, 0, "題"}, nullptr);
        dialog.box->show(); // shown, not run: nothing waits on it
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.box.get()));
        const QRect room = dialog.box->screen()->availableGeometry();
        const QRect box = dialog.box->frameGeometry();
        EXPECT_LE(box.width(), room.width());
        EXPECT_LE(box.height(), room.height());
        // Each button must lie inside the box's own rectangle, so none is pushed out by the text.
        for (QAbstractButton *button : dialog.box->buttons())
            EXPECT_TRUE(dialog.box->rect().contains(button->geometry())) << button->text().toStdString();

        // Plain text format keeps the markup case shown as it is written.
        EXPECT_EQ(dialog.box->textFormat(), Qt::PlainText);
        QString shown = dialog.box->text();
        // A cut text ends with the ellipsis character U+2026.
        const bool cut = shown.endsWith(QChar(0x2026));
        if (c.cut != Either) {
            EXPECT_EQ(cut, c.cut == Cut);
        }
        if (cut)
            shown.chop(1);
        // Wrapping adds line breaks and may move spaces, so both sides drop them before comparing;
        // CRLF is first turned into LF so that no stray CR is left in the original.
        const QString original = QString(c.text).replace("\r\n", "\n").remove('\n').remove(' ');
        shown.remove('\n').remove(' ');
        if (cut) {
            // A cut text must be a prefix of the original.
            EXPECT_TRUE(original.startsWith(shown));
            EXPECT_GT(shown.size(), 100) << "the screen is filled before the text is cut";
        } else {
            EXPECT_EQ(shown, original);
        }
        // Any text over 1,000 characters must be wrapped onto more than five lines.
        if (c.text.size() > 1000) {
            EXPECT_GT(dialog.box->text().count('\n'), 5) << "wrapped";
        }
    }
}

TEST(MsgBoxDeathTest, WithoutResponderOffscreenFailsInsteadOfBlocking)
{
    // The threadsafe style runs the death test in a fresh run of the test binary, which gtest
    // requires when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no responder installed, MsgBox must end the process with a message containing "no test
    // responder" rather than wait for a click.
    EXPECT_DEATH(ui::MsgBox("誰も答えない"), "no test responder");
}

TEST(EndProgram, TestModeThrowsSoNothingAfterTheCallRuns)
{
    ui::ScopedEndProgramTestMode testMode;
    // Both a zero and a non-zero exit code travel in the exception, and the line after EndProgram
    // never runs.
    for (int code : {0, 3}) {
        bool ranOn = false;
        try {
            ui::EndProgram(code);
            ranOn = true;
        } catch (const ui::ProgramEnded &ended) {
            EXPECT_EQ(ended.exitCode, code);
        }
        EXPECT_FALSE(ranOn);
    }
}

TEST(EndProgram, IsNotSwallowedByStandardExceptionHandlers)
{
    ui::ScopedEndProgramTestMode testMode;
    // The test requires ProgramEnded not to be caught as a std::exception, so handlers written for
    // errors let it through.
    auto handlerThatCatchesErrors = [] {
        try {
            ui::EndProgram();
        } catch (const std::exception &) {
            ADD_FAILURE() << "the end of the program was handled as an error";
        }
    };
    EXPECT_THROW(handlerThatCatchesErrors(), ui::ProgramEnded);
}

TEST(EndProgram, ErrorBoxThenEndIsObservedInOrder)
{
    ui::ScopedEndProgramTestMode testMode;
    ui::ScopedMsgBoxResponder responder([](const ui::MsgBoxCall &) { return ui::vbOK; });
    auto runError = [] {
        ui::MsgBox("実行時エラー 76: パスが見つかりません。 ", ui::vbExclamation, "DelFolder");
        ui::EndProgram();
    };
    // The box is recorded before EndProgram throws, so the record holds the error box with its
    // title.
    EXPECT_THROW(runError(), ui::ProgramEnded);
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_EQ(ui::MsgBoxCalls()[0].title, "DelFolder");
}

TEST(EndProgram, ReachesTheTestThroughAWidgetsEventHandler)
{
    ui::ScopedEndProgramTestMode testMode;
    ui::TextBox box;
    // The exception thrown from the key handler must travel out through Qt's event delivery to
    // QTest::keyClick.
    box.onKeyDown = [](int &, int &) { ui::EndProgram(2); };
    try {
        QTest::keyClick(&box, Qt::Key_A);
        ADD_FAILURE() << "the program went on after EndProgram";
    } catch (const ui::ProgramEnded &ended) {
        EXPECT_EQ(ended.exitCode, 2);
    }
    // The handler ends the program before the key is inserted, so the box stays empty.
    EXPECT_EQ(box.Text(), "") << "the key that ended the program took no effect";
}

} // namespace
