// The addresses of a print service's host, looked up within the time its question has left: a name
// server that does not answer costs a question no more than a service that does not.
//
// A socket's path and a numeric address need no lookup and are made at once. A name is looked up
// on a thread of its own, which the asking thread waits for until the deadline and then leaves to
// end on its own (it lets go of what it found); that thread is inside the print service's door while
// it looks, so a fork waits for it as for any question. A fork's child starts no thread: there the
// name is looked up on the asking thread, as long as the system's resolver takes.
#pragma once

#include <cups/http.h>

#include <string>

namespace print::detail
{

// The addresses of `server` (a host name, a numeric address, or a socket's path) at `port`, or null
// with `error` set (ETIMEDOUT where the lookup did not end within `milliseconds`, else the reason it
// failed); the caller frees them with httpAddrFreeList.
http_addrlist_t *LookUp(const std::string &server, int port, int milliseconds, int &error);

} // namespace print::detail
