// Brightness, contrast, hue and saturation on their fixed scales; cropping.
#include "platform/imaging/imaging.h"
#include "platform/imaging/internal.h"

#include <QColor>

#include <algorithm>
#include <array>

namespace imaging
{
namespace
{

unsigned char Clamp(int v)
{
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

// Applies one table to every sample: brightness and contrast change each channel alike.
QImage MapSamples(const QImage &image, const std::array<unsigned char, 256> &table)
{
    QImage out = detail::ToRgb888(image);
    for (int y = 0; y < out.height(); ++y) {
        unsigned char *line = out.scanLine(y);
        // RGB888 rows hold three bytes per pixel, so each line has width x 3 samples and every
        // channel goes through the same table.
        for (int x = 0; x < out.width() * 3; ++x)
            line[x] = table[line[x]];
    }
    return out;
}

template <typename Change> QImage MapColours(const QImage &image, Change change)
{
    QImage out = detail::ToRgb888(image);
    for (int y = 0; y < out.height(); ++y) {
        unsigned char *p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 3) {
            // Each pixel goes through HSL and back, so change only sees and edits hue, saturation
            // and lightness.
            QColor c = QColor::fromRgb(p[0], p[1], p[2]).toHsl();
            change(c);
            const QColor rgb = c.toRgb();
            p[0] = static_cast<unsigned char>(rgb.red());
            p[1] = static_cast<unsigned char>(rgb.green());
            p[2] = static_cast<unsigned char>(rgb.blue());
        }
    }
    return out;
}

} // namespace

QImage AdjustBrightness(const QImage &image, int amount)
{
    amount = std::clamp(amount, AdjustMin, AdjustMax);
    std::array<unsigned char, 256> table;
    for (int v = 0; v < 256; ++v)
        table[v] = Clamp(v + amount * 255 / 100);
    return MapSamples(image, table);
}

QImage AdjustContrast(const QImage &image, int amount)
{
    amount = std::clamp(amount, AdjustMin, AdjustMax);
    // Below zero the samples draw towards mid grey linearly; above, they spread from it, so
    // that +100 leaves only black and white.
    const double factor = amount <= 0 ? (100 + amount) / 100.0 : 100.0 / std::max(100 - amount, 1);
    std::array<unsigned char, 256> table;
    for (int v = 0; v < 256; ++v)
        table[v] = Clamp(static_cast<int>((v - 127.5) * factor + 127.5 + 0.5));
    return MapSamples(image, table);
}

QImage AdjustSaturation(const QImage &image, int amount)
{
    amount = std::clamp(amount, AdjustMin, AdjustMax);
    // Even with no change, the result is converted, so every result comes back in the same format.
    if (amount == 0)
        return detail::ToRgb888(image);
    const double factor = (100 + amount) / 100.0;
    return MapColours(image, [factor](QColor &c) {
        // Saturation is scaled by (100 + amount) / 100: -100 removes all colour, and +100 doubles
        // it up to the limit of 1.
        c.setHslF(c.hslHueF(), std::clamp(c.hslSaturationF() * factor, 0.0, 1.0), c.lightnessF());
    });
}

QImage AdjustHue(const QImage &image, int degrees)
{
    degrees = std::clamp(degrees, HueMin, HueMax);
    if (degrees == 0)
        return detail::ToRgb888(image);
    return MapColours(image, [degrees](QColor &c) {
        if (c.hslHue() < 0)
            return; // grey has no hue to turn
        // The hue wraps around: hue 350 turned by 30 gives 380 % 360 = 20, and hue 10 turned by
        // -30 gives 340.
        c.setHsl((c.hslHue() + degrees + 360) % 360, c.hslSaturation(), c.lightness());
    });
}

QImage Crop(const QImage &image, QRect rect)
{
    // Reversed corners are put in order first, and parts outside the image are dropped. When
    // nothing is left, a null image is returned.
    const QRect inside = rect.normalized().intersected(image.rect());
    if (inside.isEmpty())
        return QImage();
    return detail::ToRgb888(image.copy(inside));
}

} // namespace imaging
