// The work of xlsfill over the workbook engine: open the template through OpenBookEngine, put the
// values at their variables, write the output through CloseBookEngine.
#pragma once

#include <string>

#include "tools/xlsfill/XlsFillArgs.h"

struct XlsFillResult {
    int code = 0;        // 0, or the engine's negative result code
    std::string message; // what failed, for the user; empty on success
};

// Runs one request. On failure no output file is left behind, except when the output already
// named the input (refused before anything is touched).
XlsFillResult RunXlsFill(const XlsFillRequest &request);

// Process exit status for a result code: 0 for 0, else the code's absolute value capped at 125
// (126 and above are the shell's own).
int XlsFillExitStatus(int code);
