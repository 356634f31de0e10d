/*
 * Shows the wait window in the constructor and removes it in the destructor, so it stands for the
 * object's scope. The window is laid out in dialog units and widened when its text runs past the
 * layout. It is centred on its screen and painted by a message pump before the constructor
 * returns.
 */
#include "engine/control/spreadsheet/AddInWaitDialog.h"

#include "engine/control/support/DialogUnits.h"
#include "engine/control/support/ResourcePicture.h"
#include "platform/ui/ui.h"
#include "platform/win/winqt.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace sheltra
{

namespace
{

constexpr char kText[] = "ExcelにVendrakeのアドインを登録中です。";

} // namespace

AddInWaitDialog::AddInWaitDialog()
{
    // In either case dialog_ stays null and the destructor deletes nothing.
    if (!ui::CanMakeWindows() || ui::NobodyToAnswer())
        return;
    // A popup with a modal frame, laid out in dialog units of its font: 171 x 27.
    auto *dialog = new QDialog(QApplication::activeWindow(),
                               Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setObjectName("AddInWaitDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFont(DialogFont());
    const DialogUnits units(dialog->font());
    auto *picture = new QLabel(dialog);
    picture->setPixmap(QPixmap::fromImage(ResourcePicture(1)));
    picture->setGeometry(units.X(5), units.Y(5), units.X(14), units.Y(16));
    auto *text = new QLabel(QString::fromUtf8(kText), dialog);
    text->move(units.X(30), units.Y(10));
    text->adjustSize(); // the whole text, should the font be wider than the template's
    // The width is the larger of 171 units and the text's right edge plus a 5-unit margin.
    const QSize size(std::max(units.X(171), text->geometry().right() + units.X(5)), units.Y(27));
    dialog->setFixedSize(size);
    if (const QScreen *screen = dialog->screen()) {
        const QRect area = screen->geometry();
        dialog->move(area.x() + (area.width() - size.width()) / 2,
                     area.y() + (area.height() - size.height()) / 2);
    }
    dialog->show();
    win::PumpMessages();
    dialog_ = dialog;
}

AddInWaitDialog::~AddInWaitDialog()
{
    // Should the window have closed and deleted itself (WA_DeleteOnClose), the QPointer reads null
    // and nothing is deleted.
    delete dialog_.data();
}

} // namespace sheltra
