// The decoding of a shape's OfficeArt properties for the shape read-back.
#include "engine/workbook/ShapeProperties.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/workbook/TextConversion.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/text/text.h"

namespace wb
{

namespace
{

using le::GetU16;
using le::GetU32;

void DefaultAdjustments(int type, ShapeRecord &s)
{
    struct Entry {
        int type, a1, a2;
    };
    static const Entry table[] = {
        {34, 3600, 0},       {338, 3600, 0},   {2962, 3600, 0},  {82, 10800, 0},     {2946, 10800, 0},
        {114, 5400, 0},      {130, 5400, 0},   {146, 5400, 0},   {178, 5400, 0},     {258, 5400, 0},
        {354, 5400, 0},      {370, 5400, 0},   {2930, 5400, 0},  {162, 6326, 0},     {210, 16200, 5400},
        {914, 2700, 0},      {1346, 2700, 0},  {1042, 18900, 0}, {1058, 5400, 5400}, {1090, 5400, 5400},
        {1074, 18495, 5400}, {1362, 1800, 0},  {1378, 1800, 0},  {2978, 1800, 0},    {1394, 1800, 10800},
        {1410, 1800, 10800}, {1538, 17520, 0},
    };
    for (const Entry &e : table)
        if (e.type == type) {
            s.adjust1 = e.a1;
            s.adjust2 = e.a2;
        }
}

// Windows' standard colours as COLORREF values, in the order a system colour numbers them by its
// low byte: button face, window text, menu, highlight, highlight text, caption text, active
// caption, button highlight, button shadow, button text, grey text, inactive caption, inactive
// caption text, tooltip background, tooltip text, menu text, scroll bar, window, window frame,
// 3D light.
constexpr uint32_t kSystemColours[] = {
    0xF0F0F0, 0x000000, 0xF0F0F0, 0xD77800, 0xFFFFFF, 0x000000, 0xD1B499, 0xFFFFFF, 0xA0A0A0, 0x000000,
    0x6D6D6D, 0xDBCDBF, 0x000000, 0xE1FFFF, 0x000000, 0x000000, 0xC8C8C8, 0xFFFFFF, 0x646464, 0xE3E3E3,
};

// A system colour (bit 28) as the colour it names: one of Windows' standard colours, darkened
// (bits 8 to 15 = 1) or lightened (2) by the parameter in bits 16 to 23, 255 leaving it as it
// is. What else such a value may name (another colour of the same shape, grey levels, inverted
// colours) is not known here, and is none (-1): a guess would paint over what lies beneath.
int32_t SystemColour(uint32_t v)
{
    const uint32_t index = v & 0xFF, change = (v >> 8) & 0xFF, by = (v >> 16) & 0xFF;
    if (index >= std::size(kSystemColours) || change > 2)
        return -1;
    uint32_t colour = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t c = (kSystemColours[index] >> shift) & 0xFF;
        if (change == 1)
            c = c * by / 255;
        else if (change == 2)
            c = 255 - (255 - c) * by / 255;
        colour |= c << shift;
    }
    return int32_t(colour);
}

// A fill, line or pattern colour: RGB, a palette index (a scheme colour, bit 27: the way Excel
// names its palette's colours), a system colour, or none. Past the palette's 64 colours and its
// automatic pair (64 foreground, 65 background), Excel's palette numbers the system's colours of
// charts and tooltips: those are given as the colours themselves.
int32_t ConvertShapeColour(uint32_t v)
{
    if (v & 0x10000000)
        return SystemColour(v);
    if (v & 0x08000000) {
        const uint32_t index = v & 0xFFFF;
        // 77 chart foreground (window text), 78 chart background (window), 79 chart neutral
        // (black), 80 tooltip background, 81 tooltip text.
        static constexpr uint32_t kChartsAndTooltips[] = {kSystemColours[1], kSystemColours[17], 0x000000,
                                                          kSystemColours[13], kSystemColours[14]};
        if (index >= 77 && index <= 81)
            return int32_t(kChartsAndTooltips[index - 77]);
        return int32_t(0x01000000 + index);
    }
    return int32_t(v & 0xFFFFFF);
}

// The second colour of a gradient, which a one-colour gradient gives as its first colour darkened
// or lightened: a system colour is that brightness, 0 (black) to 500 (the colour itself) to 1000
// (white).
int32_t GradientSecondColour(uint32_t v)
{
    if (v & 0x10000000) {
        const int b1 = (v >> 8) & 0xFF, b2 = (v >> 16) & 0xFF;
        return int32_t((b1 == 2 ? 510 - b2 : b2) * 1000 / 510);
    }
    return ConvertShapeColour(v);
}

// EMU to 0.1 mm.
int32_t Tenths(uint32_t emu)
{
    return int32_t(int64_t(int32_t(emu)) * 100 / 360000);
}

// A code of the book's BLIP tables by the 1-based picture number a property gives; a number
// outside the table keeps what the field holds.
int32_t BlipCode(const std::vector<int16_t> &table, uint32_t number, int32_t kept)
{
    return number >= 1 && number <= table.size() ? table[number - 1] : kept;
}

// The name of the fill picture: UTF-16 text among the property table's complex data, as ANSI
// and cut on a character boundary to the field.
void TakeFillPictureName(const uint8_t *d, int64_t at, int64_t end, ShapeRecord &s)
{
    if (at < 0 || at >= end)
        return;
    std::u16string name;
    for (int64_t i = at; i + 2 <= end; i += 2) {
        const char16_t ch = char16_t(GetU16(d + i));
        if (ch == 0)
            break;
        name.push_back(ch);
    }
    std::string ansi(name.size() * 2, '\0');
    ansi.resize(size_t(NarrowFromWide(ansi.data(), name.data(), int(name.size()))));
    const size_t n = text::cp932Prefix(ansi, sizeof s.fillPicture - 1);
    std::memcpy(s.fillPicture, ansi.data(), n);
    s.fillPicture[n] = '\0';
}

} // namespace

void DecodeProperties(const uint8_t *d, int length, int container, const BlipTables &blips, ShapeRecord &s)
{
    const int type = GetU16(d + container + 8);
    s.shapeType = int16_t(type);
    DefaultAdjustments(type, s);
    if (container + 24 <= length)
        s.flips = (d[container + 20] >> 6) & 3;
    const int count = container + 26 <= length ? GetU16(d + container + 24) >> 4 : 0;
    // Complex values (bit 15 of the identifier; the value is their length) follow the table in
    // the table's order, inside the property record.
    const int64_t tableEnd = int64_t(container) + 32 + int64_t(count) * 6;
    const int64_t propertiesEnd =
        container + 32 <= length
            ? std::min<int64_t>(length, container + 32 + int64_t(GetU32(d + container + 28)))
            : 0;
    int64_t complexAt = tableEnd, nameAt = -1, nameLength = 0;
    int startWidth = 1, startLength = 1, endWidth = 1, endLength = 1, mask = 0;
    bool capStyle = false;
    for (int i = 0, at = container + 32; i < count && at + 6 <= length - 34; ++i, at += 6) {
        const int id = GetU16(d + at);
        const uint32_t v = GetU32(d + at + 2);
        const int low = int(v & 0xFFFF), high = int(v >> 16);
        switch (id) {
        case 0x004:
            s.rotation = int16_t(high) + (low >= 0x7FFF ? 1 : 0);
            break;
        case 0x081:
            s.marginLeft = Tenths(v);
            break;
        case 0x082:
            s.marginTop = Tenths(v);
            break;
        case 0x083:
            s.marginRight = Tenths(v);
            break;
        case 0x084:
            s.marginBottom = Tenths(v);
            break;
        case 0x10B:
            s.oleObject = 1;
            break;
        case 0x147:
            s.adjust1 = int32_t(v);
            break;
        case 0x148:
            s.adjust2 = int32_t(v);
            break;
        case 0x180:
            s.fillType = int32_t(v) >= 5 ? 4 : int32_t(v);
            if (int32_t(v) >= 5)
                s.fillMode = 2;
            s.gradientKind = int32_t(v);
            break;
        case 0x181:
            if (s.fillType == 1) {
                s.patternForeColour = ConvertShapeColour(v);
            } else if (s.fillType == 4) {
                // The colours that keep the second one are known in their converted form
                // (system background, palette white, white): compare what was stored.
                s.gradientColour1 = ConvertShapeColour(v);
                const int32_t c = s.gradientColour1;
                if (c != 0x01000041 && c != 0x01000009 && c != 0x00FFFFFF)
                    s.gradientColour2 = 0x01000041;
            } else if (s.fillType != 2 && s.fillType != 3) {
                s.fillColour = ConvertShapeColour(v);
            }
            break;
        case 0x182:
            s.fillTransparent = (low & 0x8000) ? 1 : 0;
            break;
        case 0x183:
            if (s.fillType == 1)
                s.patternBackColour = ConvertShapeColour(v);
            else if (s.fillType == 4) {
                s.gradientColour2 = GradientSecondColour(v);
                if (high == 0x0800)
                    s.fillMode = 2;
            }
            break;
        case 0x18B:
            if (s.gradientKind == 7)
                s.gradientKind = high;
            break;
        case 0x18C:
            s.gradientFocus = int32_t(v);
            break;
        case 0x18D:
            mask |= high;
            break;
        case 0x18E:
            mask |= (high << 1) & 3;
            break;
        case 0x18F:
            mask |= (high << 2) & 7;
            break;
        case 0x190:
            mask |= (high << 3) & 15;
            break;
        case 0x196:
            s.property196 = low;
            break;
        case 0x19C:
            if (v != 0)
                s.fillMode = 1;
            break;
        case 0x1BF: {
            const int b0 = int(v & 0xFF), b2 = int((v >> 16) & 0xFF);
            s.notFilled = ((b0 != 0 && !(b0 & 0x10)) || (b0 == 0 && (b2 & 0x10))) ? 1 : 0;
            break;
        }
        case 0x1C0:
            s.lineColour = s.lineColour2 = ConvertShapeColour(v);
            break;
        case 0x1C2:
            s.lineBackColour = ConvertShapeColour(v);
            break;
        case 0x1CB:
            s.lineWidth = int32_t(v);
            break;
        case 0x1CD:
            s.lineStyle = low;
            break;
        case 0x1CE:
            s.lineDashing = low;
            break;
        case 0x1D0:
            s.startArrow = low;
            break;
        case 0x1D1:
            s.endArrow = low;
            break;
        case 0x1D2:
            startWidth = int32_t(v);
            break;
        case 0x1D3:
            startLength = int32_t(v);
            break;
        case 0x1D4:
            endWidth = int32_t(v);
            break;
        case 0x1D5:
            endLength = int32_t(v);
            break;
        case 0x1D7:
            capStyle = true;
            break;
        case 0x1FF:
            if (low != high)
                s.lineColour = -1;
            break;
        case 0xC197:
            s.fillMode = 3;
            break;
        case 0x4186:
            if (s.fillType == 1)
                s.fillPattern = BlipCode(blips.patterns, v, s.fillPattern);
            else if (s.fillType == 2)
                s.texture = BlipCode(blips.textures, v, s.texture);
            break;
        case 0x41C5:
            s.linePattern = BlipCode(blips.patterns, v, s.linePattern);
            break;
        case 0xC187:
            nameAt = complexAt;
            nameLength = low;
            break;
        default:
            break;
        }
        if (id & 0x8000)
            complexAt += v;
        if (id == 0x3BF) {
            if (s.fillType == 3 && nameAt >= 0)
                TakeFillPictureName(d, nameAt, std::min(nameAt + nameLength, propertiesEnd), s);
            break;
        }
    }
    switch (s.gradientKind) {
    case 5:
        s.gradientFocus = mask == 5 ? 0 : mask == 10 ? 50 : mask == 15 ? -50 : 100;
        break;
    case 6:
        break;
    case 7:
        s.gradientKind = 1;
        break;
    case 0xFF79:
    case -135:
        s.gradientKind = 3;
        break;
    case 0xFFA6:
    case -90:
        s.gradientKind = 2;
        break;
    case 0xFFD3:
    case -45:
        s.gradientKind = 4;
        break;
    default:
        s.gradientKind = 0;
    }
    // A cap style marks a dotted line drawn with round dots; a solid line keeps its cap to
    // itself (LibreOffice gives every line one) and stays solid.
    if (capStyle && s.lineDashing != 0)
        s.lineDashing = 3;
    if (s.startArrow > 0)
        s.startArrowSize = startWidth * 3 + startLength;
    if (s.endArrow > 0)
        s.endArrowSize = endWidth * 3 + endLength;
}

} // namespace wb
