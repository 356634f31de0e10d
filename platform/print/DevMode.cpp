// The DEVMODE byte layouts: DEVMODEA (names of 32 ANSI bytes) and DEVMODEW (names of 32 UTF-16
// characters); the fields between and after the names are the same in both.
#include <algorithm>
#include <cstring>

#include "platform/print/print.h"
#include "platform/text/text.h"

namespace print
{

namespace
{

constexpr int kSizeA = 156, kSizeW = 220;
constexpr uint16_t kSpecVersion = 0x0401;

void Put16(std::vector<uint8_t> &b, size_t at, int value)
{
    b[at] = uint8_t(value);
    b[at + 1] = uint8_t(value >> 8);
}
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(value >> (8 * i));
}
int Get16(const uint8_t *p)
{
    return int16_t(p[0] | (p[1] << 8));
}

void PutName(std::vector<uint8_t> &b, size_t at, const std::string &utf8, bool wide)
{
    if (wide) {
        const std::u16string w = ::text::toUtf16(utf8, true);
        for (size_t i = 0; i < std::min<size_t>(w.size(), 31); ++i)
            Put16(b, at + 2 * i, w[i]);
    } else {
        const std::string ansi = ::text::toCp932(utf8, true);
        std::memcpy(b.data() + at, ansi.data(), std::min<size_t>(ansi.size(), 31));
    }
}

std::string GetName(const uint8_t *p, bool wide)
{
    if (!wide) {
        const size_t n = strnlen(reinterpret_cast<const char *>(p), 32);
        return ::text::fromCp932(std::string_view(reinterpret_cast<const char *>(p), n), true);
    }
    std::u16string w;
    for (size_t i = 0; i < 32 && (p[2 * i] || p[2 * i + 1]); ++i)
        w.push_back(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
    return ::text::fromUtf16(w, true);
}

std::vector<uint8_t> Build(const PrinterSettings &s, bool wide)
{
    const size_t name = wide ? 64 : 32;
    std::vector<uint8_t> b(size_t(wide ? kSizeW : kSizeA), 0);
    PutName(b, 0, s.deviceName, wide);
    const size_t f = name; // spec version
    Put16(b, f, kSpecVersion);
    Put16(b, f + 4, int(b.size()));
    Put16(b, f + 6, 0); // no driver bytes
    Put32(b, f + 8, s.fields);
    const int16_t values[] = {s.orientation, s.paperSize,     s.paperLength,  s.paperWidth, s.scale,
                              s.copies,      s.defaultSource, s.printQuality, s.color,      s.duplex,
                              s.yResolution, s.ttOption,      s.collate};
    for (size_t i = 0; i < std::size(values); ++i)
        Put16(b, f + 12 + 2 * i, values[i]);
    PutName(b, f + 38, s.formName, wide);
    return b;
}

} // namespace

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
    if (!bytes || size < name + 38 + name)
        return false;
    s = PrinterSettings{};
    s.deviceName = GetName(bytes, wide);
    const uint8_t *f = bytes + name;
    s.fields = uint32_t(f[8] | (f[9] << 8) | (f[10] << 16) | (uint32_t(f[11]) << 24));
    int16_t *values[] = {&s.orientation, &s.paperSize,     &s.paperLength,  &s.paperWidth, &s.scale,
                         &s.copies,      &s.defaultSource, &s.printQuality, &s.color,      &s.duplex,
                         &s.yResolution, &s.ttOption,      &s.collate};
    for (size_t i = 0; i < std::size(values); ++i)
        *values[i] = int16_t(Get16(f + 12 + 2 * i));
    s.formName = GetName(f + 38, wide);
    return true;
}

} // namespace print
