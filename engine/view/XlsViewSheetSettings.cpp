// The view's printer settings made ready for the sheet about to be laid out or printed.
#include "engine/view/XlsView.h"

#include "platform/text/text.h"

#include <algorithm>

namespace view
{

namespace
{

// What the settings claim when the driver does not say what it honours: orientation, the paper
// fields, print quality, colour and duplex.
constexpr std::uint32_t kPageFields = print::kFieldOrientation | print::kFieldPaperSize |
                                      print::kFieldPaperLength | print::kFieldPaperWidth |
                                      print::kFieldPrintQuality | print::kFieldColor | print::kFieldDuplex;

} // namespace

void XlsView::ApplySheetSettings(const std::string &printer, print::PrinterSettings &settings)
{
    if (currentSheet == nullptr)
        return;
    const ViewSheet &sheet = *currentSheet;
    const std::int32_t supported = printers != nullptr ? printers->SupportedFields(printer) : 0;
    if (supported != 0 && supported != -1)
        settings.fields &= std::uint32_t(supported);
    else
        settings.fields |= kPageFields;

    settings.paperSize = std::int16_t(sheet.paperCode);
    settings.paperLength = std::int16_t(sheet.paperLength);
    settings.paperWidth = std::int16_t(sheet.paperWidth);
    settings.orientation = sheet.portrait != 0 ? 1 : 2;
    if (sheet.paperCode == 256) {
        // A size the printer cannot report its limits for is left as the sheet asks: driving it
        // to a failed query's answer would print on a paper nobody chose.
        int minWidth = 0, minLength = 0, maxWidth = 0, maxLength = 0;
        if (printers != nullptr &&
            printers->PaperExtents(printer, minWidth, minLength, maxWidth, maxLength)) {
            settings.paperLength =
                std::int16_t(std::min(std::max<int>(settings.paperLength, minLength), maxLength));
            settings.paperWidth =
                std::int16_t(std::min(std::max<int>(settings.paperWidth, minWidth), maxWidth));
        }
        if (!sheet.paperName.empty()) {
            settings.formName = text::fromCp932(sheet.paperName);
            if (printers != nullptr)
                settings.paperSize = std::int16_t(printers->FormNumber(printer, settings.formName));
        }
    }
    print::PutPrintQuality(settings, printQuality);
    settings.color = std::int16_t(colourMode);
    settings.duplex = std::int16_t(duplex);
}

} // namespace view
