// The number formatter: a format text is cut into sections and tokens once (the parse is kept
// per format text, since a sheet shows thousands of cells through a handful of formats), then
// each call picks a section, prints the value once in exponent form and lays the digits into
// the section's placeholders.
#include "engine/view/NumberFormat.h"

#include "engine/view/DateParts.h"
#include "engine/view/DisplayText.h"
#include "engine/view/NumberDigits.h"
#include "engine/view/NumberFormatFast.h"
#include "engine/view/NumberFormatParse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The value as sign, integer digits and decimals, kept to 12 (or 15) significant digits. With
// decimal placeholders the decimals are cut to their count, trailing zeros going (the
// placeholders put zeros back); without, at least one decimal stays.
struct FixedDigits {
    bool negative = false;
    std::string intPart;
    std::string fracPart;
};

void FixedForm(double v, int significant, int decimals, FixedDigits &f)
{
    // One digit more than kept, then the last dropped: 2/3 keeps 0.666666666666, uncarried.
    const Mantissa m = PrintMantissa(v, significant + 1);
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
    if (e > 10) {
        out += ExponentForm(v, 5);
    } else if (e < -6) {
        out += ExponentForm(v, 3);
    } else {
        FixedDigits f;
        FixedForm(v, significant, 0, f);
        out += PlainNumber(f);
    }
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
// the end, so a piece (a double-byte character among them) comes out in its own order. The
// buffer is the thread's, kept between calls, so a call allocates nothing for it.
class LeftWriter
{
  public:
    LeftWriter() : rev_(Buffer()) { rev_.clear(); }
    void Put(std::string_view s) { rev_.append(s.rbegin(), s.rend()); }
    void Put(char c) { rev_ += c; }
    void AppendTo(std::string &out) const
    {
        const std::size_t at = out.size();
        out.resize(at + rev_.size());
        std::reverse_copy(rev_.begin(), rev_.end(), out.begin() + std::ptrdiff_t(at));
    }

  private:
    static std::string &Buffer()
    {
        thread_local std::string buffer;
        return buffer;
    }
    std::string &rev_;
};

// The text of a date, time, era or weekday code.
void DateText(const TokenInfo &info, const std::string &tok, const DateParts &parts, bool ampm,
              std::string &out)
{
    const int len = info.value;
    out.clear();
    switch (info.kind) {
    case TokenKind::AmPm:
        out.assign(tok, parts.hour < 12 ? 0 : 3, 2);
        return;
    case TokenKind::AP:
        out.assign(1, tok[parts.hour < 12 ? 0 : 2]);
        return;
    case TokenKind::JapaneseWeekday:
        out.assign(len == 3 ? JapaneseWeekdayLetter(parts.Weekday()) : JapaneseWeekdayName(parts.Weekday()));
        return;
    default:
        break;
    }
    switch (info.code) {
    case 'Y':
        if (len <= 2)
            AppendPadded(out, parts.year % 100, 2);
        else
            AppendPadded(out, parts.year, 4);
        return;
    case 'M':
        if (len <= 2)
            AppendPadded(out, parts.month, len);
        else if (parts.month >= 1 && parts.month <= 12)
            out.assign(len == 3   ? MonthAbbreviation(parts.month - 1)
                       : len == 5 ? MonthLetter(parts.month - 1)
                                  : MonthName(parts.month - 1));
        return;
    case 'D':
        if (len <= 2)
            AppendPadded(out, parts.day, len);
        else
            out.assign(len == 3 ? WeekdayAbbreviation(parts.Weekday()) : WeekdayName(parts.Weekday()));
        return;
    case 'H': {
        int h = parts.hour;
        if (ampm)
            h = h == 0 ? 12 : h > 12 ? h - 12 : h;
        AppendPadded(out, h, len >= 2 ? 2 : 1);
        return;
    }
    case 'N':
        AppendPadded(out, parts.minute, len >= 2 ? 2 : 1);
        return;
    case 'S':
        AppendPadded(out, parts.second, len >= 2 ? 2 : 1);
        return;
    case 'E': {
        const int y = parts.EraYear();
        if (y < 0)
            out += '-';
        AppendPadded(out, std::abs(y), len >= 2 ? 2 : 1);
        return;
    }
    case 'G':
        out = parts.EraName(len);
        return;
    default:
        out = tok;
        return;
    }
}

// "[h]", "[mm]", "[ss]": elapsed time of the whole value, from the same half-second rounding
// as the clock codes beside it, with the sign of a negative time in front.
void ElapsedText(const TokenInfo &info, double value, std::string &out)
{
    const double exact = std::fabs(value) * 86400.0 + 0.5;
    const long long seconds = exact < 9e18 ? static_cast<long long>(exact) : 0;
    const long long n = info.code == 'h' ? seconds / 3600 : info.code == 'm' ? seconds / 60 : seconds;
    out.clear();
    if (value < 0 && n > 0)
        out += '-';
    AppendPadded(out, n, info.value);
}

void FormatWith(const ParsedFormat &format, std::string &cell, double value, int doubleMode, int dateMode);

} // namespace

void FormatCellText(std::string &cell, double value, std::string_view formatText, int doubleMode,
                    int dateMode)
{
    if (cell.empty() || cell[0] == 0)
        return;
    const ParsedFormat &format = ParseFormat(formatText);
    if (cell[0] == 1 && doubleMode == 0 && FormatFixedLayout(format, cell, value))
        return;
    FormatWith(format, cell, value, doubleMode, dateMode);
}

void FormatCellTextGeneral(std::string &cell, double value, std::string_view formatText, int doubleMode,
                           int dateMode)
{
    if (cell.empty() || cell[0] == 0)
        return;
    FormatWith(ParseFormat(formatText), cell, value, doubleMode, dateMode);
}

namespace
{

// What the stages of formatting one value share: the section chosen, the value as given and
// as the section shows it (scaled, rounded, its sign taken by a negative section), its date
// parts, digits and fraction.
struct Shaping {
    explicit Shaping(const Section &section) : sec(section) {}
    const Section &sec;
    bool isNumber = false;
    bool conditional = false;
    int chosen = 0;
    double value = 0;
    double v = 0;
    DateParts parts;
    FixedDigits digits;
    int shownExponent = 0;
    long long numerator = 0, denominator = 0;
};

// The 1-based section a value takes: by the first section's conditions where it has any (the
// last section when none holds), else by sign and zero; text takes the "@" section or the
// fourth. `conditional` says whether conditions chose.
int ChooseSection(const ParsedFormat &format, bool isNumber, double value, bool &conditional)
{
    const int sectionCount = int(format.sections.size());
    int chosen = 0;
    conditional = false;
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
    return chosen;
}

// The fraction of the absolute fractional part of v: by the fixed denominator, or the closest
// with as many denominator digits as the section shows.
void TakeFraction(Shaping &s)
{
    const Section &sec = s.sec;
    const double v = s.v;
    long long &numerator = s.numerator, &denominator = s.denominator;
    if (sec.slash >= 0) {
        double f = std::fabs(v) - std::floor(std::fabs(v));
        // A value that is not a number, or infinite, has no fraction to show (and would not
        // convert to the integers below).
        if (!std::isfinite(f))
            f = 0;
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
}

// The digits of the value: a mantissa by the exponent's step for a scientific section, else
// fixed with the section's decimals.
void TakeDigits(Shaping &s, int significant)
{
    const Section &sec = s.sec;
    const double v = s.v;
    FixedDigits &digits = s.digits;
    int &shownExponent = s.shownExponent;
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
        FixedForm(v, significant, sec.decimals, digits);
    }
}

// The left part (integer digits, literals, date codes), written right to left.
void WriteLeftPart(const Shaping &s, const std::string &cellText, std::string &out)
{
    const Section &sec = s.sec;
    const FixedDigits &digits = s.digits;
    const double v = s.v, value = s.value;
    const int chosen = s.chosen;
    const bool isNumber = s.isNumber, dateKind = sec.kind == Kind::DateTime;
    const DateParts &parts = s.parts;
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
        const TokenInfo &info = sec.info[k];
        switch (info.kind) {
        case TokenKind::Zero:
        case TokenKind::Question:
        case TokenKind::Hash: {
            bool flushed = false;
            if (info.kind == TokenKind::Zero) {
                if (p > 0)
                    flushDigit('0'), flushed = true;
                else
                    left.Put('0');
            } else if (info.kind == TokenKind::Question) {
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
            break;
        }
        case TokenKind::Comma:
        case TokenKind::Bracket:
            break;
        case TokenKind::At:
            left.Put(isNumber ? PlainNumber(digits) : cellText);
            break;
        case TokenKind::Literal:
            left.Put(info.literal);
            break;
        case TokenKind::Colour:
            left.Put(char(info.value));
            left.Put(char(kPaletteColour));
            break;
        case TokenKind::Elapsed:
            ElapsedText(info, value, piece);
            left.Put(piece);
            break;
        case TokenKind::DateCode:
        case TokenKind::AmPm:
        case TokenKind::AP:
        case TokenKind::JapaneseWeekday:
            DateText(info, tok, parts, sec.ampm, piece);
            left.Put(piece);
            break;
        default:
            left.Put(tok);
            break;
        }
    }
    out.assign(1, char(isNumber && !sec.at ? kNumberMark : kTextMark));
    left.AppendTo(out);
}

// The right part (decimals, the denominator, the exponent), written left to right.
void WriteRightPart(const Shaping &s, bool numeratorShown, std::string &out)
{
    const Section &sec = s.sec;
    const FixedDigits &digits = s.digits;
    const int shownExponent = s.shownExponent;
    const long long numerator = s.numerator, denominator = s.denominator;
    const bool fraction = sec.slash >= 0;
    char exponentText[32];
    char denominatorText[32];
    std::string_view rightDigits = digits.fracPart;
    if (fraction) {
        rightDigits = {};
        if (denominator != 0) {
            const int n = sec.denominatorStartsWithQuestion
                              ? std::snprintf(denominatorText, sizeof denominatorText, "%lld", denominator)
                              : std::snprintf(denominatorText, sizeof denominatorText, "%*lld",
                                              sec.denominatorWidth, denominator);
            rightDigits = std::string_view(denominatorText, std::size_t(n));
        }
    }
    std::size_t q = 0;
    const int start = fraction       ? sec.slash
                      : sec.dot >= 0 ? sec.dot
                      : sec.exp >= 0 ? sec.exp
                                     : int(sec.tokens.size());
    for (int k = start; k < int(sec.tokens.size()); ++k) {
        const std::string &tok = sec.tokens[k];
        const TokenInfo &info = sec.info[k];
        switch (info.kind) {
        case TokenKind::Slash:
            if (!numeratorShown)
                break;
            if ((denominator == 0 && k + 1 < int(sec.tokens.size()) &&
                 sec.info[k + 1].kind == TokenKind::Question) ||
                (numerator == 0 && sec.fixedDenominator > 0))
                out += ' ';
            else
                out += '/';
            break;
        case TokenKind::Dot:
            out += '.';
            break;
        case TokenKind::Zero:
        case TokenKind::Question:
        case TokenKind::Hash: {
            const bool some = q < rightDigits.size();
            const char d = some ? rightDigits[q++] : 0;
            if (info.kind == TokenKind::Zero)
                out += !some || d == ' ' ? '0' : d;
            else if (info.kind == TokenKind::Question)
                out += some ? d : ' ';
            else if (numeratorShown && some && d != ' ')
                out += d;
            break;
        }
        case TokenKind::Exponent: {
            out += tok[0];
            out += shownExponent < 0 ? '-' : '+';
            // Right-aligned with blanks to the placeholder count: the "0" placeholders turn the
            // blanks into zeros.
            char digitsOnly[16];
            const auto r = std::to_chars(digitsOnly, digitsOnly + sizeof digitsOnly, std::abs(shownExponent));
            const int length = int(r.ptr - digitsOnly);
            const int blanks = std::max(0, std::min(sec.exponentDigits, 15) - length);
            std::memset(exponentText, ' ', std::size_t(blanks));
            std::memcpy(exponentText + blanks, digitsOnly, std::size_t(length));
            rightDigits = std::string_view(exponentText, std::size_t(blanks + length));
            // An exponent longer than its placeholders is written whole.
            q = rightDigits.size() > std::size_t(sec.exponentDigits) ? rightDigits.size() - sec.exponentDigits
                                                                     : 0;
            out.append(rightDigits.substr(0, q));
            break;
        }
        case TokenKind::Comma:
        case TokenKind::Bracket:
        case TokenKind::Colour:
        case TokenKind::Elapsed:
            break;
        case TokenKind::Literal:
            out += info.literal;
            break;
        case TokenKind::FixedDenominator:
            if (numerator == 0)
                out.append(tok.size(), ' ');
            else
                out += tok;
            break;
        default:
            out += tok;
            break;
        }
    }
}

// 1904-01-01, serial 0 of the 1904 date system, in the 1900 system's serials.
constexpr double k1904Origin = 1462;

void FormatWith(const ParsedFormat &format, std::string &cell, double value, int doubleMode, int dateMode)
{
    const bool isNumber = cell[0] == 1;
    const int significant = doubleMode ? 15 : 12;
    bool conditional = false;
    const int chosen = ChooseSection(format, isNumber, value, conditional);
    const Section &sec = chosen <= int(format.sections.size()) ? format.sections[chosen - 1] : kEmptySection;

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

    Shaping s(sec);
    s.isNumber = isNumber;
    s.conditional = conditional;
    s.chosen = chosen;
    s.value = value;
    // The calendar (and the weekday and era) of a 1904 book's serial is that of the same day
    // counted from 1900.
    const double serial = dateMode == 1 ? value + k1904Origin : value;
    s.parts.serial = serial;
    if (sec.kind == Kind::DateTime && isNumber)
        s.parts.SetSerial(serial);

    double &v = s.v;
    v = value;
    for (int i = 0; i < sec.thousandsDivisions; ++i)
        v /= 1000;
    // Fractions take the absolute fractional part before "%" scales the value.
    TakeFraction(s);
    if (sec.percent)
        v *= 100;
    if (v != 0 && sec.slash < 0 && sec.exp < 0 && isNumber && !(chosen == 1 && sec.at))
        v += (v < 0 ? -0.5 : 0.5) * Pow10(-sec.decimals);
    if (chosen == 2 && !conditional)
        v = -v;
    TakeDigits(s, significant);

    const std::string cellText = isNumber ? std::string() : cell;
    std::string &out = cell;
    WriteLeftPart(s, cellText, out);

    // Fraction numerator, through the same formatter.
    const bool fraction = sec.slash >= 0;
    const bool numeratorShown = !fraction || sec.numeratorHasZeroOrQuestion || s.numerator != 0;
    if (fraction && numeratorShown) {
        std::string num(1, char(kNumberMark));
        FormatWith(*sec.numeratorParsed, num, double(s.numerator), 0, 0);
        if (!num.empty())
            out.append(num, 1);
    }

    WriteRightPart(s, numeratorShown, out);

    // A negative value rounding to zero before a trailing blank-of-width ("0_)") shows as zero.
    if (out.size() == 5 && out[0] == char(kNumberMark) && out[1] == '-' && out[2] == '0' &&
        out[3] == char(kHiddenChar))
        out = std::string{char(kNumberMark), '0', char(kHiddenChar), ' '};
}

} // namespace

} // namespace view
