// Unprintable margins from the print service's media list (QueueMedia.h), which CUPS fills from the
// queue's PPD (its *ImageableArea per *PageSize) or from the device's own media-col-database.
#include "platform/print/PaperMargins.h"
#include "platform/print/KeptAnswers.h"
#include "platform/print/PaperTable.h"
#include "platform/print/Queues.h"
#include "platform/print/ServiceCall.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>

namespace print
{

namespace
{

// The paper of the settings, portrait, in 0.01 mm; false when the settings name no size.
bool PaperSize(const PrinterSettings &settings, int &width, int &length)
{
    const StandardPaper &standard = StandardPaperAt(settings.paperSize);
    int a = standard.width, b = standard.length;
    if (a <= 0 || b <= 0) {
        a = settings.paperWidth;
        b = settings.paperLength;
    }
    if (a <= 0 || b <= 0)
        return false;
    // The print service lists its media upright; a paper the table stores lying (Ledger) is the
    // same sheet.
    width = std::min(a, b) * 10;
    length = std::max(a, b) * 10;
    return true;
}

} // namespace

PaperMargins TurnedMargins(const PaperMargins &portrait, int orientation)
{
    if (orientation != 2)
        return portrait;
    PaperMargins turned;
    turned.left = portrait.bottom;
    turned.top = portrait.left;
    turned.right = portrait.top;
    turned.bottom = portrait.right;
    return turned;
}

bool UnprintableMargins(const std::string &printer, const PrinterSettings &settings, PaperMargins &margins)
{
    detail::ServiceCall call;
    margins = PaperMargins{};
    int width = 0, length = 0;
    if (printer.empty() || !PaperSize(settings, width, length))
        return false;
    detail::Answers *answers = detail::KeptAnswers();
    const auto key = std::make_tuple(printer, width, length, int(settings.orientation));
    if (answers) {
        if (const auto known = answers->margins.find(key); known != answers->margins.end()) {
            if (known->second)
                margins = *known->second;
            return known->second.has_value();
        }
    }
    const std::shared_ptr<detail::Queue> queue = detail::FindQueue(call, printer);
    const detail::QueueMedia *media = queue ? detail::MediaOf(call, *queue) : nullptr;
    std::optional<PaperMargins> found;
    detail::Medium medium;
    if (media && detail::MediumForSize(*media, width, length, medium))
        found = TurnedMargins({medium.left, medium.top, medium.right, medium.bottom}, settings.orientation);
    // A service that did not answer keeps nothing for the action.
    if (!media && call.Silent())
        return false;
    if (answers)
        answers->margins.emplace(key, found);
    if (found)
        margins = *found;
    return found.has_value();
}

} // namespace print
