// Pictures converted to the forms the layer hands on, inside the door (see internal.h): as 32-bit RGB
// words on the calling thread alone, and as 24-bit RGB.
#include "platform/imaging/imaging.h"
#include "platform/imaging/internal.h"

#include <cstring>

namespace imaging
{

// Qt converts a large picture by handing bands of rows to its global thread pool and waiting for
// them. One row is never split over threads, so converting row by row keeps every pixel Qt's own
// (each row goes through the same conversion either way) and hands Qt's threads nothing. Even a
// row's conversion looks the pool up, under a process-wide lock: inside the door.
QImage ToRgb32(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_RGB32)
        return image;
    const detail::QtImageIo inside;
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const QList<QRgb> colours = image.colorTable();
    const std::size_t rowBytes = std::size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        QImage row(image.constScanLine(y), image.width(), 1, image.bytesPerLine(), image.format());
        if (!colours.isEmpty())
            row.setColorTable(colours);
        const QImage converted = row.convertToFormat(QImage::Format_RGB32);
        if (converted.isNull())
            return QImage();
        std::memcpy(out.scanLine(y), converted.constScanLine(0), rowBytes);
    }
    return out;
}

namespace detail
{

QImage ToRgb888(const QImage &image)
{
    const QtImageIo inside;
    return image.convertToFormat(QImage::Format_RGB888);
}

} // namespace detail
} // namespace imaging
