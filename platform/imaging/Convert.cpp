// Sources brought into the photograph form: load with a size check, exact resize.
#include "platform/imaging/JpegDecoder.h"
#include "platform/imaging/imaging.h"

#include "platform/fs/fs.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace imaging
{
namespace
{

struct HeaderError {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void HeaderFailed(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<HeaderError *>(cinfo->err)->escape, 1);
}

// The size a JPEG claims, read from its header alone; false when the header is unreadable.
bool JpegSize(const unsigned char *data, std::size_t size, long long &width, long long &height)
{
    jpeg_decompress_struct cinfo;
    HeaderError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = HeaderFailed;
    if (setjmp(err.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    width = cinfo.image_width;
    height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool Absurd(long long width, long long height)
{
    return width <= 0 || height <= 0 || width * height > MaxSourcePixels;
}

} // namespace

LoadResult LoadForConversion(const std::string &path)
{
    LoadResult result;
    std::string bytes;
    try {
        bytes = files::readFile(path, 1u << 30);
    } catch (const std::exception &e) {
        result.error = e.what();
        result.problem = Problem::ReadFailed;
        return result;
    }
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    if (detail::LooksLikeJpeg(data, bytes.size())) {
        long long width = 0, height = 0;
        if (!JpegSize(data, bytes.size(), width, height)) {
            result.error = "not a readable JPEG";
            result.problem = Problem::Damaged;
            return result;
        }
        if (Absurd(width, height)) {
            result.error =
                "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
            result.problem = Problem::TooLarge;
            return result;
        }
        if (!detail::DecodeJpeg(data, bytes.size(), PhotoSize, result.image, result.error)) {
            result.image = QImage();
            result.problem = Problem::Damaged;
        }
        return result;
    }
    QByteArray array = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&array);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize claimed = reader.size();
    if (claimed.isValid() && Absurd(claimed.width(), claimed.height())) {
        result.error = "picture too large (" + std::to_string(claimed.width()) + " x " +
                       std::to_string(claimed.height()) + ")";
        result.problem = Problem::TooLarge;
        return result;
    }
    if (!reader.canRead()) {
        result.error = "not a picture this program can read";
        result.problem = Problem::NotAPicture;
        return result;
    }
    // Qt's own limit would refuse a large but sound TIFF; ours was checked above.
    reader.setAllocationLimit(static_cast<int>(MaxSourcePixels * 4 / (1024 * 1024) + 1));
    if (!reader.read(&result.image)) {
        result.error = reader.errorString().toStdString();
        result.image = QImage();
        result.problem = Problem::Damaged;
    }
    return result;
}

QImage ResizeExact(const QImage &image, QSize size)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.size() == size)
        return rgb;
    return rgb.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

bool ConvertToPhoto(const std::string &source, const std::string &target, std::string &error)
{
    Problem problem = Problem::None;
    return ConvertToPhoto(source, target, error, problem);
}

bool ConvertToPhoto(const std::string &source, const std::string &target, std::string &error,
                    Problem &problem)
{
    const LoadResult loaded = LoadForConversion(source);
    if (!loaded.ok()) {
        error = loaded.error;
        problem = loaded.problem == Problem::None ? Problem::Damaged : loaded.problem;
        return false;
    }
    if (!SaveJpeg(ResizeExact(loaded.image, PhotoSize), target, error)) {
        problem = Problem::WriteFailed;
        return false;
    }
    problem = Problem::None;
    return true;
}

} // namespace imaging
