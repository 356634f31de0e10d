// A printer's properties as the user may change them for one print: paper, orientation, print
// quality, colour and two-sided printing, each offered only as far as the printer takes it.
//
// Tests: install a responder (ScopedPrinterPropertiesResponder); it receives every call and
// returns the answer, or nullopt for Cancel; every call is recorded. Without one the dialog is a
// window shown through ShowModal.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ui
{

struct PrinterChoice {
    int code = 0; // the caller's number for it (a paper number, a quality code)
    std::string label;
};

struct PrinterProperties {
    int paper = 0;       // a code of `papers`
    int orientation = 1; // 1 portrait, 2 landscape
    int quality = 0;     // a code of `qualities`
    int colour = 1;      // 1 monochrome, 2 colour
    int duplex = 1;      // 1 one-sided, 2 long edge, 3 short edge
};

struct PrinterPropertiesCall {
    std::string printer;
    std::vector<PrinterChoice> papers;
    std::vector<PrinterChoice> qualities;
    bool colourAvailable = false;
    bool duplexAvailable = false;
    PrinterProperties current;
};

std::optional<PrinterProperties> ShowPrinterProperties(QWidget *owner, const PrinterPropertiesCall &call);

using PrinterPropertiesResponder =
    std::function<std::optional<PrinterProperties>(const PrinterPropertiesCall &)>;
void SetPrinterPropertiesResponder(PrinterPropertiesResponder responder);
const std::vector<PrinterPropertiesCall> &PrinterPropertiesCalls();

class ScopedPrinterPropertiesResponder
{
  public:
    explicit ScopedPrinterPropertiesResponder(PrinterPropertiesResponder responder);
    ~ScopedPrinterPropertiesResponder();
    ScopedPrinterPropertiesResponder(const ScopedPrinterPropertiesResponder &) = delete;
    ScopedPrinterPropertiesResponder &operator=(const ScopedPrinterPropertiesResponder &) = delete;

  private:
    PrinterPropertiesResponder previous_;
};

} // namespace ui
