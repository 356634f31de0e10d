// What the print dialog shows of a queue, and whether the queue is stopped and why, from the
// queue's attributes (Queues.h).
#include "platform/print/Queues.h"
#include "platform/print/ServiceCall.h"
#include "platform/print/print.h"

namespace print
{

bool FactsOfQueue(const std::string &printer, QueueFacts &facts)
{
    facts = QueueFacts{};
    detail::ServiceCall call;
    const std::shared_ptr<detail::Queue> queue = detail::FindQueue(call, printer);
    // The dialogs describe the queues whose set-up they know.
    if (!queue || !queue->setUp)
        return false;
    // As Qt's print support tells a queue's state: a stopped queue among the errors.
    facts.status = queue->state == IPP_PSTATE_IDLE         ? "準備完了"
                   : queue->state == IPP_PSTATE_PROCESSING ? "印刷中"
                                                           : "エラー";
    facts.type = queue->makeAndModel;
    facts.location = queue->location;
    facts.comment = queue->info;
    return true;
}

bool QueueStopped(const std::string &printer)
{
    detail::ServiceCall call;
    const std::shared_ptr<detail::Queue> queue = printer.empty() ? nullptr : detail::FindQueue(call, printer);
    return queue && queue->state == IPP_PSTATE_STOPPED;
}

std::string QueueStateMessage(const std::string &printer)
{
    detail::ServiceCall call;
    const std::shared_ptr<detail::Queue> queue = printer.empty() ? nullptr : detail::FindQueue(call, printer);
    return queue ? queue->stateMessage : std::string();
}

std::string HeldJobNotice(const std::string &printer)
{
    if (!QueueStopped(printer))
        return {};
    const std::string why = QueueStateMessage(printer);
    return "プリンタ「" + printer +
           "」は停止しています。印刷はプリンタが再開されるまでそのプリンタで待機します" +
           (why.empty() ? std::string() : "\r\n停止の理由: " + why);
}

} // namespace print
