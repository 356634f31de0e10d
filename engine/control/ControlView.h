// The control's view: the page model of engine/view behind the control's IXlsView. It reads the
// output pages through a workbook facade of its own and lays them out for the default printer.
// The preview window, the viewer dialog, printing and the printer choice keep the stand-in's
// answers until they are built.
#pragma once

#include "engine/control/ViewPort.h"
#include "engine/view/BookReader.h"
#include "engine/view/LayoutDevice.h"

#include <memory>

namespace sheltra
{

// Made with one reference held by the caller (Release ends it).
ViewService *CreateControlView();
// The read-back members of a new workbook facade of its own, for a view.
std::unique_ptr<view::BookReader> NewFacadeBookReader();
// A printer that prints the whole paper at `dpi` both ways and offers the standard papers: the
// device of a view that writes PDF or PNG files itself.
std::unique_ptr<view::PrinterAccess> NewWholePaperDevice(int dpi);

} // namespace sheltra
