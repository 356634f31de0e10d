// Code-page conversions. CP932 goes through glibc iconv ("CP932", which holds the NEC and IBM
// extensions such as ① and 髙 that "SHIFT_JIS" rejects); UTF-8 <-> UTF-16 is done here.
#include "platform/text/text.h"

#include "platform/RunTimeError.h"
#include "platform/fork/fork.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace text
{
namespace
{

constexpr char32_t kReplacement = 0xFFFD;

[[noreturn]] void invalidCall(const char *what)
{
    throw RunTimeError(5, vbErrorMessage(5) + " (" + what + ")");
}

// Guards the table's making and each row's (below), and every opening and closing of a conversion
// descriptor: held across forks, so a child never finds the table half made, nor the C library's
// lock of its conversions held (iconv_open and iconv_close take it, the conversion itself does
// not, and a fork's child gets it as the parent's threads left it).
std::mutex cp932Lock;
const forks::HeldAcrossForks<std::mutex> cp932LockAcrossForks{cp932Lock, forks::Rank::codePage};

// One open conversion descriptor per thread and direction; iconv_open is not free and
// the descriptors carry shift state, so they are neither shared nor reopened per call.
class Converter
{
  public:
    Converter(const char *to, const char *from)
    {
        const std::lock_guard<std::mutex> hold(cp932Lock);
        cd_ = iconv_open(to, from);
    }
    ~Converter()
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return;
        const std::lock_guard<std::mutex> hold(cp932Lock);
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

std::string fromCodePage(std::string_view bytes, int codePage)
{
    static constexpr int kKnown[] = {874,  936,  949,  950,  1250, 1251, 1252,
                                     1253, 1254, 1255, 1256, 1257, 1258};
    if (std::find(std::begin(kKnown), std::end(kKnown), codePage) == std::end(kKnown))
        return fromCp932(bytes, true);
    thread_local std::map<int, std::unique_ptr<Converter>> converters;
    auto &converter = converters[codePage];
    if (!converter)
        converter = std::make_unique<Converter>("UTF-8", ("CP" + std::to_string(codePage)).c_str());
    std::string out;
    converter->run(bytes, out, [&](std::string &o, std::string_view) -> size_t {
        appendUtf8(o, kReplacement);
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

namespace
{

// Every CP932 code decoded once: the single bytes when the table is made, the 256 trail bytes
// of a lead byte when a character of that lead byte is first asked for (a text uses few of the
// 60 lead bytes, and decoding all of them would cost a first page more than its whole fill).
class Cp932Table
{
  public:
    // Into wchar_t (UCS-4 in this machine's byte order), which glibc converts without loading a
    // module of its own: opening UTF-32LE would cost a first page more than the table itself.
    static_assert(sizeof(wchar_t) == 4);
    Cp932Table() : cd_(iconv_open("WCHAR_T", "CP932"))
    {
        std::array<int, 256> bytes{};
        std::size_t count = 0;
        for (int b = 0; b < 256; ++b) {
            single_[b] = char16_t(kReplacement);
            if (!isCp932LeadByte(static_cast<unsigned char>(b)))
                bytes[count++] = b;
        }
        DecodeAll(single_, bytes, count, 1, 0);
    }
    ~Cp932Table()
    {
        if (Usable())
            iconv_close(cd_);
    }
    Cp932Table(const Cp932Table &) = delete;
    Cp932Table &operator=(const Cp932Table &) = delete;

    char32_t Single(unsigned char b) const { return single_[b]; }
    char32_t Double(unsigned char lead, unsigned char trail)
    {
        const std::size_t slot = Slot(lead);
        if (!ready_[slot].load(std::memory_order_acquire)) {
            const std::lock_guard<std::mutex> hold(cp932Lock);
            if (!ready_[slot].load(std::memory_order_relaxed)) {
                MakeRow(lead);
                ready_[slot].store(true, std::memory_order_release);
            }
        }
        return double_[slot * 256 + trail];
    }

  private:
    // 0x81-0x9F then 0xE0-0xFC.
    static std::size_t Slot(int lead) { return std::size_t(lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31); }
    static bool Trail(int b) { return b >= 0x40 && b != 0x7F && b <= 0xFC; }
    bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // One character exactly or none: CP932 holds nothing outside the basic plane.
    char16_t Decode(const char *bytes, std::size_t size)
    {
        if (!Usable())
            return char16_t(size == 1 && static_cast<unsigned char>(bytes[0]) < 0x80 ? bytes[0]
                                                                                     : kReplacement);
        char in[2] = {bytes[0], size > 1 ? bytes[1] : '\0'};
        unsigned char out[8] = {};
        char *src = in, *dst = reinterpret_cast<char *>(out);
        std::size_t srcLeft = size, dstLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
        char32_t c = 0;
        std::memcpy(&c, out, 4);
        if (r == static_cast<std::size_t>(-1) || srcLeft != 0 || sizeof out - dstLeft != 4 || c > 0xFFFF)
            return char16_t(kReplacement);
        return char16_t(c);
    }

    // The row of one lead byte: every possible trail byte in one conversion.
    void MakeRow(int lead)
    {
        char16_t *row = double_ + Slot(lead) * 256;
        std::fill(row, row + 256, char16_t(kReplacement));
        std::array<int, 256> trails{};
        std::size_t count = 0;
        for (int t = 0; t < 256; ++t)
            if (Trail(t))
                trails[count++] = t;
        DecodeAll(row, trails, count, 2, lead);
    }

    // Decodes `count` codes of `width` bytes (the lead byte then codes[i], or codes[i] alone)
    // into table[codes[i]] in one conversion, which stops at an undefined code (that code is
    // skipped and the rest converted on). Should the characters out not match the codes one to
    // one, the codes are decoded one by one instead.
    void DecodeAll(char16_t *table, const std::array<int, 256> &codes, std::size_t count, std::size_t width,
                   int lead)
    {
        char in[2 * 256];
        for (std::size_t i = 0; i < count; ++i) {
            if (width == 2)
                in[2 * i] = static_cast<char>(lead);
            in[width * i + width - 1] = static_cast<char>(codes[i]);
        }
        bool oneToOne = Usable();
        std::size_t code = 0;
        while (oneToOne && code < count) {
            unsigned char out[4 * 256];
            char *src = in + width * code, *dst = reinterpret_cast<char *>(out);
            std::size_t srcLeft = width * (count - code), dstLeft = sizeof out;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const std::size_t consumed = std::size_t(src - (in + width * code));
            const std::size_t made = (sizeof out - dstLeft) / 4;
            if (consumed % width != 0 || made != consumed / width || (sizeof out - dstLeft) % 4 != 0) {
                oneToOne = false;
                break;
            }
            for (std::size_t i = 0; i < made; ++i) {
                char32_t c = 0;
                std::memcpy(&c, out + 4 * i, 4);
                table[codes[code + i]] = c > 0xFFFF ? char16_t(kReplacement) : char16_t(c);
            }
            code += made;
            if (r == static_cast<std::size_t>(-1))
                ++code; // the code the conversion stopped at is undefined
        }
        if (oneToOne)
            return;
        for (std::size_t i = 0; i < count; ++i) {
            const char bytes[2] = {static_cast<char>(width == 2 ? lead : codes[i]),
                                   static_cast<char>(codes[i])};
            table[codes[i]] = Decode(bytes, width);
        }
    }

    iconv_t cd_;
    std::array<std::atomic<bool>, 60> ready_{};
    char16_t single_[256];
    char16_t double_[60 * 256];
};

// Made at the first conversion, under the lock (a static's own guard is no lock a fork waits for),
// and kept for the process.
std::atomic<Cp932Table *> madeTable{nullptr};

Cp932Table &cp932Table()
{
    if (Cp932Table *table = madeTable.load(std::memory_order_acquire)) [[likely]]
        return *table;
    const std::lock_guard<std::mutex> hold(cp932Lock);
    if (!madeTable.load(std::memory_order_relaxed))
        madeTable.store(new Cp932Table, std::memory_order_release);
    return *madeTable.load(std::memory_order_relaxed);
}

} // namespace

char32_t cp932CodePoint(std::string_view cp932, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(cp932[at]);
    if (!isCp932LeadByte(lead))
        return cp932Table().Single(lead);
    if (at + 1 >= cp932.size())
        return kReplacement;
    return cp932Table().Double(lead, static_cast<unsigned char>(cp932[at + 1]));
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

std::string firstOutsideCp932(std::string_view utf8)
{
    for (char32_t c : toUtf32(utf8)) {
        const std::string character = fromUtf32(std::u32string(1, c));
        if (!fitsCp932(character))
            return character;
    }
    return {};
}

std::string codePointName(std::string_view utf8Character)
{
    const std::u32string code = toUtf32(utf8Character);
    if (code.empty())
        return {};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code[0]));
    return buffer;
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
