/*
 * Builds the photo detail window's picture panel, with the view on top across both columns and two
 * rows beneath it, each holding a read-only shift text beside its bar. Moving a bar sets the
 * working picture's brightness or contrast delta to the bar's distance from its middle (value −
 * 50) and redraws. The view's mouse and rubber-band callbacks are routed to the panel's handlers.
 * LoadPhotoImage replaces the working picture, applies the bars' current shifts again and turns
 * zoom and magnifier off. ShowPicture is the only path to the view, and it always shows
 * picture_.Shown().
 */
#include "main/intake/DetailPicturePanel.h"

#include "platform/imaging/imaging.h"
#include "platform/ui/ui.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QScrollBar>

namespace intake
{

namespace
{

// The text beside a bar: its caption, two blanks and the shift, or "± 0" with one blank.
QString ShiftText(const char *caption, int shift)
{
    const QString head = QString::fromUtf8(caption);
    // Shift 0 gives "明るさ ± 0", −7 gives "明るさ  -7" and 12 gives "明るさ  12", with no plus sign.
    return shift == 0 ? head + " ± 0" : head + "  " + QString::number(shift);
}

QScrollBar *MakeBar(QWidget *parent)
{
    auto *bar = new QScrollBar(Qt::Horizontal, parent);
    // The bar runs from 0 to 100 with 50 as the middle, so shifts run from −50 to +50.
    bar->setRange(0, 100);
    bar->setValue(50);
    return bar;
}

QLineEdit *MakeShiftBox(QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setFixedWidth(110);
    return box;
}

} // namespace

DetailPicturePanel::DetailPicturePanel(QWidget *parent) : QWidget(parent)
{
    LEAD1 = new ui::PictureView(this);
    LEAD1->setObjectName("LEAD1");
    // Dividing the QSize halves both width and height.
    LEAD1->setMinimumSize(imaging::PhotoSize / 2);
    LEAD1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    HScrBright = MakeBar(this);
    HScrContrast = MakeBar(this);
    imBright = MakeShiftBox(this);
    imContrast = MakeShiftBox(this);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LEAD1, 0, 0, 1, 2);
    layout->addWidget(imBright, 1, 0);
    layout->addWidget(HScrBright, 1, 1);
    layout->addWidget(imContrast, 2, 0);
    layout->addWidget(HScrContrast, 2, 1);
    // Only row 0 stretches, so the picture takes the extra height and the bar rows keep theirs.
    layout->setRowStretch(0, 1);

    op.AddItem("opZoomPan", "拡大鏡");
    op.AddItem("opZoom", "拡大表示");
    op.AddItem("opSikisou", "色相");
    op.AddItem("opSaido", "彩度");
    op.AddItem("opColorBrightness", "明度");
    op.AddItem("opColorContrast", "コントラスト");
    op.AddItem("opReDraw", "元に戻す");
    // opCancel has no handler, so choosing it only closes the menu.
    op.AddItem("opCancel", "キャンセル");

    // valueChanged covers both the change and the scroll of the original bars.
    connect(HScrBright, &QScrollBar::valueChanged, this, [this] { HScrBright_Change(); });
    connect(HScrContrast, &QScrollBar::valueChanged, this, [this] { HScrContrast_Change(); });
    LEAD1->onMouseDown = [this](int button, int shift, int x, int y) {
        LEAD1_MouseDown(button, shift, x, y);
    };
    LEAD1->onMouseUp = [this](int button, int shift, int x, int y) { LEAD1_MouseUp(button, shift, x, y); };
    LEAD1->onRubberBand = [this](const QRect &pixels) { LEAD1_RubberBand(pixels); };
    // These calls set the "± 0" texts and zero deltas at once, before any photograph is loaded.
    HScrBright_Change();
    HScrContrast_Change();
}

bool DetailPicturePanel::LoadPhotoImage(const std::filesystem::path &file)
{
    const imaging::LoadResult loaded = imaging::LoadForDisplay(file.string());
    // On failure file_ and picture_ are left untouched, so the old picture stays shown.
    if (!loaded.ok()) {
        ui::MsgBox("写真を読み込めませんでした。\n" + file.filename().string());
        return false;
    }
    file_ = file;
    picture_.Load(loaded.image);
    // The bars keep their place over a reload, and so the shift they show.
    picture_.SetBrightnessDelta(HScrBright->value() - 50);
    picture_.SetContrastDelta(HScrContrast->value() - 50);
    // Both check marks, the magnifier and the rubber band go off together, so the menu and the
    // view agree after a load.
    op.SetItemChecked("opZoomPan", false);
    op.SetItemChecked("opZoom", false);
    LEAD1->SetMagnifier(false);
    LEAD1->SetRubberBand(false);
    ShowPicture();
    return true;
}

void DetailPicturePanel::ResetBars()
{
    // setValue raises valueChanged only when the value differs, hence the direct calls below.
    HScrBright->setValue(50);
    HScrContrast->setValue(50);
    // Already in the middle raises no change: the texts and shifts are set all the same.
    HScrBright_Change();
    HScrContrast_Change();
}

void DetailPicturePanel::PictureSaved()
{
    // Marking the picture saved resets what counts as changed for the next save.
    picture_.MarkSaved();
}

void DetailPicturePanel::HScrBright_Change()
{
    const int shift = HScrBright->value() - 50;
    imBright->setText(ShiftText("明るさ", shift));
    picture_.SetBrightnessDelta(shift);
    ShowPicture();
}

void DetailPicturePanel::HScrContrast_Change()
{
    const int shift = HScrContrast->value() - 50;
    imContrast->setText(ShiftText("ｺﾝﾄﾗｽﾄ", shift));
    picture_.SetContrastDelta(shift);
    ShowPicture();
}

void DetailPicturePanel::ShowPicture()
{
    LEAD1->SetPicture(picture_.Shown());
}

} // namespace intake
