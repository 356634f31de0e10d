// The layer's JPEG decoder (internal).
#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <string>

namespace imaging::detail
{

bool LooksLikeJpeg(const unsigned char *head, std::size_t size);
// What the header says of the picture.
struct JpegHeader {
    int width = 0, height = 0;
    int components = 0;
};

// Decodes a whole JPEG file held in memory; with a valid `want` at a 1/2, 1/4 or 1/8 reduction
// that still covers it. Any decoder warning fails the decode, and so does a header claiming
// more than `maxPixels` (when it is positive), before anything is decoded. `header`, when
// given, receives the header's facts.
bool DecodeJpeg(const unsigned char *data, std::size_t size, QSize want, QImage &out, std::string &error,
                JpegHeader *header = nullptr, long long maxPixels = 0);

} // namespace imaging::detail
