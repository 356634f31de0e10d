// The module of the control's library: the count of its live objects and server locks that
// DllCanUnloadNow asks. Every object of the control's classes (the control, its children, the
// property page and the bridge) holds it while it lives.
#pragma once

#include "platform/com/ComObject.h"

namespace sheltra
{

ComModule &Module();

} // namespace sheltra
