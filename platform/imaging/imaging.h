// Pictures from files: the imaging layer that stands in for the original's imaging controls.
//
// JPEG files are decoded by libjpeg-turbo itself, not through Qt's reader: Qt accepts a damaged
// JPEG with a warning and shows grey, while here any warning of the decoder ("Corrupt JPEG
// data", a premature end) fails the load, so the caller shows an empty picture with the name.
// A JPEG asked for at a display size is scaled inside the decoder (DCT scaling to the smallest
// 1/8 step still at least that size), so a thumbnail never decodes the full picture. EXIF
// orientation is not applied: pictures are shown as stored, as the original's controls did.
// Other formats (BMP, PNG, TIFF, ...) go through Qt's readers, from the bytes in memory and inside
// the drawing door of platform/fork/fork.h: Qt looks a reader up under a process-wide lock, which a
// fork's child would otherwise find held by the thread that was reading as it forked. A picture
// whose file ends before its own structure does (a bitmap's rows, a GIF's blocks before its
// trailer, a PNG's chunks before its end chunk) is refused as damaged, as a cut JPEG is, where Qt
// would answer it with the missing part in colour 0. A picture file is read only when it is a
// regular file of at most MaxPictureFileBytes: anything else is refused at once, naming why.
//
// Failure is a result, never an exception. The layer counts every decode it starts so that
// tests and benchmarks can check that a page decodes only what it shows.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaging
{

// Why a picture could not be taken in, for the caller to word for its user.
enum class Problem {
    None,
    ReadFailed,  // the file could not be read
    NotAPicture, // no picture of a kind this program reads
    Damaged,     // a picture of such a kind, but broken or cut short
    TooLarge,    // claims more than MaxSourcePixels, or its file is over MaxPictureFileBytes
    NotJpeg,     // a picture of a kind this layer reads, where a JPEG was asked for
    WriteFailed, // the converted picture could not be written
};

struct LoadResult {
    QImage image;      // null on failure
    std::string error; // why it failed, in the words of the library that failed; empty on success
    Problem problem = Problem::None;
    bool ok() const { return !image.isNull(); }
};

// Loads the picture at `path` (bytes of the file name as stored, UTF-8 or not). With a valid
// `displaySize` the picture comes back no smaller than needed to fill that size, possibly larger
// (the caller stretches it); with an empty size it comes back at full size.
LoadResult LoadForDisplay(const std::string &path, QSize displaySize = {});

// A photograph for paper: the file's bytes, read once, kept as they are for printing and saving,
// and checked to be a picture this layer reads (a JPEG strictly, decoded at its smallest 1/8
// step, which still reads all of its data). `image` is that small check decode.
struct PaperPicture {
    std::string bytes;
    bool jpeg = false;
    QImage image;      // null on failure
    QSize size;        // the picture's own size in pixels, from its header
    std::string error; // why it failed; empty on success
    Problem problem = Problem::None;
    bool checked = false; // judged by its markers only (LoadJpegUndecoded): no image
    bool ok() const { return !image.isNull() || checked; }
};
PaperPicture LoadForPaper(const std::string &path);
// The same for a road that passes the bytes on and never draws them (a workbook saved with its
// photographs): a JPEG judged by its markers alone (CheckJpegMarkers), nothing decoded; a picture
// of another kind is NotJpeg, told from its header alone.
PaperPicture LoadJpegUndecoded(const std::string &path);

// Every decode started since the process began (or since the last reset), failed ones included.
std::uint64_t DecodeCount();
// Also forgets which files passed the strict look (CheckJpeg), so counting starts afresh.
void ResetDecodeCount();

// ---- pictures in memory -----------------------------------------------------------------------
// A picture of any kind but JPEG held in memory (`format` is a hint such as "PNG", or null), as
// the loads above take it: not turned by its orientation tag, refused when cut short (Damaged) or
// when no reader knows it (NotAPicture). With a positive `maxPixels` a header claiming more is
// refused before anything is decoded (TooLarge), and Qt's own limit on the decoded size gives way
// to it; with 0, Qt's limit stands.
LoadResult ReadPicture(std::span<const std::uint8_t> bytes, const char *format = nullptr,
                       long long maxPixels = 0);
// A picture of 32-bit RGB words (Format_RGB32) as a PNG file's bytes, written through libpng and
// outside any door; empty for another form or when it cannot be written.
std::vector<std::uint8_t> WritePng(const QImage &rgb32);

// ---- pictures as 32-bit words ----------------------------------------------------------------
// The picture as Qt's Format_RGB32 (0xFFRRGGBB words), pixel for pixel what
// QImage::convertToFormat gives, converted on the calling thread alone. Qt hands a large
// conversion (one from grey, 16-bit or premultiplied pixels, among others) to its global thread
// pool and waits for it: a fork's child inherits the pool's books but none of its threads, and
// would wait for good. Every conversion looks the pool up under a process-wide lock, so this one
// runs inside the drawing door. Null when the picture is null or no memory is left for the copy.
QImage ToRgb32(const QImage &image);

// ---- the photograph form ---------------------------------------------------------------------
// Every photograph taken in becomes a 24-bit baseline JFIF of exactly PhotoSize, stretched to it
// whatever its own aspect. PhotoJpegQuality is the quality that stands for the original's
// "factor 5" (its scale ran from 2, least loss, to 255): high, so a photograph saved again and
// again by the detail window loses little each time.
inline constexpr QSize PhotoSize{640, 480};
inline constexpr int PhotoJpegQuality = 95;
// A source claiming more pixels than this is refused from its header, before anything is
// decoded: a damaged or hostile header must not exhaust memory. (A 100-megapixel camera fits.)
inline constexpr long long MaxSourcePixels = 16000LL * 12000LL;
// The largest file read as a picture, on every road: MaxSourcePixels of the widest pixels a reader
// here takes (a TIFF of four 32-bit floating-point samples, 16 bytes a pixel), stored uncompressed.
// A larger file is refused from its size before a byte of it is read (TooLarge).
inline constexpr long long MaxPictureFileBytes = MaxSourcePixels * 16;

// Loads a source for conversion: JPEG through the strict decoder, scaled inside it to the
// smallest 1/8 step still covering PhotoSize; BMP (palette ones too), PNG and the first page of
// a TIFF through Qt's readers. Never turned by EXIF orientation. Fails on damage and on sizes
// above MaxSourcePixels.
LoadResult LoadForConversion(const std::string &path);
// The picture resampled to exactly `size`, ignoring its aspect; 24-bit.
QImage ResizeExact(const QImage &image, QSize size);
// Writes `image` as a 24-bit baseline JFIF at PhotoJpegQuality. The bytes go to a temporary file
// beside `path` that is renamed over it, so a failed write leaves the old file whole.
bool SaveJpeg(const QImage &image, const std::string &path, std::string &error);
// The whole conversion of one source into the photograph form at `target`.
bool ConvertToPhoto(const std::string &source, const std::string &target, std::string &error);
bool ConvertToPhoto(const std::string &source, const std::string &target, std::string &error,
                    Problem &problem);

// ---- photographs placed on pages, held as their JPEG bytes -------------------------------------
// No Qt types here: the drawing layer takes these answers as they are.
struct JpegFacts {
    int width = 0, height = 0; // the header's
    int components = 0;        // 1 grey, 3 colour, 4 CMYK
};
// The whole file read strictly at its smallest reduction (1/8: little more than the entropy
// decoding), so damage is known before the bytes go onto paper undecoded. Fails on any damage and
// on sizes above MaxSourcePixels. Bytes that passed this look, or LoadForPaper's, in this process
// are known again without a decode: paper places each photograph as a build loaded it.
bool CheckJpeg(std::span<const std::uint8_t> bytes, JpegFacts &facts, std::string &error);
// The file judged by its markers alone, nothing decoded: a start of image, segments whose lengths
// stay inside the file, quantisation tables, one baseline, extended or progressive frame of 8 or
// 12 bits with a size (within MaxSourcePixels) and 1, 3 or 4 components, a scan header, and the
// end-of-image marker ending the file (zero padding aside). Damage inside the image data itself
// is not seen.
bool CheckJpegMarkers(std::span<const std::uint8_t> bytes, JpegFacts &facts, std::string &error);
// The pixels (0x00RRGGBB words, rows from the top) of a decode scaled inside the decoder to the
// smallest 1/8 step still covering minWidth x minHeight; the same refusals as CheckJpeg.
bool DecodeJpegPixels(std::span<const std::uint8_t> bytes, int minWidth, int minHeight, int &width,
                      int &height, std::vector<std::uint32_t> &pixels, std::string &error);

// ---- adjustments, each on a scale fixed here; 0 changes nothing --------------------------------
inline constexpr int AdjustMin = -100, AdjustMax = 100;   // brightness, contrast, saturation
inline constexpr int HueMin = -180, HueMax = 180;         // degrees round the colour wheel
QImage AdjustBrightness(const QImage &image, int amount); // adds amount % of full scale
QImage AdjustContrast(const QImage &image, int amount);   // -100 flat grey .. +100 hard
QImage AdjustSaturation(const QImage &image, int amount); // -100 grey .. +100 doubled
QImage AdjustHue(const QImage &image, int degrees);
// The part of the picture inside `rect` (clipped to the picture); null when nothing is left.
QImage Crop(const QImage &image, QRect rect);

} // namespace imaging
