// The layout's printers through the print layer.
#include "engine/view/LayoutDevice.h"
#include "engine/workbook/api/PrinterHooks.h"

namespace view
{

namespace
{

class PrintLayerAccess final : public PrinterAccess
{
  public:
    // Constructing the access installs the view's printer hooks, so from then on the workbook
    // engine's form lister and settings source go to the print layer.
    PrintLayerAccess() { InstallPrinterHooks(); }

    bool Facts(const std::string &printer, const print::PrinterSettings &settings,
               DeviceFacts &facts) override
    {
        // The method fails for an empty name or when the print layer lists no resolutions; `facts`
        // is left untouched then, because the reset below comes after both checks.
        std::vector<int> dpi;
        if (printer.empty() || !print::Resolutions(printer, dpi))
            return false;
        facts = DeviceFacts{};
        // Both axes take one resolution, chosen from the printer's list by its print quality.
        facts.dpiX = facts.dpiY = ResolutionForQuality(settings.printQuality, dpi);
        // The device's own margins for this paper and orientation, from 0.01 mm to pixels; a
        // queue that names none prints to the paper's edges.
        print::PaperMargins margins;
        print::UnprintableMargins(printer, settings, margins);
        // Hundredths of a millimetre times dots per inch over 2540, rounded to nearest by the
        // added half: 500 at 300 dpi gives (150000 + 1270) / 2540 = 59.
        const auto pixels = [](int hundredths, int perInch) { return (hundredths * perInch + 1270) / 2540; };
        facts.unprintableLeft = pixels(margins.left, facts.dpiX);
        facts.unprintableTop = pixels(margins.top, facts.dpiY);
        facts.unprintableRight = pixels(margins.right, facts.dpiX);
        facts.unprintableBottom = pixels(margins.bottom, facts.dpiY);
        return true;
    }

    std::vector<print::Paper> Papers(const std::string &printer) override
    {
        std::vector<print::Paper> papers;
        if (!printer.empty())
            print::Papers(printer, papers);
        return papers;
    }

    std::int32_t SupportedFields(const std::string &printer) override
    {
        print::PrinterSettings settings;
        // The settings' field mask, or 0 when there is no printer name or its current settings
        // cannot be read.
        return !printer.empty() && print::CurrentSettings(printer, settings) ? std::int32_t(settings.fields)
                                                                             : 0;
    }

    bool PaperExtents(const std::string &printer, int &minWidth, int &minLength, int &maxWidth,
                      int &maxLength) override
    {
        print::PrinterCapabilities capabilities;
        if (printer.empty() || !print::Capabilities(printer, capabilities))
            return false;
        // The limits are written out even when the check below then reports false.
        minWidth = capabilities.smallest.width;
        minLength = capabilities.smallest.length;
        maxWidth = capabilities.largest.width;
        maxLength = capabilities.largest.length;
        // A queue that names no limits has none to keep a size within.
        return minWidth > 0 && minLength > 0 && maxWidth >= minWidth && maxLength >= minLength;
    }

    int FormNumber(const std::string &printer, const std::string &formName) override
    {
        // An empty printer name is passed on as it is, unlike the other methods; the form search
        // decides what it means.
        return wb::FindPrinterForm(printer, formName);
    }
};

} // namespace

std::unique_ptr<PrinterAccess> NewPrintLayerAccess()
{
    return std::make_unique<PrintLayerAccess>();
}

} // namespace view
