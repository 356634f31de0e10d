// Another copy of the program holding the installation's lock, until End() kills it the way a
// crash would end it.
#pragma once

#include "main/core/InstallationLock.h"

#include "tests/support/WaitingChild.h"

class OtherCopyHoldingTheLock
{
  public:
    // The lock stays taken in the child until it dies.
    OtherCopyHoldingTheLock()
        : child_([] { return (new InstallationLock(InstallationLock::Mode::Quiet))->Held(); })
    {
    }
    bool Held() const { return child_.Ok(); }
    void End() { child_.Kill(); }

  private:
    WaitingChild child_;
};
