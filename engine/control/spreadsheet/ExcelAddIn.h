// What a set-up program asks of the engine about its spreadsheet add-in: install it into the
// application, take it out again, and remove the engine's traces from the registry when the
// product goes. The flat exported functions call these.
//
// The install shows its wait window while it works. An engine without its add-in workbook
// answers 50 and starts nothing; without a typed application to run the macros, install and
// removal answer 0, having installed nothing. No temporary file is left either way.
#pragma once

#include "engine/control/spreadsheet/ExcelRoad.h"

namespace sheltra
{

// 0 done (also when no application was started), 203 the add-in workbook did not open, 50 the
// engine carries no add-in workbook.
LONG AddInInstall(const char *folder, const AddInSource &source = EngineAddInWorkbook);
LONG AddInUnInstall(const AddInSource &source = EngineAddInWorkbook);

// Reads the install folder from "Vendrake.ini" ([UserInfo] INSTALL); when there is one, deletes
// the package entries that name the engine under it and empties the first start-up entry of each
// application version that names the product. Missing keys and values are passed over.
void UnInstall();

} // namespace sheltra
