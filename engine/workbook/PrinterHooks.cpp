// The printer hooks the view installs, kept for the engine's writes of printer settings.
#include "engine/workbook/api/PrinterHooks.h"

#include <mutex>
#include <utility>

namespace wb
{

namespace
{

// One pair for the process: every view installs them as it is made, on whatever thread its
// control lives, while other threads' pages read them.
struct Hooks {
    std::mutex lock;
    PrinterFormLister lister;
    PrinterSettingsSource source;
};

Hooks &TheHooks()
{
    static Hooks hooks;
    return hooks;
}

PrinterFormLister Lister()
{
    Hooks &hooks = TheHooks();
    const std::lock_guard hold(hooks.lock);
    return hooks.lister;
}

PrinterSettingsSource SettingsSource()
{
    Hooks &hooks = TheHooks();
    const std::lock_guard hold(hooks.lock);
    return hooks.source;
}

} // namespace

void SetPrinterFormLister(PrinterFormLister lister)
{
    Hooks &hooks = TheHooks();
    const std::lock_guard hold(hooks.lock);
    hooks.lister = std::move(lister);
}

int FindPrinterForm(const std::string &printerName, const std::string &formName)
{
    constexpr int kUserDefinedPaper = 256;
    const PrinterFormLister lister = Lister();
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
    Hooks &hooks = TheHooks();
    const std::lock_guard hold(hooks.lock);
    hooks.source = std::move(source);
}

bool CurrentPrinterSettings(const std::string &printer, std::string &device, std::vector<uint8_t> &devModeA)
{
    const PrinterSettingsSource source = SettingsSource();
    return source && source(printer, device, devModeA);
}

} // namespace wb
