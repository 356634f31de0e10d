// A queue's set-up read from its PPD, as Qt's print support reads it for a print dialog: the
// papers in the PPD's order with Qt's sizes for the standard ones, the resolutions, the custom
// sizes' bounds, colour and sides, and the defaults the PPD marks. No print service is asked.
#pragma once

#include "platform/print/Queues.h"

#include <memory>
#include <string>

namespace print::detail
{

// The set-up in the PPD open at `fd` (which this closes), for a queue of printer-type `type` with the
// user's options `chosen` (lines of "name=value ...", each over those before, as UserOptionsOf gives
// them); null where it is no PPD libcups reads, `unread` (where given) then saying why (libcups's
// words, and the line).
std::shared_ptr<const QueueSetUp> ReadSetUp(int fd, unsigned type, const std::string &chosen,
                                            std::string *unread = nullptr);

} // namespace print::detail
