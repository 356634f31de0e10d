// Dates: the program's "yyyymmdd" and "yyyy/mm/dd" forms, VB date parsing and formatting, the
// Japanese eras and OLE serial dates.
#include "platform/text/text.h"

#include "platform/RunTimeError.h"
#include "platform/fork/fork.h"

#include <array>
#include <cmath>
#include <ctime>
#include <mutex>

namespace text
{
namespace
{

// Days since 1970-01-01 of a proleptic Gregorian date.
long daysFromCivil(int y, int m, int d)
{
    // Counting the year from March puts the leap day at its end: January and February belong to
    // the year before, so for 2000-02-29 y becomes 1999.
    y -= m <= 2;
    // Floor division into 400-year eras of 146097 days each; subtracting 399 first makes negative
    // years round down rather than toward zero.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day of the year counted from March 1; the (153 * n + 2) / 5 term adds up the month lengths
    // from March. For April 1: (153 * 1 + 2) / 5 + 0 = 31.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset makes 1970-01-01 return 0: there y = 1969, era = 4, yoe = 369, doy = 306, doe =
    // 135080, and 4 * 146097 + 135080 = 719468.
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: it shifts to the same March-based epoch, finds the era, the year
// within it, the day of the year and the month, then moves January and February into the following
// civil year.
Date civilFromDays(long z)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // The subtractions take out the leap days held in doe, so that dividing by 365 gives the year
    // within the era, 0..399, even on the era's last day.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0..9 are March..December, and 10 and 11 are January and
    // February.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// Day number of serial 0, the offset toSerial and fromSerial apply; serial 1 is then 1899-12-31.
const long kSerialZero = daysFromCivil(1899, 12, 30);

// Newest first: eraOf returns the first era starting on or before the date, which is right only in
// this order; takeEra tries the eras in the same order.
constexpr std::array<Era, 5> kEras{{
    {'R', "令", "令和", {2019, 5, 1}},
    {'H', "平", "平成", {1989, 1, 8}},
    {'S', "昭", "昭和", {1926, 12, 25}},
    {'T', "大", "大正", {1912, 7, 30}},
    {'M', "明", "明治", {1868, 1, 1}},
}};

// m must be 1..12, as it indexes kDays directly; 1900 gives February 28 days and 2000 gives 29.
int daysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return kDays[m - 1];
}

// Pads to at least two characters: 7 gives "07", while 123 stays "123".
std::string twoDigits(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// 987 becomes "0987"; longer numbers stay as they are.
std::string fourDigits(int v)
{
    std::string s = std::to_string(v);
    while (s.size() < 4)
        s.insert(s.begin(), '0');
    return s;
}

// Weekday 0 = Sunday.
int weekday(const Date &d)
{
    long days = daysFromCivil(d.year, d.month, d.day); // 1970-01-01 was a Thursday
    // days % 7 is negative before 1970; adding 7 keeps it non-negative, and the 4 makes day 0, a
    // Thursday, give 4.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

// True when the next date code after `from` is a second ("mm:ss" is minutes and seconds).
bool secondFollows(std::string_view pattern, size_t from)
{
    for (size_t i = from; i < pattern.size(); ++i) {
        // Setting bit 0x20 folds ASCII capitals to lower case, so "S" and "s" both count.
        char k = static_cast<char>(pattern[i] | 0x20);
        if (k == 's')
            return true;
        // Any other date or time code, or a quoted literal, ends the search: in "h:mm:ss" the mm
        // is followed by s, while in "mm/dd" the d comes first.
        if (std::string_view("ymdhngea\"").find(k) != std::string_view::npos)
            return false;
    }
    return false;
}

// --- parsing ---

// The text with full-width digits, letters and signs narrowed and blanks trimmed.
std::u32string normalised(std::string_view s)
{
    // Cursor compares only with ASCII '0'..'9', so narrowing first is what lets full-width digits
    // parse.
    std::u32string u = toUtf32(toNarrow(trimWide(s)));
    return u;
}

// Reading position over the normalised text, shared by takeEra, takeDate and takeTime as they read
// in turn.
struct Cursor {
    std::u32string_view s;
    size_t i = 0;

    bool atEnd() const { return i >= s.size(); }
    // Gives 0 at the end, so take(c) fails there without reading past the text.
    char32_t peek() const { return atEnd() ? 0 : s[i]; }
    bool take(char32_t c)
    {
        if (peek() != c)
            return false;
        ++i;
        return true;
    }
    bool take(std::u32string_view word)
    {
        if (s.substr(i, word.size()) != word)
            return false;
        i += word.size();
        return true;
    }
    void skipBlanks()
    {
        while (peek() == U' ')
            ++i;
    }
    // A run of 1..maxDigits digits; -1 when there is none.
    int number(size_t maxDigits, size_t *count = nullptr)
    {
        size_t start = i;
        long v = 0;
        while (i < s.size() && s[i] >= U'0' && s[i] <= U'9' && i - start < maxDigits)
            v = v * 10 + (s[i++] - U'0');
        if (count)
            *count = i - start;
        // A digit right after the limit fails the whole run: "12345" read with number(4) gives -1
        // rather than 1234 and a stray 5.
        if (i == start || (i < s.size() && s[i] >= U'0' && s[i] <= U'9'))
            return -1;
        return static_cast<int>(v);
    }
};

// Tries each era's full name, then its short name, then its letter in either case; the letter
// counts only when a digit follows it, so "H31" is Heisei but a lone "h" matches no era and leaves
// the cursor unmoved.
const Era *takeEra(Cursor &c)
{
    for (const Era &e : kEras) {
        std::u32string name = toUtf32(e.name);
        std::u32string shortName = toUtf32(e.shortName);
        if (c.take(std::u32string_view(name)) || c.take(std::u32string_view(shortName)))
            return &e;
        char32_t k = c.peek();
        if (k == static_cast<char32_t>(e.letter) || k == static_cast<char32_t>(e.letter | 0x20)) {
            if (c.i + 1 < c.s.size() && c.s[c.i + 1] >= U'0' && c.s[c.i + 1] <= U'9') {
                ++c.i;
                return &e;
            }
        }
    }
    return nullptr;
}

// Reads h:mm or h:mm:ss with an optional AM or PM mark, written in English or Japanese, after
// blanks.
bool takeTime(Cursor &c, DateTime &t)
{
    size_t save = c.i;
    int h = c.number(2);
    if (h < 0 || !c.take(U':')) {
        // Rewinding only when no "hour:" prefix is found is what lets parseDate try a date on the
        // same text, as in "2024/1/2".
        c.i = save;
        return false;
    }
    int m = c.number(2);
    int s = 0;
    if (m < 0)
        return false;
    if (c.take(U':')) {
        s = c.number(2);
        if (s < 0)
            return false;
    }
    c.skipBlanks();
    bool pm = false, am = false;
    if (c.take(U"PM") || c.take(U"pm") || c.take(U"午後"))
        pm = true;
    else if (c.take(U"AM") || c.take(U"am") || c.take(U"午前"))
        am = true;
    // With a mark the hour must be 1..12: "12:30 AM" becomes 0:30, "1:00 PM" becomes 13:00, and
    // "13:00 PM" fails.
    if ((am || pm) && (h < 1 || h > 12))
        return false;
    if (pm && h < 12)
        h += 12;
    if (am && h == 12)
        h = 0;
    if (h > 23 || m > 59 || s > 59)
        return false;
    t.hour = h;
    t.minute = m;
    t.second = s;
    return true;
}

// Up to two digits pivot at 30: 29 gives 2029 and 30 gives 1930; "0029", with four digits, stays
// year 29 and later fails isValidDate.
int fullYear(int y, size_t digits)
{
    if (digits <= 2)
        return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

// Reads year, month and day joined by '/', '-' or '.', or the 年 月 日 form, with an optional era in
// front; two numbers alone are read as month and day or as year and month.
bool takeDate(Cursor &c, Date &d)
{
    const Era *era = takeEra(c);
    size_t digits1 = 0;
    // 元 marks an era's first year, so 令和元年 gives a = 1 without reading digits.
    int a = era && c.take(U'元') ? 1 : c.number(4, &digits1);
    if (era && digits1 == 0 && a == 1)
        digits1 = 1;
    if (a < 0)
        return false;
    char32_t sep = c.peek();
    // The kanji form must have 月 after the month; the day with 日 is optional and defaults to 1.
    bool kanji = sep == U'年';
    if (!kanji && sep != U'/' && sep != U'-' && sep != U'.')
        return false;
    ++c.i;
    int b = c.number(2);
    if (b < 0 || (kanji && !c.take(U'月')))
        return false;
    int day = -1;
    if (kanji) {
        day = c.number(2);
        if (day >= 0 && !c.take(U'日'))
            return false;
        if (day < 0)
            day = 1;
    } else if (c.take(sep)) {
        day = c.number(2);
        if (day < 0)
            return false;
    }
    int year;
    if (day < 0) {
        // Two numbers: a month and day of this year, or a year and month when the first
        // cannot be a month.
        if (era || digits1 > 2 || a > 12) {
            // Era years count from 1: 平成31 gives 1989 + 31 - 1 = 2019.
            year = era ? era->first.year + a - 1 : fullYear(a, digits1);
            day = 1;
        } else {
            year = today().year;
            day = b;
            b = a;
        }
    } else {
        year = era ? era->first.year + a - 1 : fullYear(a, digits1);
    }
    d = {year, b, day};
    // Rejects what passed the syntax but is no real date, such as 2/30.
    return isValidDate(d);
}

} // namespace

bool isValidDate(const Date &d)
{
    // Only years 100..9999 are accepted; the day is checked against the month's length, leap years
    // included.
    return d.year >= 100 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= daysInMonth(d.year, d.month);
}

namespace
{
std::optional<DateTime> &fixedNow()
{
    // When set, now() returns this moment, and through today() it also sets the year that
    // parseDate gives a bare month and day.
    static std::optional<DateTime> moment;
    return moment;
}
} // namespace

void setFixedNow(std::optional<DateTime> moment)
{
    // Passing std::nullopt returns now() to the system clock.
    fixedNow() = moment;
}

namespace
{

// The C library takes a lock of its time zone in every localtime_r, and a fork's child gets it as
// the parent's threads left it: held across forks instead, so a child's clock never waits for good.
std::mutex clockLock;
const forks::HeldAcrossForks<std::mutex> clockLockAcrossForks{clockLock, forks::Rank::codePage};

} // namespace

DateTime now()
{
    if (fixedNow())
        return *fixedNow();
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    {
        const std::lock_guard<std::mutex> hold(clockLock);
        localtime_r(&t, &tm);
    }
    // tm_year counts from 1900 and tm_mon from 0.
    return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Date today()
{
    return now().date;
}

std::string formatYyyymmdd(const Date &d)
{
    // 2024-03-05 gives "20240305".
    return fourDigits(d.year) + twoDigits(d.month) + twoDigits(d.day);
}

std::string formatSlashed(const Date &d)
{
    return fourDigits(d.year) + "/" + twoDigits(d.month) + "/" + twoDigits(d.day);
}

std::optional<Date> parseYyyymmdd(std::string_view s)
{
    if (s.size() != 8)
        return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9')
            return std::nullopt;
    // std::stoi cannot fail here: the check above leaves only ASCII digits, at most four per
    // field.
    auto num = [&](size_t at, size_t n) { return std::stoi(std::string(s.substr(at, n))); };
    Date d{num(0, 4), num(4, 2), num(6, 2)};
    if (!isValidDate(d))
        return std::nullopt;
    return d;
}

std::optional<DateTime> parseDate(std::string_view s)
{
    std::u32string u = normalised(s);
    if (u.empty())
        return std::nullopt;
    Cursor c{u};
    DateTime t;
    // A time alone gets serial 0's date, 1899-12-30, so its serial value is just the fraction of
    // the day.
    if (takeTime(c, t)) {
        t.date = {1899, 12, 30};
    } else {
        if (!takeDate(c, t.date))
            return std::nullopt;
        c.skipBlanks();
        // After a date only blanks and a single time may follow; anything else left over rejects
        // the whole text.
        if (!c.atEnd() && !takeTime(c, t))
            return std::nullopt;
    }
    c.skipBlanks();
    if (!c.atEnd())
        return std::nullopt;
    return t;
}

bool isDate(std::string_view s)
{
    return parseDate(s).has_value();
}

DateTime cDate(std::string_view s)
{
    auto t = parseDate(s);
    // Text that does not parse raises run-time error 13 with its standard message.
    if (!t)
        throw RunTimeError(13, vbErrorMessage(13));
    return *t;
}

std::span<const Era> eras()
{
    return kEras;
}

const Era *eraOf(const Date &d)
{
    for (const Era &e : kEras)
        if (d >= e.first)
            return &e;
    // Dates before 1868-01-01 have no era.
    return nullptr;
}

int eraYear(const Date &d)
{
    const Era *e = eraOf(d);
    // 2019-05-01 gives 1 for 令和; a date without an era gives its plain year.
    return e ? d.year - e->first.year + 1 : d.year;
}

std::string eraDate(const Date &d)
{
    // 2019-05-01 gives "令和1年5月1日": ggg is the full era name, and a single e is the era year
    // without padding.
    return formatDate(DateTime{d}, "ggge年m月d日");
}

// Walks the pattern in runs of one letter, case ignored; a code that uses only part of a run
// shortens run, so the rest is read again as the next code.
std::string formatDate(const DateTime &t, std::string_view pattern)
{
    static constexpr const char *kMonthAbbr[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr const char *kMonthNames[] = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
    static constexpr const char *kDayAbbr[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char *kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
    static constexpr const char *kDayKanji[] = {"日", "月", "火", "水", "木", "金", "土"};

    const Date &d = t.date;
    const bool known = isValidDate(d);
    const Era *era = known ? eraOf(d) : nullptr;
    std::string out;
    bool afterHour = false;
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && (pattern[i + run] | 0x20) == (c | 0x20))
            ++run;
        char k = static_cast<char>(c | 0x20);
        // Quoted text is copied as it is; an unclosed quote takes the rest of the pattern.
        if (c == '"') {
            size_t end = pattern.find('"', i + 1);
            if (end == std::string_view::npos)
                end = pattern.size();
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // A backslash copies the next character; a backslash at the very end is copied itself.
        if (c == '\\' && i + 1 < pattern.size()) {
            out += pattern[i + 1];
            i += 2;
            continue;
        }
        if (k == 'y') {
            // yyy and yyyy both give the four-digit year; in "yyyyy" the fifth y is read again
            // alone as the day of the year, so February 1 gives 32.
            if (run >= 3)
                out += fourDigits(d.year), run = std::min<size_t>(run, 4);
            else if (run == 2)
                out += twoDigits(d.year % 100);
            else
                out +=
                    std::to_string(daysFromCivil(d.year, d.month, d.day) - daysFromCivil(d.year, 1, 1) + 1);
        } else if (k == 'm') {
            // m means minutes after an h code or before an s, as in "h:mm" or "mm:ss"; otherwise
            // it is the month, with mmm and mmmm as English names.
            if ((afterHour || secondFollows(pattern, i + run)) && run <= 2) {
                out += run == 2 ? twoDigits(t.minute) : std::to_string(t.minute);
            } else if (run >= 4 && known) {
                out += kMonthNames[d.month - 1], run = 4;
            } else if (run == 3 && known) {
                out += kMonthAbbr[d.month - 1];
            } else {
                run = std::min<size_t>(run, 2);
                out += run == 2 ? twoDigits(d.month) : std::to_string(d.month);
            }
        } else if (k == 'd') {
            if (run >= 4 && known)
                out += kDayNames[weekday(d)], run = 4;
            else if (run == 3 && known)
                out += kDayAbbr[weekday(d)];
            else {
                run = std::min<size_t>(run, 2);
                out += run == 2 ? twoDigits(d.day) : std::to_string(d.day);
            }
        } else if (k == 'a' && run >= 3 && known) {
            out += kDayKanji[weekday(d)];
            if (run >= 4)
                out += "曜日", run = 4;
        } else if (k == 'h') {
            run = std::min<size_t>(run, 2);
            out += run == 2 ? twoDigits(t.hour) : std::to_string(t.hour);
        } else if (k == 'n') {
            run = std::min<size_t>(run, 2);
            out += run == 2 ? twoDigits(t.minute) : std::to_string(t.minute);
        } else if (k == 's') {
            run = std::min<size_t>(run, 2);
            out += run == 2 ? twoDigits(t.second) : std::to_string(t.second);
        } else if (k == 'g') {
            run = std::min<size_t>(run, 3);
            // g gives the era letter, gg its short name and ggg its full name; a date without an
            // era outputs nothing.
            if (era)
                out += run == 3 ? era->name : run == 2 ? era->shortName : std::string(1, era->letter);
        } else if (k == 'e') {
            run = std::min<size_t>(run, 2);
            int y = eraYear(d);
            out += run == 2 ? twoDigits(y) : std::to_string(y);
        } else {
            out.append(pattern.substr(i, run));
        }
        // Separators leave afterHour alone, so in "h:mm" the colon keeps it set for the minutes; a
        // y, d, n, s, g or e code clears it.
        if (k == 'h')
            afterHour = true;
        else if (k != 'm' && (k == 'y' || k == 'd' || k == 'n' || k == 's' || k == 'g' || k == 'e'))
            afterHour = false;
        i += run;
    }
    return out;
}

// Fills each '#' of the pattern with digits of the text; text that is not all digits after
// trimming blanks is returned unchanged, and blank text gives an empty string.
std::string formatDigits(std::string_view text, std::string_view pattern)
{
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == ' ')
        digits.remove_prefix(1);
    while (!digits.empty() && digits.back() == ' ')
        digits.remove_suffix(1);
    if (digits.empty())
        return {};
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::string(text);
    // "#" never shows a leading zero.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    // Zero fills no placeholders, so "0" into "##-##" gives "-".
    if (digits == "0")
        digits = {};

    size_t placeholders = 0;
    for (char c : pattern)
        placeholders += c == '#';
    // Pair each placeholder with its digit, counting from the right; digits beyond the
    // placeholders go to the leftmost one.
    std::string out;
    // "12345" into "###-#": four placeholders, so extra = 1; the first writes "1" and then "2",
    // giving "1234-5". "42" into the same gives "4-2".
    size_t extra = digits.size() > placeholders ? digits.size() - placeholders : 0;
    size_t seen = 0;
    for (char c : pattern) {
        if (c != '#') {
            out += c;
            continue;
        }
        ++seen;
        size_t fromRight = placeholders - seen; // 0 for the last placeholder
        if (seen == 1 && extra)
            out.append(digits.substr(0, extra));
        if (fromRight < digits.size())
            out += digits[digits.size() - 1 - fromRight];
    }
    return out;
}

double toSerial(const DateTime &t)
{
    // Whole days counted from 1899-12-30.
    double days = static_cast<double>(daysFromCivil(t.date.year, t.date.month, t.date.day) - kSerialZero);
    double fraction = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
    // Before serial 0 the time goes further from zero: 1899-12-29 12:00 gives -1.5, not -0.5.
    return days >= 0 ? days + fraction : days - fraction;
}

DateTime fromSerial(double serial)
{
    double whole = std::trunc(serial);
    // The integer part is the day and the absolute fraction the time of day, rounded to whole
    // seconds.
    long seconds = std::lround(std::fabs(serial - whole) * 86400.0);
    long days = static_cast<long>(whole);
    // Rounding can reach a full day, which moves one day away from zero: 0.9999999 gives
    // 1899-12-31 0:00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += serial < 0 ? -1 : 1;
    }
    DateTime t;
    t.date = civilFromDays(days + kSerialZero);
    t.hour = static_cast<int>(seconds / 3600);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    return t;
}

} // namespace text
