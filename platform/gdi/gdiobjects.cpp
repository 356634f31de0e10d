// The handle table of gdi objects and the C functions that fill it.
//
// A handle is a number from a counter that only grows, shown to the host as a pointer: looking
// it up either finds the live object it was given for or nothing, so a stale, forged or null
// handle is refused instead of followed.
#include "platform/ThreadEnd.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/fork/fork.h"
#include "platform/fs/fs.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/metafiledevice.h"
#include "platform/gdi/paperpicture.h"
#include "platform/gdi/picture.h"
#include "platform/imaging/imaging.h"

#include <QImage>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace gdi
{
namespace
{

// Either side of a bitmap longer than this gets it refused, both for pixels the host hands in and
// for decoded images.
constexpr int kLargestBitmapSide = 32768;
// Files read whole: a photograph or a metafile far above this is no ledger picture.
constexpr std::uintmax_t kLargestFile = 256u << 20;

// One table for the process: the lock guards both the map and the counter, so a handle is taken
// and stored in one step and no two objects get the same number.
struct Table {
    std::mutex lock;
    forks::HeldAcrossForks<std::mutex> lockAcrossForks{lock, forks::Rank::gdiObjects};
    // Pictures are held as shared pointers to const, so a caller that looked one up keeps it alive
    // and unchanged even after its handle is deleted.
    std::unordered_map<std::uintptr_t, std::shared_ptr<const Picture>> objects;
    // Spaced so that a handle off by a byte or two names nothing.
    std::uintptr_t next = 0x10000;
};

Table &Objects()
{
    // Built on first use, under the language's rule that a static local is initialised once even
    // when threads race to reach it.
    static Table table;
    return table;
}

// Maps a picture kind to the object type reported to the host. It gives 0 for any value not
// listed, and AddObject takes that 0 as a reason to refuse.
int KindOf(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Dib:
    case PictureKind::Jpeg:
        return SHELTRA_OBJ_BITMAP;
    case PictureKind::Wmf:
        return SHELTRA_OBJ_METAFILE;
    case PictureKind::Emf:
    case PictureKind::Recording:
        return SHELTRA_OBJ_ENHMETAFILE;
    }
    return 0;
}

std::optional<std::vector<std::uint8_t>> ReadBytes(const char *path)
{
    // A null or empty path gives nothing without touching the file system.
    if (!path || !*path)
        return std::nullopt;
    try {
        const std::string bytes = files::readFile(path, kLargestFile);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    } catch (const ThreadEnd &) {
        // ThreadEnd passes through, so a thread being ended is not mistaken for a failed read;
        // every other failure becomes an empty result.
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

std::int32_t PixelsToHimetric(std::int64_t pixels)
{
    // Pixels at 96 per inch become hundredths of a millimetre, rounded to nearest by adding half
    // of 96 before dividing: 100 pixels give (254000 + 48) / 96 = 2646, against 2645.83 exact.
    return Clamp32((pixels * 2540 + 48) / 96);
}

} // namespace

// Builds a 40-byte bitmap info header followed by 32-bit pixels. The caller must pass pixels
// holding height rows of stride bytes each, every row with at least width pixels.
std::vector<std::uint8_t> PackDib(int width, int height, const std::uint32_t *pixels, std::size_t stride)
{
    std::vector<std::uint8_t> dib;
    dib.reserve(40 + std::size_t(width) * std::size_t(height) * 4);
    le::AppendU32(dib, 40);
    le::AppendU32(dib, std::uint32_t(width));
    // A negative height marks the rows as stored top row first, the order they are read from
    // pixels: a 200 by 100 image stores -100.
    le::AppendU32(dib, std::uint32_t(-height)); // rows from the top
    le::AppendU16(dib, 1);
    le::AppendU16(dib, 32);
    for (int i = 0; i < 6; ++i)
        le::AppendU32(dib, 0); // no compression, sizes and colours left to the reader
    // Rows are stepped in bytes because stride need not be a multiple of four; memcpy then reads
    // each pixel without assuming the row pointer is aligned.
    const auto *rows = reinterpret_cast<const std::uint8_t *>(pixels);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(rows + std::size_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, row + x, 4);
            // The top byte of each pixel is cleared, so whatever alpha it held is dropped.
            le::AppendU32(dib, p & 0xFFFFFF);
        }
    }
    return dib;
}

HGDIOBJ AddObject(std::shared_ptr<const Picture> picture)
{
    // A null picture, or one of an unlisted kind, gets a null handle and nothing is stored.
    if (!picture || !KindOf(picture->kind))
        return nullptr;
    Table &t = Objects();
    std::lock_guard hold(t.lock);
    const std::uintptr_t handle = t.next;
    // Handles go up by 16 from 0x10000 and are never handed out twice, so a deleted handle stays
    // unknown instead of naming a later object.
    t.next += 16;
    t.objects.emplace(handle, std::move(picture));
    return reinterpret_cast<HGDIOBJ>(handle);
}

// kind is optional and receives 0 when the handle names nothing. The picture returned stays valid
// after its handle is deleted.
std::shared_ptr<const Picture> ObjectContent(HGDIOBJ object, int *kind)
{
    Table &t = Objects();
    std::lock_guard hold(t.lock);
    const auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (kind)
        *kind = it == t.objects.end() ? 0 : KindOf(it->second->kind);
    return it == t.objects.end() ? nullptr : it->second;
}

bool DeleteObject(HGDIOBJ object)
{
    // Declared before the lock guard, so it is destroyed after the guard releases the lock; the
    // last reference to a picture is dropped with the table unlocked.
    std::shared_ptr<const Picture> gone; // freed outside the lock
    Table &t = Objects();
    std::lock_guard hold(t.lock);
    const auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(object));
    // An unknown or already deleted handle returns false and changes nothing.
    if (it == t.objects.end())
        return false;
    gone = std::move(it->second);
    t.objects.erase(it);
    return true;
}

std::size_t ObjectCount()
{
    Table &t = Objects();
    std::lock_guard hold(t.lock);
    return t.objects.size();
}

// Reads the size from the picture's own header bytes; any header it cannot make sense of yields 0
// by 0 rather than an error.
SIZEL PictureSizeHimetric(const Picture &picture)
{
    const std::span<const std::uint8_t> b = picture.bytes;
    switch (picture.kind) {
    case PictureKind::Jpeg: {
        imaging::JpegFacts facts;
        std::string error;
        if (!imaging::CheckJpeg(b, facts, error))
            return {0, 0};
        return {PixelsToHimetric(facts.width), PixelsToHimetric(facts.height)};
    }
    case PictureKind::Dib:
        // A header of 40 bytes or more holds signed 32-bit width and height. A negative width
        // counts as 0, and a negative height, as PackDib writes it, counts by its magnitude.
        if (b.size() >= 40 && le::GetU32(b.data()) >= 40) {
            const std::int64_t w = std::int32_t(le::GetU32(b.data() + 4)),
                               h = std::int32_t(le::GetU32(b.data() + 8));
            return {PixelsToHimetric(std::max<std::int64_t>(w, 0)), PixelsToHimetric(h < 0 ? -h : h)};
        }
        // The 12-byte core header keeps its sides in 16 bits.
        if (b.size() >= 12 && le::GetU32(b.data()) == 12)
            return {PixelsToHimetric(le::GetU16(b.data() + 4)),
                    PixelsToHimetric(std::abs(le::GetI16(b.data() + 6)))};
        return {0, 0};
    case PictureKind::Emf:
        if (!mf::LooksLikeEmf(b))
            return {0, 0};
        // The EMF header's frame rectangle is already in hundredths of a millimetre, so each side
        // is a plain difference, taken in 64 bits so the subtraction cannot overflow.
        return {Clamp32(std::int64_t(std::int32_t(le::GetU32(b.data() + 32))) -
                        std::int32_t(le::GetU32(b.data() + 24))),
                Clamp32(std::int64_t(std::int32_t(le::GetU32(b.data() + 36))) -
                        std::int32_t(le::GetU32(b.data() + 28)))};
    case PictureKind::Wmf: {
        // Only a placeable header says how large the picture is.
        if (!mf::LooksLikeWmf(b) || le::GetU32(b.data()) != 0x9AC6CDD7)
            return {0, 0};
        // The bounding box is in the header's own units, with units per inch at offset 14: a box
        // 1440 wide at 1440 per inch gives 1440 * 2540 / 1440 = 2540.
        const std::int64_t width = std::int64_t(le::GetI16(b.data() + 10)) - le::GetI16(b.data() + 6);
        const std::int64_t height = std::int64_t(le::GetI16(b.data() + 12)) - le::GetI16(b.data() + 8);
        const std::int64_t inch = le::GetU16(b.data() + 14);
        // Zero units per inch would divide by zero, so such a header gives 0 by 0.
        if (inch <= 0)
            return {0, 0};
        return {Clamp32(width * 2540 / inch), Clamp32(height * 2540 / inch)};
    }
    case PictureKind::Recording: {
        const auto recording = Recording::Read(b);
        if (!recording || !recording->HasBounds())
            return {0, 0};
        const Rect r = recording->Bounds();
        // The bounds are inclusive, hence the +1: left 0 and right 95 cover 96 pixels, which is
        // 2540.
        return {PixelsToHimetric(std::int64_t(r.right) - r.left + 1),
                PixelsToHimetric(std::int64_t(r.bottom) - r.top + 1)};
    }
    }
    return {0, 0};
}

std::shared_ptr<const Picture> PictureFromPaper(const imaging::PaperPicture &paper)
{
    if (!paper.ok())
        return nullptr;
    auto picture = std::make_shared<Picture>();
    // JPEG bytes are kept exactly as loaded; anything else is converted to 32-bit RGB and packed
    // as a bitmap.
    if (paper.jpeg) {
        picture->kind = PictureKind::Jpeg;
        picture->bytes.assign(paper.bytes.begin(), paper.bytes.end());
    } else {
        const QImage image = imaging::ToRgb32(paper.image);
        // The sides are checked after conversion, before any bytes are packed.
        if (image.width() > kLargestBitmapSide || image.height() > kLargestBitmapSide)
            return nullptr;
        picture->kind = PictureKind::Dib;
        picture->bytes =
            PackDib(image.width(), image.height(), reinterpret_cast<const std::uint32_t *>(image.constBits()),
                    std::size_t(image.bytesPerLine()));
    }
    // A JPEG's size came with its load: its bytes are not decoded a second time for it.
    const SIZEL size = paper.jpeg && paper.size.isValid() ? SIZEL{PixelsToHimetric(paper.size.width()),
                                                                  PixelsToHimetric(paper.size.height())}
                                                          : PictureSizeHimetric(*picture);
    picture->widthHimetric = size.cx;
    picture->heightHimetric = size.cy;
    return picture;
}

std::shared_ptr<const Picture> PictureFromImageFile(const char *path)
{
    if (!path || !*path)
        return nullptr;
    // A load that fails comes back as a picture that is not ok, which PictureFromPaper turns into
    // null.
    return PictureFromPaper(imaging::LoadForPaper(path));
}

std::shared_ptr<const Picture> PictureFromMetafileFile(const char *path)
{
    const auto bytes = ReadBytes(path);
    if (!bytes)
        return nullptr;
    auto picture = std::make_shared<Picture>();
    picture->bytes = std::move(*bytes);
    const std::span<const std::uint8_t> b = picture->bytes;
    // Recording is tried first, then EMF, then WMF. The first check that accepts the bytes decides
    // the kind, and bytes that none accept give null.
    if (Recording::Read(b)) {
        picture->kind = PictureKind::Recording;
    } else if (mf::LooksLikeEmf(b)) {
        picture->kind = PictureKind::Emf;
    } else if (mf::LooksLikeWmf(b)) {
        picture->kind = PictureKind::Wmf;
    } else {
        return nullptr;
    }
    // A header that looks right over a broken record chain plays nothing: refused here, so the
    // host learns it when it makes the object, not when the page stays empty.
    if (picture->kind != PictureKind::Recording) {
        Recorder recorder;
        Painter painter(recorder);
        // The trial plays into a recorder within a 256 by 256 box only to learn whether anything
        // was drawn; the recorded output is discarded.
        if (!PlayPicture(painter, picture->kind, b, {0, 0, 256, 256}).drawn)
            return nullptr;
    }
    const SIZEL size = PictureSizeHimetric(*picture);
    picture->widthHimetric = size.cx;
    picture->heightHimetric = size.cy;
    return picture;
}

} // namespace gdi

extern "C" {

SHELTRA_HGDIOBJ SheltraGdiBitmapFromFile(const char *path)
{
    // Null on any failure. Exceptions other than ThreadEnd stop here, so none crosses into the C
    // caller.
    try {
        return gdi::AddObject(gdi::PictureFromImageFile(path));
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

SHELTRA_HGDIOBJ SheltraGdiBitmapFromPixels(int32_t width, int32_t height, const uint32_t *pixels,
                                           int32_t stride)
{
    // The stride test is done in 64 bits so that width * 4 cannot overflow. A row must span four
    // bytes per pixel, so width 100 needs a stride of 400 or more.
    if (!pixels || width <= 0 || height <= 0 || width > gdi::kLargestBitmapSide ||
        height > gdi::kLargestBitmapSide || std::int64_t(stride) < std::int64_t(width) * 4)
        return nullptr;
    try {
        auto picture = std::make_shared<gdi::Picture>();
        picture->kind = gdi::PictureKind::Dib;
        picture->bytes = gdi::PackDib(width, height, pixels, std::size_t(stride));
        const SIZEL size = gdi::PictureSizeHimetric(*picture);
        picture->widthHimetric = size.cx;
        picture->heightHimetric = size.cy;
        return gdi::AddObject(std::move(picture));
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

SHELTRA_HGDIOBJ SheltraGdiRecordingFromFile(const char *path)
{
    try {
        return gdi::AddObject(gdi::PictureFromMetafileFile(path));
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return nullptr;
    }
}

int32_t SheltraGdiGetObjectType(SHELTRA_HGDIOBJ object)
{
    // Gives 0 for a null, unknown or deleted handle, else the type of the object the handle names.
    int kind = 0;
    gdi::ObjectContent(object, &kind);
    return kind;
}

int32_t SheltraGdiDeleteObject(SHELTRA_HGDIOBJ object)
{
    // Returns 1 when the handle named an object and it was removed, 0 otherwise.
    return gdi::DeleteObject(object) ? 1 : 0;
}
}
