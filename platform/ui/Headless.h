// Whether the program runs where no one can answer a window: no widget application (a
// QApplication) exists, or its platform is "offscreen" or "minimal" (the tests' platforms, and a
// host without a display). Internal to the layer.
#pragma once

#include <string>

namespace ui::detail
{

bool isHeadless();

// Prints `what` on stderr and aborts: the loud failure of a call that would block or silently
// end a test run.
[[noreturn]] void failLoudly(const char *what);

// Asked by every call that would show a modal window no responder answered, before it makes
// any widget. False where the window can be shown (ui::CanMakeWindows holds). Off the
// application's thread, and on a headless platform for an unattended program (ui::SetUnattended),
// true, with `unseen` on stderr, and the caller answers as the window's cancel (a message box as
// its default button) without making it; any other program is aborted by failLoudly(failure).
bool nobodyToAnswer(const std::string &failure, const std::string &unseen);

} // namespace ui::detail
