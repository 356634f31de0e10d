// Serial dates, eras and the date names of the number formatter.
#include "engine/view/DateParts.h"

#include "platform/text/text.h"

#include <array>
#include <cmath>
#include <vector>

namespace view
{
namespace
{

// Half a second in days (86400 seconds × 2 = 172800), added away from zero so that truncating
// rounds to the nearest second.
constexpr double kHalfSecond = 1.0 / 172800.0;
constexpr double kFirstSerial = -657434; // 0100-01-01
constexpr double kLastSerial = 2958465;  // 9999-12-31

// The shared era table (newest first, 令和 from 2019-05-01), with each era's first serial and
// its names in CP932, made once.
struct EraEntry {
    double firstSerial;
    int firstYear;
    std::string letter, shortName, name;
};

// Built on the first call and kept in a function-local static. EraOf depends on the table keeping
// text::eras()'s order, newest first. Each era's first day is turned into a serial so that eras
// are told apart by serial and not by year.
const std::vector<EraEntry> &Eras()
{
    static const std::vector<EraEntry> table = [] {
        std::vector<EraEntry> out;
        for (const text::Era &e : text::eras())
            out.push_back({*PartsToSerial(e.first.year, e.first.month, e.first.day, 0, 0, 0), e.first.year,
                           std::string(1, e.letter), text::toCp932(e.shortName), text::toCp932(e.name)});
        return out;
    }();
    return table;
}

// The era in force on a serial: the newest whose first day is not after it; the oldest for
// days before all of them.
const EraEntry &EraOf(double serial)
{
    // Eras are compared by day, not by year. In 2019, a day before the newest era's first serial
    // still gets the era before it, whose firstYear gives EraYear its count.
    const auto &eras = Eras();
    for (const EraEntry &e : eras)
        if (e.firstSerial <= serial)
            return e;
    return eras.back();
}

// Turns each UTF-8 name into CP932 once; the callers keep the result in a function-local static.
template <std::size_t N> std::array<std::string, N> Cp932Table(const char *const (&utf8)[N])
{
    std::array<std::string, N> out;
    for (std::size_t i = 0; i < N; ++i)
        out[i] = text::toCp932(utf8[i]);
    return out;
}

// Index 0 is January. MonthLetter and the other name functions index these arrays directly, so
// callers must pass 0-11 for months and 0-6 for weekdays.
constexpr const char *kMonthLetters[] = {"J", "F", "M", "A", "M", "J", "J", "A", "S", "O", "N", "D"};
constexpr const char *kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Saturday first, matching Weekday(), where serial 0 gives 0.
constexpr const char *kWeekdayAbbreviations[] = {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};
constexpr const char *kWeekdayNames[] = {"Saturday",  "Sunday",   "Monday", "Tuesday",
                                         "Wednesday", "Thursday", "Friday"};
constexpr const char *kJapaneseWeekdayLetters[] = {"土", "日", "月", "火", "水", "木", "金"};
constexpr const char *kJapaneseWeekdayNames[] = {"土曜日", "日曜日", "月曜日", "火曜日",
                                                 "水曜日", "木曜日", "金曜日"};

} // namespace

DateParts::DateParts(int y, int m, int d, int h, int mi, int s)
{
    // The parts are stored only when PartsToSerial accepts them. The uint16 casts are in range
    // because it has already checked year 0-9999 and the other fields.
    if (auto serialDate = PartsToSerial(y, m, d, h, mi, s)) {
        serial = *serialDate;
        year = std::uint16_t(y);
        month = std::uint16_t(m);
        day = std::uint16_t(d);
        hour = std::uint16_t(h);
        minute = std::uint16_t(mi);
        second = std::uint16_t(s);
    }
}

void DateParts::SetSerial(double serialDate)
{
    // serial keeps the workbook value; only the split is shifted. So Weekday and the era lookup
    // use the unshifted serial. Example: 59 + 1 = 60 in the OLE count, which is 1900-02-28, and
    // serial 60 is not shifted, so it also gives 1900-02-28.
    serial = serialDate;
    SerialToParts(serialDate < 60 ? serialDate + 1 : serialDate, *this);
}

int DateParts::EraYear() const
{
    return year - EraOf(serial).firstYear + 1;
}

std::string DateParts::EraName(int codeLength) const
{
    const EraEntry &e = EraOf(serial);
    return codeLength <= 1 ? e.letter : codeLength == 2 ? e.shortName : e.name;
}

int DateParts::Weekday() const
{
    const double rounded = serial + (serial < 0 ? -kHalfSecond : kHalfSecond);
    // The negated test also catches NaN. A NaN or a magnitude of 1e15 or more gives 0 (Saturday)
    // instead of an out-of-range cast to long long.
    if (!(std::fabs(rounded) < 1e15))
        return 0;
    const long long days = static_cast<long long>(std::trunc(rounded));
    // C++ % keeps the sign of the dividend, so -1 % 7 is -1; adding 7 and taking % again gives 6
    // (Friday), a floor modulo.
    return static_cast<int>(((days % 7) + 7) % 7);
}

bool SerialToParts(double serial, DateParts &parts)
{
    // Written as a negated range test so that NaN fails too.
    if (!(serial >= kFirstSerial && serial <= kLastSerial))
        return false;
    const double rounded = serial + (serial < 0 ? -kHalfSecond : kHalfSecond);
    const double whole = std::trunc(rounded);
    if (whole > kLastSerial)
        return false;
    // Both magnitudes are used, so a negative serial's fraction counts forward from its midnight.
    // Example: -1.25 rounds to -1.2500058 and whole is -1; 0.2500058 × 86400 is 21600.5, truncated
    // to 21600 seconds, which is 06:00:00.
    const long seconds = static_cast<long>((std::fabs(rounded) - std::fabs(whole)) * 86400.0);
    const text::Date date = text::fromSerial(whole).date;
    parts.year = std::uint16_t(date.year);
    parts.month = std::uint16_t(date.month);
    parts.day = std::uint16_t(date.day);
    parts.hour = std::uint16_t(seconds / 3600);
    parts.minute = std::uint16_t(seconds / 60 % 60);
    parts.second = std::uint16_t(seconds % 60);
    return true;
}

std::optional<double> PartsToSerial(int year, int month, int day, int hour, int minute, int second)
{
    if (year > 9999 || year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    // Gregorian rule: 1900 is not leap (divisible by 100, not by 400), so 1900-02-29 is refused;
    // 2000 is leap.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The bool adds 1, giving February 29 days only in a leap year.
    if (day > kDays[month - 1] + (month == 2 && leap))
        return std::nullopt;
    return text::toSerial({{year, month, day}, hour, minute, second});
}

std::string_view MonthLetter(int i)
{
    return kMonthLetters[i];
}
std::string_view MonthAbbreviation(int i)
{
    return kMonthAbbreviations[i];
}
std::string_view MonthName(int i)
{
    return kMonthNames[i];
}
std::string_view WeekdayAbbreviation(int w)
{
    return kWeekdayAbbreviations[w];
}
std::string_view WeekdayName(int w)
{
    return kWeekdayNames[w];
}

std::string_view JapaneseWeekdayLetter(int w)
{
    static const auto table = Cp932Table(kJapaneseWeekdayLetters);
    return table[w];
}

std::string_view JapaneseWeekdayName(int w)
{
    static const auto table = Cp932Table(kJapaneseWeekdayNames);
    return table[w];
}

} // namespace view
