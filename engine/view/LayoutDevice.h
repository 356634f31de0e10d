// The facts a layout needs of its device: the printer the view prints on, reached through the
// print layer, or the display when there is no printer or it cannot be used. An interface, so
// layouts can be checked against any printer a test describes.
#pragma once

#include "platform/print/print.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace view
{

struct DeviceFacts {
    int dpiX = 0; // logical pixels per inch
    int dpiY = 0;
    // What the device cannot print on, in pixels from each paper edge.
    int unprintableLeft = 0, unprintableTop = 0, unprintableRight = 0, unprintableBottom = 0;
};

// The display: 96 pixels per inch both ways, and all of it printable.
DeviceFacts DisplayFacts();

class PrinterAccess
{
  public:
    virtual ~PrinterAccess() = default;
    // The printer's facts when it prints with these settings; false when it cannot be used.
    virtual bool Facts(const std::string &printer, const print::PrinterSettings &settings,
                       DeviceFacts &facts) = 0;
    // The printer's papers; empty when it has none or is not there.
    virtual std::vector<print::Paper> Papers(const std::string &printer) = 0;
    // The settings fields (print::kField...) the printer's driver honours; 0 or -1 when it does
    // not say.
    virtual std::int32_t SupportedFields(const std::string &printer) = 0;
    // The smallest and largest paper it takes, width and length in 0.1 mm; false when unknown.
    virtual bool PaperExtents(const std::string &printer, int &minWidth, int &minLength, int &maxWidth,
                              int &maxLength) = 0;
    // The paper number of the printer's form of that name; 256 when it has none.
    virtual int FormNumber(const std::string &printer, const std::string &formName) = 0;
};

// The printers of the print layer; making one also installs the printer hooks below.
std::unique_ptr<PrinterAccess> NewPrintLayerAccess();

// Gives the workbook engine its printers through the print layer: the forms of a printer and its
// current settings, which page setups name. The print layer stands below the engine and never
// calls it, so the engine's side installs them: the report library when it is loaded, and every
// print-layer access of the view.
void InstallPrinterHooks();

// The resolution a print-quality code prints at on a queue offering these resolutions, so the
// same settings always lay out alike: a positive code is a resolution, taken when offered, else
// the nearest offered one (the lower of two as near); -1 draft and -2 low take the lowest, -3
// medium the middle one (the lower of the two middle ones), -4 high and anything else the
// highest. A queue that names none prints at the positive code, else at 300.
int ResolutionForQuality(int quality, std::vector<int> resolutions);

} // namespace view
