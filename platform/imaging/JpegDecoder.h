// The layer's JPEG decoder (internal).
#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <string>

namespace imaging::detail
{

bool LooksLikeJpeg(const unsigned char *head, std::size_t size);
// Decodes a whole JPEG file held in memory; with a valid `want` at a 1/2, 1/4 or 1/8 reduction
// that still covers it. Any decoder warning fails the decode.
bool DecodeJpeg(const unsigned char *data, std::size_t size, QSize want, QImage &out, std::string &error);

} // namespace imaging::detail
