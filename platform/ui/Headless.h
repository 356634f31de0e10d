// Whether the program runs where no one can answer a window: no QGuiApplication exists, or its
// platform is "offscreen" or "minimal" (the tests' platforms). Internal to the layer.
#pragma once

namespace ui::detail
{

bool isHeadless();

// Prints `what` on stderr and aborts: the loud failure of a call that would block or silently
// end a test run.
[[noreturn]] void failLoudly(const char *what);

} // namespace ui::detail
