// The view's printer: chosen by name (SetPrinter, with our properties dialog on request) or in
// the print dialog (SelectPrinter), its settings kept as the print layer's settings record.
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/control/viewer/ControlViewObject.h"
#include "platform/ThreadEnd.h"
#include "platform/print/PrintJob.h"
#include "platform/print/print.h"
#include "platform/text/text.h"
#include "platform/ui/PrintDialog.h"
#include "platform/ui/PrinterProperties.h"
#include "platform/win/winqt.h"

#include <QWidget>

#include <algorithm>

namespace sheltra
{

namespace
{

using print::PrinterSettings;

constexpr std::uint32_t kCarried[] = {
    print::kFieldOrientation, print::kFieldPaperSize, print::kFieldPaperLength,  print::kFieldPaperWidth,
    print::kFieldScale,       print::kFieldCopies,    print::kFieldPrintQuality, print::kFieldColor,
    print::kFieldDuplex,      print::kFieldCollate,   print::kFieldFormName};

// How a printer prints, which is its own: its resolution, its colour and its sides.
constexpr std::uint32_t kDeviceFields = print::kFieldPrintQuality | print::kFieldColor | print::kFieldDuplex;

// `from`'s value of each field it carries laid over `to`, but those of `kept`.
void LayOver(const PrinterSettings &from, PrinterSettings &to, std::uint32_t kept)
{
    for (const std::uint32_t field : kCarried) {
        if (!(from.fields & field) || (kept & field))
            continue;
        to.fields |= field;
        switch (field) {
        case print::kFieldOrientation:
            to.orientation = from.orientation;
            break;
        case print::kFieldPaperSize:
            to.paperSize = from.paperSize;
            break;
        case print::kFieldPaperLength:
            to.paperLength = from.paperLength;
            break;
        case print::kFieldPaperWidth:
            to.paperWidth = from.paperWidth;
            break;
        case print::kFieldScale:
            to.scale = from.scale;
            break;
        case print::kFieldCopies:
            to.copies = from.copies;
            break;
        case print::kFieldPrintQuality:
            to.printQuality = from.printQuality;
            to.yResolution = from.yResolution;
            break;
        case print::kFieldColor:
            to.color = from.color;
            break;
        case print::kFieldDuplex:
            to.duplex = from.duplex;
            break;
        case print::kFieldCollate:
            to.collate = from.collate;
            break;
        case print::kFieldFormName:
            to.formName = from.formName;
            break;
        }
    }
}

// Whether two names name one queue, as the print service matches them: letter case aside.
bool SameQueue(const std::string &a, const std::string &b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

std::string NameFromAnsi(const char *name)
{
    if (!name)
        return {};
    try {
        return text::fromCp932(name, false);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return {};
    }
}

} // namespace

bool ControlView::HasPrinter()
{
    const bool known = Model().HasPrinter();
    printerUnanswered_ = known ? std::string() : Model().printerUnanswered;
    return known;
}

bool ControlView::SettingsFor(const std::string &printer, PrinterSettings &settings)
{
    // No name is no queue: why the control has none, where it knows.
    if (printer.empty()) {
        printerUnanswered_ = Model().printerUnanswered;
        return false;
    }
    PrinterSettings queue;
    const bool found = print::CurrentSettings(printer, queue);
    printerUnanswered_ = print::WhyUnanswered();
    if (!found && printerUnanswered_.empty())
        printerUnanswered_ = "プリンタ「" + printer + "」が見つかりません";
    if (!found)
        return false;
    // The document's settings go with it to another printer; that printer prints with its own
    // quality, colour and sides (the user's options for it among them), never the printer's before.
    const bool anew = TakenAnew(printer);
    if (Model().hasPrinterSettings)
        LayOver(Model().printerSettings, queue, anew ? kDeviceFields : 0);
    if (!anew)
        KeepHostValues(queue);
    // A host's print dialog sets the queue's collation for what prints on it from then on (the
    // dialog's printer-default setting): no member of the control carries it, only the copies.
    PrinterSettings chosen;
    if (print::DialogChoice(printer, chosen) && (chosen.fields & print::kFieldCollate)) {
        queue.collate = chosen.collate;
        queue.fields |= print::kFieldCollate;
    }
    queue.deviceName = printer;
    settings = queue;
    return true;
}

bool ControlView::AskProperties(QWidget *owner, const std::string &printer, PrinterSettings &settings)
{
    ui::PrinterPropertiesCall call;
    call.printer = printer;
    std::vector<print::Paper> papers;
    print::Papers(printer, papers);
    int paper = -1;
    for (std::size_t i = 0; i < papers.size(); ++i) {
        call.papers.push_back({static_cast<int>(i), papers[i].name});
        const bool sameNumber = papers[i].number != 256 && papers[i].number == settings.paperSize;
        const bool sameSize = papers[i].number == 256 && settings.paperSize == 256 &&
                              papers[i].width == settings.paperWidth &&
                              papers[i].length == settings.paperLength;
        if (paper < 0 && (sameNumber || sameSize))
            paper = static_cast<int>(i);
    }
    call.qualities = {{-4, "高品質"}, {-3, "標準"}, {-2, "低品質"}, {-1, "ドラフト"}};
    std::vector<int> resolutions;
    print::Resolutions(printer, resolutions);
    for (const int dpi : resolutions)
        call.qualities.push_back({dpi, std::to_string(dpi) + " dpi"});
    print::PrinterCapabilities caps;
    if (print::Capabilities(printer, caps)) {
        call.colourAvailable = caps.colour;
        call.duplexAvailable = caps.duplex;
    }
    call.current = {std::max(paper, 0), settings.orientation == 2 ? 2 : 1, settings.printQuality,
                    settings.color == 2 ? 2 : 1, std::clamp<int>(settings.duplex, 1, 3)};
    const auto answer = ui::ShowPrinterProperties(owner, call);
    if (!answer)
        return false;
    if (answer->paper >= 0 && answer->paper < static_cast<int>(papers.size())) {
        const print::Paper &p = papers[static_cast<std::size_t>(answer->paper)];
        settings.paperSize = static_cast<std::int16_t>(p.number);
        settings.paperWidth = static_cast<std::int16_t>(p.width);
        settings.paperLength = static_cast<std::int16_t>(p.length);
        settings.formName = p.name;
        settings.fields |= print::kFieldPaperSize | print::kFieldPaperWidth | print::kFieldPaperLength |
                           print::kFieldFormName;
    }
    settings.orientation = static_cast<std::int16_t>(answer->orientation);
    print::PutPrintQuality(settings, answer->quality);
    settings.color = static_cast<std::int16_t>(answer->colour);
    settings.duplex = static_cast<std::int16_t>(answer->duplex);
    settings.fields |=
        print::kFieldOrientation | print::kFieldPrintQuality | print::kFieldColor | print::kFieldDuplex;
    return true;
}

bool ControlView::TakenAnew(const std::string &printer)
{
    return !Model().hasPrinterSettings || !SameQueue(printer, Model().printerName);
}

void ControlView::KeepHostValues(PrinterSettings &settings)
{
    print::PutPrintQuality(settings, Model().printQuality);
    settings.color = static_cast<std::int16_t>(Model().colourMode);
    settings.duplex = static_cast<std::int16_t>(Model().duplex);
    settings.fields |= kDeviceFields;
}

void ControlView::FitToSheet(const std::string &printer, PrinterSettings &settings)
{
    if (Model().sheetCount <= 0)
        return;
    const PrinterSettings own = settings;
    Model().ApplySheetSettings(printer, settings);
    if (TakenAnew(printer)) {
        settings.printQuality = own.printQuality;
        settings.yResolution = own.yResolution;
        settings.color = own.color;
        settings.duplex = own.duplex;
    }
}

void ControlView::TakeDeviceValues(const PrinterSettings &settings)
{
    if (settings.fields & print::kFieldPrintQuality)
        quality_ = Model().printQuality = settings.printQuality;
    if (settings.fields & print::kFieldColor)
        colorMode_ = Model().colourMode = settings.color;
    if (settings.fields & print::kFieldDuplex)
        duplex_ = Model().duplex = settings.duplex;
}

HRESULT ControlView::SetPrinter(LPSTR PrinterName, LONG flg)
{
    if (const HRESULT refused = RefusedWhilePrinting())
        return refused;
    // Taking a printer is one action: the print service is asked once for what it needs of the queue.
    const print::KeepAnswers oneChoice;
    std::string name = NameFromAnsi(PrinterName);
    // No name is the printer the control has: one made while the print service did not answer asks
    // for its default printer again.
    if (name.empty() && HasPrinter())
        name = Model().printerName;
    PrinterSettings result;
    // A name no queue answers to changes nothing: taking it would leave the view printing to
    // nowhere with another printer's settings, and report that as done.
    if (!SettingsFor(name, result))
        return errNotPrinter;
    FitToSheet(name, result);
    const bool anew = TakenAnew(name);
    Model().printerName = name;
    // Cancelled properties keep the settings of the printer the view has. Another printer is the
    // view's from now on all the same, with its own settings: the settings of the one before would
    // print on it as that one prints.
    if (flg != 0 && !AskProperties(PreviewWidget(), name, result) && !anew)
        return S_OK;
    Model().printerSettings = result;
    Model().hasPrinterSettings = true;
    TakeDeviceValues(result);
    if (view::ViewSheet *sheet = Model().sheetCount > 0 ? Model().currentSheet : nullptr) {
        if (result.fields & print::kFieldPaperSize) {
            sheet->paperCode = result.paperSize;
            sheet->paperLength = result.paperLength;
            sheet->paperWidth = result.paperWidth;
        }
        if (result.fields & print::kFieldOrientation)
            sheet->portrait = result.orientation == 2 ? 0 : 1;
        if (result.fields & print::kFieldFormName)
            sheet->paperName = text::toCp932(result.formName, true);
    }
    return S_OK;
}

HRESULT ControlView::SelectPrinter(bool dialog, const char *name, HANDLE_PTR ownerHandle)
{
    if (const HRESULT refused = RefusedWhilePrinting())
        return refused;
    QWidget *owner = ownerHandle ? win::WidgetOfHandle(ownerHandle) : PreviewWidget();
    std::string workName = name ? NameFromAnsi(name) : Model().printerName;
    PrinterSettings work;
    if (!TakenAnew(workName)) {
        work = Model().printerSettings;
        KeepHostValues(work);
    } else if (!SettingsFor(workName, work))
        return workName.empty() ? errNotPrinter : E_FAIL;
    FitToSheet(workName, work);

    if (dialog) {
        ui::PrintDialogCall call;
        // Every queue is offered, however many there are.
        for (const std::string &queue : print::Printers()) {
            print::QueueFacts facts;
            print::FactsOfQueue(queue, facts);
            call.printers.push_back({queue, facts.status, facts.type, facts.location, facts.comment});
        }
        call.printer = workName;
        call.copies = std::max(Model().copies, 1);
        call.collate = work.collate != 0;
        // The properties shown belong to the printer picked in the dialog at that moment.
        call.properties = [this, &work, &workName](QWidget *dialogOwner, const std::string &printer) {
            PrinterSettings chosen = work;
            if (printer != workName && !SettingsFor(printer, chosen))
                return;
            if (AskProperties(dialogOwner, printer, chosen)) {
                work = chosen;
                workName = printer;
            }
        };
        const auto answer = ui::ShowPrintDialog(owner, call);
        if (!answer)
            return E_FAIL;
        if (answer->printer != workName) {
            if (!SettingsFor(answer->printer, work))
                return E_FAIL;
            FitToSheet(answer->printer, work);
            workName = answer->printer;
        }
        work.copies = static_cast<std::int16_t>(std::clamp(answer->copies, 1, 32767));
        work.collate = answer->collate ? 1 : 0;
        work.fields |= print::kFieldCopies | print::kFieldCollate;
        Model().copies = work.copies;
        // Jobs on that queue take what the dialog chose where their own settings say nothing.
        print::RememberDialogChoice(workName, work);
    }
    if (dialog || TakenAnew(workName))
        TakeDeviceValues(work);
    Model().printerName = workName;
    work.deviceName = workName;
    Model().printerSettings = work;
    Model().hasPrinterSettings = true;
    if (Model().sheetCount > 0)
        LayOutAgain();
    return S_OK;
}

} // namespace sheltra
