// The control's view: the page model of engine/view behind the control's IXlsView. It reads the
// output pages through a workbook facade of its own, lays them out for the chosen printer, shows
// them in the preview window or the viewer dialog and prints them.
#pragma once

#include "engine/control/object/ViewService.h"
#include "engine/view/BookReader.h"
#include "engine/view/LayoutDevice.h"

#include <memory>

namespace sheltra
{

// The read-back members of a new workbook facade of its own, for a view.
std::unique_ptr<view::BookReader> NewFacadeBookReader();
// A printer that prints the whole paper at `dpi` both ways and offers the standard papers: the
// device of a view that writes PDF or PNG files itself.
std::unique_ptr<view::PrinterAccess> NewWholePaperDevice(int dpi);

} // namespace sheltra
