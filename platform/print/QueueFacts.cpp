// What the print dialog shows of a queue, as Qt's print support reads it from CUPS, and whether
// the queue is stopped and why, which only CUPS itself tells.
#include <QPrinterInfo>

#include "platform/print/KeptAnswers.h"
#include "platform/print/ServiceCall.h"
#include "platform/print/print.h"

#include <cups/cups.h>

#include <cstdlib>

namespace print
{

bool FactsOfQueue(const std::string &printer, QueueFacts &facts)
{
    facts = QueueFacts{};
    detail::LoadPrintSupport();
    detail::ServiceCall call;
    const QPrinterInfo info = detail::FindQueue(call, printer);
    if (info.isNull())
        return false;
    switch (info.state()) {
    case QPrinter::Idle:
        facts.status = "準備完了";
        break;
    case QPrinter::Active:
        facts.status = "印刷中";
        break;
    case QPrinter::Aborted:
        facts.status = "停止";
        break;
    case QPrinter::Error:
        facts.status = "エラー";
        break;
    }
    facts.type = info.makeAndModel().toStdString();
    facts.location = info.location().toStdString();
    facts.comment = info.description().toStdString();
    return true;
}

bool QueueStopped(const std::string &printer)
{
    detail::ServiceCall call;
    cups_dest_t *dest = printer.empty() || !call.Ask()
                            ? nullptr
                            : cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (!dest)
        return false;
    const char *state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const bool stopped = state && std::atoi(state) == IPP_PSTATE_STOPPED;
    cupsFreeDests(1, dest);
    return stopped;
}

// The destinations' list does not carry the state message: the queue is asked for it.
std::string QueueStateMessage(const std::string &printer)
{
    detail::ServiceCall call;
    cups_dest_t *dest = printer.empty() || !call.Ask()
                            ? nullptr
                            : cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (!dest)
        return {};
    const char *uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    std::string message;
    if (uri && *uri) {
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "printer-state-message");
        if (ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/")) {
            if (ipp_attribute_t *attribute =
                    ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
                if (const char *text = ippGetString(attribute, 0, nullptr))
                    message = text;
            ippDelete(response);
        }
    }
    cupsFreeDests(1, dest);
    return message;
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
