// The real colour dialog behind ShowColourDialog, built apart from showing it so that its slider
// and preview can be checked without anyone having to answer it. Internal to the layer.
#pragma once

#include "platform/ui/ColourDialog.h"

#include <QDialog>

class QLabel;
class QSlider;
class QSpinBox;
class QPushButton;

namespace ui::detail
{

class ColourDialogWindow : public QDialog
{
  public:
    static constexpr int PreviewWidth = 320, PreviewHeight = 240;

    ColourDialogWindow(QWidget *owner, ColourKind kind, int minimum, int maximum, ColourPreview preview);

    int Value() const;
    void SetValue(int value);
    // The picture the preview shows, at full size.
    QImage Preview() const { return preview_; }

    QSlider *slider = nullptr;
    QSpinBox *spin = nullptr;
    QPushButton *ok = nullptr, *cancel = nullptr;

  private:
    void ShowPreview(int value);

    ColourPreview makePreview_;
    QImage preview_;
    QLabel *previewLabel_ = nullptr;
};

} // namespace ui::detail
