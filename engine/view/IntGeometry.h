// Plain integer points and rectangles of the view's layout and drawing (device pixels or
// layout units, as the caller says). A point doubles as a width and height.
#pragma once

#include <cstdint>

namespace view
{

struct IntPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const IntPoint &, const IntPoint &) = default;
};

struct IntRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const IntRect &, const IntRect &) = default;
};

} // namespace view
