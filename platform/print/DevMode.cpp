// The DEVMODE byte layouts: DEVMODEA (names of 32 ANSI bytes) and DEVMODEW (names of 32 UTF-16
// characters); the fields between and after the names are the same in both.
#include <algorithm>
#include <cstring>

#include "platform/bytes/LittleEndian.h"
#include "platform/print/print.h"
#include "platform/text/text.h"

namespace print
{

namespace
{

// Each layout holds two names, the device's and the form's; the wide layout is 64 bytes longer
// (220 - 156) because each of its names takes 64 bytes instead of 32.
constexpr int kSizeA = 156, kSizeW = 220;
constexpr uint16_t kSpecVersion = 0x0401;

void PutName(std::vector<uint8_t> &b, size_t at, const std::string &utf8, bool wide)
{
    if (wide) {
        const std::u16string w = ::text::toUtf16(utf8, true);
        // The buffer comes zeroed and at most 31 units go into the 32-unit field, so the last unit
        // stays zero as the terminator; a longer name is cut.
        for (size_t i = 0; i < std::min<size_t>(w.size(), 31); ++i)
            le::PutU16(b.data() + at + 2 * i, w[i]);
    } else {
        const std::string ansi = ::text::toCp932(utf8, true);
        std::memcpy(b.data() + at, ansi.data(), std::min<size_t>(ansi.size(), 31));
    }
}

std::string GetName(const uint8_t *p, bool wide)
{
    if (!wide) {
        // strnlen keeps the read inside the 32-byte field, so a name that fills it with no
        // terminator still ends there.
        const size_t n = strnlen(reinterpret_cast<const char *>(p), 32);
        return ::text::fromCp932(std::string_view(reinterpret_cast<const char *>(p), n), true);
    }
    std::u16string w;
    // Stops at the first zero unit, or after 32 units where the name fills the field.
    for (size_t i = 0; i < 32 && (p[2 * i] || p[2 * i + 1]); ++i)
        w.push_back(char16_t(le::GetU16(p + 2 * i)));
    return ::text::fromUtf16(w, true);
}

std::vector<uint8_t> Build(const PrinterSettings &s, bool wide)
{
    const size_t name = wide ? 64 : 32;
    std::vector<uint8_t> b(size_t(wide ? kSizeW : kSizeA), 0);
    PutName(b, 0, s.deviceName, wide);
    // The fields after the device name start at f, which is 32 in DEVMODEA and 64 in DEVMODEW, so
    // the form name at f + 38 lies at 70 or 102.
    const size_t f = name; // spec version
    le::PutU16(b.data() + f, kSpecVersion);
    // The size field holds the whole buffer's size: 156 or 220.
    le::PutU16(b.data() + f + 4, uint16_t(b.size()));
    le::PutU16(b.data() + f + 6, 0); // no driver bytes
    le::PutU32(b.data() + f + 8, s.fields);
    // The thirteen 16-bit values fill f + 12 up to f + 38 in this order, and FromDevMode reads
    // them back in the same order.
    const int16_t values[] = {s.orientation, s.paperSize,     s.paperLength,  s.paperWidth, s.scale,
                              s.copies,      s.defaultSource, s.printQuality, s.color,      s.duplex,
                              s.yResolution, s.ttOption,      s.collate};
    for (size_t i = 0; i < std::size(values); ++i)
        le::PutU16(b.data() + f + 12 + 2 * i, uint16_t(values[i]));
    PutName(b, f + 38, s.formName, wide);
    return b;
}

} // namespace

void PutPrintQuality(PrinterSettings &settings, int quality)
{
    // A new quality clears yResolution; setting the same quality leaves both as they are.
    if (settings.printQuality == quality)
        return;
    settings.printQuality = int16_t(quality);
    settings.yResolution = 0;
}

std::vector<uint8_t> ToDevModeA(const PrinterSettings &settings)
{
    return Build(settings, false);
}

std::vector<uint8_t> ToDevModeW(const PrinterSettings &settings)
{
    return Build(settings, true);
}

bool FromDevMode(const uint8_t *bytes, size_t size, bool wide, PrinterSettings &s)
{
    const size_t name = wide ? 64 : 32;
    // The least size that holds both names: 102 bytes for ANSI (32 + 38 + 32) and 166 wide (64 +
    // 38 + 64). On failure `s` is left untouched.
    if (!bytes || size < name + 38 + name)
        return false;
    // Reset first, so fields these bytes do not carry come back as PrinterSettings' defaults.
    s = PrinterSettings{};
    s.deviceName = GetName(bytes, wide);
    const uint8_t *f = bytes + name;
    s.fields = le::GetU32(f + 8);
    int16_t *values[] = {&s.orientation, &s.paperSize,     &s.paperLength,  &s.paperWidth, &s.scale,
                         &s.copies,      &s.defaultSource, &s.printQuality, &s.color,      &s.duplex,
                         &s.yResolution, &s.ttOption,      &s.collate};
    for (size_t i = 0; i < std::size(values); ++i)
        *values[i] = le::GetI16(f + 12 + 2 * i);
    s.formName = GetName(f + 38, wide);
    return true;
}

} // namespace print
