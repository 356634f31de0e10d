// The print dialog: the user picks a printer (its status, type, location and comment shown
// beside it), may open its properties, and sets copies, collation and, when asked, a page range.
//
// Tests: install a responder (ScopedPrintDialogResponder); it receives every call and returns
// the answer, or nullopt for Cancel; every call is recorded (PrintDialogCalls). Without one the
// dialog is a window shown through ShowModal, so a modal responder can drive it as a user
// would, and a headless run with neither aborts loudly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ui
{

struct PrinterEntry {
    std::string name;
    std::string status; // "準備完了" and the like
    std::string type;   // make and model
    std::string location;
    std::string comment;
};

struct PrintDialogCall {
    std::string title = "印刷";
    std::vector<PrinterEntry> printers;
    std::string printer; // the one selected at first; the first printer when it is not listed
    int copies = 1;
    bool collate = false;
    bool offerCollate = true;
    bool offerPageRange = false; // the page range box is shown only when asked for
    std::string pageRange;
    // Runs the chosen printer's properties; the button is there only when this is set.
    std::function<void(QWidget *owner, const std::string &printer)> properties;
};

struct PrintDialogAnswer {
    std::string printer;
    int copies = 1; // at least 1
    bool collate = false;
    std::string pageRange; // empty: every page
};

std::optional<PrintDialogAnswer> ShowPrintDialog(QWidget *owner, const PrintDialogCall &call);

using PrintDialogResponder = std::function<std::optional<PrintDialogAnswer>(const PrintDialogCall &)>;
void SetPrintDialogResponder(PrintDialogResponder responder);
const std::vector<PrintDialogCall> &PrintDialogCalls();

class ScopedPrintDialogResponder
{
  public:
    explicit ScopedPrintDialogResponder(PrintDialogResponder responder);
    ~ScopedPrintDialogResponder();
    ScopedPrintDialogResponder(const ScopedPrintDialogResponder &) = delete;
    ScopedPrintDialogResponder &operator=(const ScopedPrintDialogResponder &) = delete;

  private:
    PrintDialogResponder previous_;
};

} // namespace ui
