/*
 * One of the engine's own DIB resources is decoded, its pixels copied row by row into a 32-bit
 * QImage, and for icons the magenta key colour is made transparent.
 */
#include "engine/control/support/ResourcePicture.h"

#include "engine/control/support/ControlServices.h"
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <cstdint>

namespace sheltra
{

QImage ResourcePicture(int id, std::string_view type)
{
    // A missing resource, or one that decodes to no bitmap or no pixels, gives a null image.
    const auto dib = LoadResourceCopy(EngineResources(), id, type);
    if (!dib)
        return {};
    const gdi::Bitmap bitmap = gdi::DecodeDib(*dib);
    if (bitmap.IsNull() || !bitmap.Pixels())
        return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    // The decoded rows lie Width() pixels apart; each is copied into its own scan line.
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(bitmap.Pixels() + std::size_t(y) * std::size_t(bitmap.Width()), bitmap.Width(),
                    reinterpret_cast<std::uint32_t *>(image.scanLine(y)));
    if (type == "ICON") {
        // ARGB32 makes a cleared pixel, 0, fully transparent; the test masks off the alpha byte so
        // only the colour is compared.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((row[x] & 0xFFFFFF) == 0xFF00FF)
                    row[x] = 0;
        }
    }
    return image;
}

} // namespace sheltra
