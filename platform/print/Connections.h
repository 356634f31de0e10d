// The process's connections to its print services, a few for all its threads, as a connection pool
// keeps them: a question borrows one for as long as it asks and gives it back as it ends, and an idle
// one waits for the next question, of any thread. The scheduler admits a hundred clients or so and
// then accepts no one, every program of the machine waiting on it; a connection kept by each thread
// for its life (sixty idle threads of a host, sixty connections) would bring that about.
//
// A service is named by its address (its socket's path, or host:port) and the encryption asked of
// it: a thread may have a service of its own (libcups keeps the server per thread). At most
// kMostConnections are out to one service at once (lent, idle, or being made); a question that finds
// them all out waits until one comes back, which every one does by its own deadline (a question's,
// or the attempt's that makes it), and the questions waiting are served in the order they came. A
// thread that ends while it waits (a pthread_cancel acted on there) leaves the line as it goes, and
// one that ends while its connection is being made leaves the attempt to end on its own, which then
// closes what it made and gives the place back. The pool never speaks for the service: a waiting
// question is told only what the service itself did meanwhile, that it was found silent
// (SilentServices.h), or busy on a question that was under way while it waited (which it would only
// meet again).
//
// A connection goes back to the pool only whole: its question answered, no error status, no
// "Connection: close", the socket it began on, and no credentials of the thread that asked (libcups
// keeps them on the connection, and the next question may be another thread's). Any other is given
// up, as libpq's and browsers' pools do.
//
// Borrowed and given back inside the print service's door; the pool's lock is of rank
// printConnections, inside the doors. A fork's child lets go of every connection it inherited
// without a word on it (they are its parent's, which may be reading on them) and connects anew:
// each is found through its own connection record (the socket libcups has for it at the fork, and
// only where that socket is one to its service), never by a number noted earlier.
#pragma once

#include "platform/print/Deadlines.h"

#include <cups/http.h>

#include <optional>
#include <string>

namespace print::detail
{

inline constexpr int kMostConnections = 8;

// This thread's print service, as libcups has it for the thread.
struct ServiceAddress {
    std::string server;
    int port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
    std::string name; // for the user: the socket's path, or host:port
};
ServiceAddress ThisThreadsService();

// Why no connection was lent.
enum class Unlent {
    none,
    silent,         // the service was found silent lately
    busy,           // it took no connection within the question's time (its clients are full), or was
                    // found busy on a question under way while this one waited
    busyEncrypting, // it took the connection and did not finish its encryption in the time
    absent,         // nothing listens at the address (a socket that is not there, a port refused)
    unreachable,    // it cannot be reached (its name not found, no route): Error() says why
};

class Connection
{
  public:
    // Waits until one of the service's connections may be lent: an idle one, or room for a new one.
    // None where the service is found silent or busy meanwhile (WhyUnlent()).
    explicit Connection(const ServiceAddress &service);
    // Given back: kept for the next question where Keep() was said, else closed.
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The connection, watched by `deadline` from now on: the idle one lent, or a new one looked up,
    // connected and encrypted within the deadline. Null where none could be had (WhyUnlent()).
    http_t *Open(QuestionDeadline &deadline);
    // A new connection in the place of this one, which is given up (the service closed it, or asked
    // for what only a new one can give), made as Open makes one, with `encryption` where given (a
    // service that asks for it): the question asks again on it without waiting for a place. Null
    // where none could be had.
    http_t *Renew(QuestionDeadline &deadline, std::optional<http_encryption_t> encryption = std::nullopt);

    Unlent WhyUnlent() const { return unlent_; }
    int Error() const { return error_; }
    // The resolver's or libcups's words for why none could be made, where they say more than Error().
    const std::string &Words() const { return words_; }
    // Whether the service answered a question on this connection before: it took the connection.
    bool AnsweredBefore() const { return answered_; }
    // The question ended whole: the connection goes back to the pool, answered.
    void Keep() { keep_ = true; }

  private:
    http_t *Made(QuestionDeadline &deadline, const ServiceAddress &made);

    ServiceAddress service_;
    http_t *http_ = nullptr;
    bool lent_ = false;        // one of the service's places is this one's
    bool attemptLeft_ = false; // an attempt left to end on its own holds the place, and gives it back
    Unlent unlent_ = Unlent::none;
    int error_ = 0;
    std::string words_;
    bool answered_ = false, keep_ = false;
};

// Tells the questions waiting for one of the service's connections that a question under way found
// it busy: they end as busy too, where they would only meet the same.
void NoteBusy(const ServiceAddress &service);
// Tells them that the service was found silent (SilentServices.h has been told).
void NoteSilentToWaiters();

} // namespace print::detail
