// The short way mirrors the general layout step for step (see FormatWith in NumberFormat.cpp):
// the same half-unit added before the digits are cut, the same 12 of 13 printed digits, the sign
// at the leftmost placeholder, padding zeros without group separators, "#" silent on a lone zero.
// Any case it does not cover goes the general way.
#include "engine/view/NumberFormatFast.h"

#include "engine/view/DisplayText.h"
#include "engine/view/NumberDigits.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace view
{
namespace
{

constexpr std::uint64_t kPow10[] = {1ULL,
                                    10ULL,
                                    100ULL,
                                    1000ULL,
                                    10000ULL,
                                    100000ULL,
                                    1000000ULL,
                                    10000000ULL,
                                    100000000ULL,
                                    1000000000ULL,
                                    10000000000ULL,
                                    100000000000ULL,
                                    1000000000000ULL,
                                    10000000000000ULL,
                                    100000000000000ULL,
                                    1000000000000000ULL,
                                    10000000000000000ULL,
                                    100000000000000000ULL,
                                    1000000000000000000ULL,
                                    10000000000000000000ULL};

// x / 10^n for n in 0..19 through a divisor known when compiled: a multiplication, where a
// division by a value read at run time costs more than all the rest of a cell.
template <std::size_t... N> constexpr auto MakeDividers(std::index_sequence<N...>)
{
    return std::array<std::uint64_t (*)(std::uint64_t), sizeof...(N)>{
        [](std::uint64_t x) { return x / kPow10[N]; }...};
}
constexpr auto kDividers = MakeDividers(std::make_index_sequence<std::size(kPow10)>());

std::uint64_t DivPow10(std::uint64_t x, int n)
{
    return kDividers[std::size_t(n)](x);
}

// Half a unit of the last decimal, computed as the general way computes it.
constexpr double kHalfUnit[] = {0.5 * (1.0 / 1e0), 0.5 * (1.0 / 1e1), 0.5 * (1.0 / 1e2),
                                0.5 * (1.0 / 1e3), 0.5 * (1.0 / 1e4), 0.5 * (1.0 / 1e5),
                                0.5 * (1.0 / 1e6), 0.5 * (1.0 / 1e7), 0.5 * (1.0 / 1e8)};

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                              1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21};

// Placeholders beyond this many are left to the general way, so a cell fits a small buffer.
constexpr int kMaxPlaceholders = 40;
constexpr int kMaxDecimals = 8;

bool IsPlain(TokenKind kind)
{
    return kind == TokenKind::Literal || kind == TokenKind::Copy;
}

const std::string &PlainText(const Section &s, int k)
{
    return s.info[k].kind == TokenKind::Literal ? s.info[k].literal : s.tokens[k];
}

double Pow10(int n)
{
    if (n >= 0 && n < 22)
        return kPowers[n];
    if (n < 0 && -n < 22)
        return 1.0 / kPowers[-n];
    return std::pow(10.0, n);
}

// "0.000E+00": the exponent of the value's first digit, then the value moved by half a unit of
// the last decimal shown and printed again, as the general way does.
bool ExponentLayout(const Section &sec, double v, std::string &cell)
{
    const FixedPlan &plan = sec.fixed;
    const int decimals = sec.decimals;
    std::uint64_t q = 0;
    int exponent = 0;
    bool negative = false;
    if (v != 0) {
        if (!Digits13(v, q, exponent))
            return false;
        const double moved = v + (v < 0 ? -0.5 : 0.5) * Pow10(exponent - decimals);
        if (!Digits13(moved, q, exponent))
            return false;
        negative = moved < 0;
    }
    char text[48];
    char *out = text;
    if (negative)
        *out++ = '-';
    *out++ = char('0' + q / kPow10[12]);
    if (plan.dot)
        *out++ = '.';
    std::uint64_t shown = DivPow10(q, 12 - decimals);
    for (int i = decimals - 1; i >= 0; --i, shown /= 10)
        out[i] = char('0' + shown % 10);
    out += decimals;
    *out++ = plan.exponentLetter;
    *out++ = exponent < 0 ? '-' : '+';
    char magnitude[8];
    const auto r =
        std::to_chars(magnitude, magnitude + sizeof magnitude, exponent < 0 ? -exponent : exponent);
    for (int pad = plan.exponentDigits - int(r.ptr - magnitude); pad > 0; --pad)
        *out++ = '0';
    out = std::copy(magnitude, r.ptr, out);

    const std::size_t length = std::size_t(out - text);
    cell.resize(1 + plan.prefix.size() + length + plan.suffix.size());
    char *to = cell.data();
    *to++ = char(kNumberMark);
    to = std::copy(plan.prefix.begin(), plan.prefix.end(), to);
    to = std::copy(text, out, to);
    std::copy(plan.suffix.begin(), plan.suffix.end(), to);
    return true;
}

} // namespace

void PlanFixedLayout(Section &s)
{
    FixedPlan plan;
    if (s.kind != Kind::Numeric || s.slash >= 0 || s.at || s.condition != Condition::None ||
        s.thousandsDivisions != 0 || s.decimals > kMaxDecimals || s.integers > kMaxPlaceholders)
        return;
    // Prefix, integer placeholders (with group commas), point and "0" decimals, exponent and its
    // "0" digits, suffix.
    enum { Prefix, Integer, Decimal, Exponent, Suffix } at = Prefix;
    int decimals = 0;
    for (int k = 0; k < int(s.tokens.size()); ++k) {
        const TokenKind kind = s.info[k].kind;
        const bool placeholder = kind == TokenKind::Zero || kind == TokenKind::Hash;
        switch (at) {
        case Prefix:
            if (placeholder) {
                at = Integer;
                plan.integerPlaceholders += s.tokens[k][0];
            } else if (IsPlain(kind)) {
                plan.prefix += PlainText(s, k);
            } else {
                return;
            }
            break;
        case Integer:
            if (placeholder) {
                plan.integerPlaceholders += s.tokens[k][0];
            } else if (kind == TokenKind::Comma) {
            } else if (kind == TokenKind::Dot && k == s.dot) {
                at = Decimal;
                plan.dot = true;
            } else if (kind == TokenKind::Exponent) {
                at = Exponent;
                plan.exponentLetter = s.tokens[k][0];
            } else if (IsPlain(kind)) {
                at = Suffix;
                plan.suffix += PlainText(s, k);
            } else {
                return;
            }
            break;
        case Decimal:
            if (kind == TokenKind::Zero) {
                ++decimals;
            } else if (kind == TokenKind::Exponent) {
                at = Exponent;
                plan.exponentLetter = s.tokens[k][0];
            } else if (IsPlain(kind)) {
                at = Suffix;
                plan.suffix += PlainText(s, k);
            } else {
                return;
            }
            break;
        case Exponent:
            if (kind == TokenKind::Zero) {
                ++plan.exponentDigits;
            } else if (IsPlain(kind)) {
                at = Suffix;
                plan.suffix += PlainText(s, k);
            } else {
                return;
            }
            break;
        case Suffix:
            if (!IsPlain(kind))
                return;
            plan.suffix += PlainText(s, k);
            break;
        }
    }
    if (at == Prefix || decimals != s.decimals || int(plan.integerPlaceholders.size()) != s.integers ||
        s.leftmostIntegerPlaceholder < 0)
        return;
    // With an exponent: one "0" before the point, so the exponent steps by one, and no grouping.
    if ((s.exp >= 0) != (plan.exponentLetter != 0))
        return;
    if (s.exp >= 0 &&
        (plan.integerPlaceholders != "0" || s.grouping || plan.exponentDigits != s.exponentDigits ||
         plan.exponentDigits < 1 || plan.exponentDigits > 15))
        return;
    plan.usable = true;
    s.fixed = std::move(plan);
}

bool FormatFixedLayout(const ParsedFormat &format, std::string &cell, double value)
{
    const int sectionCount = int(format.sections.size());
    // A first section opening with "[" may hold conditions, which choose sections otherwise.
    if (!std::isfinite(value) || (!format.sections[0].text.empty() && format.sections[0].text[0] == '['))
        return false;
    const int chosen = value < 0 && sectionCount >= 2 ? 2 : value == 0 && sectionCount >= 3 ? 3 : 1;
    // The zero section shows "#" differently; it is rare enough to go the general way.
    if (chosen == 3)
        return false;
    const Section &sec = format.sections[chosen - 1];
    const FixedPlan &plan = sec.fixed;
    if (!plan.usable)
        return false;

    const int decimals = sec.decimals;
    double v = value;
    if (sec.percent)
        v *= 100;
    if (plan.exponentLetter != 0)
        return ExponentLayout(sec, chosen == 2 ? -v : v, cell);
    if (v != 0)
        v += v < 0 ? -kHalfUnit[decimals] : kHalfUnit[decimals];
    if (chosen == 2)
        v = -v;

    // The digits shown, as one integer: the value x 10^decimals, cut after 12 significant
    // digits of its 13-digit print.
    std::uint64_t shown = 0;
    if (v != 0) {
        std::uint64_t q = 0;
        int exponent = 0;
        if (!Digits13(v, q, exponent))
            return false;
        q /= 10;
        const int scale = decimals - (11 - exponent);
        if (scale > 7)
            return false;
        shown = scale >= 0 ? q * kPow10[scale] : -scale < 20 ? DivPow10(q, -scale) : 0;
    }
    const bool negative = std::signbit(v);
    const std::uint64_t whole = DivPow10(shown, decimals);
    std::uint64_t fraction = shown - whole * kPow10[decimals];

    char digits[24];
    int p = 0;
    for (std::uint64_t n = whole;; n /= 10) {
        digits[p++] = char('0' + n % 10); // units first
        if (n < 10)
            break;
    }
    const bool intIsZero = whole == 0;

    // Right to left into the end of `left`.
    char left[2 * kMaxPlaceholders + 32];
    char *w = left + sizeof left;
    int next = 0, groupCount = 0;
    auto flushDigit = [&] {
        *--w = digits[next++];
        --p;
        ++groupCount;
        if (sec.grouping && groupCount % 3 == 0 && p > 0)
            *--w = ',';
    };
    const std::string &placeholders = plan.integerPlaceholders;
    for (int j = int(placeholders.size()) - 1; j >= 0; --j) {
        bool flushed = false;
        if (placeholders[j] == '0') {
            if (p > 0)
                flushDigit(), flushed = true;
            else
                *--w = '0';
        } else if (!(p == 1 && intIsZero) && p > 0) {
            flushDigit(), flushed = true;
        }
        if (j == 0) {
            while (flushed && p > 0)
                flushDigit();
            if (negative)
                *--w = '-';
        }
    }
    const std::size_t leftLength = std::size_t(left + sizeof left - w);

    char right[kMaxDecimals + 1];
    std::size_t rightLength = 0;
    if (plan.dot) {
        right[rightLength++] = '.';
        for (int i = decimals - 1; i >= 0; --i, fraction /= 10)
            right[rightLength + std::size_t(i)] = char('0' + fraction % 10);
        rightLength += std::size_t(decimals);
    }

    cell.resize(1 + plan.prefix.size() + leftLength + rightLength + plan.suffix.size());
    char *out = cell.data();
    *out++ = char(kNumberMark);
    out = std::copy(plan.prefix.begin(), plan.prefix.end(), out);
    out = std::copy(w, w + leftLength, out);
    out = std::copy(right, right + rightLength, out);
    std::copy(plan.suffix.begin(), plan.suffix.end(), out);

    // A negative value rounding to zero before a trailing blank-of-width ("0_)") shows as zero.
    if (cell.size() == 5 && cell[1] == '-' && cell[2] == '0' && cell[3] == char(kHiddenChar))
        cell = std::string{char(kNumberMark), '0', char(kHiddenChar), ' '};
    return true;
}

} // namespace view
