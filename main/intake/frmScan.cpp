// Scanner intake into the unsorted box.
#include "main/intake/frmScan.h"

#include "main/core/PhotoTables.h"
#include "main/core/common.h"
#include "main/intake/ScanIn.h"
#include "platform/fs/fs.h"
#include "platform/scan/scan.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

frmScan::frmScan(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmScan");
    setWindowTitle(QString::fromUtf8("スキャナ取込"));
    LEAD1 = new QLabel(this);
    LEAD1->setObjectName("LEAD1");
    LEAD1->setMinimumSize(480, 360);
    LEAD1->setAlignment(Qt::AlignCenter);
    CmdLoad = new QPushButton(QString::fromUtf8("読込開始"), this);
    CmdLoad->setObjectName("CmdLoad");
    CmdCancel = new QPushButton(QString::fromUtf8("中止"), this);
    CmdCancel->setObjectName("CmdCancel");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdLoad);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LEAD1, 1);
    layout->addLayout(buttons);
    connect(CmdLoad, &QPushButton::clicked, this, [this] { RunEventHandler([this] { CmdLoad_Click(); }); });
    connect(CmdCancel, &QPushButton::clicked, this, [this] { CmdCancel_Click(); });
}

// Image keeps the full page; the label gets a copy scaled to its current size with the aspect
// kept: 1200 x 1600 into 480 x 360 shows 270 x 360.
void frmScan::ShowImage(const QImage &image)
{
    Image = image;
    LEAD1->setPixmap(
        QPixmap::fromImage(image.scaled(LEAD1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void frmScan::CmdLoad_Click()
{
    // Scanned pages go to 未整理BOX under the photo root.
    const std::filesystem::path folder = std::filesystem::path(common.FileDir) / "未整理BOX";
    std::string name;
    // A failed save has been said; nothing is filed and the window stays for "中止".
    if (!SCAN_IN(folder.string(), name, Image))
        return;
    // After SCAN_IN reports success, the file must exist and its stored name must equal the
    // returned name; otherwise the window closes as accepted without adding a row.
    if (!files::fileExists(folder / name) || files::storedName(folder / name) != name) {
        ui::MsgBox("正しくスキャンされた画像が存在しません");
        accept();
        return;
    }
    // The table row is added only after both checks passed.
    photos::AddEmptyPhotoRow(*common.PhotoDb, -1, 0, name);
    accept();
}

void frmScan::CmdCancel_Click()
{
    reject();
}

// The page is read only after a device was chosen. Any outcome but Image, NotReady after its own
// extra message, ends with the interruption message and "読込開始" disabled; an image is shown and
// enables it.
void ScanImage(QWidget *editor, frmScan &window)
{
    std::string device;
    scan::Outcome outcome = scan::ChooseDevice(editor, device);
    scan::Result page;
    if (outcome == scan::Outcome::Image) {
        page = scan::AcquirePage(editor, device);
        outcome = page.outcome;
    }
    if (outcome == scan::Outcome::Image) {
        window.ShowImage(page.image);
        window.CmdLoad->setEnabled(true);
        return;
    }
    if (outcome == scan::Outcome::NotReady)
        ui::MsgBox("TWAINデバイスが準備されていません。");
    ui::MsgBox("TWAIN機器入力は中断されました。");
    window.CmdLoad->setEnabled(false);
}
