/*
 * Converts a Value to text, a 32-bit whole number or a floating number, raising VB errors 94, 13
 * and 6. Text reads as a number only when all of it does, and the long conversion rounds half to
 * even.
 */
#include "platform/db/JetErrors.h"
#include "platform/db/db.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace db
{

namespace
{

std::optional<double> ReadNumber(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    // from_chars rejects a leading plus, so it is dropped here. Only spaces are trimmed; "1e3"
    // reads, while "inf" and "12x" do not.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::int32_t RoundToLong(double d)
{
    // VB rounds half to even when it makes a whole number.
    const double r = std::nearbyint(d);
    // The negated range test also sends NaN to error 6; in the default rounding mode 2.5 gives 2
    // and 3.5 gives 4.
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        ThrowJet(6);
    return static_cast<std::int32_t>(r);
}

} // namespace

std::string Value::AsText() const
{
    if (IsNull())
        return {};
    if (IsInteger())
        return std::to_string(Integer());
    if (IsDouble()) {
        char buf[32];
        // %.15G keeps 15 significant digits: 0.1+0.2 prints 0.3 and 1e20 prints 1E+20.
        std::snprintf(buf, sizeof buf, "%.15G", Double());
        return buf;
    }
    return Text();
}

std::int32_t Value::AsLong() const
{
    if (IsNull())
        ThrowJet(94);
    if (IsInteger()) {
        const auto v = Integer();
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            ThrowJet(6);
        return static_cast<std::int32_t>(v);
    }
    return RoundToLong(AsDouble());
}

double Value::AsDouble() const
{
    if (IsNull())
        ThrowJet(94);
    if (IsInteger())
        return static_cast<double>(Integer());
    if (IsDouble())
        return Double();
    auto d = ReadNumber(Text());
    if (!d)
        ThrowJet(13);
    return *d;
}

} // namespace db
