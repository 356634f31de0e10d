/*
 * Converts cell-format attributes between the XfAttr struct and packed record bodies in two
 * layouts, chosen by the flavour's biff8 flag. A request whose negative fields mean "unchanged" is
 * laid over a base by MergeXfFields. NormalizeXfFields then clamps every field into a range the
 * record can store. BuildXfBody packs the result into bytes and DecodeXfRecord unpacks them again.
 * DefaultXfBody and DefaultStyleBody write fixed default records chosen by index.
 */
#include "engine/workbook/CellFormatRecord.h"

#include "engine/workbook/EngineTypes.h"

#include <cstring>
#include <initializer_list>

using namespace wb;

namespace
{

// Both bounds are inclusive, so inRange(8, 8, 63) is true.
bool inRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

// A field still "unchanged" when a record is packed is written as its neutral value.
unsigned packed(int16_t v, unsigned neutral, unsigned mask)
{
    // The mask drops high bits, so packed(-1, 2, 7) gives 2 and packed(20, 0, 0xF) gives 4.
    return (v < 0 ? neutral : static_cast<unsigned>(v)) & mask;
}

// The four border helpers share one side order (top, bottom, left, right), so a loop over i pairs
// each side's style with its colour; i must be 0..3.
int16_t *borderStyles(XfAttr &a, int i)
{
    int16_t *styles[] = {&a.topStyle, &a.bottomStyle, &a.leftStyle, &a.rightStyle};
    return styles[i];
}

int16_t *borderColors(XfAttr &a, int i)
{
    int16_t *colors[] = {&a.topColor, &a.bottomColor, &a.leftColor, &a.rightColor};
    return colors[i];
}

// These two read a request through const copies, for the comparisons in usedAttributeFlags and
// MergeXfFields.
int16_t borderStyleOf(const XfRequest &r, int i)
{
    const int16_t styles[] = {r.topStyle, r.bottomStyle, r.leftStyle, r.rightStyle};
    return styles[i];
}

int16_t borderColorOf(const XfRequest &r, int i)
{
    const int16_t colors[] = {r.topColor, r.bottomColor, r.leftColor, r.rightColor};
    return colors[i];
}

// A background colour of 0 or 1 is stored with bit 6 added (64 or 65).
unsigned fillBackground(int v)
{
    // For example, 0 becomes 64, 1 becomes 65 and 200 becomes 72 through the 0x7F mask.
    return (v == 0 || v == 1) ? static_cast<unsigned>(v) + 64 : static_cast<unsigned>(v) & 0x7F;
}

struct FillColours {
    unsigned foreground;
    unsigned background;
};

// A solid fill shows its foreground, which is the visible colour the caller calls backColor.
FillColours fillColours(const XfAttr &a)
{
    // A negative pattern counts as 0. An unset foreground packs as 64 and an unset background as
    // 65. For example, pattern 1 with backColor 10 and patternColor 64 packs foreground 10 and
    // background 64.
    const unsigned pattern = a.pattern < 0 ? 0 : a.pattern;
    const int fore = pattern == 1 ? a.backColor : a.patternColor;
    const int back = pattern == 1 ? a.patternColor : a.backColor;
    return {static_cast<unsigned>(fore < 0 ? 64 : fore) & 0x7F, fillBackground(back < 0 ? 65 : back)};
}

// Sets one bit for each attribute group that differs from its default: 0x01 font, 0x02 format,
// 0x04 alignment (always set for biff8), 0x08 any border style or colour, 0x10 fill. BuildXfBody
// shifts the result left by 10 in the older layout and by 2 in biff8.
unsigned usedAttributeFlags(const XfAttr &a, const XfFlavour &f)
{
    unsigned flags = 0;
    if (a.font > 0)
        flags |= 0x01;
    if (a.format > 0)
        flags |= 0x02;
    const bool alignmentSet = a.hAlign != 0 || a.vAlign != DefaultVAlign(f) || a.wrap == 1 ||
                              (f.biff8 ? a.rotation != 0 : a.orientation != 0);
    if (f.biff8 || alignmentSet)
        flags |= 0x04;
    bool borders = false;
    for (int i = 0; i < 4; ++i)
        borders = borders || borderStyleOf(a, i) > 0 || borderColorOf(a, i) != 0;
    if (borders)
        flags |= 0x08;
    if (a.pattern != 0 || a.patternColor != 0 || a.backColor != 1)
        flags |= 0x10;
    return flags;
}

// hAlign 8 does not fit in three bits, so it is stored as 7 plus bit 0x80, which DecodeXfRecord
// turns back into 8. For example, hAlign 8 with wrap 1 and vAlign 1 gives 0x9F.
unsigned alignmentByte(const XfAttr &a)
{
    unsigned h = a.hAlign < 0 ? 0 : a.hAlign;
    unsigned bit7 = 0;
    if (h == 8) {
        h = 7;
        bit7 = 0x80;
    }
    return (h & 7) | (a.wrap == 1 ? 0x08 : 0) | ((packed(a.vAlign, 2, 7)) << 4) | bit7;
}

} // namespace

int16_t wb::DefaultVAlign(const XfFlavour &flavour)
{
    // This value is both the default and the fallback for an out-of-range vAlign.
    return flavour.version == 2002 ? 1 : 2;
}

XfAttr wb::DefaultXfAttr(const XfFlavour &flavour)
{
    // Fields not set below, such as borders, fill and wrap, keep whatever ResetXfRequest gave
    // them.
    XfAttr a;
    ResetXfRequest(&a);
    a.font = 0;
    a.format = 0;
    a.hAlign = 0;
    a.vAlign = DefaultVAlign(flavour);
    a.orientation = 0;
    a.rotation = 0;
    a.locked = 1;
    a.hidden = 0;
    return a;
}

void wb::NormalizeXfFields(XfAttr &a, const XfFlavour &f)
{
    // Each out-of-range field becomes either its default or -1 ("unchanged"); wrap, shrink and the
    // border styles take -1. Border and pattern colours outside 8..63 become 64, and a back colour
    // outside that range becomes 65.
    if (a.font < 0)
        a.font = 0;
    if (a.format < 0)
        a.format = 0;
    if (!inRange(a.hAlign, 0, 8))
        a.hAlign = 0;
    if (!inRange(a.vAlign, 0, 4))
        a.vAlign = DefaultVAlign(f);
    if (!inRange(a.wrap, 0, 1))
        a.wrap = -1;
    if (!inRange(a.locked, 0, 1))
        a.locked = 1;
    if (!inRange(a.hidden, 0, 1))
        a.hidden = 0;

    const int maxStyle = f.biff8 ? 13 : 7;
    auto fixStyle = [maxStyle](int16_t &s) {
        if (s < 0 || (s > maxStyle && s != 255))
            s = -1;
    };
    if (f.biff8) {
        // A negative rotation maps into 91..180: -30 becomes 120 and -90 becomes 180. The value
        // 255 is kept as it is.
        if (a.rotation < 0)
            a.rotation = static_cast<int16_t>(90 - a.rotation);
        if (a.rotation != 255 && !inRange(a.rotation, 0, 180))
            a.rotation = 0;
        for (int i = 0; i < 4; ++i)
            fixStyle(*borderStyles(a, i));
        fixStyle(a.diagonalStyle);
        if (!inRange(a.shrink, 0, 1))
            a.shrink = -1;
        if (!inRange(a.merge, 0, 1))
            a.merge = 0;
        if (!inRange(a.diagonal, 0, 3))
            a.diagonal = 0;
        if (!inRange(a.diagonalColor, 8, 63))
            a.diagonalColor = 64;
        // An indent is kept only with hAlign 1 and a value of 0..15.
        if (!(a.hAlign == 1 && inRange(a.indent, 0, 15)))
            a.indent = 0;
        // A diagonal colour stays only when there is both a diagonal and a style. A styled
        // diagonal left with colour 0 gets 64.
        if (a.diagonal == 0 || a.diagonalStyle <= 0)
            a.diagonalColor = 0;
        if (a.diagonalStyle > 0 && a.diagonalColor == 0)
            a.diagonalColor = 64;
    } else {
        // The older layout has no indent, so any indent also resets hAlign to 0.
        if (a.indent > 0) {
            a.indent = 0;
            a.hAlign = 0;
        }
        if (!inRange(a.orientation, 0, 3))
            a.orientation = 0;
        for (int i = 0; i < 4; ++i)
            fixStyle(*borderStyles(a, i));
    }

    for (int i = 0; i < 4; ++i) {
        int16_t &c = *borderColors(a, i);
        if (!inRange(c, 8, 63))
            c = 64;
    }
    if (a.pattern < 0)
        a.pattern = 0;
    if (!inRange(a.patternColor, 8, 63))
        a.patternColor = 64;
    if (!inRange(a.backColor, 8, 63))
        a.backColor = 65;
    // A background colour set without a pattern implies pattern 1, a solid fill.
    if (a.pattern == 0 && a.backColor != 65)
        a.pattern = 1;

    // A side without a style has its colour zeroed, which keeps the 0x08 border bit of
    // usedAttributeFlags off for that side.
    for (int i = 0; i < 4; ++i) {
        const int16_t style = *borderStyles(a, i);
        int16_t &c = *borderColors(a, i);
        if (style <= 0)
            c = 0;
        else if (c == 0)
            c = 64;
    }
}

// In mode 0 the request's unset fields are first filled with defaults and normalized. In other
// modes only the fields the request sets, meaning non-negative or in range, change the base. The
// merged result is always normalized before it is returned.
XfAttr wb::MergeXfFields(const XfAttr &baseIn, const XfRequest &requestIn, int mode, const XfFlavour &f)
{
    XfAttr base = baseIn;
    XfRequest r = requestIn;

    if (mode == 0) {
        auto zeroIfNegative = [](int16_t &v) {
            if (v < 0)
                v = 0;
        };
        for (int16_t *v : {&r.font, &r.format, &r.hAlign, &r.orientation, &r.pattern, &r.patternColor})
            zeroIfNegative(*v);
        for (int i = 0; i < 4; ++i) {
            zeroIfNegative(*borderStyles(r, i));
            zeroIfNegative(*borderColors(r, i));
        }
        if (r.vAlign < 0)
            r.vAlign = DefaultVAlign(f);
        if (r.backColor < 0)
            r.backColor = 1;
        if (r.locked < 0)
            r.locked = 1;
        if (r.hidden < 0)
            r.hidden = 0;
        if (f.biff8) {
            for (int16_t *v : {&r.merge, &r.diagonal, &r.diagonalStyle, &r.diagonalColor, &r.indent})
                zeroIfNegative(*v);
            // Requests give 0..180 as stored, or -90..-1; anything else (the "unchanged" 999
            // included) means no rotation on a cell that has no format yet.
            if (r.rotation != 255 && !inRange(r.rotation, -90, 180))
                r.rotation = 0;
        }
        NormalizeXfFields(r, f);
    }

    if (r.font > 0)
        base.font = r.font;
    if (r.format > 0)
        base.format = r.format;
    if (r.hAlign >= 0)
        base.hAlign = r.hAlign;
    if (r.vAlign >= 0)
        base.vAlign = r.vAlign;
    // A base wrap that is still "unchanged" becomes 0 before the request can set it.
    if (base.wrap < 0)
        base.wrap = 0;
    if (inRange(r.wrap, 0, 1))
        base.wrap = r.wrap;
    if (r.orientation > 0)
        base.orientation = r.orientation;
    for (int i = 0; i < 4; ++i) {
        int16_t &style = *borderStyles(base, i);
        if (borderStyleOf(r, i) >= 0)
            style = borderStyleOf(r, i);
        // A style of 255, whether from the base or from the request, ends as 0 here.
        if (style < 0 || style == 255)
            style = 0;
        // A border colour is taken only when it is in 1..63; 0 and negative values keep the base
        // colour.
        if (inRange(borderColorOf(r, i), 1, 63))
            *borderColors(base, i) = borderColorOf(r, i);
    }
    if (r.pattern >= 0)
        base.pattern = r.pattern;
    if (r.patternColor >= 0)
        base.patternColor = r.patternColor;
    if (r.backColor >= 0)
        base.backColor = r.backColor;
    // A back colour of 0 also clears the pattern and the pattern colour.
    if (r.backColor == 0) {
        base.pattern = 0;
        base.patternColor = 0;
    }
    // Only an explicit 0 or 1 changes protection; "unchanged" keeps the cell's own setting.
    if (inRange(r.locked, 0, 1))
        base.locked = r.locked;
    if (inRange(r.hidden, 0, 1))
        base.hidden = r.hidden;

    if (f.biff8) {
        if (base.shrink < 0)
            base.shrink = 0;
        if (inRange(r.shrink, 0, 1))
            base.shrink = r.shrink;
        if (r.merge > 0)
            base.merge = r.merge;
        // When the base already has a diagonal, a different non-zero request gives 3 and a request
        // of 0 clears it. For example, base 1 with request 2 gives 3.
        if (r.diagonal >= 0 && r.diagonal != base.diagonal) {
            if (base.diagonal <= 0)
                base.diagonal = r.diagonal;
            else
                base.diagonal = r.diagonal != 0 ? 3 : 0;
        }
        if (r.diagonalStyle >= 0)
            base.diagonalStyle = r.diagonalStyle;
        if (base.diagonalStyle < 0 || base.diagonalStyle == 255)
            base.diagonalStyle = 0;
        if (r.diagonalColor >= 0)
            base.diagonalColor = r.diagonalColor;
        if (r.indent > 0)
            base.indent = r.indent;
        // The accepted range is -90..180 or 255; NormalizeXfFields then maps a negative value into
        // 91..180.
        if (inRange(r.rotation, -90, 180) || r.rotation == 255)
            base.rotation = r.rotation;
    }

    NormalizeXfFields(base, f);
    return base;
}

int wb::BuildXfBody(const XfAttr &a, const XfFlavour &f, uint8_t *body)
{
    // Writes kXfBodyBiff5 or kXfBodyBiff8 bytes into body and returns that count, so body must
    // hold at least that many. Negative fields are packed as their neutral values.
    const FillColours fill = fillColours(a);
    const unsigned used = usedAttributeFlags(a, f);
    const unsigned protection = packed(a.locked, 1, 1) | (packed(a.hidden, 0, 1) << 1);
    const unsigned top = packed(a.topStyle, 0, 0xF), bottom = packed(a.bottomStyle, 0, 0xF);
    const unsigned left = packed(a.leftStyle, 0, 0xF), right = packed(a.rightStyle, 0, 0xF);
    const unsigned topC = packed(a.topColor, 0, 0x7F), bottomC = packed(a.bottomColor, 0, 0x7F);
    const unsigned leftC = packed(a.leftColor, 0, 0x7F), rightC = packed(a.rightColor, 0, 0x7F);
    const unsigned pattern = packed(a.pattern, 0, 0x3F);

    wb::PutU16(body + 0, packed(a.font, 0, 0xFFFF));
    wb::PutU16(body + 2, packed(a.format, 0, 0xFFFF));
    wb::PutU16(body + 4, protection);
    if (!f.biff8) {
        // The older layout packs the alignment byte, the orientation and the used flags into a
        // single word.
        wb::PutU16(body + 6, alignmentByte(a) | (packed(a.orientation, 0, 3) << 8) | (used << 10));
        wb::PutU16(body + 8, fill.foreground | (fill.background << 7));
        wb::PutU16(body + 10, pattern | ((bottom & 7) << 6) | (bottomC << 9));
        wb::PutU16(body + 12, (top & 7) | ((left & 7) << 3) | ((right & 7) << 6) | (topC << 9));
        wb::PutU16(body + 14, leftC | (rightC << 7));
        return kXfBodyBiff5;
    }
    // In biff8, alignment, rotation and the indent/shrink/merge bits each get their own byte.
    body[6] = static_cast<uint8_t>(alignmentByte(a));
    body[7] = static_cast<uint8_t>(packed(a.rotation, 0, 0xFF));
    body[8] = static_cast<uint8_t>(packed(a.indent, 0, 0xF) | (a.shrink == 1 ? 0x10 : 0) |
                                   (a.merge == 1 ? 0x20 : 0));
    body[9] = static_cast<uint8_t>(used << 2);
    wb::PutU16(body + 10, left | (right << 4) | (top << 8) | (bottom << 12));
    wb::PutU16(body + 12, leftC | (rightC << 7) | (packed(a.diagonal, 0, 3) << 14));
    wb::PutU32(body + 14, topC | (bottomC << 7) | (packed(a.diagonalColor, 0, 0x7F) << 14) |
                              (packed(a.diagonalStyle, 0, 0xF) << 21) | (pattern << 26));
    wb::PutU16(body + 18, fill.foreground | (fill.background << 7));
    return kXfBodyBiff8;
}

int wb::DecodeXfRecord(const uint8_t *body, std::size_t length, XfAttr *attr, bool biff8)
{
    // Returns -1 when a pointer is null or the body is shorter than its layout. Otherwise it fills
    // the fields the layout holds and returns 0. Fields the layout lacks are left as the caller
    // set them: rotation, indent and the diagonal fields in the older layout, orientation in
    // biff8.
    if (body == nullptr || attr == nullptr ||
        length < static_cast<std::size_t>(biff8 ? kXfBodyBiff8 : kXfBodyBiff5))
        return -1;
    XfAttr &a = *attr;
    a.font = static_cast<int16_t>(wb::GetU16(body));
    a.format = static_cast<int16_t>(wb::GetU16(body + 2));
    const unsigned protection = wb::GetU16(body + 4);
    a.locked = protection & 1;
    a.hidden = (protection >> 1) & 1;
    const unsigned align = body[6];
    a.hAlign = static_cast<int16_t>(align & 7);
    if (a.hAlign == 7 && (align & 0x80))
        a.hAlign = 8;
    a.wrap = (align >> 3) & 1;
    a.vAlign = (align >> 4) & 7;
    if (biff8) {
        a.rotation = body[7];
        a.indent = body[8] & 0xF;
        a.shrink = (body[8] >> 4) & 1;
        a.merge = (body[8] >> 5) & 1;
        const unsigned styles = wb::GetU16(body + 10);
        a.leftStyle = styles & 0xF;
        a.rightStyle = (styles >> 4) & 0xF;
        a.topStyle = (styles >> 8) & 0xF;
        a.bottomStyle = (styles >> 12) & 0xF;
        const unsigned sideColours = wb::GetU16(body + 12);
        a.leftColor = sideColours & 0x7F;
        a.rightColor = (sideColours >> 7) & 0x7F;
        a.diagonal = (sideColours >> 14) & 3;
        const uint32_t more = wb::GetU32(body + 14);
        a.topColor = more & 0x7F;
        a.bottomColor = (more >> 7) & 0x7F;
        a.diagonalColor = (more >> 14) & 0x7F;
        a.diagonalStyle = (more >> 21) & 0xF;
        a.pattern = (more >> 26) & 0x3F;
        const unsigned fill = wb::GetU16(body + 18);
        a.patternColor = fill & 0x7F;
        a.backColor = (fill >> 7) & 0x7F;
    } else {
        const unsigned word6 = wb::GetU16(body + 6);
        a.orientation = (word6 >> 8) & 3;
        const unsigned fill = wb::GetU16(body + 8);
        a.patternColor = fill & 0x7F;
        a.backColor = (fill >> 7) & 0x7F;
        const unsigned w10 = wb::GetU16(body + 10);
        a.pattern = w10 & 0x3F;
        a.bottomStyle = (w10 >> 6) & 7;
        a.bottomColor = (w10 >> 9) & 0x7F;
        const unsigned w12 = wb::GetU16(body + 12);
        a.topStyle = w12 & 7;
        a.leftStyle = (w12 >> 3) & 7;
        a.rightStyle = (w12 >> 6) & 7;
        a.topColor = (w12 >> 9) & 0x7F;
        const unsigned w14 = wb::GetU16(body + 14);
        a.leftColor = w14 & 0x7F;
        a.rightColor = (w14 >> 7) & 0x7F;
    }
    // This swap reverses the one in fillColours, but fillBackground's 64 is not taken off again: a
    // backColor of 1 packed without pattern 1 reads back as 65.
    if (a.pattern == 1) {
        const int16_t swap = a.patternColor;
        a.patternColor = a.backColor;
        a.backColor = swap;
    }
    return 0;
}

int wb::DefaultXfBody(int i, const XfFlavour &f, uint8_t *body)
{
    // Zeroes the body and writes the default record for index i. Indexes outside the listed ranges
    // (0, 15, and anything above 20) keep font 0, format 0 and no used flags. Only kDefaultCellXf
    // gets protection word 0x0001; every other index gets 0xFFF5. Returns the body length.
    const int length = f.biff8 ? kXfBodyBiff8 : kXfBodyBiff5;
    std::memset(body, 0, length);
    unsigned font = 0, format = 0, used = 0;
    if (i == 1 || i == 2) {
        font = 1;
        used = 0xF4;
    } else if (i == 3 || i == 4) {
        font = 2;
        used = 0xF4;
    } else if (i >= 5 && i <= 14) {
        used = 0xF4;
    } else if (i >= 16 && i <= 20) {
        // For indexes 16..20 the format comes from this table, so index 18 gets format 40.
        static const unsigned formats[] = {9, 38, 40, 6, 8};
        font = f.biff8 ? 1 : 5;
        format = formats[i - 16];
        used = 0xF8;
    }
    wb::PutU16(body + 0, font);
    wb::PutU16(body + 2, format);
    wb::PutU16(body + 4, i == kDefaultCellXf ? 0x0001 : 0xFFF5);
    // This matches DefaultVAlign shifted into bits 4..6: 1 << 4 is 0x10 and 2 << 4 is 0x20.
    const unsigned align = (f.biff8 && f.version == 2002) ? 0x10 : 0x20;
    if (f.biff8) {
        body[6] = static_cast<uint8_t>(align);
        body[9] = static_cast<uint8_t>(used);
        wb::PutU16(body + 18, 0x20C0);
    } else {
        wb::PutU16(body + 6, align | (used << 8));
        wb::PutU16(body + 8, 0x20C0);
    }
    return length;
}

void wb::DefaultStyleBody(int i, uint8_t *body)
{
    // i must be below kDefaultStyleCount. Each body holds the XF index with 0x8000 set, a style
    // byte and then 0xFF; for example, i = 2 writes 0x8012 and style 3.
    static const uint8_t xfs[kDefaultStyleCount] = {16, 17, 18, 19, 20, 0};
    static const uint8_t styles[kDefaultStyleCount] = {5, 6, 3, 7, 4, 0};
    wb::PutU16(body, xfs[i] | 0x8000);
    body[2] = styles[i];
    body[3] = 0xFF;
}
