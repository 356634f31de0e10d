// The printers the workbook engine asks about when it writes a book's printer settings: the
// print layer sits above the engine, so the engine declares these hooks and the layer that
// knows the printers (the view) installs them. Without them the engine answers as a machine
// without printers does.
// Unlike the other entry headers this one is C++: only C++ layers of this program install the
// hooks, and they hand over the printers' lists as they hold them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wb
{

// The names of a printer's forms in the printer's order, or false when the printer cannot be
// opened.
using PrinterFormLister = std::function<bool(const std::string &printer, std::vector<std::string> &forms)>;
void SetPrinterFormLister(PrinterFormLister lister);

// The 1-based position of the form named formName on the printer, searching from the last form
// to the first (so of two equal names the later wins); 256 (the user-defined paper number)
// when no form has the name, the printer cannot be opened, or no lister is installed.
int FindPrinterForm(const std::string &printerName, const std::string &formName);

// The device name and current settings of a printer (the default printer when `printer` is
// empty) as a Windows DEVMODEA without driver bytes, or false when there is no such printer.
using PrinterSettingsSource =
    std::function<bool(const std::string &printer, std::string &device, std::vector<uint8_t> &devModeA)>;
void SetPrinterSettingsSource(PrinterSettingsSource source);
// False too when no source is installed.
bool CurrentPrinterSettings(const std::string &printer, std::string &device, std::vector<uint8_t> &devModeA);

} // namespace wb
