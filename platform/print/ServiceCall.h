// A call into the print service's libraries (libcups and Qt's print support), made inside their door
// (platform/fork/fork.h): a fork waits for it, at most as long as that layer says. In a fork's child
// forked while a question of its parent's was still under way, those libraries may be mid-change: no
// call is made there, and the caller answers as where there is no print service, Refusal() saying
// why where a message is given.
#pragma once

#include "platform/fork/fork.h"

#include <string>

namespace print::detail
{

class ServiceCall
{
  public:
    ServiceCall();
    ServiceCall(const ServiceCall &) = delete;
    ServiceCall &operator=(const ServiceCall &) = delete;

    explicit operator bool() const { return usable_; }
    static std::string Refusal();

  private:
    forks::InsideLibrary inside_{forks::Library::printService};
    bool usable_;
};

} // namespace print::detail
