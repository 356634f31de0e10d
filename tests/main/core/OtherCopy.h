// Another copy of the program holding the installation's lock: a child process that takes it
// and waits, until End() kills it the way a crash would end it.
#pragma once

#include "main/core/InstallationLock.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class OtherCopyHoldingTheLock
{
  public:
    OtherCopyHoldingTheLock()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const InstallationLock held(InstallationLock::Mode::Quiet);
            const char c = held.Held() ? 'y' : 'n';
            if (::write(ready[1], &c, 1) != 1)
                ::_exit(1);
            while (true)
                ::pause();
        }
        char c = 0;
        held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~OtherCopyHoldingTheLock() { End(); }
    OtherCopyHoldingTheLock(const OtherCopyHoldingTheLock &) = delete;
    OtherCopyHoldingTheLock &operator=(const OtherCopyHoldingTheLock &) = delete;

    bool Held() const { return held_; }
    void End()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
    bool held_ = false;
};
