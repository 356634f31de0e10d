// The number formatter: a format text is cut into sections and tokens once (the parse is kept
// per format text, since a sheet shows thousands of cells through a handful of formats), then
// each call picks a section, prints the value once in exponent form and lays the digits into
// the section's placeholders.
#include "engine/view/NumberFormat.h"

#include "engine/view/DateParts.h"
#include "engine/view/DisplayText.h"
#include "engine/view/NumberFormatParse.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace view
{
namespace
{

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                             1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21};

double Pow10(int n)
{
    if (n >= 0 && n < int(std::size(kPow10)))
        return kPow10[n];
    if (n < 0 && -n < int(std::size(kPow10)))
        return 1.0 / kPow10[-n];
    return std::pow(10.0, n);
}

// The value in exponent form with `significant` digits: the digits without the point, and the
// decimal exponent.
struct Mantissa {
    bool negative = false;
    char digits[24] = {};
    int count = 0;
    int exponent = 0;
};

Mantissa PrintMantissa(double v, int significant)
{
    Mantissa m;
    if (!std::isfinite(v))
        v = 0;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, significant - 1);
    const char *p = buf;
    if (*p == '-') {
        m.negative = true;
        ++p;
    }
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            m.digits[m.count++] = *p;
    if (p < r.ptr)
        std::from_chars(p + 1 + (p[1] == '+'), r.ptr, m.exponent);
    return m;
}

// The value as sign, integer digits and decimals, kept to 12 (or 15) significant digits. With
// decimal placeholders the decimals are cut to their count, trailing zeros going (the
// placeholders put zeros back); without, at least one decimal stays.
struct FixedDigits {
    bool negative = false;
    std::string intPart;
    std::string fracPart;
};

FixedDigits FixedForm(double v, int significant, int decimals)
{
    // One digit more than kept, then the last dropped: 2/3 keeps 0.666666666666, uncarried.
    Mantissa m = PrintMantissa(v, significant + 1);
    FixedDigits f;
    f.negative = m.negative;
    int count = m.count - 1;
    while (count > 2 && m.digits[count - 1] == '0')
        --count;
    if (decimals == 0 && count == 2 && m.digits[1] == '0')
        count = 1;
    const std::string_view all(m.digits, count);
    const int e = m.exponent;
    if (e >= 0) {
        if (int(all.size()) <= e + 1) {
            f.intPart.assign(all);
            f.intPart.append(e + 1 - all.size(), '0');
            f.fracPart = "0";
        } else {
            f.intPart.assign(all.substr(0, e + 1));
            f.fracPart.assign(all.substr(e + 1));
        }
    } else {
        f.intPart = "0";
        f.fracPart.assign(-e - 1, '0');
        f.fracPart.append(all);
    }
    if (decimals > 0) {
        if (int(f.fracPart.size()) > decimals)
            f.fracPart.resize(decimals);
        while (!f.fracPart.empty() && f.fracPart.back() == '0')
            f.fracPart.pop_back();
    }
    return f;
}

// The number as the "@" code and General show it: no trailing ".0".
std::string PlainNumber(const FixedDigits &f)
{
    std::string out = f.negative ? "-" : "";
    out += f.intPart;
    if (!f.fracPart.empty() && f.fracPart != "0")
        out += '.' + f.fracPart;
    return out;
}

std::string ExponentForm(double v, int decimals)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, decimals);
    std::string out(buf, r.ptr);
    for (char &c : out)
        if (c == 'e')
            c = 'E';
    return out;
}

std::string General(double v, int significant)
{
    const int e = PrintMantissa(v, significant + 1).exponent;
    std::string out(1, char(kNumberMark));
    if (e > 10)
        out += ExponentForm(v, 5);
    else if (e < -6)
        out += ExponentForm(v, 3);
    else
        out += PlainNumber(FixedForm(v, significant, 0));
    return out;
}

void AppendPadded(std::string &out, long long n, int width)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    for (int pad = width - int(r.ptr - buf); pad > 0; --pad)
        out += '0';
    out.append(buf, r.ptr);
}

long long FloorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

const Section kEmptySection{};

// Text written right to left: every piece goes in reversed, and the whole is turned once at
// the end, so a piece (a double-byte character among them) comes out in its own order.
class LeftWriter
{
  public:
    void Put(std::string_view s) { rev_.append(s.rbegin(), s.rend()); }
    void Put(char c) { rev_ += c; }
    std::string Take() { return std::string(rev_.rbegin(), rev_.rend()); }

  private:
    std::string rev_;
};

// Where the codes that the left and the right part write alike go: literals, escapes, hidden
// and fill characters, "[$...]" texts. False for a token that is none of them.
bool LiteralText(const std::string &tok, std::string &out)
{
    switch (tok[0]) {
    case '\\':
        out.assign(tok, 1);
        return true;
    case '_':
        out = char(kHiddenChar) + tok.substr(1);
        return true;
    case '*':
        out = char(kFillChar) + tok.substr(1);
        return true;
    case '"':
        out.assign(tok, 1, tok.size() >= 2 && tok.back() == '"' ? tok.size() - 2 : tok.size() - 1);
        return true;
    case '[':
        if (tok.size() >= 2 && tok[1] == '$') {
            std::size_t end = tok.find('-', 2);
            if (end == std::string::npos)
                end = tok.back() == ']' ? tok.size() - 1 : tok.size();
            out.assign(tok, 2, end - 2);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The text of a date, time, era or weekday code; false when the token is none.
bool DateText(const std::string &tok, const DateParts &parts, bool dateKind, bool ampm, std::string &out)
{
    const char code = char(std::toupper(static_cast<unsigned char>(tok[0])));
    const int len = int(tok.size());
    out.clear();
    if (code == 'A') {
        if (len == 5 && tok[2] == '/') {
            out.assign(tok, parts.hour < 12 ? 0 : 3, 2);
            return true;
        }
        if (len == 3 && tok[1] == '/') {
            out.assign(1, tok[parts.hour < 12 ? 0 : 2]);
            return true;
        }
        if (len < 3)
            return false;
        out.assign(len == 3 ? JapaneseWeekdayLetter(parts.Weekday()) : JapaneseWeekdayName(parts.Weekday()));
        return true;
    }
    if (!dateKind || !std::isalpha(static_cast<unsigned char>(tok[0])))
        return false;
    switch (code) {
    case 'Y':
        if (len <= 2)
            AppendPadded(out, parts.year % 100, 2);
        else
            AppendPadded(out, parts.year, 4);
        return true;
    case 'M':
        if (len <= 2)
            AppendPadded(out, parts.month, len);
        else if (parts.month >= 1 && parts.month <= 12)
            out.assign(len == 3   ? MonthAbbreviation(parts.month - 1)
                       : len == 5 ? MonthLetter(parts.month - 1)
                                  : MonthName(parts.month - 1));
        return true;
    case 'D':
        if (len <= 2)
            AppendPadded(out, parts.day, len);
        else
            out.assign(len == 3 ? WeekdayAbbreviation(parts.Weekday()) : WeekdayName(parts.Weekday()));
        return true;
    case 'H': {
        int h = parts.hour;
        if (ampm)
            h = h == 0 ? 12 : h > 12 ? h - 12 : h;
        AppendPadded(out, h, len >= 2 ? 2 : 1);
        return true;
    }
    case 'N':
        AppendPadded(out, parts.minute, len >= 2 ? 2 : 1);
        return true;
    case 'S':
        AppendPadded(out, parts.second, len >= 2 ? 2 : 1);
        return true;
    case 'E': {
        const int y = parts.EraYear();
        if (y < 0)
            out += '-';
        AppendPadded(out, std::abs(y), len >= 2 ? 2 : 1);
        return true;
    }
    case 'G':
        out = parts.EraName(len);
        return true;
    default:
        return false;
    }
}

// "[h]", "[mm]", "[ss]": elapsed time of the whole value, from the same half-second rounding
// as the clock codes beside it, with the sign of a negative time in front.
bool ElapsedText(const std::string &tok, double value, std::string &out)
{
    if (tok.size() < 3 || tok[0] != '[' || tok.back() != ']')
        return false;
    const char unit = char(std::tolower(static_cast<unsigned char>(tok[1])));
    if (unit != 'h' && unit != 'm' && unit != 's')
        return false;
    for (std::size_t i = 1; i + 1 < tok.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tok[i])) != unit)
            return false;
    const long long seconds = static_cast<long long>(std::fabs(value) * 86400.0 + 0.5);
    const long long n = unit == 'h' ? seconds / 3600 : unit == 'm' ? seconds / 60 : seconds;
    out.clear();
    if (value < 0 && n > 0)
        out += '-';
    AppendPadded(out, n, int(tok.size()) - 2);
    return true;
}

} // namespace

void FormatCellText(std::string &cell, double value, std::string_view formatText, int doubleMode)
{
    if (cell.empty() || cell[0] == 0)
        return;
    const bool isNumber = cell[0] == 1;
    const int significant = doubleMode ? 15 : 12;
    const auto parsed = ParseFormat(formatText);
    const ParsedFormat &format = *parsed;
    const int sectionCount = int(format.sections.size());

    int chosen = 0;
    bool conditional = false;
    if (isNumber) {
        if (!format.sections[0].text.empty() && format.sections[0].text[0] == '[') {
            for (int i = 0; i < sectionCount; ++i) {
                const Section &s = format.sections[i];
                if (s.condition == Condition::None)
                    continue;
                conditional = true;
                if (chosen == 0 && ConditionHolds(s, value))
                    chosen = i + 1;
            }
            if (conditional && chosen == 0)
                chosen = sectionCount;
        }
        if (!conditional)
            chosen = value < 0 && sectionCount >= 2 ? 2 : value == 0 && sectionCount >= 3 ? 3 : 1;
    } else {
        chosen = format.atSection != 0 ? format.atSection : 4;
    }
    const Section &sec = chosen <= sectionCount ? format.sections[chosen - 1] : kEmptySection;

    if (sec.tokens.empty()) {
        if (!isNumber)
            return;
        if (value == 0 && chosen != 1) {
            cell.clear();
            return;
        }
        cell = General(chosen == 2 && !conditional ? -value : value, significant);
        return;
    }

    const bool dateKind = sec.kind == Kind::DateTime;
    DateParts parts;
    parts.serial = value;
    if (dateKind && isNumber)
        parts.SetSerial(value);

    double v = value;
    for (int i = 0; i < sec.thousandsDivisions; ++i)
        v /= 1000;

    // Fractions take the absolute fractional part before "%" scales the value.
    long long numerator = 0, denominator = 0;
    if (sec.slash >= 0) {
        const double f = std::fabs(v) - std::floor(std::fabs(v));
        if (sec.fixedDenominator > 0) {
            denominator = sec.fixedDenominator;
            numerator = static_cast<long long>(f * double(denominator) + 0.5);
        } else {
            const int w = std::min(sec.denominatorWidth, 9);
            const double unit = Pow10(-w);
            if (f + 0.5 * unit > unit) {
                const long long m = static_cast<long long>(Pow10(w));
                const long long n = static_cast<long long>((f + 0.5 * unit) * double(m));
                long long a = n, b = m;
                while (a != b && a > 0 && b > 0)
                    (a > b ? a : b) -= (a > b ? b : a);
                const long long g = a > 0 ? a : 1;
                numerator = n / g;
                denominator = g == 1 ? m - 1 : m / g;
            }
        }
    }
    if (sec.percent)
        v *= 100;
    if (v != 0 && sec.slash < 0 && sec.exp < 0 && isNumber && !(chosen == 1 && sec.at))
        v += (v < 0 ? -0.5 : 0.5) * Pow10(-sec.decimals);
    if (chosen == 2 && !conditional)
        v = -v;

    // Digits: integer digits for the left part, the rest for the right part.
    FixedDigits digits;
    int shownExponent = 0;
    if (sec.exp >= 0) {
        Mantissa m = PrintMantissa(v, significant + 1);
        const int step = std::max(sec.integers, 1);
        shownExponent = int(FloorDiv(m.exponent, step) * step);
        if (v != 0) {
            const double moved = v + (v < 0 ? -0.5 : 0.5) * Pow10(shownExponent - sec.decimals);
            m = PrintMantissa(moved, 13);
            shownExponent = int(FloorDiv(m.exponent, step) * step);
        } else {
            m = PrintMantissa(0.0, 13);
        }
        const int split = m.exponent - shownExponent + 1;
        digits.negative = m.negative;
        std::string all(m.digits, m.count);
        if (int(all.size()) < split)
            all.append(split - all.size(), '0');
        digits.intPart = all.substr(0, split);
        digits.fracPart = all.substr(split);
    } else {
        digits = FixedForm(v, significant, sec.decimals);
    }

    // Left part, right to left.
    LeftWriter left;
    std::string piece;
    const bool numeric = sec.kind == Kind::Numeric;
    const bool negative = numeric && digits.negative;
    int p = dateKind ? 0 : int(digits.intPart.size());
    int groupCount = 0;
    const bool intIsZero = digits.intPart == "0";
    auto flushDigit = [&](char placeholder) {
        const char d = digits.intPart[--p];
        left.Put(placeholder == '?' && v == 0 ? ' ' : d);
        ++groupCount;
        if (sec.grouping && groupCount % 3 == 0 && p > 0)
            left.Put(',');
    };
    if (negative && sec.leftmostIntegerPlaceholder < 0)
        left.Put('-');
    for (int k = sec.integerEnd - 1; k >= 0; --k) {
        const std::string &tok = sec.tokens[k];
        if (IsPlaceholder(tok)) {
            bool flushed = false;
            if (tok[0] == '0') {
                if (p > 0)
                    flushDigit('0'), flushed = true;
                else
                    left.Put('0');
            } else if (tok[0] == '?') {
                if (p > 0) {
                    flushDigit('?'), flushed = true;
                } else {
                    left.Put(' ');
                    if (sec.grouping && ++groupCount % 3 == 0)
                        left.Put(std::string_view("\x03,", 2));
                }
            } else if (chosen != 3 && !(p == 1 && intIsZero) && p > 0) {
                flushDigit('#'), flushed = true;
            }
            if (k == sec.leftmostIntegerPlaceholder) {
                while (flushed && p > 0)
                    flushDigit(tok[0]);
                if (negative)
                    left.Put('-');
            }
            continue;
        }
        // Grouping is done by digit count wherever the commas stand; in a date a comma is
        // plain text ("mmmm d, yyyy").
        if (tok == "," && !dateKind)
            continue;
        if (tok == "@") {
            left.Put(isNumber ? PlainNumber(digits) : std::string(cell));
            continue;
        }
        if (LiteralText(tok, piece)) {
            left.Put(piece);
            continue;
        }
        if (tok[0] == '[') {
            if (const int colour = ColourIndex(tok); colour != 0) {
                left.Put(char(colour));
                left.Put(char(kPaletteColour));
            } else if (dateKind && ElapsedText(tok, value, piece)) {
                left.Put(piece);
            }
            continue;
        }
        if (DateText(tok, parts, dateKind, sec.ampm, piece)) {
            left.Put(piece);
            continue;
        }
        left.Put(tok);
    }
    std::string out(1, char(isNumber && !sec.at ? kNumberMark : kTextMark));
    out += left.Take();

    // Fraction numerator, through the same formatter.
    const bool fraction = sec.slash >= 0;
    const bool numeratorShown = !fraction || sec.numeratorHasZeroOrQuestion || numerator != 0;
    if (fraction && numeratorShown) {
        std::string num(1, char(kNumberMark));
        FormatCellText(num, double(numerator), sec.numeratorFormat, 0);
        if (!num.empty())
            out.append(num, 1);
    }

    // Right part, left to right.
    std::string rightDigits;
    if (fraction) {
        if (denominator != 0) {
            char buf[32];
            if (sec.denominatorStartsWithQuestion)
                std::snprintf(buf, sizeof buf, "%lld", denominator);
            else
                std::snprintf(buf, sizeof buf, "%*lld", sec.denominatorWidth, denominator);
            rightDigits = buf;
        }
    } else {
        rightDigits = digits.fracPart;
    }
    std::size_t q = 0;
    const int start = fraction       ? sec.slash
                      : sec.dot >= 0 ? sec.dot
                      : sec.exp >= 0 ? sec.exp
                                     : int(sec.tokens.size());
    for (int k = start; k < int(sec.tokens.size()); ++k) {
        const std::string &tok = sec.tokens[k];
        const bool next = k + 1 < int(sec.tokens.size());
        if (k == sec.slash) {
            if (!numeratorShown)
                continue;
            if ((denominator == 0 && next && sec.tokens[k + 1] == "?") ||
                (numerator == 0 && sec.fixedDenominator > 0))
                out += ' ';
            else
                out += '/';
        } else if (tok == ".") {
            out += '.';
        } else if (IsPlaceholder(tok)) {
            const bool left = q < rightDigits.size();
            const char d = left ? rightDigits[q++] : 0;
            if (tok[0] == '0')
                out += !left || d == ' ' ? '0' : d;
            else if (tok[0] == '?')
                out += left ? d : ' ';
            else if (numeratorShown && left && d != ' ')
                out += d;
        } else if (k == sec.exp) {
            out += tok[0];
            out += shownExponent < 0 ? '-' : '+';
            char buf[32];
            std::snprintf(buf, sizeof buf, "%*d", sec.exponentDigits, std::abs(shownExponent));
            rightDigits = buf;
            q = 0;
            // An exponent longer than its placeholders is written whole.
            const std::size_t excess = rightDigits.size() > std::size_t(sec.exponentDigits)
                                           ? rightDigits.size() - sec.exponentDigits
                                           : 0;
            out.append(rightDigits, 0, excess);
            q = excess;
        } else if (tok == ",") {
        } else if (LiteralText(tok, piece)) {
            out += piece;
        } else if (tok[0] == '[') {
        } else if (tok[0] >= '1' && tok[0] <= '9') {
            if (numerator == 0)
                out.append(tok.size(), ' ');
            else
                out += tok;
        } else {
            out += tok;
        }
    }

    // A negative value rounding to zero before a trailing blank-of-width ("0_)") shows as zero.
    if (out.size() == 5 && out[0] == char(kNumberMark) && out[1] == '-' && out[2] == '0' &&
        out[3] == char(kHiddenChar))
        out = std::string{char(kNumberMark), '0', char(kHiddenChar), ' '};
    cell = std::move(out);
}

} // namespace view
