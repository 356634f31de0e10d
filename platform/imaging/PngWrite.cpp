// PNG files written through libpng itself, which keeps no process-wide state: a fork never waits for
// a write, which for a large drawing takes seconds (Qt's writer would look itself up under a
// process-wide lock, and so be written inside the drawing door).
#include "platform/imaging/imaging.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace imaging
{
namespace
{

void Append(png_structp png, png_bytep data, png_size_t size)
{
    auto &out = *static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + size);
}

void Flush(png_structp) {}

} // namespace

// As Qt's writer wrote them: 8-bit RGB, libpng's default compression and filters, and the picture's
// resolution.
std::vector<std::uint8_t> WritePng(const QImage &rgb32)
{
    if (rgb32.isNull() || rgb32.format() != QImage::Format_RGB32)
        return {};
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // Made before the jump point and only filled after it, so a jump back leaves nothing half
    // made (libpng reports its failures by longjmp).
    std::vector<png_byte> row(std::size_t(rgb32.width()) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, Append, Flush);
    png_set_IHDR(png, info, png_uint_32(rgb32.width()), png_uint_32(rgb32.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (rgb32.dotsPerMeterX() > 0 && rgb32.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(rgb32.dotsPerMeterX()), png_uint_32(rgb32.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < rgb32.height(); ++y) {
        const auto *words = reinterpret_cast<const std::uint32_t *>(rgb32.constScanLine(y));
        for (int x = 0; x < rgb32.width(); ++x) {
            row[std::size_t(x) * 3] = png_byte(words[x] >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(words[x] >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(words[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

} // namespace imaging
