// The canvas's arithmetic and its table of pictures in memory.
#include "engine/control/canvas/Canvas.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/fork/fork.h"
#include "platform/text/text.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace sheltra
{
namespace
{

// Each entry in held carries one reference, taken by HoldCanvasPicture and given up by
// TakeCanvasPicture. next starts at 1, so an index handed out is never 0, and callers read 0 as
// failure.
struct PictureTable {
    std::mutex lock;
    forks::HeldAcrossForks<std::mutex> lockAcrossForks{lock, forks::Rank::canvasPictures};
    std::unordered_map<std::uint32_t, IPicture *> held;
    std::uint32_t next = 1;
};

PictureTable &Pictures()
{
    static PictureTable table;
    return table;
}

// A NaN fails both comparisons and yields nullopt. An in-range value is truncated toward zero by
// the conversion.
std::optional<std::int32_t> Fit32(double v)
{
    if (!(v >= double(std::numeric_limits<std::int32_t>::min()) &&
          v <= double(std::numeric_limits<std::int32_t>::max())))
        return std::nullopt;
    return std::int32_t(v);
}

std::optional<std::int32_t> Fit32(std::int64_t v)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(v);
}

} // namespace

std::uint32_t HoldCanvasPicture(IPicture *picture)
{
    if (!picture)
        return 0;
    PictureTable &t = Pictures();
    std::lock_guard hold(t.lock);
    // Indexes go round only after four billion pictures; one still held is stepped over.
    for (std::uint64_t tries = 0; tries <= t.held.size(); ++tries) {
        const std::uint32_t index = t.next;
        // From the largest index the counter steps back to 1, never to 0.
        t.next = t.next == std::numeric_limits<std::uint32_t>::max() ? 1 : t.next + 1;
        // emplace fails while the index is still held. The reference is added only for an entry
        // actually stored, so a failed try leaves the count unchanged.
        if (t.held.emplace(index, picture).second) {
            picture->AddRef();
            return index;
        }
    }
    // Reached when no free index turned up in held.size() + 1 tries. 0 is the same failure value
    // as for a null picture.
    return 0;
}

ComPtr<IPicture> TakeCanvasPicture(std::uint32_t index)
{
    PictureTable &t = Pictures();
    std::lock_guard hold(t.lock);
    const auto it = t.held.find(index);
    if (it == t.held.end())
        return nullptr;
    // The reference the table took on holding passes to the returned pointer, so the entry is
    // erased without a Release here.
    auto picture = ComPtr<IPicture>::Adopt(it->second);
    t.held.erase(it);
    return picture;
}

std::size_t CanvasPictureCount()
{
    PictureTable &t = Pictures();
    std::lock_guard hold(t.lock);
    return t.held.size();
}

IPicture *PictureFromGdiObject(HGDIOBJ object)
{
    int kind = 0;
    if (!gdi::ObjectContent(object, &kind))
        return nullptr;
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    // Any kind other than bitmap or metafile is handed over as an enhanced metafile.
    switch (kind) {
    case SHELTRA_OBJ_BITMAP:
        desc.picType = PICTYPE_BITMAP;
        desc.bmp.hbitmap = object;
        break;
    case SHELTRA_OBJ_METAFILE:
        desc.picType = PICTYPE_METAFILE;
        desc.wmf.hmeta = object;
        break;
    default:
        desc.picType = PICTYPE_ENHMETAFILE;
        desc.emf.hemf = object;
        break;
    }
    IPicture *picture = nullptr;
    // Passing 1 as fOwn gives ownership of the GDI handle to the picture object once it is
    // created.
    if (FAILED(OleCreatePictureIndirect(&desc, IID_IPicture, 1, reinterpret_cast<void **>(&picture))))
        return nullptr;
    return picture;
}

namespace
{
// One slot per thread: a host's thread draws and asks for its own drawing's picture. The slot's
// reference goes with its thread.
struct PictureSlot {
    IPicture *picture = nullptr;
    ~PictureSlot()
    {
        if (picture)
            picture->Release();
    }
};
thread_local PictureSlot slot;
} // namespace

void PutSlotPicture(IPicture *picture)
{
    // The new reference is taken before the old one is dropped, so putting the picture already in
    // the slot never lets its count reach zero in between.
    if (picture)
        picture->AddRef();
    if (IPicture *old = std::exchange(slot.picture, picture))
        old->Release();
}

IPicture *SlotPicture()
{
    return slot.picture;
}

void ForgetSlotPicture(IPicture *picture)
{
    // A picture other than the slot's is left alone, so a caller can only clear the picture that
    // is actually there.
    if (picture && picture == slot.picture)
        std::exchange(slot.picture, nullptr)->Release();
}

void FreeCanvasItem(CanvasItem *item)
{
    if (!item)
        return;
    // Only items of kind 1 that are long enough to hold the four index bytes carry a picture
    // index. The picture leaves the table, and its reference goes with the discarded pointer.
    if (item->kind == 1 && item->size >= kCanvasPictureIndexOffset + 4) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(item);
        TakeCanvasPicture(le::GetU32(bytes + kCanvasPictureIndexOffset));
    }
    std::free(item);
}

// Converts to hundredths of a millimetre. With scaleMode 2 and value 10.5, 10.5 × 2540 / 72 =
// 370.4, which is truncated to 370.
std::optional<std::int32_t> ToHimetric(std::int32_t scaleMode, double value)
{
    double v;
    switch (scaleMode) {
    case 1: // twips
        v = value * 2540 / 1440;
        break;
    case 2: // points
        v = value * 2540 / 72;
        break;
    case 5: // inches
        v = value * 2540;
        break;
    case 7: // centimetres
        v = value * 1000;
        break;
    default: // millimetres, and any mode without a unit of its own
        v = value * 100;
        break;
    }
    return Fit32(std::trunc(v));
}

std::optional<std::int32_t> WeightToEmu(std::int32_t scaleMode, std::int32_t thousandths)
{
    // With scaleMode 2, 1000 thousandths is one point, which is 35 hundredths of a millimetre
    // after truncation.
    const auto himetric = ToHimetric(scaleMode, thousandths / 1000.0);
    if (!himetric)
        return std::nullopt;
    // 35 × 91440 / 254 = 12600. The product is taken in 64 bits, so a large value cannot overflow
    // before the range check.
    return Fit32(std::int64_t(*himetric) * (72 * 1270) / 254);
}

std::optional<std::int32_t> Thousandths(double value)
{
    // 1.2345 becomes 1234. A result outside 32 bits, or a NaN, gives nullopt.
    return Fit32(std::trunc(value * 1000));
}

PictureSizing SizePicture(std::int64_t pw, std::int64_t ph, std::optional<std::int32_t> width,
                          std::optional<std::int32_t> height)
{
    PictureSizing s;
    // With both sides given, the picture's own size is not consulted, even if it is zero.
    if (width && height) {
        s.cx = *width, s.cy = *height;
        return s;
    }
    // Its own size is kept or divided by: a picture without one cannot be placed.
    if (pw <= 0 || ph <= 0) {
        s.error = 215;
        return s;
    }
    std::int64_t w = pw, h = ph;
    // With one side given, the other keeps the aspect ratio by integer division: a 400 × 300
    // picture at width 200 gets height 200 × 300 / 400 = 150. With neither given, the picture's
    // own size is used.
    if (width)
        w = *width, h = w * ph / pw;
    else if (height)
        h = *height, w = h * pw / ph;
    const auto cx = Fit32(w), cy = Fit32(h);
    // A side that does not fit 32 bits sets an error of its own, distinct from the one for a
    // missing size.
    if (!cx || !cy) {
        s.error = 34;
        return s;
    }
    s.cx = *cx, s.cy = *cy;
    return s;
}

std::string CanvasFontName(std::string_view cp932)
{
    constexpr std::size_t kLongest = 32;
    // Keeps only the prefix that text::cp932Prefix measures against a limit of 32 bytes.
    return std::string(cp932.substr(0, text::cp932Prefix(cp932, kLongest)));
}

std::string CanvasRunStream(std::string_view fontName, double points, std::int32_t colour, std::uint8_t style,
                            std::uint8_t underline, std::string_view text)
{
    std::vector<std::uint8_t> b;
    b.reserve(fontName.size() + text.size() + 22);
    // Each field except the text opens with a one-byte tag: the name and a NUL, eight bytes of
    // point size, four bytes of colour, then one byte each of style and underline. The text
    // follows untagged and ends with a NUL.
    b.push_back(8);
    b.insert(b.end(), fontName.begin(), fontName.end());
    b.push_back(0);
    b.push_back(9);
    const std::size_t at = b.size();
    // The vector is grown first, so PutDouble writes into the eight bytes just added.
    b.resize(at + 8);
    le::PutDouble(b.data() + at, points);
    b.push_back(5);
    le::AppendU32(b, std::uint32_t(colour));
    b.push_back(6);
    b.push_back(style);
    b.push_back(7);
    b.push_back(underline);
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return std::string(b.begin(), b.end());
}

} // namespace sheltra
