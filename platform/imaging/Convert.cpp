// Sources brought into the photograph form: load with a size check, exact resize.
#include "platform/imaging/JpegDecoder.h"
#include "platform/imaging/imaging.h"

#include "platform/fs/fs.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The bytes of a source, in a buffer each thread keeps from one source to the next: a camera
// photograph is megabytes, and a new buffer for each would be zeroed and faulted in page by page
// before the read fills it. A buffer grown past kKeptBytes for one large source is let go after.
class SourceBytes
{
  public:
    static constexpr std::size_t kKeptBytes = 64u << 20;

    // Reads the whole file (a plain file of at most `limit` bytes); false with `error` set.
    bool Read(const std::string &path, std::size_t limit, std::string &error)
    {
        size_ = 0;
        // Non-blocking, so that a pipe in the file's place cannot hang the reader.
        const int fd = ::open(files::resolve(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        struct stat info {
        };
        bool ok = ::fstat(fd, &info) == 0;
        if (!ok)
            error = std::strerror(errno);
        else if (!S_ISREG(info.st_mode))
            error = "not a plain file";
        else if (std::size_t(info.st_size) > limit)
            error = "file too large";
        ok = ok && error.empty();
        // One spare byte, so that the end is seen without growing; a file that grows meanwhile is
        // read on in larger steps up to the limit.
        std::size_t want = ok ? std::size_t(info.st_size) + 1 : 0;
        while (ok) {
            if (size_ == want) {
                if (want > limit) {
                    error = "file too large";
                    ok = false;
                    break;
                }
                want = std::min(want * 2, limit + 1);
            }
            Reserve(want);
            const ssize_t n = ::read(fd, data_.get() + size_, want - size_);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = std::strerror(errno);
                ok = false;
            }
            if (n <= 0)
                break;
            size_ += std::size_t(n);
        }
        ::close(fd);
        if (ok && size_ > limit) {
            error = "file too large";
            ok = false;
        }
        return ok;
    }
    const unsigned char *data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    // After a large source: the next one starts a buffer of its own size.
    void Trim()
    {
        if (capacity_ > kKeptBytes) {
            data_.reset();
            capacity_ = 0;
        }
        size_ = 0;
    }

  private:
    void Reserve(std::size_t want)
    {
        if (want <= capacity_)
            return;
        std::unique_ptr<unsigned char[]> bigger(new unsigned char[want]);
        if (size_ > 0)
            std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = want;
    }

    std::unique_ptr<unsigned char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

} // namespace

LoadResult LoadForConversion(const std::string &path)
{
    LoadResult result;
    thread_local SourceBytes bytes;
    struct Trim {
        SourceBytes &bytes;
        ~Trim() { bytes.Trim(); }
    } trim{bytes};
    try {
        if (!bytes.Read(path, 1u << 30, result.error)) {
            result.error = path + ": " + result.error;
            result.problem = Problem::ReadFailed;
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
    QByteArray array =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(bytes.size()));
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
