/*
 * Asks whether to overwrite a folder that already exists: the two middle labels are left empty for
 * the caller to fill, and each of the three buttons stores its index in OverwriteAnswer and closes
 * the dialog.
 */
#include "main/takeover/frmUpdate.h"

#include "main/core/common.h"

#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

frmUpdate::frmUpdate(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmUpdate");
    setWindowTitle(QString::fromUtf8(ProgramTitle));
    lblMessage1 = new QLabel(QString::fromUtf8("同じフォルダ名が存在します。"), this);
    lblSekou = new QLabel(this);
    lblGenba = new QLabel(this);
    lblMessage2 = new QLabel(QString::fromUtf8("上書きしてもよろしいですか？"), this);
    const char *captions[] = {"はい", "すべて上書き", "いいえ"};
    auto *buttons = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        cmdUpdate[i] = new QPushButton(QString::fromUtf8(captions[i]), this);
        buttons->addWidget(cmdUpdate[i]);
        // The index is captured by value, so each button reports 0, 1 or 2; closing the dialog any
        // other way leaves the answer at -1.
        connect(cmdUpdate[i], &QPushButton::clicked, this, [this, i] { cmdUpdate_Click(i); });
    }
    auto *layout = new QVBoxLayout(this);
    for (QLabel *label : {lblMessage1, lblSekou, lblGenba, lblMessage2})
        layout->addWidget(label);
    layout->addLayout(buttons);
}

void frmUpdate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred after the base handler has run.
    ui::CentreOnScreen(*this);
}

void frmUpdate::cmdUpdate_Click(int index)
{
    OverwriteAnswer = index;
    // Every button accepts, including いいえ, so callers must read OverwriteAnswer rather than the
    // dialog's result.
    accept();
}
