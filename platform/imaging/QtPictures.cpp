// Pictures in memory through Qt's readers, each call inside the drawing door.
#include "platform/imaging/imaging.h"
#include "platform/imaging/internal.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace imaging
{
namespace
{

// Wraps the bytes without copying them, so the caller's memory must outlive the array and every
// reader built on it.
QByteArray Unowned(const unsigned char *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

std::string SizeText(QSize size)
{
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

} // namespace

LoadResult ReadPicture(std::span<const std::uint8_t> bytes, const char *format, long long maxPixels)
{
    LoadResult result;
    // The cut-short check looks at the bytes alone, before the door is entered and before any
    // reader is made.
    if (detail::CutShort(bytes.data(), bytes.size(), result.error)) {
        result.problem = Problem::Damaged;
        return result;
    }
    // Held to the function's end, so the size query and the decode below run inside the door too.
    const detail::QtImageIo inside;
    QByteArray array = Unowned(bytes.data(), bytes.size());
    QBuffer buffer(&array);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        result.error = "not a picture this program can read";
        result.problem = Problem::NotAPicture;
        return result;
    }
    if (maxPixels > 0) {
        const QSize claimed = reader.size();
        // A size the reader cannot tell is let through, and an empty one is refused. With
        // maxPixels at MaxSourcePixels (192,000,000), a header claiming 20000 x 10000 gives
        // 200,000,000 and is TooLarge.
        if (claimed.isValid() &&
            (claimed.isEmpty() || (long long)claimed.width() * claimed.height() > maxPixels)) {
            result.error = "picture too large (" + SizeText(claimed) + ")";
            result.problem = Problem::TooLarge;
            return result;
        }
        // Qt's own limit would refuse a large but sound TIFF; ours was checked above.
        reader.setAllocationLimit(static_cast<int>(maxPixels * 4 / (1024 * 1024) + 1));
    }
    if (!reader.read(&result.image)) {
        result.error = reader.errorString().toStdString();
        // Cleared so that ok() is false even when the reader left part of a picture behind.
        result.image = QImage();
        result.problem = Problem::Damaged;
    }
    return result;
}

namespace detail
{

bool QtReadsIt(const unsigned char *data, std::size_t size)
{
    const detail::QtImageIo inside;
    QByteArray array = Unowned(data, size);
    QBuffer buffer(&array);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead();
}

} // namespace detail
} // namespace imaging
