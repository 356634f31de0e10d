// Plain integer points and rectangles of the view's layout and drawing (device pixels or
// layout units, as the caller says). A point doubles as a width and height. They are the
// drawing layer's own, so a rectangle of the view is one the painter takes.
#pragma once

#include "platform/gdi/gdi.h"

namespace view
{

using IntPoint = gdi::Point;
using IntRect = gdi::Rect;

} // namespace view
