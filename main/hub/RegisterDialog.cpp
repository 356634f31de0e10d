/*
 * Builds the frame every register and search dialog shares: the toolbar on top, then a grid with
 * the name label and box above the reading label and box. Each derived dialog adds its own toolbar
 * buttons and supplies Form_Load.
 */
#include "main/hub/RegisterDialog.h"

#include "main/core/common.h"
#include "main/hub/ReadingCapture.h"

#include <QGridLayout>
#include <QVBoxLayout>

RegisterDialog::RegisterDialog(QWidget *parent, const char *objectName, const char *nameLabel)
    : QDialog(parent)
{
    setObjectName(objectName);
    Toolbar1 = new ui::Toolbar(this);
    Label1 = new QLabel(QString::fromUtf8(nameLabel), this);
    Label2 = new QLabel(QString::fromUtf8("ﾌﾘｶﾞﾅ"), this);
    nameBox_ = new ui::TextBox(this);
    readingBox_ = new ui::TextBox(this);
    nameBox_->setMinimumWidth(320);

    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(nameBox_, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(readingBox_, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Toolbar1);
    layout->addLayout(fields);

    // Both boxes are children of this dialog, so the references the handlers capture stay valid
    // for its whole life.
    CaptureReading(*nameBox_, *readingBox_);
}

void RegisterDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The flag keeps Form_Load to the first show; a dialog hidden and shown again is not loaded
    // twice.
    if (!loaded_) {
        loaded_ = true;
        RunEventHandler([this] { Form_Load(); });
    }
}
