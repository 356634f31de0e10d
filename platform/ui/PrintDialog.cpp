/*
 * Shows a print dialog built from a PrintDialogCall and returns the choices, or passes the call to
 * a test responder. The responder and the record of calls are file-wide. The dialog's printer
 * facts follow the combo box; after ShowModal the answer is read from the widgets, and options not
 * offered are returned as the call gave them.
 */
#include "platform/ui/PrintDialog.h"

#include "platform/ui/ModalWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ui
{

namespace
{

struct PrintDialogState {
    PrintDialogResponder responder;
    std::vector<PrintDialogCall> calls;
};

PrintDialogState &state()
{
    static PrintDialogState s;
    return s;
}

QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

std::optional<PrintDialogAnswer> ShowPrintDialog(QWidget *owner, const PrintDialogCall &call)
{
    // Recorded before the responder runs, so the record includes calls it answers with Cancel.
    if (auto &s = state(); s.responder) {
        s.calls.push_back(call);
        // Called through a copy, so a responder that replaces itself while running does not
        // destroy the function it is running in.
        PrintDialogResponder responder = s.responder;
        return responder(call);
    }
    // When AnsweredUnseen returns true the dialog is never built and the result is Cancel.
    if (AnsweredUnseen(call.title))
        return std::nullopt;

    QDialog dialog(owner);
    dialog.setObjectName("PrintDialog");
    dialog.setWindowTitle(Q(call.title));
    auto *layout = new QVBoxLayout(&dialog);

    auto *printerBox = new QGroupBox("プリンタ", &dialog);
    auto *printerForm = new QFormLayout(printerBox);
    auto *nameRow = new QHBoxLayout;
    auto *printers = new QComboBox(printerBox);
    printers->setObjectName("printer");
    for (const PrinterEntry &p : call.printers)
        printers->addItem(Q(p.name));
    nameRow->addWidget(printers, 1);
    QPushButton *propertiesButton = nullptr;
    if (call.properties) {
        propertiesButton = new QPushButton("プロパティ(&P)...", printerBox);
        propertiesButton->setObjectName("properties");
        nameRow->addWidget(propertiesButton);
    }
    // A row of a layout gets no buddy from the form, and a label without one shows its "&"
    // as written instead of underlining the key.
    auto *printerLabel = new QLabel("プリンタ名(&N):", printerBox);
    printerLabel->setBuddy(printers);
    printerForm->addRow(printerLabel, nameRow);
    QLabel *facts[4];
    const char *factNames[4] = {"status", "type", "location", "comment"};
    const char *factLabels[4] = {"状態 :", "種類 :", "場所 :", "コメント :"};
    for (int i = 0; i < 4; ++i) {
        facts[i] = new QLabel(printerBox);
        facts[i]->setObjectName(factNames[i]);
        printerForm->addRow(factLabels[i], facts[i]);
    }
    layout->addWidget(printerBox);

    auto *copiesBox = new QGroupBox("印刷部数", &dialog);
    auto *copiesForm = new QFormLayout(copiesBox);
    auto *copies = new QSpinBox(copiesBox);
    copies->setObjectName("copies");
    copies->setRange(1, 9999);
    // Copies below 1 start at 1, and the spin box clamps values above 9999.
    copies->setValue(std::max(1, call.copies));
    copiesForm->addRow("部数(&C):", copies);
    QCheckBox *collate = nullptr;
    // When collation is not offered the answer keeps call.collate.
    if (call.offerCollate) {
        collate = new QCheckBox("部単位で印刷(&O)", copiesBox);
        collate->setObjectName("collate");
        collate->setChecked(call.collate);
        copiesForm->addRow(collate);
    }
    layout->addWidget(copiesBox);

    QLineEdit *range = nullptr;
    if (call.offerPageRange) {
        auto *rangeBox = new QGroupBox("印刷範囲", &dialog);
        auto *rangeForm = new QFormLayout(rangeBox);
        range = new QLineEdit(Q(call.pageRange), rangeBox);
        range->setObjectName("pageRange");
        rangeForm->addRow("ページ(&G):", range);
        layout->addWidget(rangeBox);
    }

    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("ok");
    ok->setDefault(true);
    buttons->addButton("キャンセル", QDialogButtonBox::RejectRole)->setObjectName("cancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // An index of -1, as in an empty combo box, shows blank facts from a default entry.
    auto showFacts = [&call, facts](int index) {
        const bool valid = index >= 0 && index < static_cast<int>(call.printers.size());
        const PrinterEntry none;
        const PrinterEntry &p = valid ? call.printers[static_cast<std::size_t>(index)] : none;
        facts[0]->setText(Q(p.status));
        facts[1]->setText(Q(p.type));
        facts[2]->setText(Q(p.location));
        facts[3]->setText(Q(p.comment));
    };
    // The combo box already sits at index 0 after its items are added, so selecting 0 emits no
    // change; hence the direct showFacts call below.
    QObject::connect(printers, &QComboBox::currentIndexChanged, &dialog, showFacts);
    if (propertiesButton)
        QObject::connect(propertiesButton, &QPushButton::clicked, &dialog, [&] {
            if (printers->currentIndex() >= 0)
                call.properties(&dialog, printers->currentText().toStdString());
        });
    // findText gives -1 for an unlisted printer, and max turns that into 0, the first printer;
    // with no printers the combo box stays at -1.
    const int first = std::max(0, printers->findText(Q(call.printer)));
    printers->setCurrentIndex(first);
    showFacts(first);
    // With no printers OK is disabled, and the index check below returns Cancel.
    ok->setEnabled(printers->count() > 0);

    if (ShowModal(dialog) != QDialog::Accepted || printers->currentIndex() < 0)
        return std::nullopt;
    PrintDialogAnswer answer;
    answer.printer = printers->currentText().toStdString();
    answer.copies = copies->value();
    answer.collate = collate ? collate->isChecked() : call.collate;
    // Trimmed, so " 1-3 " becomes "1-3"; empty means every page.
    answer.pageRange = range ? range->text().trimmed().toStdString() : call.pageRange;
    return answer;
}

void SetPrintDialogResponder(PrintDialogResponder responder)
{
    state().responder = std::move(responder);
    // Installing or removing a responder clears the record of calls.
    state().calls.clear();
}

const std::vector<PrintDialogCall> &PrintDialogCalls()
{
    return state().calls;
}

// Moves the current responder out before installing the new one; the destructor restores it
// without clearing the record, so calls recorded inside the scope stay readable after it.
ScopedPrintDialogResponder::ScopedPrintDialogResponder(PrintDialogResponder responder)
    : previous_(std::move(state().responder))
{
    SetPrintDialogResponder(std::move(responder));
}

ScopedPrintDialogResponder::~ScopedPrintDialogResponder()
{
    state().responder = std::move(previous_);
}

} // namespace ui
