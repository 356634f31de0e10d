// Whether this build registered the spreadsheet application's automation objects, so that a test
// that drives the spreadsheet road can run here.
#pragma once

#include "platform/com/com.h"

inline bool AutomationRegistered()
{
    CLSID clsid;
    return SUCCEEDED(CLSIDFromProgID(u"Excel.Application", &clsid));
}
