// The device list and the page window.
#include "platform/scan/scan.h"

#include "platform/ui/ModalWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace scan
{

Outcome ChooseDevice(QWidget *parent, std::string &chosen)
{
    // Asked once, so the list rows below stay in the order of this vector and a row index picks
    // its device.
    const std::vector<Device> devices = LocalDevices();
    if (devices.empty())
        return Outcome::NotReady;
    // Here Image means a device was chosen; no window is shown.
    if (devices.size() == 1) {
        chosen = devices.front().name;
        return Outcome::Image;
    }
    QDialog window(parent);
    window.setObjectName("frmScanSource");
    window.setWindowTitle(QString::fromUtf8("スキャナの選択"));
    auto *list = new QListWidget(&window);
    list->setObjectName("lstDevices");
    for (const Device &d : devices)
        list->addItem(QString::fromStdString(d.label + " (" + d.name + ")"));
    list->setCurrentRow(0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &window);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &window, &QDialog::accept);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Cancel, closing the window or no selected row answer Interrupted and leave `chosen`
    // untouched.
    if (ui::ShowModal(window) != QDialog::Accepted || list->currentRow() < 0)
        return Outcome::Interrupted;
    chosen = devices[static_cast<std::size_t>(list->currentRow())].name;
    return Outcome::Image;
}

Result AcquirePage(QWidget *parent, const std::string &device,
                   const std::vector<std::pair<std::string, std::string>> &extra)
{
    // When the device does not open, both lists are empty; mode text is then empty and resolution
    // data invalid, so toInt gives 0 and the device keeps its current values.
    const DeviceChoices choices = ChoicesOf(device);
    QDialog window(parent);
    window.setObjectName("frmScanPage");
    window.setWindowTitle(QString::fromUtf8("スキャナ取込"));
    auto *mode = new QComboBox(&window);
    mode->setObjectName("cboMode");
    for (const std::string &m : choices.modes)
        mode->addItem(QString::fromStdString(m));
    mode->setCurrentText(QString::fromStdString(choices.mode));
    auto *resolution = new QComboBox(&window);
    resolution->setObjectName("cboResolution");
    for (int r : choices.resolutions)
        resolution->addItem(QString::number(r) + " dpi", r);
    // findData gives -1 when the current resolution is not among the list, leaving no entry
    // selected (read as 0 below).
    resolution->setCurrentIndex(resolution->findData(choices.resolution));
    auto *preview = new QLabel(&window);
    preview->setObjectName("picPage");
    preview->setMinimumSize(320, 240);
    preview->setAlignment(Qt::AlignCenter);
    auto *scanButton = new QPushButton(QString::fromUtf8("スキャン"), &window);
    scanButton->setObjectName("cmdScan");
    auto *cancelButton = new QPushButton(QString::fromUtf8("キャンセル"), &window);
    cancelButton->setObjectName("cmdCancel");

    auto *settingsRow = new QHBoxLayout;
    settingsRow->addWidget(new QLabel(QString::fromUtf8("モード"), &window));
    settingsRow->addWidget(mode);
    settingsRow->addWidget(new QLabel(QString::fromUtf8("解像度"), &window));
    settingsRow->addWidget(resolution);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(scanButton);
    buttonRow->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(&window);
    layout->addLayout(settingsRow);
    // Stretch factor 1 gives the preview all the extra height.
    layout->addWidget(preview, 1);
    layout->addLayout(buttonRow);

    Result result;
    // Preset so that Cancel or closing the window, which never run the Scan handler, answer
    // Interrupted.
    result.outcome = Outcome::Interrupted;
    QObject::connect(cancelButton, &QPushButton::clicked, &window, &QDialog::reject);
    // Captures locals by reference; this holds because the window runs modally and closes before
    // this function returns.
    QObject::connect(scanButton, &QPushButton::clicked, &window, [&] {
        scanButton->setEnabled(false);
        mode->setEnabled(false);
        resolution->setEnabled(false);
        PageSettings settings;
        settings.mode = mode->currentText().toStdString();
        settings.resolution = resolution->currentData().toInt();
        settings.extra = extra;
        // ReadPage blocks until the page ends; each partial picture is scaled to the label's
        // current size, keeping its aspect.
        result = ReadPage(device, settings, [&](const QImage &soFar) {
            preview->setPixmap(QPixmap::fromImage(
                soFar.scaled(preview->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
            // repaint paints at once, where update would wait for an event loop that is not run
            // while ReadPage blocks.
            preview->repaint();
        });
        // Any other outcome rejects the window, but `result` keeps it, with the device's message.
        window.done(result.outcome == Outcome::Image ? QDialog::Accepted : QDialog::Rejected);
    });
    ui::ShowModal(window);
    if (result.outcome == Outcome::Image)
        return result;
    // A plain cancel gets a null image; results carrying an error are returned as ReadPage gave
    // them.
    if (result.error.empty() && result.outcome == Outcome::Interrupted)
        result.image = QImage();
    return result;
}

} // namespace scan
