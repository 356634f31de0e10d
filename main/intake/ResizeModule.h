// Bringing photographs into the photograph form: each source becomes a 640 x 480 24-bit JPEG
// dated with its own source's day. Used by both import roads and by tools/resizephotos; no
// windows here.
//
// The original converted every file of the work folder in place and let the caller list the
// folder again for "*.jpg"; here the conversion reports exactly which files it wrote, so a
// source left beside its JPEG (IMG_0001.JPG beside IMG_0001.jpg) or an old file is never filed,
// and each photograph carries its own day rather than one paired by list position. Sources whose
// output names agree (a.bmp and a.jpg) are all kept under distinct names; a source that does not
// decode, or whose name cannot be a photograph's name here, is refused with the reason and the
// rest go on.
#pragma once

#include "platform/text/text.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace intake
{

struct ConvertedPhoto {
    std::string source; // name of the source file
    std::string output; // name of the JPEG written
    text::Date day;     // the source's day, given to the JPEG
};

struct RefusedPhoto {
    std::string source;
    std::string reason;
};

struct ConversionReport {
    std::vector<ConvertedPhoto> taken;
    std::vector<RefusedPhoto> refused;
};

// The output name by the original's rule: the name trimmed; unless its last three characters
// are exactly "jpg", everything after its first "." becomes "jpg" (IMG_0001.JPG -> IMG_0001.jpg,
// a.b.bmp -> a.jpg); a name without "." stays.
std::string OutputName(std::string_view name);

// Whether a file name can be a photograph's name: one path component, no control character,
// every character writable in CP932 (ledgers, workbooks and backups store names as CP932).
bool IsUsablePhotoName(std::string_view name);

// Converts `names` (files of `sourceDir`, in that order) into `destDir`, which may be the same
// folder. An output never replaces another file there (another source, an earlier output, a file
// already present): it takes the next free "_2", "_3" name instead; only a source converting to
// its own name is replaced by its JPEG.
// The conversions run on `workers` threads (0: one for each hardware thread this process may
// use and one more, to convert while another waits for the disk), each holding at most one
// decoded source; names, days, refusals and the report's order are
// those of converting the sources one by one.
ConversionReport ConvertPhotos(const std::filesystem::path &sourceDir, const std::vector<std::string> &names,
                               const std::filesystem::path &destDir, unsigned workers = 0);

// Every file of the work folder converted in place, in name order.
ConversionReport ResizePhotosInFolder(const std::filesystem::path &resizeDir);

} // namespace intake
