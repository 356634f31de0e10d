// The printer hooks the view installs, kept for the engine's writes of printer settings.
#include "engine/workbook/api/PrinterHooks.h"

#include "engine/workbook/SharedHook.h"

#include <utility>

namespace wb
{

namespace
{

// One pair for the process: every view installs them as it is made, on whatever thread its
// control lives, while other threads' pages read them.
SharedHook<PrinterFormLister> &Lister()
{
    static SharedHook<PrinterFormLister> lister;
    return lister;
}

SharedHook<PrinterSettingsSource> &SettingsSource()
{
    static SharedHook<PrinterSettingsSource> source;
    return source;
}

} // namespace

void SetPrinterFormLister(PrinterFormLister lister)
{
    Lister().Set(std::move(lister));
}

int FindPrinterForm(const std::string &printerName, const std::string &formName)
{
    constexpr int kUserDefinedPaper = 256;
    const PrinterFormLister lister = Lister().Get();
    if (!lister)
        return kUserDefinedPaper;
    std::vector<std::string> forms;
    if (!lister(printerName, forms))
        return kUserDefinedPaper;
    for (size_t i = forms.size(); i > 0; --i)
        if (forms[i - 1] == formName)
            return int(i);
    return kUserDefinedPaper;
}

void SetPrinterSettingsSource(PrinterSettingsSource source)
{
    SettingsSource().Set(std::move(source));
}

bool CurrentPrinterSettings(const std::string &printer, std::string &device, std::vector<uint8_t> &devModeA)
{
    const PrinterSettingsSource source = SettingsSource().Get();
    return source && source(printer, device, devModeA);
}

} // namespace wb
