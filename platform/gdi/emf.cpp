// Enhanced metafiles: 32-bit records of GDI calls, their header's frame (0.01 mm on the
// reference device) stretched onto the target rectangle.
#include "platform/bytes/LittleEndian.h"
#include "platform/gdi/metafiledevice.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi::mf
{

namespace
{

// The value the four bytes at offset 40 of the header must hold; LooksLikeEmf checks it.
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
// The smallest header size accepted. Every header field read before the micrometre size lies
// inside it.
constexpr std::size_t kHeaderSize = 88;

// One record, read only where it is: fields past its end read as absent.
struct Record {
    std::span<const std::uint8_t> bytes;
    bool Has(std::size_t offset, std::size_t length) const
    {
        // Written so that neither side can wrap. For a 16-byte record, Has(12, 4) is true, Has(14,
        // 4) is false, and Has(20, 0) is false because the offset is already past the end.
        return offset <= bytes.size() && length <= bytes.size() - offset;
    }
    // A field that does not fit reads as 0. Each handler therefore checks the record's size before
    // it trusts a zero.
    std::int32_t I(std::size_t o) const { return Has(o, 4) ? std::int32_t(le::GetU32(bytes.data() + o)) : 0; }
    std::uint32_t U(std::size_t o) const { return Has(o, 4) ? le::GetU32(bytes.data() + o) : 0; }
    double F(std::size_t o) const
    {
        const std::uint32_t bits = U(o);
        float f;
        std::memcpy(&f, &bits, 4);
        // A NaN or infinite float becomes 0, so such a transform element can never reach the
        // device.
        return std::isfinite(f) ? double(f) : 0.0;
    }
    DPoint P(std::size_t o) const { return {double(I(o)), double(I(o + 4))}; }
    // A part of the record given by an offset and a length inside it.
    std::optional<std::span<const std::uint8_t>> Part(std::size_t offsetField, std::size_t lengthField) const
    {
        // Both fields are read first and checked afterwards. A missing field reads as 0, and
        // Has(0, 0) would otherwise accept it.
        const std::uint32_t offset = U(offsetField), length = U(lengthField);
        if (!Has(offsetField, 4) || !Has(lengthField, 4) || !Has(offset, length))
            return std::nullopt;
        return bytes.subspan(offset, length);
    }
};

Colour ColourRef(std::uint32_t v)
{
    // Keeps the low 24 bits and drops the top byte.
    return v & 0xFFFFFF;
}

// `count` points from `at`, 32-bit or 16-bit pairs; none when the record is shorter.
std::optional<std::vector<DPoint>> PointsAt(const Record &r, std::size_t at, std::uint64_t count, bool small)
{
    const std::size_t stride = small ? 4 : 8;
    // Dividing the bytes left by the stride keeps count times stride from overflowing. For a
    // 36-byte record with points at 28 and a stride of 8, at most (36 - 28) / 8 = 1 point fits.
    // Because count is 64-bit, a 32-bit count is compared without narrowing.
    if (at > r.bytes.size() || count > (r.bytes.size() - at) / stride)
        return std::nullopt;
    std::vector<DPoint> points;
    points.reserve(std::size_t(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *p = r.bytes.data() + at + i * stride;
        if (small)
            points.push_back({double(le::GetI16(p)), double(le::GetI16(p + 2))});
        else
            points.push_back({double(std::int32_t(le::GetU32(p))), double(std::int32_t(le::GetU32(p + 4)))});
    }
    return points;
}

XForm XFormAt(const Record &r, std::size_t o)
{
    return {r.F(o), r.F(o + 4), r.F(o + 8), r.F(o + 12), r.F(o + 16), r.F(o + 20)};
}

// Walks every record from offset 0, the header included. A record fails if it is shorter than 8
// bytes, not a multiple of 4, or reaches past the end. The walk ends true at the first type-14
// record, or at the exact end without one. PlayEmf reads types, sizes and subspans without further
// bounds checks because this walk succeeded.
bool ChainIsWhole(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            return false;
        const std::uint32_t type = le::GetU32(bytes.data() + at), size = le::GetU32(bytes.data() + at + 4);
        if (size < 8 || size % 4 != 0 || size > bytes.size() - at)
            return false;
        if (type == 14) // EOF
            return true;
        at += size;
    }
    return true;
}

// Turns one record into calls on the Device. Each method answers false when it cannot play the
// record, and PlayEmf counts that record as skipped.
class EmfReader
{
  public:
    explicit EmfReader(Device &dev) : dev_(dev) {}
    bool Play(std::uint32_t type, const Record &r);

  private:
    bool Poly(std::uint32_t type, const Record &r);
    bool PolyPoly(std::uint32_t type, const Record &r);
    bool Text(const Record &r, bool wide);
    bool Blit(std::uint32_t type, const Record &r);
    Device &dev_;
};

bool EmfReader::Play(std::uint32_t type, const Record &r)
{
    // Sizes include the 8-byte type and size prefix. need(16), for example, is the prefix plus the
    // two 32-bit ints that P(8) reads as a point.
    auto need = [&](std::size_t size) { return r.bytes.size() >= size; };
    switch (type) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
        return Poly(type, r);
    case 7:
    case 8:
    case 90:
    case 91:
        return PolyPoly(type, r);
    case 9:
        if (!need(16))
            return false;
        dev_.SetWindowExt(r.P(8));
        return true;
    case 10:
        if (!need(16))
            return false;
        dev_.SetWindowOrg(r.P(8));
        return true;
    case 11:
        if (!need(16))
            return false;
        dev_.SetViewportExt(r.P(8));
        return true;
    case 12:
        if (!need(16))
            return false;
        dev_.SetViewportOrg(r.P(8));
        return true;
    case 13:
    case 16:
    case 21:
    case 28:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 58:
    case 65:
    case 98:
    case 115:
        // Brush origin, mapper flags, stretch mode, meta region, palettes, miter limit, flattening
        // (paths are flat here), colour management, layout: nothing to draw differently.
        if (type == 49 && need(12))
            dev_.PutObject(r.U(8), OtherObject{});
        return true;
    case 15:
        if (!need(20))
            return false;
        dev_.SetPixel(r.P(8), ColourRef(r.U(16)));
        return true;
    case 17:
        if (!need(12))
            return false;
        dev_.SetMapMode(r.I(8));
        return true;
    case 18:
        if (!need(12))
            return false;
        dev_.SetBkMode(r.I(8));
        return true;
    case 19:
        // Accepted without touching the device, so the record is not counted as skipped.
        return true; // the fill mode: every fill goes by the winding rule
    case 20:
        // Accepted only when the value at 8 is 13. Any other value, or a short record, counts as
        // skipped, and the device is not called either way.
        return need(12) && r.U(8) == 13;
    case 22:
        if (!need(12))
            return false;
        dev_.SetTextAlign(r.I(8));
        return true;
    case 24:
        if (!need(12))
            return false;
        dev_.SetTextColour(ColourRef(r.U(8)));
        return true;
    case 25:
        if (!need(12))
            return false;
        dev_.SetBkColour(ColourRef(r.U(8)));
        return true;
    case 27:
        if (!need(16))
            return false;
        dev_.MoveTo(r.P(8));
        return true;
    case 54:
        if (!need(16))
            return false;
        dev_.LineTo(r.P(8));
        return true;
    case 30:
        if (!need(24))
            return false;
        dev_.IntersectClipRect(r.I(8), r.I(12), r.I(16), r.I(20));
        return true;
    case 31:
    case 32:
        if (!need(24))
            return false;
        if (type == 31)
            dev_.ScaleViewportExt(r.I(8), r.I(12), r.I(16), r.I(20));
        else
            dev_.ScaleWindowExt(r.I(8), r.I(12), r.I(16), r.I(20));
        return true;
    case 33:
        dev_.SaveDC();
        return true;
    case 34:
        if (!need(12))
            return false;
        dev_.RestoreDC(r.I(8));
        return true;
    case 35:
        if (!need(32))
            return false;
        dev_.SetWorldTransform(XFormAt(r, 8));
        return true;
    case 36:
        if (!need(36))
            return false;
        dev_.ModifyWorldTransform(XFormAt(r, 8), r.I(32));
        return true;
    case 37: // SELECTOBJECT
        if (!need(12))
            return false;
        // With the high bit set, the value names a stock object rather than a slot. A value
        // StockObject does not know selects nothing and counts as skipped.
        if (r.U(8) & 0x80000000) {
            const auto stock = StockObject(r.U(8));
            if (stock)
                dev_.SelectGiven(*stock);
            return stock.has_value();
        }
        return dev_.SelectObject(r.U(8));
    case 38: // CREATEPEN: style, width (a point's x), colour
        if (!need(28))
            return false;
        // The style is cut to its low byte and the width is the absolute value of the x at 16. The
        // y at 20 is not read, and the colour comes from 24.
        return dev_.PutObject(r.U(8), LogPen{r.I(12) & 0xFF, std::fabs(double(r.I(16))), ColourRef(r.U(24))});
    case 95: { // EXTCREATEPEN: a cosmetic pen is one pixel whatever its width
        if (!need(44))
            return false;
        // The style at 28 and the width at 32 are used; the field at 36 equal to 1 makes the pen
        // style 5 whatever the style says. A pen without the 0x10000 style bit gets width 0.
        const std::uint32_t style = r.U(28);
        const bool geometric = style & 0x10000;
        const bool hollow = r.U(36) == 1;
        return dev_.PutObject(r.U(8), LogPen{hollow ? 5 : int(style & 0x0F), geometric ? double(r.U(32)) : 0,
                                             ColourRef(r.U(40))});
    }
    case 39: { // CREATEBRUSHINDIRECT
        if (!need(24))
            return false;
        const int style = r.I(12);
        // Any style other than 1 or 2 becomes 0. The value at 20 is passed on unchanged.
        return dev_.PutObject(r.U(8),
                              LogBrush{style == 1 || style == 2 ? style : 0, ColourRef(r.U(16)), r.I(20)});
    }
    case 93:
    case 94: { // CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT
        if (!need(32))
            return false;
        const auto info = r.Part(16, 20), bits = r.Part(24, 28);
        // A pattern brush is built only when the field at 12 is 0 and both parts lie inside the
        // record.
        const auto brush = info && bits && r.U(12) == 0 ? PatternBrush(*info, *bits) : std::nullopt;
        // On failure the slot still receives LogBrush{1}, so later references to that index find
        // an object. The record is nevertheless counted as skipped.
        dev_.PutObject(r.U(8), brush ? GdiObject(*brush) : GdiObject(LogBrush{1}));
        return brush.has_value();
    }
    case 82: { // EXTCREATEFONTINDIRECTW
        // 104 bytes is 40 plus 32 UTF-16 units, so every face unit and every flag byte read below
        // lies inside the record.
        if (!need(104))
            return false;
        LogFont f;
        f.height = r.I(12);
        f.escapement = r.I(20);
        f.weight = r.I(28);
        f.italic = r.bytes[32] != 0;
        f.underline = r.bytes[33] != 0;
        f.strikeOut = r.bytes[34] != 0;
        f.charset = r.bytes[35];
        std::u16string face;
        // At most 32 units are read, stopping at the first zero. A face with no terminator keeps
        // all 32.
        for (std::size_t i = 0; i < 32; ++i) {
            const char16_t c = le::GetU16(r.bytes.data() + 40 + 2 * i);
            if (c == 0)
                break;
            face.push_back(c);
        }
        f.face = text::fromUtf16(face, true);
        return dev_.PutObject(r.U(8), f);
    }
    case 40:
        // Counted as skipped when the device's DeleteObject answers false.
        return need(12) && dev_.DeleteObject(r.U(8));
    case 42:
    case 43:
        if (!need(24))
            return false;
        // Type 43 draws a rectangle and type 42 an ellipse, both over the box at 8, 12, 16, 20.
        type == 43 ? dev_.Rectangle(r.I(8), r.I(12), r.I(16), r.I(20))
                   : dev_.Ellipse(r.I(8), r.I(12), r.I(16), r.I(20));
        return true;
    case 44:
        if (!need(32))
            return false;
        dev_.RoundRect(r.I(8), r.I(12), r.I(16), r.I(20), r.I(24), r.I(28));
        return true;
    case 45:
    case 46:
    case 47:
    case 55: {
        // 40 bytes hold the box at 8 to 20 and the two points at 24 and 32. Only type 55 passes
        // true as the last argument.
        if (!need(40))
            return false;
        const ArcKind kind = type == 46 ? ArcKind::Chord : type == 47 ? ArcKind::Pie : ArcKind::Arc;
        dev_.Arc(kind, r.I(8), r.I(12), r.I(16), r.I(20), r.P(24), r.P(32), type == 55);
        return true;
    }
    case 57:
        if (!need(12))
            return false;
        dev_.SetArcDirection(r.I(8));
        return true;
    case 59:
        dev_.BeginPath();
        return true;
    case 60:
        dev_.EndPath();
        return true;
    case 61:
        dev_.CloseFigure();
        return true;
    case 62:
        dev_.FillPath();
        return true;
    case 63:
        dev_.StrokeAndFillPath();
        return true;
    case 64:
        dev_.StrokePath();
        return true;
    case 67:
        if (!need(12))
            return false;
        dev_.SelectClipPath(r.I(8));
        return true;
    case 68:
        dev_.AbortPath();
        return true;
    case 75: { // EXTSELECTCLIPRGN: the region by its bounding box
        if (!need(16))
            return false;
        const std::uint32_t dataSize = r.U(8);
        // A data size of 0, or a record too short for the 32 bytes from 16 that end with the first
        // rectangle, passes a null box together with the mode at 12.
        if (dataSize == 0 || !r.Has(16, 32)) {
            dev_.SelectClipRegionBox(nullptr, r.I(12));
            return true;
        }
        const RegionBox box{double(r.I(32)), double(r.I(36)), double(r.I(40)), double(r.I(44))};
        dev_.SelectClipRegionBox(&box, r.I(12));
        // The bounding box is applied even when the field at 24 is above 1, but such a record is
        // then counted as skipped.
        return r.U(24) <= 1;
    }
    case 83:
    case 84:
        return Text(r, type == 84);
    case 76:
    case 77:
    case 80:
    case 81:
        return Blit(type, r);
    default:
        // Records that are comments, including EMF+ data, fall here along with every unhandled
        // type. Each one counts as skipped.
        return false; // comments (EMF+ among them) and kinds not drawn here
    }
}

bool EmfReader::Poly(std::uint32_t type, const Record &r)
{
    if (!r.Has(24, 4))
        return false;
    // For types 85 and up, the points are pairs of 16-bit ints.
    const bool small = type >= 85;
    // The point count is at 24 and the points start at 28.
    const auto points = PointsAt(r, 28, r.U(24), small);
    if (!points)
        return false;
    // Subtracting 83 lines the 16-bit types up with the 32-bit ones: 85 becomes 2, 87 becomes 4,
    // 88 becomes 5. Type 89 becomes 6 and, like type 6, reaches the default branch.
    switch (small ? type - 83 : type) {
    case 2:
        dev_.PolyBezier(*points, false);
        break;
    case 3:
        dev_.Polygon(*points);
        break;
    case 4:
        dev_.Polyline(*points);
        break;
    case 5:
        dev_.PolyBezier(*points, true);
        break;
    default:
        dev_.PolylineTo(*points);
        break;
    }
    return true;
}

bool EmfReader::PolyPoly(std::uint32_t type, const Record &r)
{
    if (!r.Has(24, 8))
        return false;
    const std::uint32_t figures = r.U(24), total = r.U(28);
    // Has(24, 8) guarantees at least 32 bytes, so the subtraction cannot wrap. This check also
    // keeps every count read below inside the record.
    if (figures > (r.bytes.size() - 32) / 4)
        return false;
    std::vector<std::uint32_t> counts;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < figures; ++i) {
        counts.push_back(r.U(32 + 4 * i));
        // The sum is 64-bit, so no set of 32-bit counts can overflow it before it is compared with
        // the total at 28.
        sum += counts.back();
    }
    if (sum != total)
        return false;
    // The points follow the counts directly. Types 90 and 91 use 16-bit pairs.
    const auto points = PointsAt(r, 32 + 4 * std::size_t(figures), total, type >= 90);
    if (!points)
        return false;
    (type == 8 || type == 91) ? dev_.PolyPolygon(*points, counts) : dev_.PolyPolyline(*points, counts);
    return true;
}

bool EmfReader::Text(const Record &r, bool wide)
{
    // Bounds, graphics mode and scales, then the text: reference point, length, offset of the
    // string, options, an optional rectangle, offset of the advances.
    if (!r.Has(36, 20))
        return false;
    const DPoint at = r.P(36);
    const std::uint32_t length = r.U(44), stringAt = r.U(48), options = r.U(52);
    if (options & 0x10) // ETO_GLYPH_INDEX: glyph numbers of a font we do not have
        return false;
    const bool noRect = options & 0x100;
    // Without a rectangle the advances offset sits at 56. With one, a 16-byte rectangle at 56
    // pushes it to 72.
    const std::size_t dxField = noRect ? 56 : 72;
    if (!r.Has(dxField, 4) || !r.Has(stringAt, std::size_t(length) * (wide ? 2 : 1)))
        return false;
    // The rectangle is read even when noRect is set, but it is then never passed to the device,
    // because opaque and clipped are both false.
    RegionBox rect{double(r.I(56)), double(r.I(60)), double(r.I(64)), double(r.I(68))};
    std::u32string text;
    std::vector<std::size_t> units; // code units a character
    const std::uint8_t *s = r.bytes.data() + stringAt;
    if (wide) {
        for (std::size_t i = 0; i < length; ++i) {
            char32_t c = le::GetU16(s + 2 * i);
            std::size_t n = 1;
            // A high surrogate joins a following low surrogate into one character taking 2 units;
            // for example D83D DE00 gives U+1F600. An unpaired surrogate is kept as a character of
            // its own.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
                const char32_t low = le::GetU16(s + 2 * i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    n = 2;
                    ++i;
                }
            }
            text.push_back(c);
            units.push_back(n);
        }
    } else {
        // For 8-bit text, the selected font's charset decides the decoding, and DecodeText fills
        // the code units each character takes.
        text = DecodeText({s, length}, dev_.SelectedFont().charset, &units);
    }
    std::vector<double> advances;
    const std::uint32_t dxAt = r.U(dxField);
    const std::size_t step = options & 0x2000 ? 8 : 4; // ETO_PDY: x and y advances
    // With no offset, or advances that do not fit, the advances vector stays empty.
    if (dxAt != 0 && r.Has(dxAt, std::size_t(length) * step)) {
        std::size_t unit = 0;
        for (std::size_t n : units) {
            double sum = 0;
            // A character's advance is the sum over its code units. With units {1, 2} and a step
            // of 4, character 0 gets I(dxAt) and character 1 gets I(dxAt + 4) + I(dxAt + 8). With
            // ETO_PDY only the x of each pair is read.
            for (std::size_t k = 0; k < n; ++k)
                sum += r.I(dxAt + (unit + k) * step);
            advances.push_back(sum);
            unit += n;
        }
    }
    const bool opaque = !noRect && (options & 2), clipped = !noRect && (options & 4);
    // The same rectangle serves both opaque filling and clipping, each only when its option bit is
    // set.
    dev_.Text(at, text, advances, opaque ? &rect : nullptr, clipped ? &rect : nullptr);
    return true;
}

bool EmfReader::Blit(std::uint32_t type, const Record &r)
{
    double x = 0, y = 0, w = 0, h = 0;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    // The raster operation is 0x00CC0020 unless the record gives one. Type 80 never reads one, so
    // it always uses this value.
    std::uint32_t rop = 0x00CC0020, usage = 0;
    std::optional<std::span<const std::uint8_t>> info, bits;
    if (type == 76 || type == 77) { // BITBLT, STRETCHBLT
        if (!r.Has(24, 76))
            return false;
        x = r.I(24), y = r.I(28), w = r.I(32), h = r.I(36);
        rop = r.U(40);
        sx = r.I(44), sy = r.I(48);
        usage = r.U(80);
        // A plain BITBLT takes its source size from the destination size.
        sw = int(w), sh = int(h);
        if (type == 77) {
            if (!r.Has(100, 8))
                return false;
            sw = r.I(100), sh = r.I(104);
        }
        // When the size field at 88 is 0, no bitmap is read and the device's Blit receives an
        // empty Bitmap.
        if (r.U(88) != 0) {
            info = r.Part(84, 88);
            bits = r.Part(92, 96);
            if (!info || !bits)
                return false;
        }
    } else { // SETDIBITSTODEVICE, STRETCHDIBITS
        if (!r.Has(24, 48))
            return false;
        x = r.I(24), y = r.I(28), sx = r.I(32), sy = r.I(36), sw = r.I(40), sh = r.I(44);
        usage = r.U(64);
        // The destination takes the source size, except that type 81 reads its own raster
        // operation and destination size from 68 to 76.
        w = sw, h = sh;
        if (type == 81) {
            if (!r.Has(68, 12))
                return false;
            rop = r.U(68), w = r.I(72), h = r.I(76);
        } else if (r.U(68) != 0) {
            return false; // a band of scan lines
        }
        info = r.Part(48, 52);
        bits = r.Part(56, 60);
        if (!info || !bits)
            return false;
    }
    Bitmap bitmap;
    if (info) {
        // Only a usage of 0 is drawn; a nonzero usage counts as skipped.
        if (usage != 0) // colours as palette indices
            return false;
        bitmap = DecodeDibParts(*info, *bits);
        if (bitmap.IsNull())
            return false;
        if (DibBottomUp(*info))
            sy = int(std::clamp<std::int64_t>(std::int64_t(bitmap.Height()) - sy - sh, INT32_MIN, INT32_MAX));
    }
    return dev_.Blit(bitmap, x, y, w, h, sx, sy, sw, sh, rop);
}

} // namespace

bool LooksLikeEmf(std::span<const std::uint8_t> bytes)
{
    // The first word must be 1 and the signature must sit at 40. The header size at 4 must lie
    // between 88 and the number of bytes given.
    return bytes.size() >= kHeaderSize && le::GetU32(bytes.data()) == 1 &&
           le::GetU32(bytes.data() + 4) >= kHeaderSize && le::GetU32(bytes.data() + 4) <= bytes.size() &&
           le::GetU32(bytes.data() + 40) == kEmfSignature;
}

PlayReport PlayEmf(Painter &painter, std::span<const std::uint8_t> bytes, const Rect &target)
{
    PlayReport report;
    // Any refusal returns the default report, in which drawn stays false.
    if (!LooksLikeEmf(bytes) || !ChainIsWhole(bytes) || target.IsEmpty())
        return report;
    // The header record is cut to its own size, so fields past it read as 0. A short header
    // therefore shows no micrometre size.
    const Record header{bytes.first(le::GetU32(bytes.data() + 4))};
    const double deviceX = header.I(72), deviceY = header.I(76), mmX = header.I(80), mmY = header.I(84);
    // When the header's device size is unusable, 96 pixels per inch is assumed, about 3.78 pixels
    // per millimetre.
    double perMmX = 96 / 25.4, perMmY = 96 / 25.4;
    if (deviceX > 0 && deviceY > 0 && mmX > 0 && mmY > 0)
        perMmX = deviceX / mmX, perMmY = deviceY / mmY;
    // Whole millimetres round the reference device's resolution by a percent or so; a newer
    // header gives its size in micrometres too.
    const double umX = header.I(100), umY = header.I(104);
    if (header.bytes.size() >= 108 && deviceX > 0 && deviceY > 0 && umX > 0 && umY > 0)
        perMmX = deviceX * 1000 / umX, perMmY = deviceY * 1000 / umY;
    // The frame, 0.01 mm, in the reference device's pixels; else the bounds (inclusive pixels).
    double left = header.I(24) * perMmX / 100, top = header.I(28) * perMmY / 100;
    double right = header.I(32) * perMmX / 100, bottom = header.I(36) * perMmY / 100;
    if (!(right > left && bottom > top)) {
        // The bounds are inclusive, so 1 is added to right and bottom: bounds from 0 to 99 span
        // 100 pixels.
        left = header.I(8), top = header.I(12), right = header.I(16) + 1.0, bottom = header.I(20) + 1.0;
        if (!(right > left && bottom > top))
            return report;
    }
    report.drawn = true;
    Device dev(painter, target, report);
    dev.SetPixelsPerMm(perMmX, perMmY);
    dev.SetFrame(left, top, right, bottom);
    // The object count is read as a 16-bit value at 56.
    dev.SetObjectCount(le::GetU16(bytes.data() + 56));
    EmfReader reader(dev);
    // Play starts after the header, at the same size ChainIsWhole used for the first record, so it
    // walks the same chain that was checked.
    std::size_t at = le::GetU32(bytes.data() + 4);
    while (at < bytes.size()) {
        const std::uint32_t type = le::GetU32(bytes.data() + at), size = le::GetU32(bytes.data() + at + 4);
        // Every record counts, the final type-14 record included.
        ++report.records;
        if (type == 14)
            break;
        if (!reader.Play(type, Record{bytes.subspan(at, size)}))
            ++report.skipped;
        at += size;
    }
    return report;
}

} // namespace gdi::mf
