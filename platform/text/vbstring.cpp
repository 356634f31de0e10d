// The VB string functions, counted in characters (code points) as VB counts them.
#include "platform/text/text.h"

#include "platform/RunTimeError.h"

namespace text
{
namespace
{

// The message is VB's text for error 5 with the function's name in parentheses after it.
[[noreturn]] void invalidArgument(const char *function)
{
    throw RunTimeError(5, vbErrorMessage(5) + " (" + function + ")");
}

// Letter case of the alphabets CP932 can hold besides kana and kanji: Latin (ASCII, Latin-1
// and full-width), Greek and Cyrillic.
char32_t foldCase(char32_t c)
{
    // Maps lower to upper case by a fixed offset within each alphabet: 0x20 for ASCII, full-width,
    // Latin-1 (U+00E9 to U+00C9), Greek and Cyrillic а-я. The ranges skip 0xF7 and 0x3C2.
    if ((c >= U'a' && c <= U'z') || (c >= U'ａ' && c <= U'ｚ') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    // The Cyrillic letters U+0450-U+045F sit 0x50 above their capitals U+0400-U+040F.
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    return c;
}

// Undoes foldCase over the same ranges; uCase uses foldCase and lCase uses this function.
char32_t lowerCase(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= U'Ａ' && c <= U'Ｚ') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

bool sameChar(char32_t a, char32_t b, bool ignoreCase)
{
    // A case-blind test compares the capital forms, by the same mapping uCase applies.
    return ignoreCase ? foldCase(a) == foldCase(b) : a == b;
}

// 0-based index of `what` in `s` at or after `from`, or npos.
size_t find(std::u32string_view s, std::u32string_view what, size_t from, bool ignoreCase)
{
    if (what.size() > s.size())
        return std::u32string_view::npos;
    // Tries each start from `from` on; when `from` is past the last possible start, no pass runs
    // and the result is npos.
    for (size_t i = from; i + what.size() <= s.size(); ++i) {
        size_t k = 0;
        while (k < what.size() && sameChar(s[i + k], what[k], ignoreCase))
            ++k;
        if (k == what.size())
            return i;
    }
    return std::u32string_view::npos;
}

} // namespace

// The ASCII blank is one byte and never part of a multibyte sequence, so these three work
// on the bytes directly.
std::string trim(std::string_view s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string lTrim(std::string_view s)
{
    size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string rTrim(std::string_view s)
{
    size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string trimWide(std::string_view s)
{
    // Works on code points because U+3000 takes three bytes in UTF-8, unlike the one-byte ASCII
    // blank that the byte-based trims rely on.
    std::u32string u = toUtf32(s);
    auto blank = [](char32_t c) { return c == U' ' || c == U'\u3000'; };
    size_t b = 0, e = u.size();
    while (b < e && blank(u[b]))
        ++b;
    while (e > b && blank(u[e - 1]))
        --e;
    return fromUtf32(std::u32string_view(u).substr(b, e - b));
}

std::size_t len(std::string_view s)
{
    return toUtf32(s).size();
}

std::string left(std::string_view s, long n)
{
    if (n < 0)
        invalidArgument("Left");
    std::u32string u = toUtf32(s);
    // substr caps the count, so left("あい", 5) gives "あい".
    return fromUtf32(std::u32string_view(u).substr(0, static_cast<size_t>(n)));
}

std::string right(std::string_view s, long n)
{
    if (n < 0)
        invalidArgument("Right");
    std::u32string u = toUtf32(s);
    // take is capped at the length, so the start never falls before index 0: right("abc", 2)
    // starts at index 1 and gives "bc".
    size_t take = std::min(u.size(), static_cast<size_t>(n));
    return fromUtf32(std::u32string_view(u).substr(u.size() - take));
}

std::string mid(std::string_view s, long start, long length)
{
    if (start < 1)
        invalidArgument("Mid");
    std::u32string u = toUtf32(s);
    // start is 1-based, so mid("あいう", 2, 1) gives "い". A negative length gives npos as the count
    // and runs to the end.
    size_t from = static_cast<size_t>(start - 1);
    if (from >= u.size())
        return {};
    size_t count = length < 0 ? std::u32string::npos : static_cast<size_t>(length);
    return fromUtf32(std::u32string_view(u).substr(from, count));
}

long inStr(long start, std::string_view s, std::string_view what, bool ignoreCase)
{
    if (start < 1)
        invalidArgument("InStr");
    std::u32string u = toUtf32(s);
    std::u32string w = toUtf32(what);
    size_t from = static_cast<size_t>(start - 1);
    // from may equal the length, so a start one past the last character still gives an empty
    // `what`'s position: inStr(4, "abc", "") gives 4, and inStr(5, "abc", "") gives 0. An empty s
    // gives 0 even when `what` is empty.
    if (u.empty() || from > u.size())
        return 0;
    if (w.empty())
        return start;
    size_t at = find(u, w, from, ignoreCase);
    return at == std::u32string::npos ? 0 : static_cast<long>(at + 1);
}

long inStrRev(std::string_view s, std::string_view what, bool ignoreCase)
{
    std::u32string u = toUtf32(s);
    std::u32string w = toUtf32(what);
    // An empty `what` gives the length, which is the position of the last character.
    if (w.empty())
        return static_cast<long>(u.size());
    if (w.size() > u.size())
        return 0;
    // i starts one above the last possible start, so the post-decrement makes u.size() - w.size()
    // the first start tried, and the loop counts down to 0 without unsigned wrap. For "abab" and
    // "ab" it tries 2 and returns 3.
    for (size_t i = u.size() - w.size() + 1; i-- > 0;) {
        size_t k = 0;
        while (k < w.size() && sameChar(u[i + k], w[k], ignoreCase))
            ++k;
        if (k == w.size())
            return static_cast<long>(i + 1);
    }
    return 0;
}

std::string replace(std::string_view s, std::string_view find, std::string_view with)
{
    // Byte search is exact here: UTF-8 never matches inside another character.
    if (find.empty())
        return std::string(s);
    std::string out;
    size_t pos = 0;
    while (true) {
        // The search resumes after each match, so matches never overlap: replace("aaa", "aa", "b")
        // gives "ba".
        size_t at = s.find(find, pos);
        if (at == std::string_view::npos)
            break;
        out.append(s.substr(pos, at - pos));
        out.append(with);
        pos = at + find.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string uCase(std::string_view s)
{
    std::u32string u = toUtf32(s);
    for (char32_t &c : u)
        c = foldCase(c);
    return fromUtf32(u);
}

std::string lCase(std::string_view s)
{
    std::u32string u = toUtf32(s);
    for (char32_t &c : u)
        c = lowerCase(c);
    return fromUtf32(u);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // Strings that are equal byte for byte are equal without any decoding.
    if (a == b)
        return true;
    std::u32string ua = toUtf32(a);
    std::u32string ub = toUtf32(b);
    // foldCase maps each code point to exactly one, so strings of different length in code points
    // can never match.
    if (ua.size() != ub.size())
        return false;
    for (size_t i = 0; i < ua.size(); ++i)
        if (foldCase(ua[i]) != foldCase(ub[i]))
            return false;
    return true;
}

} // namespace text
