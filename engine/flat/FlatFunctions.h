// What the plain functions (FlatFunctions.cpp) share with the rest of the engine: the widget
// application of a host that has none, and the handles they give out.
#pragma once

#include "engine/control/typelib/Sheltra.h"

namespace sheltra
{

// Makes the process's application object when there is none yet ("offscreen" without a display,
// where every window is answered unseen: ui::SetUnattended); nothing when there is one.
void EnsureApplication();

// Makes a control a handle of the plain functions, which takes over one reference to it (given
// back by SheltraRelease). The plain functions answer only the handles given out so.
void *GiveOutHandle(ISheltra *control);
// The control of a handle given out and not released; null for any other value.
ISheltra *ControlOfHandle(void *handle);

} // namespace sheltra
