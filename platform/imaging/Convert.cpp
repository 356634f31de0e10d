// Sources brought into the photograph form: load with a size check, exact resize.
#include "platform/imaging/JpegDecoder.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/internal.h"

#include "platform/fs/fs.h"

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

// A camera photograph is megabytes, and a new buffer for each source would be zeroed and faulted in
// page by page before the read fills it: each thread keeps its buffer from one source to the next,
// unless one large source grew it past this.
constexpr std::size_t kKeptBytes = 64u << 20;

} // namespace

LoadResult LoadForConversion(const std::string &path)
{
    LoadResult result;
    thread_local detail::SourceBytes bytes;
    struct Trim {
        detail::SourceBytes &bytes;
        ~Trim() { bytes.Trim(kKeptBytes); }
    } trim{bytes};
    bool tooLarge = false;
    try {
        if (!bytes.Read(files::resolve(path).string(), result.error, tooLarge)) {
            result.error = path + ": " + result.error;
            result.problem = tooLarge ? Problem::TooLarge : Problem::ReadFailed;
            return result;
        }
    } catch (const std::exception &e) {
        result.error = e.what();
        result.problem = Problem::ReadFailed;
        return result;
    }
    const unsigned char *data = bytes.data();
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
    return ReadPicture({data, bytes.size()}, nullptr, MaxSourcePixels);
}

QImage ResizeExact(const QImage &image, QSize size)
{
    QImage rgb = detail::ToRgb888(image);
    if (rgb.size() == size)
        return rgb;
    const detail::QtImageIo inside;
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
