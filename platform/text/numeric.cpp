// "Reads as a number" as VB's IsNumeric decides it in the Japanese locale.
#include "platform/text/text.h"

#include "platform/RunTimeError.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace text
{
namespace
{

// Tests ASCII digits only; by the time a character is tested, narrowAscii has already turned
// full-width digits into these.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII form of the text: full-width forms become their narrow letters, the ideographic
// blank and tab become blanks, the yen signs become "\". Other characters stay as bytes
// and make the text not a number.
std::string narrowAscii(std::string_view s)
{
    std::string out;
    for (char32_t c : toUtf32(s)) {
        // The full-width block U+FF01-U+FF5E lines up one to one with ASCII 0x21-0x7E, so "１２"
        // becomes "12" and "－" becomes "-".
        if (c >= 0xFF01 && c <= 0xFF5E)
            c = c - 0xFF01 + 0x21;
        else if (c == U'\u3000' || c == U'\t')
            c = U' ';
        else if (c == U'￥' || c == U'¥')
            c = U'\\';
        // Every other non-ASCII character becomes the byte 0x80, which no parser here accepts, so
        // such a text can never read as a number.
        out += c < 0x80 ? static_cast<char>(c) : '\x80';
    }
    return out;
}

std::optional<double> parseRadix(std::string_view s, int radix)
{
    // Eight hex digits or eleven octal digits cover 32 bits, so longer text fails before
    // conversion. Eleven octal digits can still exceed 0xFFFFFFFF, which the check after
    // from_chars refuses.
    if (s.empty() || s.size() > (radix == 16 ? 8u : 11u))
        return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, radix);
    // The whole digit text must convert: the 8 in "&O18" stops from_chars early, so end falls
    // short and the text fails.
    if (ec != std::errc() || end != s.data() + s.size() || v > 0xFFFFFFFFu)
        return std::nullopt;
    // Up to four hex digits is a 16-bit Integer literal, more a 32-bit Long: both signed.
    if (radix == 16 ? s.size() <= 4 : v <= 0xFFFF)
        return static_cast<double>(static_cast<std::int16_t>(v));
    // "&HFFFF" has four digits and gives -1, "&H10000" gives 65536, and "&HFFFFFFFF" wraps to -1
    // as a Long. Octal picks the 16-bit form by value, so "&O177777" gives -1.
    return static_cast<double>(static_cast<std::int32_t>(v));
}

} // namespace

std::optional<double> parseNumber(std::string_view text)
{
    // Narrowing first lets full-width digits, signs, the ideographic blank and the yen signs pass
    // through the same ASCII checks below.
    std::string s = narrowAscii(text);
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::nullopt;
    // Outer blanks are cut here. Inner blanks are allowed only where skipBlanks runs: after a
    // currency sign, a sign or "(", and around a trailing sign or ")".
    s = s.substr(b, s.find_last_not_of(' ') - b + 1);

    // The size test asks for something after "&H" or "&O"; "&" and "&H" alone go down the decimal
    // path and fail there for want of digits.
    if (s.size() > 2 && s[0] == '&') {
        // OR-ing with 0x20 lowers an ASCII capital, so "&h" and "&H" both give 'h'.
        char k = static_cast<char>(s[1] | 0x20);
        if (k == 'h')
            return parseRadix(std::string_view(s).substr(2), 16);
        if (k == 'o')
            return parseRadix(std::string_view(s).substr(2), 8);
        return std::nullopt;
    }

    size_t i = 0, n = s.size();
    bool negative = false, signSeen = false, parenthesis = false;
    auto skipBlanks = [&] {
        while (i < n && s[i] == ' ')
            ++i;
    };
    auto takeCurrency = [&] {
        if (i < n && s[i] == '\\') {
            ++i;
            skipBlanks();
        }
    };
    // A currency sign is taken both before and after the leading sign, so "\-5" and "-\5" both
    // read as -5.
    takeCurrency();
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        signSeen = true;
        ++i;
        skipBlanks();
    } else if (i < n && s[i] == '(') {
        // A "(" counts as the sign, so a trailing "+" or "-" is refused and a ")" is demanded
        // below: "(5)" gives -5, while "(5" fails.
        negative = parenthesis = signSeen = true;
        ++i;
        skipBlanks();
    }
    takeCurrency();

    std::string number;
    bool digits = false;
    // A "," is taken only after a digit and is dropped from the number text, so "1,234" reads 1234
    // while ",5" fails.
    while (i < n && (isDigit(s[i]) || (s[i] == ',' && digits))) {
        if (s[i] != ',')
            number += s[i];
        digits = true;
        ++i;
    }
    if (i < n && s[i] == '.') {
        number += '.';
        ++i;
        while (i < n && isDigit(s[i])) {
            number += s[i++];
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    // "D" counts as an exponent letter as "E" does and is rewritten as "e" for from_chars, so
    // "1D3" gives 1000.
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t e = i + 1;
        std::string exponent = "e";
        if (e < n && (s[e] == '+' || s[e] == '-'))
            exponent += s[e++];
        // An exponent letter must be followed by digits, with an optional sign between, so "1E"
        // and "1E+" are not numbers.
        if (e >= n || !isDigit(s[e]))
            return std::nullopt;
        while (e < n && isDigit(s[e]))
            exponent += s[e++];
        number += exponent;
        i = e;
    }
    skipBlanks();
    if (parenthesis) {
        if (i >= n || s[i] != ')')
            return std::nullopt;
        ++i;
    } else if (!signSeen && i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    skipBlanks();
    if (i != n)
        return std::nullopt;

    double v = 0;
    // The number text has no sign, only digits, "." and "e", so from_chars must use all of it. A
    // value beyond the range of double reports an error, so "1E400" gives nullopt.
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return negative ? -v : v;
}

double val(std::string_view text)
{
    // Blanks, line feeds and carriage returns are dropped everywhere before reading, and tabs are
    // already blanks after narrowing, so "1 2" reads as 12.
    std::string all = narrowAscii(text);
    std::string s;
    for (char c : all)
        if (c != ' ' && c != '\n' && c != '\r')
            s += c;
    if (s.size() > 2 && s[0] == '&') {
        const char k = static_cast<char>(s[1] | 0x20);
        const int radix = k == 'h' ? 16 : k == 'o' ? 8 : 0;
        // Any other character after "&" makes the value 0.
        if (radix == 0)
            return 0;
        size_t end = 2;
        // The digits end at the first character that is not a hex digit, or not 0-7 for octal:
        // "&H1G" reads 1 and "&O78" reads 7. With no digits at all, value_or gives 0.
        while (end < s.size() && std::isxdigit(static_cast<unsigned char>(s[end])) &&
               (radix == 16 || (s[end] >= '0' && s[end] <= '7')))
            ++end;
        return parseRadix(std::string_view(s).substr(2, end - 2), radix).value_or(0);
    }
    size_t i = 0;
    std::string number;
    // A leading sign stays in the number text. from_chars does not accept "+", so a "+" is skipped
    // before conversion while a "-" stays.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        number += s[i++];
    bool digits = false;
    while (i < s.size() && isDigit(s[i])) {
        number += s[i++];
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        while (i < s.size() && isDigit(s[i])) {
            number += s[i++];
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t e = i + 1;
        std::string exponent = "e";
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            exponent += s[e++];
        // An exponent with no digits is left off here rather than refused, so "3E" and "3E+" both
        // read as 3.
        if (e < s.size() && isDigit(s[e])) {
            while (e < s.size() && isDigit(s[e]))
                exponent += s[e++];
            number += exponent;
        }
    }
    const char *first = number.data();
    if (*first == '+')
        ++first;
    double v = 0;
    std::from_chars(first, number.data() + number.size(), v);
    return v;
}

std::int32_t cLng(std::string_view s)
{
    auto v = parseNumber(s);
    if (!v)
        throw RunTimeError(13, vbErrorMessage(13));
    const double r = std::nearbyint(*v); // the default rounding mode: half to even
    // The range is tested after rounding: "2147483647.4" rounds into range, while "2147483647.5"
    // rounds to the even 2147483648 and throws 6.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw RunTimeError(6, vbErrorMessage(6));
    return static_cast<std::int32_t>(r);
}

bool isNumeric(std::string_view s)
{
    return parseNumber(s).has_value();
}

} // namespace text
