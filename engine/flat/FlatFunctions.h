// What the plain functions (FlatFunctions.cpp) share with the rest of the engine: the handles they
// give out.
#pragma once

#include "engine/control/typelib/Sheltra.h"

namespace sheltra
{

// Makes a control a handle of the plain functions, which takes over one reference to it (given
// back by SheltraRelease). The plain functions answer only the handles given out so.
void *GiveOutHandle(ISheltra *control);
// The control of a handle given out and not released; null for any other value.
ISheltra *ControlOfHandle(void *handle);

} // namespace sheltra
