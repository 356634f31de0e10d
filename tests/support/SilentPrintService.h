// A print service that takes connections and never answers: a socket of the test's own, in a
// folder of its own, for a thread's cupsSetServer (or CUPS_SERVER). A question put to it waits until
// the asker gives up or the service goes (its socket is closed); the machine's scheduler is never
// asked.
#pragma once

#include "tests/support/TempFolder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

class SilentPrintService
{
  public:
    SilentPrintService() : server_((folder_.path() / "print.sock").string())
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (server_.size() >= sizeof address.sun_path)
            throw std::runtime_error("no socket can be named " + server_);
        std::memcpy(address.sun_path, server_.c_str(), server_.size() + 1);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("no listener at " + server_);
    }
    ~SilentPrintService() { Go(); }
    SilentPrintService(const SilentPrintService &) = delete;
    SilentPrintService &operator=(const SilentPrintService &) = delete;

    // The service's address, as the print layer names it.
    const std::string &Server() const { return server_; }
    // Whether a question has come within a minute: a connection, and its first bytes.
    bool Asked()
    {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 60000) != 1 ||
            (asker_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) < 0)
            return false;
        pollfd question{asker_, POLLIN, 0};
        return ::poll(&question, 1, 60000) == 1;
    }
    // The service goes: the question under way fails, and every later one is refused.
    void Go()
    {
        for (int *fd : {&asker_, &listener_})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
    }

  private:
    TempFolder folder_;
    std::string server_;
    int listener_ = -1, asker_ = -1;
};
