// What the print dialog shows of a queue, as Qt's print support reads it from CUPS.
#include <QPrinterInfo>

#include "platform/print/KeptAnswers.h"
#include "platform/print/print.h"

namespace print
{

bool FactsOfQueue(const std::string &printer, QueueFacts &facts)
{
    facts = QueueFacts{};
    const QPrinterInfo info = detail::FindQueue(printer);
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

} // namespace print
