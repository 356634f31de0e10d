// Key codes and shift states in the form the program's key-down handlers expect (the Windows
// virtual-key codes: Backspace 8, Enter 13, Delete 46, A 65 ...), and the one place where a
// control raises such a key-down before the key takes effect.
#pragma once

#include <QKeyEvent>

#include <functional>
#include <memory>

namespace ui
{

constexpr int vbKeyBack = 8;
constexpr int vbKeyTab = 9;
constexpr int vbKeyReturn = 13;
constexpr int vbKeyShift = 16;
constexpr int vbKeyControl = 17;
constexpr int vbKeyMenu = 18; // Alt
constexpr int vbKeyPause = 19;
constexpr int vbKeyCapital = 20;
constexpr int vbKeyEscape = 27;
constexpr int vbKeySpace = 32;
constexpr int vbKeyPageUp = 33;
constexpr int vbKeyPageDown = 34;
constexpr int vbKeyEnd = 35;
constexpr int vbKeyHome = 36;
constexpr int vbKeyLeft = 37;
constexpr int vbKeyUp = 38;
constexpr int vbKeyRight = 39;
constexpr int vbKeyDown = 40;
constexpr int vbKeyInsert = 45;
constexpr int vbKeyDelete = 46;
constexpr int vbKey0 = 48;       // '0' .. '9' are 48 .. 57
constexpr int vbKeyA = 65;       // 'A' .. 'Z' are 65 .. 90
constexpr int vbKeyNumpad0 = 96; // keypad digits are 96 .. 105
constexpr int vbKeyMultiply = 106;
constexpr int vbKeyAdd = 107;
constexpr int vbKeySubtract = 109;
constexpr int vbKeyDecimal = 110;
constexpr int vbKeyDivide = 111;
constexpr int vbKeyF1 = 112; // F1 .. F12 are 112 .. 123

// Shift state bits.
constexpr int vbShiftMask = 1;
constexpr int vbCtrlMask = 2;
constexpr int vbAltMask = 4;

// The code of the physical key of a Qt key event; 0 when the key has none. A shifted digit or
// punctuation key gives the code of its unshifted key (Shift+1 is 49), as on a US keyboard.
int vbKeyCode(const QKeyEvent &event);
int vbShiftState(Qt::KeyboardModifiers modifiers);
// The shift state while the key of `event` is down: pressing Shift, Ctrl or Alt counts itself.
int vbShiftState(const QKeyEvent &event);

// A key-down handler receives the key code and the shift state by reference, before the key
// takes effect. Setting the code to 0 swallows the key; setting another code makes the control
// handle that key instead (with the shift state as the handler left it).
using KeyDownHandler = std::function<void(int &keyCode, int &shift)>;

enum class KeyDownOutcome { Unchanged, Cancelled, Replaced };

// Raises `handler` for `event` (nothing happens without a handler) and tells the control how to
// go on; for Replaced, `replacement` holds the key event to handle in place of the original. A
// code that has no Qt key counts as a cancellation.
KeyDownOutcome raiseKeyDown(const QKeyEvent &event, const KeyDownHandler &handler,
                            std::unique_ptr<QKeyEvent> &replacement);

} // namespace ui
