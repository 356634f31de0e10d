// Gives the workbook engine its printers.
#include "engine/workbook/EngineUtil.h"
#include "platform/print/print.h"

namespace print
{

void InstallEngineHooks()
{
    wb::SetPrinterFormLister(
        [](const std::string &printer, std::vector<std::string> &forms) { return Forms(printer, forms); });
    wb::SetPrinterSettingsSource(
        [](const std::string &printer, std::string &device, std::vector<uint8_t> &mode) {
            PrinterSettings settings;
            // An empty name stands for DefaultPrinter(); where CurrentSettings fails, false goes
            // back with `device` and `mode` left as the caller passed them.
            if (!CurrentSettings(printer.empty() ? DefaultPrinter() : printer, settings))
                return false;
            device = settings.deviceName;
            // ToDevModeA turns the settings into the bytes handed back as `mode`.
            mode = ToDevModeA(settings);
            return true;
        });
}

} // namespace print
