#include "engine/view/XlsView.h"

namespace view
{

// The canvas passes come with the canvas items.
void XlsView::DrawCanvasGroups(gdi::Painter &, const IntRect *, int) {}

} // namespace view
