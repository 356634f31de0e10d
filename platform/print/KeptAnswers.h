// The print service's answers kept by the innermost print::KeepAnswers alive on this thread.
#pragma once

#include "platform/print/Queues.h"
#include "platform/print/print.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace print::detail
{

struct Answers {
    std::optional<std::string> defaultPrinter;
    std::optional<std::vector<std::string>> printers;
    // By the name asked for; null where the service said it is not there.
    std::map<std::string, std::shared_ptr<Queue>> queues;
    // By printer, paper width and length (0.01 mm, portrait) and orientation.
    std::map<std::tuple<std::string, int, int, int>, std::optional<PaperMargins>> margins;
    // A service that stayed busy for a whole question of this action: the rest of the action asks it
    // nothing, and answers at once as that question did. The next action asks again.
    struct Busy {
        std::string service; // its address, as ServiceAddress names it
        int reach = 0;       // how that question ended, as its call tells
        int error = 0;
    };
    std::optional<Busy> busy;
};

// None outside a KeepAnswers.
Answers *KeptAnswers();

} // namespace print::detail
