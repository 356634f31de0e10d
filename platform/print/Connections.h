// The process's connections to its print services, a few for all its threads, as a connection pool
// keeps them: a call borrows one for its questions and gives it back as it ends, and an idle one
// waits for the next call, of any thread. The scheduler admits a hundred clients or so and then
// accepts no one, every program of the machine waiting on it; a connection kept by each thread for
// its life (sixty idle threads of a host, sixty connections) would bring that about.
//
// A service is named by its address (its socket's path, or host:port): a thread may have a service
// of its own (libcups keeps the server per thread). At most kMostConnections are out to one service
// at once; a call that finds them all out waits until one comes back, within its question's time.
//
// Borrowed and given back inside the print service's door; the pool's lock is of rank
// printConnections, inside the doors. A fork's child lets go of every connection it inherited
// without a word on it (they are its parent's, which may be reading on them) and connects anew.
#pragma once

#include <cups/http.h>

#include <chrono>
#include <string>

namespace print::detail
{

inline constexpr int kMostConnections = 4;

// Why no connection was lent.
enum class Unlent {
    none,
    absent,      // nothing listens at the address (a socket that is not there, a port refused)
    unreachable, // it cannot be reached: error() says why
    busy,        // it took no connection within the time (its clients are full), or all of this
                 // process's connections stayed out
};

class Connection
{
  public:
    // A connection to the service of this thread's server, lent by `due`.
    Connection(const std::string &server, int port, const std::string &address,
               std::chrono::steady_clock::time_point due);
    // Given back, kept for the next call unless Spoilt().
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    http_t *Http() const { return http_; }
    Unlent WhyUnlent() const { return unlent_; }
    int Error() const { return error_; }
    // Whether the service has answered a question on this connection before: it has accepted it.
    bool AnsweredBefore() const { return answered_; }
    void NoteAnswered() { answered_ = true; }
    // Nothing more is asked on it: a question ended unanswered, or the service failed it.
    void Spoil() { spoilt_ = true; }

  private:
    std::string address_;
    http_t *http_ = nullptr;
    Unlent unlent_ = Unlent::none;
    int error_ = 0;
    bool answered_ = false, spoilt_ = false;
};

} // namespace print::detail
