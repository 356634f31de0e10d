// A small JPEG made by libjpeg (a gradient of red across and blue down), so a test needs no
// picture file.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// A JPEG of width x height at `quality` whose rows (RGB, 3 bytes a pixel) `fill` writes.
inline std::vector<std::uint8_t> MakeJpegOf(int width, int height, int quality,
                                            const std::function<void(int y, unsigned char *row)> &fill)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    while (c.next_scanline < c.image_height) {
        fill(int(c.next_scanline), row.data());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return bytes;
}

inline std::vector<std::uint8_t> MakeJpeg(int width, int height)
{
    // libjpeg's default quality.
    return MakeJpegOf(width, height, 75, [&](int y, unsigned char *row) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<unsigned char>(x * 255 / width);
            row[x * 3 + 1] = 40;
            row[x * 3 + 2] = static_cast<unsigned char>(y * 255 / height);
        }
    });
}
