// Pictures from files: the imaging layer that stands in for the original's imaging controls.
//
// JPEG files are decoded by libjpeg-turbo itself, not through Qt's reader: Qt accepts a damaged
// JPEG with a warning and shows grey, while here any warning of the decoder ("Corrupt JPEG
// data", a premature end) fails the load, so the caller shows an empty picture with the name.
// A JPEG asked for at a display size is scaled inside the decoder (DCT scaling to the smallest
// 1/8 step still at least that size), so a thumbnail never decodes the full picture. EXIF
// orientation is not applied: pictures are shown as stored, as the original's controls did.
// Other formats (BMP, PNG, TIFF, ...) go through QImage.
//
// Failure is a result, never an exception. The layer counts every decode it starts so that
// tests and benchmarks can check that a page decodes only what it shows.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <string>

namespace imaging
{

struct LoadResult {
    QImage image;      // null on failure
    std::string error; // why it failed; empty on success
    bool ok() const { return !image.isNull(); }
};

// Loads the picture at `path` (bytes of the file name as stored, UTF-8 or not). With a valid
// `displaySize` the picture comes back no smaller than needed to fill that size, possibly larger
// (the caller stretches it); with an empty size it comes back at full size.
LoadResult LoadForDisplay(const std::string &path, QSize displaySize = {});

// Every decode started since the process began (or since the last reset), failed ones included.
std::uint64_t DecodeCount();
void ResetDecodeCount();

} // namespace imaging
