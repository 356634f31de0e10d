// A new connection to a print service, made within the time its question has left: the service's
// name looked up, the connection made and, where the service is asked for it, encrypted. None of it
// can outlast the question: a name server that does not answer, a service whose queue of connections
// is full, or one that takes the connection and never answers its encryption costs the question its
// time and no more.
//
// libcups bounds none of the lookup and the encryption by a time of the caller's, so all three are made
// on a thread of their own, which the asking thread waits for until its deadline and then leaves to
// end on its own (libcups ends a connection or an encryption that waits for nothing within seconds),
// closing what it made and giving back its place among the process's connections as it ends. That
// thread is inside the print service's door while it works, so a fork waits for it as for any
// question. A fork's child starts no thread: there the connection is made on the asking thread, its
// connecting bounded by the time left, its lookup and encryption as long as the system and libcups
// take.
#pragma once

#include "platform/print/Connections.h"

#include <cups/http.h>

#include <functional>

namespace print::detail
{

// A connection to `service`, connected (and encrypted where asked) within `milliseconds`; null with
// why (busy: it took no connection, or did not finish its encryption, in the time; absent;
// unreachable) and the system's error number. A connection still being made when the time runs out
// is left to end on its own (`left` is set), and `placeFreed` is called as it ends; otherwise
// `placeFreed` is not called.
http_t *Connect(const ServiceAddress &service, int milliseconds, Unlent &unlent, int &error, bool &left,
                std::function<void()> placeFreed);

} // namespace print::detail
