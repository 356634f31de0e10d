/*
 * Ends the program by throwing ProgramEnded. A flag and exit code shared by the functions here
 * make every running RunEventLoop throw on once its loop returns. CatchEnding turns an ending
 * thrown inside an event handler into a stop of the loops, or lets it pass when no loop runs.
 * Application::notify applies it to every event, and RunProgram turns the ending into the
 * program's exit code.
 */
#include "platform/ui/Application.h"
#include "platform/ui/ui.h"

#include <QCoreApplication>

namespace ui
{

namespace
{

bool testMode = false;
bool ending = false;
int endingCode = 0;
// How many event loops of RunEventLoop are running.
int loopDepth = 0;

// Every running loop stops; each RunEventLoop then throws on from where it was started.
void StopLoops(int exitCode)
{
    ending = true;
    endingCode = exitCode;
    QCoreApplication::exit(exitCode);
}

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
    ending = true;
    endingCode = exitCode;
    throw ProgramEnded{exitCode};
}

bool ProgramEnding()
{
    return ending;
}

int RunEventLoop(const std::function<int()> &exec)
{
    struct Depth {
        Depth() { ++loopDepth; }
        ~Depth() { --loopDepth; }
    };
    int result = 0;
    {
        const Depth depth;
        result = exec();
    }
    // Each nested loop throws here in turn, so the ending climbs back through every place a loop
    // was started.
    if (ending)
        throw ProgramEnded{endingCode};
    return result;
}

void CatchEnding(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const ProgramEnded &ended) {
        // Outside any loop there is nothing to stop, so the ending goes on to the caller.
        if (loopDepth == 0)
            throw;
        StopLoops(ended.exitCode);
    }
}

int RunProgram(const std::function<void()> &start)
{
    try {
        start();
        return RunEventLoop([] { return QCoreApplication::exec(); });
    } catch (const ProgramEnded &ended) {
        return ended.exitCode;
    }
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    CatchEnding([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

ScopedEndProgramTestMode::ScopedEndProgramTestMode() : previous_(testMode)
{
    testMode = true;
}

ScopedEndProgramTestMode::~ScopedEndProgramTestMode()
{
    testMode = previous_;
    // Clears the ending, so that a later test can run loops again.
    ending = false;
    endingCode = 0;
}

} // namespace ui
