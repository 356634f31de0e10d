// Code-page conversions. CP932 goes through glibc iconv ("CP932", which holds the NEC and IBM
// extensions such as ① and 髙 that "SHIFT_JIS" rejects); UTF-8 <-> UTF-16 is done here.
#include "platform/text/text.h"

#include "platform/RunTimeError.h"

#include <cerrno>
#include <iconv.h>

namespace text
{
namespace
{

constexpr char32_t kReplacement = 0xFFFD;

[[noreturn]] void invalidCall(const char *what)
{
    throw RunTimeError(5, vbErrorMessage(5) + " (" + what + ")");
}

// One open conversion descriptor per thread and direction; iconv_open is not free and
// the descriptors carry shift state, so they are neither shared nor reopened per call.
class Converter
{
  public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts all of `in`. On an unconvertible or malformed sequence, calls
    // onBad(out, bytesLeft) which returns how many input bytes to skip (0 = give up).
    template <class OnBad> void run(std::string_view in, std::string &out, OnBad onBad)
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw RunTimeError(5, vbErrorMessage(5) + " (CP932 の変換が使えません)");
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char *src = const_cast<char *>(in.data());
        size_t srcLeft = in.size();
        char buf[1024];
        while (true) {
            char *dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = srcLeft ? iconv(cd_, &src, &srcLeft, &dst, &dstLeft)
                               : iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
            int err = errno;
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r != static_cast<size_t>(-1)) {
                if (srcLeft == 0)
                    return;
                continue;
            }
            if (err == E2BIG)
                continue;
            // EILSEQ (undefined sequence) or EINVAL (truncated at the end).
            size_t skip = onBad(out, std::string_view(src, srcLeft));
            if (skip == 0 || skip > srcLeft)
                skip = srcLeft;
            src += skip;
            srcLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            if (srcLeft == 0)
                return;
        }
    }

  private:
    iconv_t cd_;
};

Converter &cp932ToUtf8()
{
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter &utf8ToCp932()
{
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at s[i]; returns its length, or 0 when the sequence is malformed
// (overlong forms, surrogates and values past U+10FFFF included).
size_t decodeUtf8(std::string_view s, size_t i, char32_t &c)
{
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    size_t n;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string fromCp932(std::string_view cp932, bool lenient)
{
    std::string out;
    out.reserve(cp932.size() + cp932.size() / 2);
    cp932ToUtf8().run(cp932, out, [&](std::string &o, std::string_view rest) -> size_t {
        if (!lenient)
            invalidCall("CP932 の文字として読めないバイトがあります");
        appendUtf8(o, kReplacement);
        // A lead byte followed by a valid trail byte is one undefined character.
        if (rest.size() >= 2 && isCp932LeadByte(static_cast<unsigned char>(rest[0])) &&
            static_cast<unsigned char>(rest[1]) >= 0x40 && static_cast<unsigned char>(rest[1]) != 0x7F)
            return 2;
        return 1;
    });
    return out;
}

std::string toCp932(std::string_view utf8, bool lenient)
{
    std::string out;
    out.reserve(utf8.size());
    utf8ToCp932().run(utf8, out, [&](std::string &o, std::string_view rest) -> size_t {
        if (!lenient)
            invalidCall("CP932 で表せない文字があります");
        o += '?';
        char32_t c;
        size_t n = decodeUtf8(rest, 0, c);
        return n ? n : 1;
    });
    return out;
}

std::u16string toUtf16(std::string_view utf8, bool lenient)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        size_t n = decodeUtf8(utf8, i, c);
        if (n == 0) {
            if (!lenient)
                invalidCall("UTF-8 として読めないバイトがあります");
            c = kReplacement;
            n = 1;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

std::string fromUtf16(std::u16string_view utf16, bool lenient)
{
    std::string out;
    out.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (!lenient)
                invalidCall("対になっていない UTF-16 サロゲートがあります");
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u32string toUtf32(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        size_t n = decodeUtf8(utf8, i, c);
        if (n == 0) {
            c = kReplacement;
            n = 1;
        }
        out += c;
        i += n;
    }
    return out;
}

std::string fromUtf32(std::u32string_view utf32)
{
    std::string out;
    out.reserve(utf32.size());
    for (char32_t c : utf32)
        appendUtf8(out, (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? kReplacement : c);
    return out;
}

std::size_t cp932Prefix(std::string_view cp932, std::size_t limit)
{
    if (cp932.size() <= limit)
        return cp932.size();
    std::size_t n = 0;
    while (n + cp932CharLength(cp932, n) <= limit)
        n += cp932CharLength(cp932, n);
    return n;
}

std::size_t cp932Length(std::string_view utf8)
{
    return toCp932(utf8, true).size();
}

bool fitsCp932(std::string_view utf8)
{
    try {
        toCp932(utf8);
        return true;
    } catch (const RunTimeError &) {
        return false;
    }
}

bool isValidUtf8(std::string_view bytes)
{
    char32_t c;
    for (size_t i = 0; i < bytes.size();) {
        size_t n = decodeUtf8(bytes, i, c);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace text
