// Expanding one section of a header or footer text.
#include "engine/view/HeadFoot.h"

#include "engine/view/DisplayText.h"

#include "platform/text/text.h"

#include <bit>
#include <cstdint>
#include <cstdio>

namespace view
{
namespace
{

bool IsSectionCode(char c)
{
    return c == 'L' || c == 'C' || c == 'R';
}

// The byte offset just after the first "&<code>", or npos. Codes are read pairwise from the
// left, so the "&L" inside "&&L" is a literal "&" and an "L", not a section.
std::size_t AfterCode(std::string_view t, char code)
{
    // The loop steps by whole CP932 characters, so a trail byte equal to '&' inside a double-byte
    // character is never read as a code.
    for (std::size_t i = 0; i < t.size(); i += text::cp932CharLength(t, i)) {
        if (t[i] != '&' || i + 1 >= t.size())
            continue;
        if (t[i + 1] == code)
            return i + 2;
        // This skips the code character as well. For "&&L": at i = 0 the second '&' is not 'L', so
        // ++i and the step move i to 2, where 'L' is plain text.
        ++i;
    }
    return std::string_view::npos;
}

// True when the CP932 text holds `what` on a character boundary.
bool HoldsCharacters(std::string_view t, std::string_view what)
{
    // Compares only at character starts, so a match beginning on a trail byte does not count.
    for (std::size_t i = 0; i + what.size() <= t.size(); i += text::cp932CharLength(t, i))
        if (t.compare(i, what.size(), what) == 0)
            return true;
    return false;
}

void AppendDouble(std::string &out, double v)
{
    // Taking the lowest byte first writes the double little-endian, as kFontSize requires,
    // whatever the host's byte order.
    auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i, bits >>= 8)
        out += char(bits & 0xFF);
}

} // namespace

std::string ExpandHeadFoot(int section, int pageNumber, int pageCount, std::string_view sheetName,
                           std::string_view headFoot)
{
    std::size_t start = std::string_view::npos;
    // A missing &L or &R leaves the section empty. The centre section starts after &C. Without &C
    // it starts at 0 only when there is no &L either, so a text holding only "&R..." gives its
    // leading part to the centre.
    if (section == kSectionLeft)
        start = AfterCode(headFoot, 'L');
    else if (section == kSectionRight)
        start = AfterCode(headFoot, 'R');
    else if ((start = AfterCode(headFoot, 'C')) == std::string_view::npos &&
             AfterCode(headFoot, 'L') == std::string_view::npos)
        start = 0;
    std::string out;
    if (start == std::string_view::npos)
        return out;

    static const std::string kBold = text::toCp932("太字");
    static const std::string kItalic = text::toCp932("斜体");
    unsigned char style = 0, underline = 0;
    bool changed = false;
    // Style and underline markers are written lazily, just before the next drawn text or expanded
    // code. Toggles with nothing after them write nothing, and several toggles collapse into one
    // pair: "&B&Ix" gives style 3, underline 0, then "x".
    auto flushStyle = [&] {
        if (!changed)
            return;
        out += char(kFontStyle);
        out += char(style);
        out += char(kUnderline);
        out += char(underline);
        changed = false;
    };
    auto toggle = [&](unsigned char bit) {
        style ^= bit;
        changed = true;
    };
    auto appendNumber = [&](long long n) { out += std::to_string(n); };

    const std::string_view t = headFoot;
    std::size_t i = start;
    // Ends at the end of the text or at the next &L, &C or &R.
    while (i < t.size()) {
        if (t[i] != '&') {
            const std::size_t len = text::cp932CharLength(t, i);
            flushStyle();
            out.append(t.substr(i, len));
            i += len;
            continue;
        }
        // A lone '&' at the end is dropped.
        if (i + 1 >= t.size())
            break;
        const char code = t[i + 1];
        if (IsSectionCode(code))
            break;
        i += 2;
        // Only the upper-case letters are style codes; "&b" falls to the default case below and
        // keeps the 'b' as text.
        switch (code) {
        case 'B':
            toggle(kStyleBold);
            continue;
        case 'I':
            toggle(kStyleItalic);
            continue;
        case 'S':
            toggle(kStyleStrike);
            continue;
        case 'X':
            // Superscript and subscript exclude each other: &X after &Y clears subscript and sets
            // superscript.
            style &= ~kStyleSubscript;
            toggle(kStyleSuperscript);
            continue;
        case 'Y':
            style &= ~kStyleSuperscript;
            toggle(kStyleSubscript);
            continue;
        case 'U':
            // &U and &E switch between each other. &E after &U gives a double underline, not none.
            underline = underline == kUnderlineSingle ? kUnderlineNone : kUnderlineSingle;
            changed = true;
            continue;
        case 'E':
            underline = underline == kUnderlineDouble ? kUnderlineNone : kUnderlineDouble;
            changed = true;
            continue;
        case '"': {
            // A font code without its closing quote takes the rest of the text.
            std::size_t close = i;
            while (close < t.size() && t[close] != '"')
                close += text::cp932CharLength(t, close);
            const std::string_view spec = t.substr(i, close - i);
            const std::size_t comma = spec.find(',');
            // The face is the text before the comma, ended by the NUL that kFontName needs. The
            // face marker is written at once, while the style change waits for flushStyle.
            out += char(kFontName);
            out.append(spec.substr(0, comma));
            out += '\0';
            if (comma != std::string_view::npos) {
                const std::string_view stylePart = spec.substr(comma + 1);
                // This replaces the whole style with bold and italic only, clearing
                // strike-through, superscript and subscript. Without a comma the style is
                // unchanged.
                style = (HoldsCharacters(stylePart, kBold) ? kStyleBold : 0) |
                        (HoldsCharacters(stylePart, kItalic) ? kStyleItalic : 0);
                changed = true;
            }
            i = close < t.size() ? close + 1 : close;
            continue;
        }
        default:
            break;
        }
        // A size takes one or two digits: "&12" is 12 points; "&123" is 12 points followed by a
        // literal "3".
        if (code >= '0' && code <= '9') {
            int size = code - '0';
            if (i < t.size() && t[i] >= '0' && t[i] <= '9')
                size = size * 10 + (t[i++] - '0');
            out += char(kFontSize);
            AppendDouble(out, size);
            continue;
        }
        // Every code that writes text flushes the pending style first.
        flushStyle();
        switch (code) {
        case '&':
            out += '&';
            break;
        case 'P':
        case 'p': {
            long long page = pageNumber;
            // A sign counts only when a digit follows it. "&P-1" on page 3 gives 2, while "&P+"
            // keeps the '+' as text. Accumulation stops once n reaches 1000000000, and any digits
            // left are copied as text.
            if (i + 1 < t.size() && (t[i] == '+' || t[i] == '-') && t[i + 1] >= '0' && t[i + 1] <= '9') {
                const bool minus = t[i] == '-';
                long long n = 0;
                for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9' && n < 1000000000; ++i)
                    n = n * 10 + (t[i] - '0');
                page += minus ? -n : n;
            }
            appendNumber(page);
            break;
        }
        case 'N':
        case 'n':
            appendNumber(pageCount);
            break;
        case 'D':
        case 'd': {
            const text::Date d = text::today();
            char buf[32];
            // Month and day are padded with a space, not a zero.
            std::snprintf(buf, sizeof buf, "%4d/%2d/%2d", d.year, d.month, d.day);
            out += buf;
            break;
        }
        case 'T':
        case 't': {
            const text::DateTime now = text::now();
            char buf[16];
            // Hour and minute are zero-padded to two digits.
            std::snprintf(buf, sizeof buf, "%02d:%02d", now.hour, now.minute);
            out += buf;
            break;
        }
        case 'A':
        case 'a':
            out.append(sheetName);
            break;
        case 'F':
        case 'f':
            out += "(FileName)";
            break;
        default:
            // Not a code: the "&" goes, the character stays.
            i -= 1;
            out.append(t.substr(i, text::cp932CharLength(t, i)));
            i += text::cp932CharLength(t, i);
            break;
        }
    }
    return out;
}

} // namespace view
