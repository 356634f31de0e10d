// The print service's answers kept by the innermost print::KeepAnswers alive on this thread.
#pragma once

#include <QPrinterInfo>

#include "platform/print/ServiceCall.h"
#include "platform/print/print.h"

#include <map>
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

// Qt's print support, loaded before its first question (its plugin is loaded by a function that is
// not made for several threads at once). Once loaded, the support object holds nothing that a
// question changes, and each description of a queue is its asking thread's own (kept answers are
// per thread): questions need no lock. Called outside the print service's door.
void LoadPrintSupport();

// The queue's description from the print service, or the one kept; a null description where the
// service does not answer `call`, which keeps none.
QPrinterInfo FindQueue(ServiceCall &call, const std::string &printer);

} // namespace print::detail
