// Writing the photograph form: 24-bit baseline JFIF through libjpeg, replaced atomically.
#include "platform/imaging/imaging.h"
#include "platform/imaging/internal.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "platform/fs/ReplacementFile.h"

namespace imaging
{
namespace
{

struct EncodeError {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void EncodeFailed(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<EncodeError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->escape, 1);
}

// The encoded file in memory; false with `error` set when libjpeg refuses.
bool Encode(const QImage &rgb, std::string &bytes, std::string &error)
{
    jpeg_compress_struct cinfo;
    EncodeError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = EncodeFailed;
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    if (setjmp(err.escape)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        error = err.message;
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, PhotoJpegQuality, TRUE);
    cinfo.write_JFIF_header = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    bytes.assign(reinterpret_cast<const char *>(buffer), length);
    std::free(buffer);
    return true;
}

// The file layer's atomic replace resolves a name by letter case ("IMG_0001.jpg" would land on an
// existing "IMG_0001.JPG"); a photograph is written under exactly the name asked for.
bool WriteExactly(const std::string &path, const std::string &bytes, std::string &error)
{
    files::ReplacementFile replacement;
    if (!replacement.Open(path) || !replacement.Write(bytes.data(), bytes.size()) || !replacement.Commit()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool SaveJpeg(const QImage &image, const std::string &path, std::string &error)
{
    if (image.isNull()) {
        error = "no picture to save";
        return false;
    }
    const QImage rgb = detail::ToRgb888(image);
    std::string bytes;
    if (!Encode(rgb, bytes, error))
        return false;
    return WriteExactly(path, bytes, error);
}

} // namespace imaging
