// Windows metafiles: 16-bit records of GDI calls, played with the viewport on the target
// rectangle and the metafile's own window (or its placeable header's box) as the frame.
#include "platform/bytes/LittleEndian.h"
#include "platform/gdi/metafiledevice.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>

namespace gdi::mf
{

namespace
{

// Sizes in bytes. A placeable header, when present, comes first and moves the standard 18-byte
// header 22 bytes in.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22, kHeaderSize = 18;

// A record's parameters: 16-bit words, read only where they are.
struct Params {
    std::span<const std::uint8_t> bytes;
    std::size_t Words() const { return bytes.size() / 2; }
    // A word past the end reads as 0 instead of running off the record, so short records cannot
    // read outside their bytes. Callers still check Words() where a missing word would change what
    // is drawn.
    double I(std::size_t i) const { return 2 * i + 2 <= bytes.size() ? le::GetI16(bytes.data() + 2 * i) : 0; }
    std::uint16_t U(std::size_t i) const
    {
        return 2 * i + 2 <= bytes.size() ? le::GetU16(bytes.data() + 2 * i) : 0;
    }
    // The low word comes first: words 0x5678 then 0x1234 give 0x12345678.
    std::uint32_t U32(std::size_t i) const { return std::uint32_t(U(i)) | std::uint32_t(U(i + 1)) << 16; }
    DPoint XY(std::size_t i) const { return {I(i), I(i + 1)}; } // x first
    DPoint YX(std::size_t i) const { return {I(i + 1), I(i)}; } // y first, as most records keep them
};

Colour ColourRef(std::uint32_t v)
{
    // Keeps only the low three bytes, so the top byte of the 32-bit value never reaches the
    // colour.
    return v & 0xFFFFFF;
}

// The code page a font's character set writes its text in.
int CodePageOf(int charset)
{
    switch (charset) {
    case 0:
        return 1252; // ANSI
    case 129:
        return 949; // HANGUL
    case 134:
        return 936; // GB2312
    case 136:
        return 950; // CHINESEBIG5
    case 161:
        return 1253; // GREEK
    case 162:
        return 1254; // TURKISH
    case 163:
        return 1258; // VIETNAMESE
    case 177:
        return 1255; // HEBREW
    case 178:
        return 1256; // ARABIC
    case 186:
        return 1257; // BALTIC
    case 204:
        return 1251; // RUSSIAN
    case 222:
        return 874; // THAI
    case 238:
        return 1250; // EASTEUROPE
    default:
        return 932; // SHIFTJIS, DEFAULT (this system's) and the rest
    }
}

// The text of a record in the font's code page, a character at a time, so each character's
// bytes are known (advances come a byte each).
} // namespace

std::u32string DecodeText(std::span<const std::uint8_t> bytes, int charset,
                          std::vector<std::size_t> *charBytes)
{
    const int codePage = CodePageOf(charset);
    // These four code pages, as CodePageOf gives them, mix one- and two-byte characters. All
    // others are read one byte per character.
    const bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    std::u32string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t n = 1;
        // A lead byte takes two bytes only when a second byte follows, so a lone lead byte at the
        // end is decoded alone. Code page 932 has its own lead-byte test; the other three treat
        // 0x81 to 0xFE as lead bytes.
        if (doubleByte && i + 1 < bytes.size())
            n = (codePage == 932 ? text::isCp932LeadByte(bytes[i]) : bytes[i] >= 0x81 && bytes[i] <= 0xFE)
                    ? 2
                    : 1;
        const std::u32string c = text::toUtf32(text::fromCodePage(
            std::string_view(reinterpret_cast<const char *>(bytes.data() + i), n), codePage));
        // Each step adds exactly one character: an undecodable sequence becomes U+FFFD and any
        // extra characters are dropped. This keeps out and charBytes the same length, which the
        // advance sums in Text rely on.
        out += c.empty() ? std::u32string(1, U'\uFFFD') : c.substr(0, 1);
        if (charBytes)
            charBytes->push_back(n);
        i += n;
    }
    return out;
}

namespace
{

// Points: `count` x/y pairs from word `first`; fewer when the record holds fewer.
std::optional<std::vector<DPoint>> PointsAt(const Params &p, std::size_t first, std::size_t count)
{
    // The record needs 2 x count words after first, or it is refused. With 10 words, first 1 and
    // count 5, (10 - 1) / 2 = 4 < 5, so nothing is returned. Dividing instead of multiplying keeps
    // a large count from wrapping.
    if (first > p.Words() || count > (p.Words() - first) / 2)
        return std::nullopt;
    std::vector<DPoint> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        points.push_back(p.XY(first + 2 * i));
    return points;
}

// The chain of records is whole: each one at least a header long and inside the bytes, up to an
// end record or the end of the bytes.
bool ChainIsWhole(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Each record starts with its size in words (32-bit) and its function (16-bit), six bytes in
    // all. The size is doubled in 64 bits so a huge word count cannot wrap past the check.
    while (at < bytes.size()) {
        if (bytes.size() - at < 6)
            return false;
        const std::uint64_t size = std::uint64_t(le::GetU32(bytes.data() + at)) * 2;
        if (size < 6 || size > bytes.size() - at)
            return false;
        // Function 0 ends the chain, and bytes after it are not checked. Running out of bytes
        // without an end record also counts as whole.
        if (le::GetU16(bytes.data() + at + 4) == 0)
            return true;
        at += std::size_t(size);
    }
    return true;
}

class WmfReader
{
  public:
    // The device is held by reference and must outlive the reader.
    explicit WmfReader(Device &dev) : dev_(dev) {}
    // False when the record is not drawn.
    bool Play(std::uint16_t function, const Params &p);

  private:
    bool Text(const Params &p, bool extended);
    bool Blit(std::uint16_t function, const Params &p);
    Device &dev_;
};

bool WmfReader::Play(std::uint16_t function, const Params &p)
{
    auto need = [&](std::size_t words) { return p.Words() >= words; };
    switch (function) {
    // Every record in this group counts as drawn without touching the device, since the device
    // keeps its viewport fixed on the target.
    case 0x0103: // SETMAPMODE: the viewport is the target whatever the mode
    case 0x020D:
    case 0x020E:
    case 0x0211:
    case 0x0412: // the viewport's origin and extent, likewise
    case 0x0107:
    case 0x0108:
    case 0x0231:
    case 0x0149:
    case 0x0234:
    case 0x0035:
    case 0x0106:
        return true;
    // Window origin, extent and offset records store y before x, hence YX.
    case 0x020B:
        if (!need(2))
            return false;
        dev_.SetWindowOrg(p.YX(0));
        return true;
    case 0x020C:
        if (!need(2))
            return false;
        dev_.SetWindowExt(p.YX(0));
        return true;
    case 0x020F:
        if (!need(2))
            return false;
        dev_.OffsetWindowOrg(p.YX(0));
        return true;
    case 0x0410:
        if (!need(4))
            return false;
        // The four words are passed in reverse, because the record stores the last argument first.
        dev_.ScaleWindowExt(p.I(3), p.I(2), p.I(1), p.I(0));
        return true;
    case 0x0201:
        if (!need(2))
            return false;
        dev_.SetBkColour(ColourRef(p.U32(0)));
        return true;
    case 0x0209:
        if (!need(2))
            return false;
        dev_.SetTextColour(ColourRef(p.U32(0)));
        return true;
    case 0x0102:
        if (!need(1))
            return false;
        dev_.SetBkMode(p.U(0));
        return true;
    case 0x012E:
        if (!need(1))
            return false;
        dev_.SetTextAlign(p.U(0));
        return true;
    case 0x0104:
        // Any other mode, or a record without its word, is counted as skipped. Later records still
        // play.
        return need(1) && p.U(0) == 13; // SETROP2: only R2_COPYPEN is drawn as asked
    case 0x001E:
        dev_.SaveDC();
        return true;
    case 0x0127:
        if (!need(1))
            return false;
        // The word is read signed and passed as it stands.
        dev_.RestoreDC(int(p.I(0)));
        return true;
    case 0x02FA: // CREATEPENINDIRECT
        if (!need(5))
            return false;
        // Words: style, width, one word not read, then the colour in words 3 and 4. A negative
        // width is made positive.
        return dev_.PutObjectInFirstFree(LogPen{p.U(0), std::fabs(p.I(1)), ColourRef(p.U32(3))});
    case 0x02FC: { // CREATEBRUSHINDIRECT
        if (!need(3))
            return false;
        const int style = p.U(0);
        // Styles above 2 become style 1. The hatch in word 3 reads as 0 when the record has only
        // three words.
        return dev_.PutObjectInFirstFree(LogBrush{style <= 2 ? style : 1, ColourRef(p.U32(1)), p.U(3)});
    }
    case 0x02FB: { // CREATEFONTINDIRECT
        if (!need(9))
            return false;
        LogFont f;
        // need(9) guarantees 18 bytes, so the flag bytes 10 to 13 and the subspan at byte 18 stay
        // in range. The face name takes at most 32 bytes and is cut at its first zero byte, and it
        // is always decoded as CP932 whatever the charset byte says.
        f.height = int(p.I(0));
        f.escapement = int(p.I(2));
        f.weight = int(p.I(4));
        f.italic = p.bytes[10] != 0;
        f.underline = p.bytes[11] != 0;
        f.strikeOut = p.bytes[12] != 0;
        f.charset = p.bytes[13];
        auto face = p.bytes.subspan(18, std::min<std::size_t>(32, p.bytes.size() - 18));
        face = face.first(std::size_t(std::find(face.begin(), face.end(), 0) - face.begin()));
        f.face =
            text::fromCp932(std::string_view(reinterpret_cast<const char *>(face.data()), face.size()), true);
        return dev_.PutObjectInFirstFree(f);
    }
    case 0x0142: { // DIBCREATEPATTERNBRUSH
        // The first two words are passed over, and the DIB starts at byte 4; a shorter record
        // gives an empty DIB.
        const auto dib = p.bytes.subspan(std::min<std::size_t>(4, p.bytes.size()));
        const std::size_t info = DibInfoSize(dib);
        const auto brush = info ? PatternBrush(dib.first(info), dib.subspan(info)) : std::nullopt;
        // A slot is filled even when the pattern cannot be built, with a style-1 brush, so that
        // objects created later still take the slot numbers the metafile's select and delete
        // records use.
        dev_.PutObjectInFirstFree(brush ? GdiObject(*brush) : GdiObject(LogBrush{1}));
        return brush.has_value();
    }
    case 0x01F9:
        // A placeholder brush keeps the slot numbering in step, as above.
        dev_.PutObjectInFirstFree(LogBrush{1});
        return false; // a device-dependent pattern
    case 0x00F7:
        return dev_.PutObjectInFirstFree(OtherObject{}); // CREATEPALETTE
    case 0x06FF:                                         // CREATEREGION: known by its bounding box
        if (!need(11)) {
            // A short record still takes a slot, for the same reason.
            dev_.PutObjectInFirstFree(OtherObject{});
            return false;
        }
        return dev_.PutObjectInFirstFree(RegionBox{p.I(7), p.I(8), p.I(9), p.I(10)});
    case 0x012D:
        return need(1) && dev_.SelectObject(p.U(0));
    case 0x01F0:
        return need(1) && dev_.DeleteObject(p.U(0));
    case 0x012C: // SELECTCLIPREGION
        // A missing word or a failed select passes no box to SelectClipLogicalBox instead of
        // leaving the earlier clip. The record always counts as drawn.
        if (!need(1) || !dev_.SelectObject(p.U(0)))
            dev_.SelectClipLogicalBox(nullptr);
        return true;
    case 0x0416:
        if (!need(4))
            return false;
        dev_.IntersectClipRect(p.I(3), p.I(2), p.I(1), p.I(0));
        return true;
    case 0x0214:
        if (!need(2))
            return false;
        dev_.MoveTo(p.YX(0));
        return true;
    case 0x0213:
        if (!need(2))
            return false;
        dev_.LineTo(p.YX(0));
        return true;
    case 0x0325:
    case 0x0324: { // POLYLINE, POLYGON
        // Word 0 is the point count, and the x/y pairs follow from word 1.
        const auto points = need(1) ? PointsAt(p, 1, p.U(0)) : std::nullopt;
        if (!points)
            return false;
        function == 0x0325 ? dev_.Polyline(*points) : dev_.Polygon(*points);
        return true;
    }
    case 0x0538: { // POLYPOLYGON
        if (!need(1))
            return false;
        const std::size_t polygons = p.U(0);
        // Each polygon needs its own count word after word 0, so a polygon count above the
        // remaining words is refused before any count is read.
        if (polygons > p.Words() - 1)
            return false;
        std::vector<std::uint32_t> counts;
        std::size_t total = 0;
        for (std::size_t i = 0; i < polygons; ++i) {
            counts.push_back(p.U(1 + i));
            total += counts.back();
        }
        const auto points = PointsAt(p, 1 + polygons, total);
        if (!points)
            return false;
        dev_.PolyPolygon(*points, counts);
        return true;
    }
    case 0x041B:
    case 0x0418: // RECTANGLE, ELLIPSE
        if (!need(4))
            return false;
        // The corners are stored in reverse, so word 3 is left and word 0 is bottom.
        function == 0x041B ? dev_.Rectangle(p.I(3), p.I(2), p.I(1), p.I(0))
                           : dev_.Ellipse(p.I(3), p.I(2), p.I(1), p.I(0));
        return true;
    case 0x061C:
        if (!need(6))
            return false;
        dev_.RoundRect(p.I(5), p.I(4), p.I(3), p.I(2), p.I(1), p.I(0));
        return true;
    case 0x0817:
    case 0x081A:
    case 0x0830: { // ARC, PIE, CHORD
        if (!need(8))
            return false;
        const ArcKind kind = function == 0x0817   ? ArcKind::Arc
                             : function == 0x081A ? ArcKind::Pie
                                                  : ArcKind::Chord;
        // The bounding box is in words 7 to 4, then the two end points, each stored y first: the
        // point in words 2 and 3 is passed before the one in words 0 and 1.
        dev_.Arc(kind, p.I(7), p.I(6), p.I(5), p.I(4), p.YX(2), p.YX(0));
        return true;
    }
    case 0x041F:
        if (!need(4))
            return false;
        dev_.SetPixel(p.YX(2), ColourRef(p.U32(0)));
        return true;
    case 0x061D: // PATBLT
        if (!need(6))
            return false;
        // A pattern fill passes an empty bitmap and a zero source rectangle. The raster operation
        // comes from words 0 and 1.
        return dev_.Blit({}, p.I(5), p.I(4), p.I(3), p.I(2), 0, 0, 0, 0, p.U32(0));
    case 0x0521:
        return Text(p, false);
    case 0x0A32:
        return Text(p, true);
    case 0x0F43:
    case 0x0B41:
    case 0x0940:
        return Blit(function, p);
    default:
        return false;
    }
}

bool WmfReader::Text(const Params &p, bool extended)
{
    if (!extended) { // TEXTOUT: length, the string (padded to words), y, x
        if (p.Words() < 1)
            return false;
        // The string fills (length + 1) / 2 words. For 3 bytes that is 2 words, so y and x sit at
        // words 3 and 4.
        const std::size_t length = p.U(0), words = (length + 1) / 2;
        if (p.Words() < 1 + words + 2)
            return false;
        const auto text = DecodeText(p.bytes.subspan(2, length), dev_.SelectedFont().charset);
        dev_.Text(p.YX(1 + words), text, {}, nullptr, nullptr);
        return true;
    }
    if (p.Words() < 4)
        return false;
    // Words: y, x, byte length, options, then an optional four-word rectangle, then the string
    // padded to words, then optional per-byte advances.
    const std::size_t length = p.U(2), options = p.U(3);
    std::size_t at = 4;
    RegionBox rect;
    // Either bit brings the rectangle. Bit 2 passes it as the fourth argument of Device::Text, and
    // bit 4 as the fifth.
    const bool hasRect = options & 0x0006; // ETO_OPAQUE, ETO_CLIPPED
    if (hasRect) {
        if (p.Words() < 8)
            return false;
        rect = {p.I(4), p.I(5), p.I(6), p.I(7)};
        at = 8;
    }
    // The string's bytes must fit in the words left after the rectangle.
    if ((p.Words() - at) * 2 < length)
        return false;
    std::vector<std::size_t> charBytes;
    const auto text = DecodeText(p.bytes.subspan(2 * at, length), dev_.SelectedFont().charset, &charBytes);
    // Advances come a byte each; a double-byte character advances by both.
    std::vector<double> advances;
    const std::size_t dxAt = at + (length + 1) / 2;
    // Advances are used only when one word is present for every string byte; otherwise the list
    // stays empty. For a two-byte character followed by a one-byte one, the advances are dx0 + dx1
    // and then dx2.
    if (p.Words() >= dxAt + length) {
        std::size_t byte = 0;
        for (std::size_t n : charBytes) {
            double sum = 0;
            for (std::size_t k = 0; k < n; ++k)
                sum += p.I(dxAt + byte + k);
            advances.push_back(sum);
            byte += n;
        }
    }
    dev_.Text(DPoint{p.I(1), p.I(0)}, text, advances, hasRect && (options & 2) ? &rect : nullptr,
              hasRect && (options & 4) ? &rect : nullptr);
    return true;
}

bool WmfReader::Blit(std::uint16_t function, const Params &p)
{
    // Each record: the raster operation, then source and destination words (reversed), then the
    // DIB; a record without a DIB has one reserved word more and is a pattern operation.
    std::size_t dibAt = 0;
    double x = 0, y = 0, w = 0, h = 0;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    bool hasDib = true;
    switch (function) {
    case 0x0F43: // STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDst, xDst
        if (p.Words() < 11)
            return false;
        if (p.U(2) != 0)
            return false; // colours as palette indices
        sh = int(p.I(3)), sw = int(p.I(4)), sy = int(p.I(5)), sx = int(p.I(6));
        h = p.I(7), w = p.I(8), y = p.I(9), x = p.I(10);
        dibAt = 22;
        break;
    case 0x0B41: { // DIBSTRETCHBLT: rop, [reserved], srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest
        // A record of exactly 11 words carries no DIB and has one reserved word more, so every
        // field sits one word later.
        hasDib = p.Words() != 11;
        const std::size_t o = hasDib ? 2 : 3;
        if (p.Words() < o + 8)
            return false;
        sh = int(p.I(o)), sw = int(p.I(o + 1)), sy = int(p.I(o + 2)), sx = int(p.I(o + 3));
        h = p.I(o + 4), w = p.I(o + 5), y = p.I(o + 6), x = p.I(o + 7);
        // dibAt counts bytes: two for each word before the DIB.
        dibAt = 2 * (o + 8);
        break;
    }
    default: { // DIBBITBLT: rop, [reserved], ySrc, xSrc, height, width, yDest, xDest
        hasDib = p.Words() != 9;
        const std::size_t o = hasDib ? 2 : 3;
        if (p.Words() < o + 6)
            return false;
        sy = int(p.I(o)), sx = int(p.I(o + 1));
        h = p.I(o + 2), w = p.I(o + 3), y = p.I(o + 4), x = p.I(o + 5);
        // This form gives no source size, so the source rectangle is as large as the destination.
        sw = int(w), sh = int(h);
        dibAt = 2 * (o + 6);
        break;
    }
    }
    Bitmap bitmap;
    if (hasDib) {
        const auto dib = p.bytes.subspan(std::min(dibAt, p.bytes.size()));
        bitmap = DecodeDib(dib);
        if (bitmap.IsNull())
            return false;
        if (DibBottomUp(dib))
            sy = int(std::clamp<std::int64_t>(std::int64_t(bitmap.Height()) - sy - sh, INT32_MIN, INT32_MAX));
    }
    // Without a DIB, a null bitmap goes to the device with the raster operation from words 0 and
    // 1.
    return dev_.Blit(bitmap, x, y, w, h, sx, sy, sw, sh, p.U32(0));
}

} // namespace

bool LooksLikeWmf(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 0;
    if (bytes.size() >= kPlaceableSize && le::GetU32(bytes.data()) == kPlaceableKey)
        at = kPlaceableSize;
    // at is either 0 or 22, and 22 only when the size is at least 22, so the subtraction cannot
    // wrap.
    if (bytes.size() - at < kHeaderSize)
        return false;
    const std::uint16_t type = le::GetU16(bytes.data() + at), headerWords = le::GetU16(bytes.data() + at + 2);
    // The header must be of type 1 or 2 and declare 9 words, which is the 18-byte header size.
    return (type == 1 || type == 2) && headerWords == 9;
}

PlayReport PlayWmf(Painter &painter, std::span<const std::uint8_t> bytes, const Rect &target)
{
    PlayReport report;
    if (!LooksLikeWmf(bytes))
        return report;
    const bool placeable = le::GetU32(bytes.data()) == kPlaceableKey;
    const std::size_t first = (placeable ? kPlaceableSize : 0) + kHeaderSize;
    if (!ChainIsWhole(bytes, first) || target.IsEmpty())
        return report;
    report.drawn = true;
    Device dev(painter, target, report);
    dev.FixViewportToTarget();
    // The object count lies 10 bytes into the 18-byte standard header, which is 8 bytes before its
    // end.
    dev.SetObjectCount(le::GetU16(bytes.data() + first - 8));
    if (placeable) {
        // After the 4-byte key and one 16-bit word come left, top, right and bottom as signed
        // words. A box of 0, 0, 1440, 720 gives window origin (0, 0) and extent (1440, 720).
        const std::uint8_t *box = bytes.data() + 6;
        const double left = le::GetI16(box), top = le::GetI16(box + 2), right = le::GetI16(box + 4),
                     bottom = le::GetI16(box + 6);
        dev.SetWindowOrg({left, top});
        dev.SetWindowExt({right - left, bottom - top});
    }
    WmfReader reader(dev);
    std::size_t at = first;
    // ChainIsWhole has checked each record up to the end record, so every size and function read
    // here stays inside the bytes.
    while (at < bytes.size()) {
        const std::size_t size = std::size_t(le::GetU32(bytes.data() + at)) * 2;
        const std::uint16_t function = le::GetU16(bytes.data() + at + 4);
        if (function == 0)
            break;
        // The end record is not counted, and every counted record the reader refuses also counts
        // as skipped.
        ++report.records;
        if (!reader.Play(function, Params{bytes.subspan(at + 6, size - 6)}))
            ++report.skipped;
        at += size;
    }
    return report;
}

} // namespace gdi::mf
