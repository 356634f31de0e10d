// How a paper's unprintable margins turn with its page.
#pragma once

#include "platform/print/print.h"

namespace print
{

// The margins of a portrait page as a page of that orientation sees them. Landscape lays the page
// a quarter turn to the left on the paper, as PostScript drivers and PPD files do by default
// (Plus90): the page's top is the paper's left edge and its left the paper's bottom.
PaperMargins TurnedMargins(const PaperMargins &portrait, int orientation);

} // namespace print
