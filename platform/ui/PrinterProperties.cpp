/*
 * Shows a printer's properties as a modal form of five combo boxes and returns the codes chosen,
 * or nullopt when the dialog is cancelled. When a responder is installed, each call is recorded
 * and answered by the responder instead, and no window is built. The responder and the record live
 * in one function-local static, shared by ShowPrinterProperties, the setter, the call list and the
 * scoped installer. SetPrinterPropertiesResponder clears the record, and the scoped installer puts
 * the earlier responder back when it is destroyed.
 */
#include "platform/ui/PrinterProperties.h"

#include "platform/ui/ModalWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

#include <utility>

namespace ui
{

namespace
{

// While responder is set it stands in for the dialog, and calls holds each call it answered, in
// order, until the next responder is set.
struct PropertiesState {
    PrinterPropertiesResponder responder;
    std::vector<PrinterPropertiesCall> calls;
};

PropertiesState &state()
{
    static PropertiesState s;
    return s;
}

// Each label is shown with its code as item data, and the item whose code equals current is
// selected. With codes {9, 11}, a current of 11 selects index 1; a current of 5 has no match, so
// findData gives -1 and max makes it index 0. A box with fewer than two items is disabled, so a
// single choice is shown but cannot be changed.
QComboBox *Choices(QWidget *parent, const char *name, const std::vector<PrinterChoice> &choices, int current)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    for (const PrinterChoice &c : choices)
        box->addItem(QString::fromStdString(c.label), c.code);
    box->setCurrentIndex(std::max(0, box->findData(current)));
    box->setEnabled(box->count() > 1);
    return box;
}

} // namespace

std::optional<PrinterProperties> ShowPrinterProperties(QWidget *owner, const PrinterPropertiesCall &call)
{
    if (auto &s = state(); s.responder) {
        s.calls.push_back(call);
        // The call runs on a copy, so the function object stays alive even if the responder
        // installs another one while it runs.
        PrinterPropertiesResponder responder = s.responder;
        return responder(call);
    }
    const std::string title = call.printer + " のプロパティ";
    // When AnsweredUnseen reports true, the result is nullopt, as if Cancel had been pressed, and
    // no window is built.
    if (AnsweredUnseen(title))
        return std::nullopt;
    QDialog dialog(owner);
    dialog.setObjectName("PrinterProperties");
    dialog.setWindowTitle(QString::fromStdString(title));
    auto *form = new QFormLayout(&dialog);
    QComboBox *paper = Choices(&dialog, "paper", call.papers, call.current.paper);
    QComboBox *orientation =
        Choices(&dialog, "orientation", {{1, "縦"}, {2, "横"}}, call.current.orientation);
    QComboBox *quality = Choices(&dialog, "quality", call.qualities, call.current.quality);
    // Without colour only monochrome is offered, so a current colour of 2 finds no item and falls
    // back to 1; duplex below does the same.
    QComboBox *colour = Choices(&dialog, "colour",
                                call.colourAvailable ? std::vector<PrinterChoice>{{1, "白黒"}, {2, "カラー"}}
                                                     : std::vector<PrinterChoice>{{1, "白黒"}},
                                call.current.colour);
    QComboBox *duplex =
        Choices(&dialog, "duplex",
                call.duplexAvailable
                    ? std::vector<PrinterChoice>{{1, "片面"}, {2, "両面 (長辺とじ)"}, {3, "両面 (短辺とじ)"}}
                    : std::vector<PrinterChoice>{{1, "片面"}},
                call.current.duplex);
    form->addRow("用紙サイズ(&Z):", paper);
    form->addRow("印刷の向き(&O):", orientation);
    form->addRow("印刷品質(&Q):", quality);
    form->addRow("カラー(&C):", colour);
    form->addRow("両面印刷(&D):", duplex);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("ok");
    buttons->addButton("ｷｬﾝｾﾙ", QDialogButtonBox::RejectRole)->setObjectName("cancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (ShowModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    // An empty list, such as no qualities, leaves the box at index -1, so the caller's current
    // value is returned unchanged.
    auto code = [](QComboBox *box, int fallback) {
        return box->currentIndex() >= 0 ? box->currentData().toInt() : fallback;
    };
    PrinterProperties answer;
    answer.paper = code(paper, call.current.paper);
    answer.orientation = code(orientation, call.current.orientation);
    answer.quality = code(quality, call.current.quality);
    answer.colour = code(colour, call.current.colour);
    answer.duplex = code(duplex, call.current.duplex);
    return answer;
}

void SetPrinterPropertiesResponder(PrinterPropertiesResponder responder)
{
    // Clearing the record here means PrinterPropertiesCalls holds only the calls made since this
    // responder was installed.
    state().responder = std::move(responder);
    state().calls.clear();
}

const std::vector<PrinterPropertiesCall> &PrinterPropertiesCalls()
{
    return state().calls;
}

// The old responder is moved aside before the new one is set. The destructor restores it but
// leaves the record, so a test can still read its calls after the scope ends.
ScopedPrinterPropertiesResponder::ScopedPrinterPropertiesResponder(PrinterPropertiesResponder responder)
    : previous_(std::move(state().responder))
{
    SetPrinterPropertiesResponder(std::move(responder));
}

ScopedPrinterPropertiesResponder::~ScopedPrinterPropertiesResponder()
{
    state().responder = std::move(previous_);
}

} // namespace ui
