/*
 * Translates Qt key events into the program's key codes and shift bits, and back again. vbKeyCode
 * tries keypad keys first, then the letter, digit and function-key ranges, then shifted digits,
 * then the fixed table. qtKeyFor inverts the ranges and the table for a code a handler set.
 * raiseKeyDown runs a handler on the translated pair and, when the handler changes it, builds a
 * substitute event through that reverse mapping.
 */
#include "platform/ui/VbKeys.h"

#include <array>
#include <utility>

namespace ui
{

namespace
{

// Keys whose code does not follow from the Qt key value by a range rule.
constexpr std::array<std::pair<int, int>, 46> kFixedKeys{{
    {Qt::Key_Backspace, vbKeyBack},
    {Qt::Key_Tab, vbKeyTab},
    {Qt::Key_Backtab, vbKeyTab},
    {Qt::Key_Return, vbKeyReturn},
    {Qt::Key_Enter, vbKeyReturn},
    {Qt::Key_Shift, vbKeyShift},
    {Qt::Key_Control, vbKeyControl},
    {Qt::Key_Alt, vbKeyMenu},
    {Qt::Key_Pause, vbKeyPause},
    {Qt::Key_CapsLock, vbKeyCapital},
    {Qt::Key_Escape, vbKeyEscape},
    {Qt::Key_Space, vbKeySpace},
    {Qt::Key_PageUp, vbKeyPageUp},
    {Qt::Key_PageDown, vbKeyPageDown},
    {Qt::Key_End, vbKeyEnd},
    {Qt::Key_Home, vbKeyHome},
    {Qt::Key_Left, vbKeyLeft},
    {Qt::Key_Up, vbKeyUp},
    {Qt::Key_Right, vbKeyRight},
    {Qt::Key_Down, vbKeyDown},
    {Qt::Key_Insert, vbKeyInsert},
    {Qt::Key_Delete, vbKeyDelete},
    // Punctuation keys of a US keyboard, shifted or not, as the OEM key codes.
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},
    {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
    {Qt::Key_Asterisk, vbKeyMultiply},
    {Qt::Key_Kanji, 25},
}};

// Shifted digits of a US keyboard: Shift+1 is '!', and so on.
constexpr std::array<std::pair<int, int>, 10> kShiftedDigits{{
    {Qt::Key_ParenRight, 0},
    {Qt::Key_Exclam, 1},
    {Qt::Key_At, 2},
    {Qt::Key_NumberSign, 3},
    {Qt::Key_Dollar, 4},
    {Qt::Key_Percent, 5},
    {Qt::Key_AsciiCircum, 6},
    {Qt::Key_Ampersand, 7},
    {Qt::Key_ParenLeft, 9},
    {Qt::Key_Asterisk, 8},
}};

// Gives the code of a keypad key, or 0 so that the caller falls through to the main-keyboard
// rules; it is asked only when the event carries KeypadModifier. Keypad 7 gives 96 + 7 = 103.
int keypadCode(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return vbKeyNumpad0 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk:
        return vbKeyMultiply;
    case Qt::Key_Plus:
        return vbKeyAdd;
    case Qt::Key_Minus:
        return vbKeySubtract;
    case Qt::Key_Period:
        return vbKeyDecimal;
    case Qt::Key_Slash:
        return vbKeyDivide;
    // Keypad Enter takes the same code as Return.
    case Qt::Key_Enter:
        return vbKeyReturn;
    default:
        return 0;
    }
}

// The Qt key that a handler's code stands for; 0 when there is none.
int qtKeyFor(int code)
{
    // Each range maps back by its offset: code 67 is Qt::Key_A + 2, Key_C.
    if (code >= vbKeyA && code <= vbKeyA + 25)
        return Qt::Key_A + (code - vbKeyA);
    if (code >= vbKey0 && code <= vbKey0 + 9)
        return Qt::Key_0 + (code - vbKey0);
    // Keypad digits come back as the plain digit keys; raiseKeyDown adds KeypadModifier for them.
    if (code >= vbKeyNumpad0 && code <= vbKeyNumpad0 + 9)
        return Qt::Key_0 + (code - vbKeyNumpad0);
    if (code >= vbKeyF1 && code <= vbKeyF1 + 11)
        return Qt::Key_F1 + (code - vbKeyF1);
    switch (code) {
    case vbKeyAdd:
        return Qt::Key_Plus;
    case vbKeySubtract:
        return Qt::Key_Minus;
    case vbKeyDecimal:
        return Qt::Key_Period;
    case vbKeyDivide:
        return Qt::Key_Slash;
    default:
        break;
    }
    // 106 has no case in the switch: the table's Asterisk entry answers it. The first entry with
    // the code wins, so 13 gives Key_Return rather than Key_Enter, and 186 gives Key_Semicolon.
    for (const auto &[key, vb] : kFixedKeys)
        if (vb == code)
            return key;
    return 0;
}

} // namespace

int vbKeyCode(const QKeyEvent &event)
{
    const int key = event.key();
    // Keypad keys come first, or else keypad 5 would match the digit range and give 53 instead of
    // 101.
    if (event.modifiers() & Qt::KeypadModifier) {
        if (int code = keypadCode(key))
            return code;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return vbKeyA + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return vbKey0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return vbKeyF1 + (key - Qt::Key_F1);
    // Only with Shift: Shift+8 reports Key_Asterisk and gives 48 + 8 = 56, while an unshifted
    // Key_Asterisk falls through to the table and gives vbKeyMultiply.
    for (const auto &[qtKey, digit] : kShiftedDigits)
        if (qtKey == key && (event.modifiers() & Qt::ShiftModifier))
            return vbKey0 + digit;
    for (const auto &[qtKey, vb] : kFixedKeys)
        if (qtKey == key)
            return vb;
    // A key that no rule covers gives 0.
    return 0;
}

int vbShiftState(Qt::KeyboardModifiers modifiers)
{
    int shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= vbShiftMask;
    if (modifiers & Qt::ControlModifier)
        shift |= vbCtrlMask;
    if (modifiers & Qt::AltModifier)
        shift |= vbAltMask;
    return shift;
}

int vbShiftState(const QKeyEvent &event)
{
    // Qt reports a modifier key's own press without its modifier; the original counted it.
    int shift = vbShiftState(event.modifiers());
    switch (event.key()) {
    case Qt::Key_Shift:
        return shift | vbShiftMask;
    case Qt::Key_Control:
        return shift | vbCtrlMask;
    case Qt::Key_Alt:
        return shift | vbAltMask;
    default:
        return shift;
    }
}

KeyDownOutcome raiseKeyDown(const QKeyEvent &event, const KeyDownHandler &handler,
                            std::unique_ptr<QKeyEvent> &replacement)
{
    if (!handler)
        return KeyDownOutcome::Unchanged;
    // Both values are taken before the handler runs, so that a pair it left alone can be told from
    // one it changed.
    const int originalCode = vbKeyCode(event);
    const int originalShift = vbShiftState(event);
    int code = originalCode;
    int shift = originalShift;
    handler(code, shift);
    // Also unchanged when the key had code 0 and the handler left it so: an unknown key passes on
    // untouched.
    if (code == originalCode && shift == originalShift)
        return KeyDownOutcome::Unchanged;
    if (code == 0)
        return KeyDownOutcome::Cancelled;
    // A code that no rule covers, such as 12, cancels the key as well.
    const int key = qtKeyFor(code);
    if (key == 0)
        return KeyDownOutcome::Cancelled;

    Qt::KeyboardModifiers modifiers;
    if (shift & vbShiftMask)
        modifiers |= Qt::ShiftModifier;
    if (shift & vbCtrlMask)
        modifiers |= Qt::ControlModifier;
    if (shift & vbAltMask)
        modifiers |= Qt::AltModifier;
    // Codes 96 to 111 are the keypad's digits and operators, so the substitute event is marked as
    // coming from the keypad. Code 13 set by a handler gives Key_Return with no keypad flag.
    if ((code >= vbKeyNumpad0 && code <= vbKeyDivide))
        modifiers |= Qt::KeypadModifier;
    // The replaced key carries no character: changing the code changes the key's action, not
    // the text that typing produces.
    replacement =
        std::make_unique<QKeyEvent>(QEvent::KeyPress, key, modifiers, QString(), event.isAutoRepeat());
    return KeyDownOutcome::Replaced;
}

} // namespace ui
