// How a forked child of a test ended, in words for its failure message, and the bound that ends a
// child that does not, saying where it was.
#pragma once

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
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

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kThreadSanitizer = __has_feature(thread_sanitizer);
#else
inline constexpr bool kThreadSanitizer = false;
#endif

namespace child_alarm
{

using Sigaction = int (*)(int, const struct sigaction *, struct sigaction *);

// The C library's own sigaction, looked up before any fork. ThreadSanitizer's runs a handler only
// at the thread's next call through the checker, which a child of a process with threads never
// makes once it waits on a lock: the handler would never run, and the child never end.
// The unwinder is loaded here too, as backtrace's first call loads it, which a handler cannot do.
inline const Sigaction libcSigaction = [] {
    void *frame = nullptr;
    ::backtrace(&frame, 1);
    const auto found = reinterpret_cast<Sigaction>(::dlsym(RTLD_NEXT, "sigaction"));
    return found ? found : &::sigaction;
}();

inline void Say(const char *text)
{
    for (size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

// Writes the child's stack: the call of the test it is in and, below it, the lock or the print
// service's question it waits on, or the work it is still doing, named where its library or the
// test's program exports the names. Then the alarm ends the child as it would have. Only calls a
// handler may make, the unwinder's aside.
extern "C" inline void SayWhereTheChildIs(int)
{
    char pid[16] = {};
    char *digit = pid + sizeof pid - 1;
    for (unsigned long n = ::getpid(); n > 0; n /= 10)
        *--digit = char('0' + n % 10);
    Say("\nforked child ");
    Say(digit);
    Say(" has not ended by its alarm; it is in:\n");
    void *frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    // The handler was reset as it was called, and the alarm is blocked until it returns.
    ::raise(SIGALRM);
}

} // namespace child_alarm

// In a forked child: ends it by SIGALRM (ChildEnd says "hung") once its calls have taken longer than
// `seconds`, first writing to the standard error where it is. A child that is only slow is no hung
// one: ThreadSanitizer runs a child several times slower, and on two cores that other programs keep
// busy a child that takes 2 s to print has taken 25 s there, its stack at 20 s inside the checker's
// own bookkeeping of an allocation, waiting on nothing. So the checker's run allows three times as
// long; a child that waits on a lock ends all the same.
inline void ArmChildAlarm(unsigned seconds)
{
    struct sigaction action {
    };
    action.sa_handler = child_alarm::SayWhereTheChildIs;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    child_alarm::libcSigaction(SIGALRM, &action, nullptr);
    ::alarm(kThreadSanitizer ? 3 * seconds : seconds);
}
