// The detail window's one working picture. Colour changes and the zoom crop change the picture;
// the bars shift brightness and contrast on top of it, and what is shown, bars included, is what
// a save writes (the original kept a second copy for the bars and dropped the dialogs and crops
// once a bar had moved). The bars stay a shift on top rather than being folded in, so a bar's
// position always tells the shift the picture carries, also after dialogs, crops and saves.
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
    // What is shown with a colour change of `value` applied, before it is applied: the preview.
    QImage WithColour(Colour kind, int value) const;
    // True once anything changed what is shown since it was loaded or last saved (ImageEdited or
    // a bar moved away from where it was).
    bool Changed() const { return edited_ || brightness_ != savedBrightness_ || contrast_ != savedContrast_; }
    // A save wrote what is shown: nothing is changed from here on.
    void MarkSaved();

  private:
    QImage base_;
    int brightness_ = 0, contrast_ = 0;
    int savedBrightness_ = 0, savedContrast_ = 0;
    bool edited_ = false;
};
