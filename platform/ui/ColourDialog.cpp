/*
 * Routes each colour dialog either to a test responder, whose answer is clamped into the dialog's
 * range, or to a real ColourDialogWindow run through RunEventLoop. Each showing a responder
 * answers is appended to a file-wide call list. Installing or removing a responder clears that
 * list. The window keeps its slider and spin box in step and redraws the preview from the slider's
 * value through the caller's ColourPreview.
 */
#include "platform/ui/ColourDialog.h"

#include "platform/ui/ColourDialogWindow.h"
#include "platform/ui/Headless.h"
#include "platform/ui/ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace ui
{

namespace
{

// Empty when no test responder is installed; ShowColourDialog then falls through to the real
// window.
ColourDialogResponder responder;
std::vector<ColourDialogCall> calls;

} // namespace

std::string ColourDialogTitle(ColourKind kind)
{
    switch (kind) {
    case ColourKind::Hue:
        return "色相";
    case ColourKind::Saturation:
        return "彩度";
    case ColourKind::Brightness:
        return "明度";
    case ColourKind::Contrast:
        return "コントラスト";
    }
    // Reached only for a value outside the four enumerators, which gets an empty title.
    return {};
}

void SetColourDialogResponder(ColourDialogResponder r)
{
    responder = std::move(r);
    // Removing a responder clears the record too, so each responder starts from an empty record.
    calls.clear();
}

const std::vector<ColourDialogCall> &ColourDialogCalls()
{
    return calls;
}

std::optional<int> ShowColourDialog(QWidget *owner, ColourKind kind, int minimum, int maximum,
                                    const ColourPreview &preview)
{
    if (responder) {
        const ColourDialogCall call{kind, ColourDialogTitle(kind), minimum, maximum};
        calls.push_back(call);
        // A copy: the responder may replace itself while it runs.
        ColourDialogResponder answer = responder;
        const std::optional<int> value = answer(call);
        if (!value)
            return std::nullopt;
        // Example: with a range of -100 to 100, a responder answering 150 gives 100 and one
        // answering -150 gives -100.
        return std::clamp(*value, minimum, maximum);
    }
    // When this reports that nobody can answer, the showing counts as cancelled and no window is
    // built.
    if (detail::nobodyToAnswer("a colour dialog was shown with nobody to answer it",
                               ColourDialogTitle(kind) + ": cancelled, nobody can answer it"))
        return std::nullopt;
    detail::ColourDialogWindow window(owner, kind, minimum, maximum, preview);
    // Anything but Accepted, including closing the window, means Cancel.
    if (RunEventLoop([&window] { return window.exec(); }) != QDialog::Accepted)
        return std::nullopt;
    return window.Value();
}

namespace detail
{

ColourDialogWindow::ColourDialogWindow(QWidget *owner, ColourKind kind, int minimum, int maximum,
                                       ColourPreview preview)
    : QDialog(owner), makePreview_(std::move(preview))
{
    setObjectName("LEADDlg1");
    setWindowTitle(QString::fromStdString(ColourDialogTitle(kind)));

    previewLabel_ = new QLabel(this);
    previewLabel_->setFixedSize(PreviewWidth, PreviewHeight);
    previewLabel_->setAlignment(Qt::AlignCenter);
    slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(minimum, maximum);
    spin = new QSpinBox(this);
    spin->setRange(minimum, maximum);
    ok = new QPushButton("OK", this);
    ok->setDefault(true);
    cancel = new QPushButton("キャンセル", this);

    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(slider, 1);
    valueRow->addWidget(spin);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(ok);
    buttonRow->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(previewLabel_);
    layout->addLayout(valueRow);
    layout->addLayout(buttonRow);

    // The two connections feed each other, but setValue emits nothing for an unchanged value, so
    // one move settles after a single round trip.
    connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    // Only the slider drives the preview; a value typed into the spin box reaches it through the
    // slider.
    connect(slider, &QSlider::valueChanged, this, [this](int value) { ShowPreview(value); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    slider->setValue(0);
    // setValue(0) emits nothing when the slider already holds 0, so the first preview is drawn
    // here explicitly.
    ShowPreview(Value());
}

int ColourDialogWindow::Value() const
{
    return slider->value();
}

void ColourDialogWindow::SetValue(int value)
{
    slider->setValue(value);
}

void ColourDialogWindow::ShowPreview(int value)
{
    // Without a preview function the image is null and the label is cleared. preview_ keeps the
    // full-size image, while the label gets a copy fitted within 320 by 240 with its aspect ratio
    // kept.
    preview_ = makePreview_ ? makePreview_(value) : QImage();
    if (preview_.isNull())
        previewLabel_->clear();
    else
        previewLabel_->setPixmap(QPixmap::fromImage(
            preview_.scaled(PreviewWidth, PreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace detail

} // namespace ui
