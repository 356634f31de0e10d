// The display's facts and the pinned print qualities.
#include "engine/view/LayoutDevice.h"

#include <algorithm>
#include <cstdlib>

namespace view
{

DeviceFacts DisplayFacts()
{
    DeviceFacts facts;
    facts.dpiX = facts.dpiY = 96;
    return facts;
}

int ResolutionForQuality(int quality, std::vector<int> resolutions)
{
    // Dropping non-positive entries first makes an empty list mean no usable resolution, and makes
    // front() the lowest real one after sorting.
    std::erase_if(resolutions, [](int dpi) { return dpi <= 0; });
    if (resolutions.empty())
        return quality > 0 ? quality : 300;
    std::sort(resolutions.begin(), resolutions.end());
    if (quality > 0) {
        int nearest = resolutions.front();
        // The list is sorted ascending and only a strictly nearer entry replaces `nearest`, so a
        // tie keeps the lower one: 250 on {200, 300} gives 200.
        for (int dpi : resolutions)
            if (std::abs(dpi - quality) < std::abs(nearest - quality))
                nearest = dpi;
        return nearest;
    }
    switch (quality) {
    case -1:
    case -2:
        return resolutions.front();
    case -3:
        // With four resolutions, (4 - 1) / 2 picks index 1, the lower middle one.
        return resolutions[(resolutions.size() - 1) / 2];
    default:
        return resolutions.back();
    }
}

} // namespace view
