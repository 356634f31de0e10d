#include "engine/workbook/TextConversion.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes/LittleEndian.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

// Character by character from the code table (a conversion through UTF-8 costs more than the
// rest of a page's cell), read as the lenient conversion reads it: a lead byte with a byte that
// may trail it (0x40 and up, not 0x7F) is one character, unknown ones included; any other lead
// byte is one unknown character and the byte after it stands on its own. CP932 holds nothing
// outside the basic plane.
// Each UTF-16 character goes to `visit`; a text never gives more characters than it has bytes.
template <typename Visit> void VisitWide(std::string_view ansi, Visit visit)
{
    for (size_t at = 0; at < ansi.size();) {
        const auto lead = static_cast<unsigned char>(ansi[at]);
        if (!text::isCp932LeadByte(lead)) {
            visit(char16_t(text::cp932CodePoint(ansi, at)));
            ++at;
            continue;
        }
        const auto trail = at + 1 < ansi.size() ? static_cast<unsigned char>(ansi[at + 1]) : 0;
        if (trail >= 0x40 && trail != 0x7F) {
            visit(char16_t(text::cp932CodePoint(ansi, at)));
            at += 2;
        } else {
            visit(u'\uFFFD');
            ++at;
        }
    }
}

std::u16string AnsiToWide(std::string_view ansi)
{
    std::u16string wide;
    wide.reserve(ansi.size());
    VisitWide(ansi, [&wide](char16_t c) { wide.push_back(c); });
    return wide;
}

// Characters CP932 lacks and lone surrogates become "?", as the system conversion writes them.
std::string WideToAnsi(std::u16string_view wide)
{
    return text::toCp932(text::fromUtf16(wide, true), true);
}

} // namespace

const char16_t *TextConverter::ToWide(const char *text)
{
    wide_ = text ? AnsiToWide(text) : std::u16string();
    return wide_.c_str();
}

const char *TextConverter::ToNarrow(const char16_t *text)
{
    narrow_ = text ? WideToAnsi(text) : std::string();
    return narrow_.c_str();
}

int wb::NarrowFromWide(char *destination, const char16_t *text, int count)
{
    if (destination == nullptr || text == nullptr || count <= 0)
        return 0;
    // Plain ASCII is the same in code page 932: the common case needs no converter.
    if (std::all_of(text, text + count, [](char16_t c) { return c < 0x80; })) {
        std::copy(text, text + count, destination);
        return count;
    }
    std::string ansi = WideToAnsi(std::u16string_view(text, size_t(count)));
    size_t n = std::min(ansi.size(), size_t(count) * 2);
    std::memcpy(destination, ansi.data(), n);
    return int(n);
}

int wb::NarrowFromBiff8(char *destination, const uint8_t *chars, int count, int highByte)
{
    if (destination == nullptr || chars == nullptr || count <= 0)
        return 0;
    std::u16string wide(size_t(count), u'\0');
    for (int i = 0; i < count; ++i)
        wide[size_t(i)] = highByte ? char16_t(le::GetU16(chars + 2 * i)) : char16_t(chars[i]);
    return NarrowFromWide(destination, wide.data(), count);
}

int wb::EncodeBiff8Text(Biff8TextInfo *info, uint8_t *destination, const char *text, int length)
{
    if (text == nullptr)
        length = 0;
    else if (length < 0)
        length = int(std::strlen(text));
    Biff8TextInfo result;
    int written = 0;
    bool sevenBit = std::all_of(text, text + length, [](char c) { return uint8_t(c) < 0x80; });
    // The character count is 16 bits: longer texts are cut so that it matches the characters.
    constexpr int kMaxChars = 0xFFFF;
    if (sevenBit) {
        length = std::min(length, kMaxChars);
        if (length > 0)
            std::memcpy(destination, text, size_t(length));
        result.count = uint16_t(length);
        written = length;
    } else {
        // Straight into the destination, which has room for two bytes a byte of the text.
        size_t chars = 0;
        VisitWide(std::string_view(text, size_t(length)), [&](char16_t c) {
            if (chars < size_t(kMaxChars))
                le::PutU16(destination + 2 * chars++, c);
        });
        result.count = uint16_t(chars);
        result.highByte = 1;
        written = int(chars * 2);
    }
    if (info)
        *info = result;
    return written;
}

int wb::MakeShortBiff8Text(uint8_t *destination, const char *text, int length)
{
    if (text == nullptr)
        length = 0;
    else if (length < 0)
        length = int(std::strlen(text));
    // Cut to 255 characters (never inside a double-byte character) so the count byte is true.
    int cut = 0, chars = 0;
    while (cut < length && chars < 255) {
        cut += int(text::cp932CharLength(std::string_view(text, size_t(length)), size_t(cut)));
        ++chars;
    }
    Biff8TextInfo info;
    int written = EncodeBiff8Text(&info, destination + 2, text, cut);
    destination[0] = uint8_t(info.count);
    destination[1] = info.highByte;
    return written;
}

std::string wb::AnsiToUtf8(std::string_view ansi)
{
    return text::fromCp932(ansi, true);
}

std::string wb::Utf8ToAnsi(std::string_view utf8)
{
    return text::toCp932(utf8, true);
}

bool wb::EqualNoCase(const void *a, const void *b, size_t n)
{
    const auto *x = static_cast<const uint8_t *>(a);
    const auto *y = static_cast<const uint8_t *>(b);
    for (size_t i = 0; i < n; ++i) {
        uint8_t p = x[i], q = y[i];
        if (p >= 'a' && p <= 'z')
            p = uint8_t(p - 32);
        if (q >= 'a' && q <= 'z')
            q = uint8_t(q - 32);
        if (p != q)
            return false;
    }
    return true;
}
