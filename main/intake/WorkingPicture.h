// The detail window's one working picture. The bars shift brightness and contrast of what is
// shown; colour changes and the zoom crop act on what is shown too, bars included, so what the
// user sees is what a save writes (the original kept a second copy for the bars and dropped the
// dialogs and crops once a bar had moved).
#pragma once

#include <QImage>
#include <QRect>

class WorkingPicture
{
  public:
    // A fresh picture from its file: nothing edited, bars at 0.
    void Load(const QImage &picture);

    // Bar shifts from -50 to 50; each step is 1 % of full scale, as the bars showed it.
    void SetBrightnessDelta(int delta);
    void SetContrastDelta(int delta);
    int BrightnessDelta() const { return brightness_; }
    int ContrastDelta() const { return contrast_; }

    enum class Colour { Hue, Saturation, Brightness, Contrast };
    // A colour dialog's value on the scale of imaging.h; 0 (or a cancelled dialog) changes nothing.
    void ApplyColour(Colour kind, int value);
    // The zoom: the rectangle drawn, in picture pixels, cropped and stretched back to 640 x 480.
    // A rectangle outside the picture changes nothing.
    void ZoomCrop(QRect rect);

    // What the window shows and a save writes.
    QImage Shown() const;
    // True once anything changed the picture since it was loaded (ImageEdited or a moved bar).
    bool Changed() const { return edited_ || brightness_ != 0 || contrast_ != 0; }

  private:
    // The bars are folded into the base before a dialog or crop acts on what is shown.
    void Settle();

    QImage base_;
    int brightness_ = 0, contrast_ = 0;
    bool edited_ = false;
};
