// JPEG decoding through libjpeg directly: strict about damage, scaled inside the decoder.
#include "platform/imaging/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace imaging::detail
{
namespace
{

struct StrictErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailDecode(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<StrictErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->escape, 1);
}

// A warning means the data was damaged and the decoder patched over it (grey blocks, a missing
// tail): such a picture is refused like an unreadable one. Trace messages (level 0 and up) pass.
void EmitMessage(j_common_ptr cinfo, int msgLevel)
{
    if (msgLevel < 0)
        FailDecode(cinfo);
}

// The largest 1/N reduction (N = 8, 4, 2, 1) that still covers `want` in both directions.
unsigned ScaleDenominator(unsigned width, unsigned height, int wantWidth, int wantHeight)
{
    if (wantWidth <= 0 || wantHeight <= 0)
        return 1;
    for (unsigned denom : {8u, 4u, 2u}) {
        const unsigned w = (width + denom - 1) / denom;
        const unsigned h = (height + denom - 1) / denom;
        if (w >= static_cast<unsigned>(wantWidth) && h >= static_cast<unsigned>(wantHeight))
            return denom;
    }
    return 1;
}

} // namespace

bool LooksLikeJpeg(const unsigned char *head, std::size_t size)
{
    return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// Every object whose destructor matters is made before setjmp and only assigned after it, so the
// jump back over libjpeg's C frames leaves nothing half-built.
bool DecodeJpeg(const unsigned char *data, std::size_t size, QSize want, QImage &out, std::string &error,
                JpegHeader *header, long long maxPixels)
{
    jpeg_decompress_struct cinfo;
    StrictErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = FailDecode;
    err.base.emit_message = EmitMessage;
    err.message[0] = '\0';
    out = QImage();

    if (setjmp(err.escape)) {
        jpeg_destroy_decompress(&cinfo);
        out = QImage();
        error = err.message;
        return false;
    }

    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (header)
        *header = {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
                   cinfo.num_components};
    if (maxPixels > 0 && static_cast<long long>(cinfo.image_width) * cinfo.image_height > maxPixels) {
        jpeg_destroy_decompress(&cinfo);
        error = "picture too large";
        return false;
    }

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = ScaleDenominator(cinfo.image_width, cinfo.image_height, want.width(), want.height());
    jpeg_start_decompress(&cinfo);

    out = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                 QImage::Format_RGB888);
    if (out.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        error = "picture too large";
        return false;
    }
    // CMYK rows hold 4 bytes a pixel and cannot be decoded into the RGB line: they go through a
    // row of libjpeg's own pool, freed with the decoder.
    JSAMPARRAY cmykRow = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                           JPOOL_IMAGE, cinfo.output_width * 4, 1)
                              : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char *line = out.scanLine(static_cast<int>(cinfo.output_scanline));
        if (!cmyk) {
            JSAMPROW row = line;
            jpeg_read_scanlines(&cinfo, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&cinfo, cmykRow, 1);
        // Adobe writes CMYK inverted (0 = full ink), which is what every camera and editor makes.
        const bool inverted = cinfo.saw_Adobe_marker;
        for (unsigned x = 0; x < cinfo.output_width; ++x) {
            unsigned c = cmykRow[0][x * 4], m = cmykRow[0][x * 4 + 1], y = cmykRow[0][x * 4 + 2],
                     k = cmykRow[0][x * 4 + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            line[x * 3] = static_cast<unsigned char>(c * k / 255);
            line[x * 3 + 1] = static_cast<unsigned char>(m * k / 255);
            line[x * 3 + 2] = static_cast<unsigned char>(y * k / 255);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace imaging::detail
