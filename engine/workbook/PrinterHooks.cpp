// The printer hooks the view installs, kept for the engine's writes of printer settings.
#include "engine/workbook/api/PrinterHooks.h"

#include <utility>

namespace wb
{

namespace
{

PrinterFormLister &Lister()
{
    static PrinterFormLister lister;
    return lister;
}

PrinterSettingsSource &SettingsSource()
{
    static PrinterSettingsSource source;
    return source;
}

} // namespace

void SetPrinterFormLister(PrinterFormLister lister)
{
    Lister() = std::move(lister);
}

int FindPrinterForm(const std::string &printerName, const std::string &formName)
{
    constexpr int kUserDefinedPaper = 256;
    if (!Lister())
        return kUserDefinedPaper;
    std::vector<std::string> forms;
    if (!Lister()(printerName, forms))
        return kUserDefinedPaper;
    for (size_t i = forms.size(); i > 0; --i)
        if (forms[i - 1] == formName)
            return int(i);
    return kUserDefinedPaper;
}

void SetPrinterSettingsSource(PrinterSettingsSource source)
{
    SettingsSource() = std::move(source);
}

bool CurrentPrinterSettings(const std::string &printer, std::string &device, std::vector<uint8_t> &devModeA)
{
    return SettingsSource() && SettingsSource()(printer, device, devModeA);
}

} // namespace wb
