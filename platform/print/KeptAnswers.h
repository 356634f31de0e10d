// The print service's answers kept by the innermost print::KeepAnswers alive on this thread.
#pragma once

#include <QPrinterInfo>

#include "platform/print/print.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace print::detail
{

struct Answers {
    std::optional<std::string> defaultPrinter;
    std::optional<std::vector<std::string>> printers;
    std::map<std::string, QPrinterInfo> queues;
    // By printer, paper width and length (0.01 mm, portrait) and orientation.
    std::map<std::tuple<std::string, int, int, int>, std::optional<PaperMargins>> margins;
};

// None outside a KeepAnswers.
Answers *KeptAnswers();

// Qt's print support is one object for the process and not made for several threads at once:
// every look at it (a queue's description made, read or let go) holds this lock, so controls on
// several threads can each ask about their printers. A look may wait long on the print service, so
// a fork's child has the lock afresh (the support is loaded, under a lock a fork waits for, before
// the first look).
std::recursive_mutex &PrintSupportLock();

// The queue's description from the print service, or the one kept.
QPrinterInfo FindQueue(const std::string &printer);

} // namespace print::detail
