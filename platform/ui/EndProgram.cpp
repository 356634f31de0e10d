#include "platform/ui/Headless.h"
#include "platform/ui/ui.h"

#include <cstdlib>

namespace ui
{

namespace
{

bool testMode = false;

} // namespace

void SetEndProgramTestMode(bool on)
{
    testMode = on;
}

bool EndProgramTestMode()
{
    return testMode;
}

void EndProgram(int exitCode)
{
    if (testMode)
        throw ProgramEnded{exitCode};
    if (detail::isHeadless())
        detail::failLoudly("EndProgram called outside its test mode on a headless platform");
    // _Exit: no atexit handler, static destructor or window teardown runs, as when the original
    // ended; open files are closed by the system, and the databases are safe without a close.
    std::_Exit(exitCode);
}

ScopedEndProgramTestMode::ScopedEndProgramTestMode() : previous_(testMode)
{
    testMode = true;
}

ScopedEndProgramTestMode::~ScopedEndProgramTestMode()
{
    testMode = previous_;
}

} // namespace ui
