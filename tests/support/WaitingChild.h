// A child process that runs a function, tells the parent what it answered, and then waits
// until Kill() ends it as a crash would (SIGKILL): a second copy of the program holding
// something, for tests of what another process sees meanwhile.
#pragma once

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

class WaitingChild
{
  public:
    // `inChild` returns whether it got what it was to hold; Ok() tells the parent.
    template <typename F> explicit WaitingChild(F inChild)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(ready[0]);
            const char c = inChild() ? 'y' : 'n';
            if (::write(ready[1], &c, 1) != 1)
                ::_exit(1);
            while (true)
                ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        ok_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~WaitingChild() { Kill(); }
    WaitingChild(const WaitingChild &) = delete;
    WaitingChild &operator=(const WaitingChild &) = delete;

    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    bool Ok() const { return ok_; }

  private:
    pid_t pid_ = 0;
    bool ok_ = false;
};
