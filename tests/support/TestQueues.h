// Whether a print queue is there, as CUPS's own lpstat says: what a print test skips on when
// scripts/cups-queue has not made its queues. A test never asks the code it tests (the print
// layer, the engine, the program) whether a queue is there: a fault that hid every queue from
// an ordinary user would skip such a test instead of failing it. lpstat asks the server
// CUPS_SERVER names, as libcups does, so a run against another server asks that one.
#pragma once

#include "tests/support/CommandOutput.h"

#include <string>

inline bool QueueThere(const std::string &name)
{
    int status = -1;
    CommandOutput("lpstat -p " + ShellQuoted(name) + " 2>/dev/null", &status);
    return status == 0;
}
