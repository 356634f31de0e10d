// How a forked child of a test ended, in words for its failure message.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

// `exited(status)` for the child's exit status; "hung" when its alarm (SIGALRM) ended it, which a
// child sets so that a lock it found held fails the test instead of stopping it; else the signal
// that ended it, or "lost" when it cannot be waited for.
template <typename Exited> std::string ChildEnd(pid_t child, Exited exited)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return "lost";
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "hung" : "ended by signal " + std::to_string(WTERMSIG(status));
    return exited(WEXITSTATUS(status));
}
