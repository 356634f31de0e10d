// The COM runtime of this system (see ComTypes.h): one shared library per process, so that a
// host and the libraries it loads see the same error information and loaded libraries.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/com/ComTypes.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/DispatchDriver.h"
#include "platform/com/DispatchTable.h"
#include "platform/com/HostSite.h"
#include "platform/com/Variant.h"
