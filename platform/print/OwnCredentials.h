// What this process may answer a print service's demand for a password with, where it has it without
// anyone's password, as libcups's own local authentication answers: its peer credentials on the
// scheduler's socket (the scheduler reads who connected from the socket itself), or the certificate
// the scheduler of this machine keeps for this process (or for root, where the scheduler allows it and
// this process may read it). No one is asked for a password, and nothing else is sent.
#pragma once

#include "platform/print/Connections.h"

#include <cups/http.h>

#include <string>

namespace print::detail
{

// The authorization ("scheme data") for the demand the last answer on `http` (from `service`) made,
// its WWW-Authenticate field; "" where this process has none of its own for it.
std::string OwnCredentials(const ServiceAddress &service, http_t *http);

} // namespace print::detail
