// The text box: readings captured from the input method, key-down before the key acts, change.
#include "platform/ui/ui.h"

#include <QInputMethodEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

// One input-method step: the pre-edit text shown while composing, and the text confirmed.
struct Step {
    QString preedit;
    QString commit;
};

void sendInputMethod(ui::TextBox &box, const std::vector<Step> &steps)
{
    for (const auto &step : steps) {
        // The event carries the pre-edit and no attributes; a commit is added only when the step
        // has one, so a step with both empty ends a composition with nothing confirmed.
        QInputMethodEvent event(step.preedit, {});
        if (!step.commit.isEmpty())
            event.setCommitString(step.commit);
        QCoreApplication::sendEvent(&box, &event);
    }
}

TEST(TextBox, DeliversTheKanaTypedForEachConfirmedPiece)
{
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<std::string> readings;
        std::string text;
    };
    // A reading is the last all-kana pre-edit before a piece is confirmed, delivered once per
    // piece: やまだ precedes 山田; やまd holds a latin letter and is skipped; ヤマダ, being kana, is its own
    // reading. Latin text has no kana pre-edit and delivers nothing; an empty step drops the
    // pending やま. An extra empty pre-edit after each commit must not deliver again, and a commit
    // arriving with the next pre-edit still delivers やまだ for 山田, then たろう.
    const std::vector<Case> cases = {
        {"converted to kanji",
         {{"や", ""}, {"やま", ""}, {"やまだ", ""}, {"山田", ""}, {"", "山田"}},
         {"やまだ"},
         "山田"},
        {"two pieces",
         {{"やまだ", ""}, {"山田", ""}, {"", "山田"}, {"たろう", ""}, {"太郎", ""}, {"", "太郎"}},
         {"やまだ", "たろう"},
         "山田太郎"},
        {"romaji half typed is not a reading",
         {{"やま", ""}, {"やまd", ""}, {"やまだ", ""}, {"山田", ""}, {"", "山田"}},
         {"やまだ"},
         "山田"},
        {"kana confirmed as it is", {{"さとう", ""}, {"", "さとう"}}, {"さとう"}, "さとう"},
        {"converted to katakana", {{"やまだ", ""}, {"ヤマダ", ""}, {"", "ヤマダ"}}, {"ヤマダ"}, "ヤマダ"},
        {"latin text has no reading", {{"", "abc"}}, {}, "abc"},
        {"abandoned composition leaves nothing behind", {{"やま", ""}, {"", ""}, {"", "ABC"}}, {}, "ABC"},
        {"each confirmation followed by an empty pre-edit (fcitx5's Qt 6 front end)",
         {{"やまだ", ""},
          {"山田", ""},
          {"", "山田"},
          {"", ""},
          {"たろう", ""},
          {"太郎", ""},
          {"", "太郎"},
          {"", ""}},
         {"やまだ", "たろう"},
         "山田太郎"},
        {"first segments confirmed while the rest is still composed",
         {{"やまだたろう", ""}, {"山田太郎", ""}, {"たろう", "山田"}, {"太郎", ""}, {"", "太郎"}},
         {"やまだ", "たろう"},
         "山田太郎"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui::TextBox box;
        std::vector<std::string> readings;
        std::string textWhenDelivered;
        // Records the text at delivery, so the checks can prove the confirmed piece is already
        // inserted.
        box.onReadingString = [&](std::string &reading) {
            readings.push_back(reading);
            textWhenDelivered = box.Text();
        };
        sendInputMethod(box, c.steps);
        EXPECT_EQ(readings, c.readings);
        EXPECT_EQ(box.Text(), c.text);
        // Only cases that delivered a reading have set textWhenDelivered.
        if (!readings.empty()) {
            EXPECT_EQ(textWhenDelivered, c.text) << "the piece is in the text when it is delivered";
        }
    }
}

TEST(TextBox, ReadingOptionOffDeliversNothing)
{
    ui::TextBox box;
    int delivered = 0;
    box.onReadingString = [&](std::string &) { ++delivered; };
    // Only the composition typed after the option is back on delivers a reading.
    box.SetReadingOption(false);
    sendInputMethod(box, {{"やまだ", ""}, {"", "山田"}});
    box.SetReadingOption(true);
    sendInputMethod(box, {{"たろう", ""}, {"", "太郎"}});
    EXPECT_EQ(delivered, 1);
}

TEST(TextBox, KeyDownIsRaisedBeforeTheKeyTakesEffect)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int wantCode, wantShift;
        std::string textAfter; // from "abc" with the cursor at the end
    };
    // Codes expected: Backspace 8, Delete 46, Return 13, A 65, D 68; shift state has Shift as 1
    // and Ctrl as 2. Delete at the end of "abc" removes nothing, Return leaves the text as it is,
    // and Ctrl+A changes nothing.
    const Case cases[] = {
        {Qt::Key_Backspace, Qt::NoModifier, 8, 0, "ab"},   {Qt::Key_Backspace, Qt::ShiftModifier, 8, 1, "ab"},
        {Qt::Key_Delete, Qt::NoModifier, 46, 0, "abc"},    {Qt::Key_Return, Qt::NoModifier, 13, 0, "abc"},
        {Qt::Key_Return, Qt::ShiftModifier, 13, 1, "abc"}, {Qt::Key_A, Qt::ControlModifier, 65, 2, "abc"},
        {Qt::Key_D, Qt::NoModifier, 68, 0, "abcd"},
    };
    for (const auto &c : cases) {
        ui::TextBox box;
        box.SetText("abc");
        int code = -1, shift = -1;
        std::string textWhenRaised;
        // Both values come by reference, so a handler can change the key before the box acts on
        // it.
        box.onKeyDown = [&](int &k, int &s) {
            code = k;
            shift = s;
            textWhenRaised = box.Text();
        };
        QTest::keyClick(&box, c.key, c.modifiers);
        SCOPED_TRACE(c.wantCode);
        EXPECT_EQ(code, c.wantCode);
        EXPECT_EQ(shift, c.wantShift);
        // The handler must see the text as it was before the key acted.
        EXPECT_EQ(textWhenRaised, "abc");
        EXPECT_EQ(box.Text(), c.textAfter);
    }
}

TEST(TextBox, KeyDownHandlerCanSwallowOrReplaceTheKey)
{
    ui::TextBox box;
    box.SetText("abc");
    // Setting the code to 0 swallows the key; setting another code makes the box act on that key
    // instead.
    box.onKeyDown = [](int &code, int &) {
        if (code == ui::vbKeyBack)
            code = 0;
        else if (code == ui::vbKeyDelete)
            code = ui::vbKeyLeft;
    };
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.Text(), "abc");
    QTest::keyClick(&box, Qt::Key_Delete);
    EXPECT_EQ(box.Text(), "abc");
    // Delete became Left, moving the cursor from 3 to 2 without removing anything; X then goes in
    // at 2.
    EXPECT_EQ(box.cursorPosition(), 2);
    QTest::keyClick(&box, Qt::Key_X);
    EXPECT_EQ(box.Text(), "abxc");
}

TEST(TextBox, ChangeIsRaisedAfterEveryChangeOfTheText)
{
    ui::TextBox box;
    std::vector<std::string> seen;
    box.onChange = [&] { seen.push_back(box.Text()); };
    box.SetText("あ");
    // Setting the same text again must not raise Change.
    box.SetText("あ"); // no change
    QTest::keyClick(&box, Qt::Key_B);
    QTest::keyClick(&box, Qt::Key_Backspace);
    box.SetText("");
    EXPECT_EQ(seen, (std::vector<std::string>{"あ", "あb", "あ", ""}));
}

TEST(Keys, QtKeysGiveTheOriginalKeyCodes)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int code, shift;
    };
    // Shift state has Shift 1, Ctrl 2 and Alt 4, so Ctrl+Alt gives 6. Keypad Enter gives 13 as
    // Return does, while keypad 5 has its own 101 against the top row's 55 for 7. Shifted !
    // reports 49 with Shift set. A Control key press reports 2 even without the modifier flag, and
    // an unknown key gives 0.
    const Case cases[] = {
        {Qt::Key_Backspace, Qt::NoModifier, 8, 0},
        {Qt::Key_Tab, Qt::NoModifier, 9, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, 13, 0},
        {Qt::Key_Escape, Qt::NoModifier, 27, 0},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier, 46, 6},
        {Qt::Key_Z, Qt::ShiftModifier, 90, 1},
        {Qt::Key_7, Qt::NoModifier, 55, 0},
        {Qt::Key_Exclam, Qt::ShiftModifier, 49, 1},
        {Qt::Key_5, Qt::KeypadModifier, 101, 0},
        {Qt::Key_F5, Qt::NoModifier, 116, 0},
        {Qt::Key_Minus, Qt::NoModifier, 189, 0},
        {Qt::Key_Shift, Qt::ShiftModifier, 16, 1},
        {Qt::Key_Control, Qt::NoModifier, 17, 2},
        {Qt::Key_unknown, Qt::NoModifier, 0, 0},
    };
    for (const auto &c : cases) {
        // The event is built and never sent, so only the conversion functions see it.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(ui::vbKeyCode(event), c.code) << std::hex << c.key;
        EXPECT_EQ(ui::vbShiftState(event), c.shift) << std::hex << c.key;
    }
}

} // namespace
