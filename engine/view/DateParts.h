// Serial dates split into calendar parts for the number formatter, with the Japanese eras and
// the month and weekday names that date formats show. Serial dates count days from 1899-12-30
// (day 0) with the time of day as the fraction, as OLE Automation dates do; a negative serial's
// fraction is still a time after midnight of its day (-1.25 is 1899-12-29 06:00).
//
// Names are code page 932 text, as everything the view draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace view
{

struct DateParts {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    double serial = 0;

    DateParts() = default;
    explicit DateParts(double serialDate) { SetSerial(serialDate); }
    // Through PartsToSerial; parts it refuses leave serial 0 and the parts unset.
    DateParts(int y, int m, int d, int h = 0, int mi = 0, int s = 0);

    // Serials below 60 move one day on, because the workbook calendar counts a 29 February
    // 1900 that never was: serial 1 is 1900-01-01 and both 59 and 60 are 1900-02-28. A serial
    // outside SerialToParts' range keeps the previous parts.
    void SetSerial(double serialDate);

    // The year within the era in force (1 for its first year); before 1868 the count of the
    // oldest era runs on below 1.
    int EraYear() const;
    // The era's letter (codeLength 1), short name (2) or full name (3 and more).
    std::string EraName(int codeLength) const;
    // 0 = Saturday ... 6 = Friday, from the whole days of the serial; serial 0 is a Saturday
    // and days before it count back through the week (a floor modulo).
    int Weekday() const;
};

// The OLE Automation split of a serial date (proleptic Gregorian calendar), rounded to the
// nearest second. Fails (false, parts untouched) outside -657434 (year 100) .. 2958465
// (9999-12-31).
bool SerialToParts(double serial, DateParts &parts);

// The serial of a calendar day and time; nullopt for a year above 9999, a month outside 1-12,
// a day that the month does not have, an hour above 23, a minute or second above 59.
std::optional<double> PartsToSerial(int year, int month, int day, int hour, int minute, int second);

// Name tables, index 0 first; the weekday tables start with Saturday.
std::string_view MonthLetter(int monthIndex);
std::string_view MonthAbbreviation(int monthIndex);
std::string_view MonthName(int monthIndex);
std::string_view WeekdayAbbreviation(int weekday);   // "Sat"
std::string_view WeekdayName(int weekday);           // "Saturday"
std::string_view JapaneseWeekdayLetter(int weekday); // "土", CP932
std::string_view JapaneseWeekdayName(int weekday);   // "土曜日", CP932

} // namespace view
