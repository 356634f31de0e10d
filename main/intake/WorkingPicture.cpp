// The detail window's working picture.
#include "main/intake/WorkingPicture.h"

#include "platform/imaging/imaging.h"

#include <algorithm>

void WorkingPicture::Load(const QImage &picture)
{
    // Every adjustment works on one RGB888 format, and both the bars and their saved values start
    // at 0.
    base_ = picture.convertToFormat(QImage::Format_RGB888);
    brightness_ = contrast_ = savedBrightness_ = savedContrast_ = 0;
    edited_ = false;
}

void WorkingPicture::MarkSaved()
{
    // Only the bar values are recorded as saved; base_ itself is left unchanged.
    savedBrightness_ = brightness_;
    savedContrast_ = contrast_;
    edited_ = false;
}

void WorkingPicture::SetBrightnessDelta(int delta)
{
    // Values are clamped, so 80 becomes 50 and -70 becomes -50.
    brightness_ = std::clamp(delta, -50, 50);
}

void WorkingPicture::SetContrastDelta(int delta)
{
    contrast_ = std::clamp(delta, -50, 50);
}

namespace
{

QImage WithBars(QImage picture, int brightness, int contrast)
{
    // Each bar is applied only when it is nonzero, brightness first and then contrast, on a copy.
    if (brightness != 0)
        picture = imaging::AdjustBrightness(picture, brightness);
    if (contrast != 0)
        picture = imaging::AdjustContrast(picture, contrast);
    return picture;
}

QImage Coloured(const QImage &picture, WorkingPicture::Colour kind, int value)
{
    switch (kind) {
    case WorkingPicture::Colour::Hue:
        return imaging::AdjustHue(picture, value);
    case WorkingPicture::Colour::Saturation:
        return imaging::AdjustSaturation(picture, value);
    case WorkingPicture::Colour::Brightness:
        return imaging::AdjustBrightness(picture, value);
    case WorkingPicture::Colour::Contrast:
        return imaging::AdjustContrast(picture, value);
    }
    return picture;
}

} // namespace

QImage WorkingPicture::Shown() const
{
    // The bars are applied afresh on every call, so moving a bar back to 0 restores the base
    // picture.
    return WithBars(base_, brightness_, contrast_);
}

QImage WorkingPicture::WithColour(Colour kind, int value) const
{
    // This previews a colour change without touching base_; ApplyColour is the call that keeps it.
    if (value == 0 || base_.isNull())
        return Shown();
    return WithBars(Coloured(base_, kind, value), brightness_, contrast_);
}

void WorkingPicture::ApplyColour(Colour kind, int value)
{
    if (value == 0 || base_.isNull())
        return;
    base_ = Coloured(base_, kind, value);
    edited_ = true;
}

void WorkingPicture::ZoomCrop(QRect rect)
{
    const QImage cropped = imaging::Crop(base_, rect);
    // A crop that comes back null leaves the picture as it was; otherwise the result is scaled
    // back to PhotoSize.
    if (cropped.isNull())
        return;
    base_ = imaging::ResizeExact(cropped, imaging::PhotoSize);
    edited_ = true;
}
