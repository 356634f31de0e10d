// Gives the workbook engine its printers through the print layer. A file of its own, so that the
// report library takes this and nothing else of the view.
#include "engine/workbook/api/PrinterHooks.h"
#include "engine/view/LayoutDevice.h"
#include "platform/print/print.h"

namespace view
{

void InstallPrinterHooks()
{
    wb::SetPrinterFormLister([](const std::string &printer, std::vector<std::string> &forms) {
        return print::Forms(printer, forms);
    });
    wb::SetPrinterSettingsSource(
        [](const std::string &printer, std::string &device, std::vector<uint8_t> &mode) {
            print::PrinterSettings settings;
            if (!print::CurrentSettings(printer.empty() ? print::DefaultPrinter() : printer, settings))
                return false;
            device = settings.deviceName;
            mode = print::ToDevModeA(settings);
            return true;
        });
}

} // namespace view
