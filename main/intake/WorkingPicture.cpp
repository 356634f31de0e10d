// The detail window's working picture.
#include "main/intake/WorkingPicture.h"

#include "platform/imaging/imaging.h"

#include <algorithm>

void WorkingPicture::Load(const QImage &picture)
{
    base_ = picture.convertToFormat(QImage::Format_RGB888);
    brightness_ = contrast_ = 0;
    edited_ = false;
}

void WorkingPicture::SetBrightnessDelta(int delta)
{
    brightness_ = std::clamp(delta, -50, 50);
}

void WorkingPicture::SetContrastDelta(int delta)
{
    contrast_ = std::clamp(delta, -50, 50);
}

QImage WorkingPicture::Shown() const
{
    QImage shown = base_;
    if (brightness_ != 0)
        shown = imaging::AdjustBrightness(shown, brightness_);
    if (contrast_ != 0)
        shown = imaging::AdjustContrast(shown, contrast_);
    return shown;
}

void WorkingPicture::Settle()
{
    if (brightness_ == 0 && contrast_ == 0)
        return;
    base_ = Shown();
    brightness_ = contrast_ = 0;
    edited_ = true;
}

void WorkingPicture::ApplyColour(Colour kind, int value)
{
    if (value == 0 || base_.isNull())
        return;
    Settle();
    switch (kind) {
    case Colour::Hue:
        base_ = imaging::AdjustHue(base_, value);
        break;
    case Colour::Saturation:
        base_ = imaging::AdjustSaturation(base_, value);
        break;
    case Colour::Brightness:
        base_ = imaging::AdjustBrightness(base_, value);
        break;
    case Colour::Contrast:
        base_ = imaging::AdjustContrast(base_, value);
        break;
    }
    edited_ = true;
}

void WorkingPicture::ZoomCrop(QRect rect)
{
    if (imaging::Crop(base_, rect).isNull())
        return;
    Settle();
    base_ = imaging::ResizeExact(imaging::Crop(base_, rect), imaging::PhotoSize);
    edited_ = true;
}
