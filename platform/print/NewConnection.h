// A new connection to a print service, made by the deadline of the question it is for: the service's
// name looked up, the connection made and, where the service is asked for it, encrypted. None of it
// outlasts that deadline, and neither does the attempt that makes it: a name server that does not
// answer, a service whose queue of connections is full, or one that takes the connection and never
// finishes its encryption (or keeps it going a byte at a time) costs the question its time and no
// more, and the place the attempt holds among the process's connections comes back then.
//
// libcups bounds none of the lookup and the encryption by a time of the caller's, so the attempt is
// made on a thread of its own, and each of its steps is bounded there: the name is looked up on yet
// another thread, which it leaves at the deadline (the lookup ends as the system's resolver gives
// up, holding nothing of the process's); the connection is made within the time left; the
// encryption is ended by the watch over deadlines (Deadlines.h) on the attempt's socket. A service
// asked to encrypt on request is connected plainly and then asked to upgrade, on a socket the watch
// knows from the start; one encrypted from its first byte is connected and encrypted in one libcups
// call, whose socket the watch finds as the deadline passes. The asking thread waits for the
// attempt until then (a moment longer, for the thread to end). A service that took the connection
// and did not finish its encryption by then is noted silent (SilentServices.h), as one that took a
// question and did not answer it. The attempt and the lookup are inside the print service's door
// while they work, so a fork waits for them as for any question.
//
// A fork's child starts no thread: there the connection is made on the asking thread, its connecting
// bounded by the time left, its lookup and encryption as long as the system and libcups take.
#pragma once

#include "platform/print/Connections.h"

#include <cups/http.h>

#include <chrono>
#include <functional>
#include <string>

namespace print::detail
{

// Why a new connection was not made, beyond the kind of failure.
struct Unmade {
    Unlent unlent = Unlent::none;
    int error = 0;     // the system's error number
    std::string words; // the resolver's or libcups's own words where they say more than the number
};

// A connection to `service`, connected (and encrypted where asked) by `due`; null with why (busy: it
// took no connection, or did not finish its encryption, in the time; absent; unreachable). An
// attempt still ending as the asking thread stops waiting for it, or as that thread ends while it
// waits, is left to end on its own (`left` is set, also on the way out of the thread's end), and
// `placeFreed` is called as it ends; otherwise `placeFreed` is not called.
http_t *Connect(const ServiceAddress &service, std::chrono::steady_clock::time_point due, Unmade &unmade,
                bool &left, std::function<void()> placeFreed);

} // namespace print::detail
