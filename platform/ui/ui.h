// The user-interface services of the platform: message boxes, the mouse pointer, window
// placement, ending the program, the single-instance test, and the grid and input boxes that
// the windows are built from. Everything that asks the user a modal question or ends the program
// goes through here, so that tests can answer and observe it.
//
// Tests:
// - Message boxes: install a responder (ScopedMsgBoxResponder); it receives every call and
//   returns the answer, and every call is recorded (MsgBoxCalls). Without a responder on a
//   headless platform ("offscreen", "minimal") a message box aborts the process with a message
//   on stderr: a test never waits on a dialog nobody can answer (a program that says it runs
//   unattended gets answers instead, see SetUnattended).
// - EndProgram: it throws ProgramEnded in tests as in the program, so nothing after the call
//   runs and the test catches and asserts on it. From a widget's event handler it reaches the
//   test through the event the test sent (QTest::keyClick, sendEvent, a signal); from inside an
//   event loop run by RunEventLoop it stops the loops and comes out of RunEventLoop.
//   ScopedEndProgramTestMode forgets an ending when it goes, so the next test starts afresh.
#pragma once

#include "platform/ui/DateBox.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Look.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/TabStrip.h"
#include "platform/ui/TextBox.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/VbKeys.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace ui
{

// ---- message boxes -------------------------------------------------------------------------

// Buttons (low bits), icons and default button of the buttons argument, as the original's.
constexpr int vbOKOnly = 0;
constexpr int vbOKCancel = 1;
constexpr int vbAbortRetryIgnore = 2;
constexpr int vbYesNoCancel = 3;
constexpr int vbYesNo = 4;
constexpr int vbRetryCancel = 5;
constexpr int vbCritical = 16; // the stop icon
constexpr int vbQuestion = 32;
constexpr int vbExclamation = 48;
constexpr int vbInformation = 64;
constexpr int vbDefaultButton1 = 0;
constexpr int vbDefaultButton2 = 256;
constexpr int vbDefaultButton3 = 512;

// Answers.
constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbAbort = 3;
constexpr int vbRetry = 4;
constexpr int vbIgnore = 5;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

// The program's title: the title of every message box that is given none of its own.
void SetAppTitle(const std::string &title);
std::string AppTitle();

// Shows a modal message box and returns the button pressed. `buttons` is the sum of a button
// set, an icon and a default button; an empty title shows AppTitle(). Closing the box with
// Escape or its close box answers Cancel where there is a Cancel button (OK for vbOKOnly,
// No for vbYesNo). The text is plain (never markup) and the box fits its screen whatever the
// text: long lines wrap, between characters where they have no space, and what the screen cannot
// hold is cut with "…".
int MsgBox(const std::string &text, int buttons = vbOKOnly, const std::string &title = {});

// One message box as it was asked for: the button set (buttons & 7), the icon (buttons & 0x70),
// the default button (buttons & 0x300) and the title shown (AppTitle() when none was given).
struct MsgBoxCall {
    std::string text;
    int buttons = 0;
    int icon = 0;
    int defaultButton = 0;
    std::string title;
};

using MsgBoxResponder = std::function<int(const MsgBoxCall &)>;

// Installs the responder that answers every message box in place of a dialog (an empty one
// brings the real dialog back). Installing clears the record of calls.
void SetMsgBoxResponder(MsgBoxResponder responder);
// Every call made since the responder was installed, in order.
const std::vector<MsgBoxCall> &MsgBoxCalls();
void ClearMsgBoxCalls();

// Installs a responder for the lifetime of the object, then puts back the one it replaced
// (the record of calls is kept for the test to read).
class ScopedMsgBoxResponder
{
  public:
    explicit ScopedMsgBoxResponder(MsgBoxResponder responder);
    ~ScopedMsgBoxResponder();
    ScopedMsgBoxResponder(const ScopedMsgBoxResponder &) = delete;
    ScopedMsgBoxResponder &operator=(const ScopedMsgBoxResponder &) = delete;

  private:
    MsgBoxResponder previous_;
};

// ---- nobody to answer ------------------------------------------------------------------------

// A program that runs where no one can answer a window (a host of the report engine without a
// display) says so. Then, on a headless platform (or without a widget application), every modal
// window that no responder answers is not made and gets the answer of its cancel button (a
// message box: of its default button); its title or text goes to stderr, and a message box's text
// is kept for the program to report (TakeUnansweredTexts). Without it such a window aborts the
// process, as tests want. A window asked for on a thread other than the application's (a host's
// worker thread) is answered so too, whatever the platform: only the application's thread can
// make one. Before there is an application, that thread is the process's main thread, where one
// is made. So is every window of a forked child whose application was made before the fork: its
// display is its parent's.
void SetUnattended(bool on);
// True when windows are answered unseen: the program is unattended and the platform headless, or
// the calling thread is not the application's, or the application is a forking parent's.
bool NobodyToAnswer();
// True where the calling thread may make a window: a widget application (a QApplication) exists,
// this is its thread, and it is no forking parent's. Qt makes widgets (and their pictures and
// cursors) on that thread alone: a window nobody answers (a progress box, a window inside a
// host's) is made only where this holds, and a modal one only once AnsweredUnseen
// (ModalWindow.h) said no, which implies it.
bool CanMakeWindows();
// True on the process's main thread, the one it began with (in a forked child: the thread that
// forked). The application object is made there, and nowhere else: Qt shows windows on the
// thread that made it for the rest of the process, and any other thread may end before then.
bool OnMainThread();
// The texts of the message boxes the calling thread had answered unseen since its last call,
// oldest first; taking them empties the list.
std::vector<std::string> TakeUnansweredTexts();

// ---- mouse pointer ---------------------------------------------------------------------------

constexpr int vbDefault = 0;
constexpr int vbArrow = 1;
constexpr int vbHourglass = 11;

// The pointer of the whole program (the original's Screen.MousePointer): vbHourglass shows the
// busy pointer over every window; any other value brings the normal pointer back. It is a state,
// not a count: one arrow undoes any number of hourglasses.
void SetScreenMousePointer(int pointer);
// The value last set (vbDefault at start).
int ScreenMousePointer();
inline void Hourglass()
{
    SetScreenMousePointer(vbHourglass);
}
inline void Arrow()
{
    SetScreenMousePointer(vbArrow);
}
inline bool IsHourglass()
{
    return ScreenMousePointer() == vbHourglass;
}

// ---- window placement ------------------------------------------------------------------------

// Top-left corner of a window of `window` size placed on `screen`: centred, centred across with
// its top at a third of the height the window leaves free, or at the left edge centred down.
QPoint CentredPosition(const QRect &screen, const QSize &window);
QPoint OneThirdPosition(const QRect &screen, const QSize &window);
QPoint LeftEdgePosition(const QRect &screen, const QSize &window);
// Moves a top-level window (frame included) on the screen it is on, or the primary screen.
void CentreOnScreen(QWidget &window);
void PlaceAtOneThird(QWidget &window);
void PlaceAtLeftEdge(QWidget &window);

// ---- ending the program ----------------------------------------------------------------------

// Thrown by EndProgram. It is deliberately no std::exception, so that handlers catching those
// do not stop it; code that catches everything must let it pass.
struct ProgramEnded {
    int exitCode = 0;
};

// Ends the program: no further handler, window event or closing step of the program runs. It
// throws ProgramEnded, which unwinds the stack (destructors run, an open transaction rolls back)
// to `main`, whose RunProgram returns `exitCode`. An exception must never pass through Qt's own
// frames, so the code Qt calls from an event loop catches it (CatchEnding, and Application as the
// last net): the ending then stops every event loop, and each RunEventLoop throws ProgramEnded
// again once its loop has returned, so the code after a modal window does not run either.
[[noreturn]] void EndProgram(int exitCode = 0);

// True once EndProgram was called (until a ScopedEndProgramTestMode that was open then goes).
bool ProgramEnding();

// Runs `exec`, an event loop (QDialog::exec, QEventLoop::exec, QApplication::exec), and returns
// its result; throws ProgramEnded when the program ended while it ran.
int RunEventLoop(const std::function<int()> &exec);

// For code that Qt calls from an event loop: runs `handler`. ProgramEnded thrown inside an event
// loop of RunEventLoop stops the loops (QCoreApplication::exit) instead of passing into Qt;
// outside any such loop (the start, or a test that sends an event itself) it passes on.
void CatchEnding(const std::function<void()> &handler);

// The program's road from `main`: runs `start` (it shows the first window), then the event loop,
// and returns the exit code; an ending on the way returns its code once the stack is gone.
int RunProgram(const std::function<void()> &start);

void SetEndProgramTestMode(bool on);
bool EndProgramTestMode();

class ScopedEndProgramTestMode
{
  public:
    ScopedEndProgramTestMode();
    ~ScopedEndProgramTestMode();
    ScopedEndProgramTestMode(const ScopedEndProgramTestMode &) = delete;
    ScopedEndProgramTestMode &operator=(const ScopedEndProgramTestMode &) = delete;

  private:
    bool previous_;
};

// ---- single instance -------------------------------------------------------------------------

// True when another copy of the program was already running when this one claimed its
// per-user instance lock (the original's App.PrevInstance). The first call claims the lock and
// the answer stays fixed for the life of the process; the program calls it once at start so
// that the first copy holds the lock from then on. The lock is an flock on a file in the
// user's private runtime folder, released by the system when the process ends, however it
// ends. A lock that cannot be taken for any other reason answers false.
bool PrevInstance();

// The lock file. By default it is named after the program (the application name, else
// "Kesmar") with ".lock", in $XDG_RUNTIME_DIR/kesmar or else in a private 0700 folder
// "kesmar-<uid>" under the temporary folder, which asking for the path creates; empty when no
// private folder can be had. Setting it releases a lock already held and makes the next
// PrevInstance() claim again; tests point it into a folder of their own.
void SetInstanceLockPath(const std::filesystem::path &path);
std::filesystem::path InstanceLockPath();

} // namespace ui
