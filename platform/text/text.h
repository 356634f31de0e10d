// Text services of the platform: the code-page conversions (CP932 "ANSI" text, UTF-8 inside the
// program, UTF-16 for BIFF8 and BSTR), the VB string functions on characters, date forms and
// Japanese era dates, kana and width conversions, and the "reads as a number" test.
//
// Strings are UTF-8 throughout; "character" means one Unicode code point. Functions that stand
// in for a VB function raise the run-time error VB would (5 invalid procedure call, 13 type
// mismatch) as RunTimeError.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text
{

// The standard text of a VB run-time error number (53 "ファイルが見つかりません。" ...), for
// the description of a RunTimeError.
std::string vbErrorMessage(int number);

// ---- code pages ----------------------------------------------------------------------------

// CP932 bytes to UTF-8. A byte sequence that CP932 does not define throws RunTimeError 5
// (invalid procedure call) unless `lenient` is set, in which case it becomes U+FFFD.
std::string fromCp932(std::string_view cp932, bool lenient = false);
// Bytes of a Windows code page (932, 936, 949, 950, 874, 1250-1258) to UTF-8, as files from
// other systems carry text; what the code page does not define becomes U+FFFD. An unknown code
// page reads as CP932.
std::string fromCodePage(std::string_view bytes, int codePage);
// UTF-8 to CP932 bytes. A character CP932 cannot hold throws RunTimeError 5 unless `lenient`
// is set, in which case it becomes "?" as the Windows ANSI conversion writes it.
std::string toCp932(std::string_view utf8, bool lenient = false);

// UTF-8 <-> UTF-16. Malformed input throws RunTimeError 5 unless `lenient` (then U+FFFD).
std::u16string toUtf16(std::string_view utf8, bool lenient = false);
std::string fromUtf16(std::u16string_view utf16, bool lenient = false);

// UTF-8 <-> code points. Malformed input becomes U+FFFD: these serve the string functions
// below, which never fail on bad bytes.
std::u32string toUtf32(std::string_view utf8);
std::string fromUtf32(std::u32string_view utf32);

// True for a byte that starts a two-byte CP932 character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isCp932LeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The bytes of the CP932 character that starts at `at` (< size): 2 for a lead byte with a byte
// after it, else 1, so a lead byte that ends the text stands alone.
constexpr std::size_t cp932CharLength(std::string_view cp932, std::size_t at)
{
    return isCp932LeadByte(static_cast<unsigned char>(cp932[at])) && at + 1 < cp932.size() ? 2 : 1;
}

// The code point of the CP932 character that starts at `at` (< size), as cp932CharLength
// delimits it; U+FFFD for a code CP932 does not define, a lone lead byte included. Read from a
// table made once with the conversion fromCp932 uses, so a drawer can decode character by
// character without a conversion per call.
char32_t cp932CodePoint(std::string_view cp932, std::size_t at);

// How many bytes of the CP932 text fit in `limit` bytes without splitting a double-byte
// character: the whole text when it fits, else the longest beginning that ends on a character
// boundary. For copying a text into a buffer of fixed size.
std::size_t cp932Prefix(std::string_view cp932, std::size_t limit);

// Number of bytes a string takes in CP932 (VB LenB(StrConv(s, vbFromUnicode))); characters
// CP932 cannot hold count as one byte, as their "?" would.
std::size_t cp932Length(std::string_view utf8);

// True when every character of the UTF-8 string can be written in CP932.
bool fitsCp932(std::string_view utf8);
// The first character (UTF-8) of the string that CP932 cannot hold; empty when all fit.
std::string firstOutsideCp932(std::string_view utf8);
// A character by its code point, as a message names one the font may not draw: "U+1F600".
std::string codePointName(std::string_view utf8Character);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// ---- VB string functions (on characters) ---------------------------------------------------

// VB Trim, LTrim, RTrim: remove the ASCII blank (U+0020) only; tabs and the ideographic
// blank U+3000 stay, as they do in VB.
std::string trim(std::string_view s);
std::string lTrim(std::string_view s);
std::string rTrim(std::string_view s);
// Removes ASCII blanks and ideographic blanks (U+3000) from both ends.
std::string trimWide(std::string_view s);

// VB Len: number of characters.
std::size_t len(std::string_view s);
// VB Left/Right: the first/last n characters (all when n exceeds the length). n < 0 throws 5.
std::string left(std::string_view s, long n);
std::string right(std::string_view s, long n);
// VB Mid: from character `start` (1-based), `length` characters or to the end when length is
// omitted (negative). start < 1 throws 5; a start past the end gives "".
std::string mid(std::string_view s, long start, long length = -1);
// VB InStr: 1-based position of `what` in `s` from character `start`, 0 when absent. An empty
// `s` gives 0; an empty `what` gives `start` (0 when start is past the end + 1). start < 1
// throws 5. `ignoreCase`
// is VB's text compare for letter case (see uCase).
long inStr(long start, std::string_view s, std::string_view what, bool ignoreCase = false);
// VB InStrRev without start: 1-based position of the last `what`, 0 when absent.
long inStrRev(std::string_view s, std::string_view what, bool ignoreCase = false);
// VB Replace(s, find, with): every non-overlapping `find` from the left; an empty `find`
// leaves s unchanged.
std::string replace(std::string_view s, std::string_view find, std::string_view with);

// VB UCase/LCase: Latin letters (ASCII, Latin-1, full-width), Greek and Cyrillic.
std::string uCase(std::string_view s);
std::string lCase(std::string_view s);
// Equality as Windows file names compare: letter case (as uCase has it) is ignored, width
// and kana are not.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// ---- kana and width (VB StrConv) -----------------------------------------------------------

enum StrConvFlags : int {
    vbUpperCase = 1,
    vbLowerCase = 2,
    vbProperCase = 3,
    vbWide = 4,
    vbNarrow = 8,
    vbKatakana = 16,
    vbHiragana = 32,
};

// VB StrConv with the Japanese conversions. Width is converted before kana, so
// strConv("ｶﾞ", vbWide | vbHiragana) gives "が". Contradictory pairs (wide and narrow,
// katakana and hiragana) throw 5.
std::string strConv(std::string_view s, int flags);
// The single conversions that strConv combines.
std::string toWide(std::string_view s);     // ASCII, blank, half-width katakana -> full width
std::string toNarrow(std::string_view s);   // the reverse; ガ -> ｶﾞ, "　" -> " "
std::string toKatakana(std::string_view s); // hiragana -> katakana
std::string toHiragana(std::string_view s); // full-width katakana -> hiragana

// A reading (ふりがな) in the form in which readings are compared, so that a reading is found
// however it was typed: katakana of either width becomes full-width hiragana ("ﾔﾏﾀﾞ", "ヤマダ"
// -> "やまだ"), full-width letters, digits and the ideographic blank their ASCII forms
// ("ＮＴＴ" -> "NTT"). With `plainKana` the voiced and semi-voiced kana lose their marks
// ("が" -> "か", "ぱ" -> "は", "ゔ" -> "う"), as a syllabary row gathers them. Every other
// character stays, so the form of a Like pattern is a pattern with the same wildcards. Readings
// are stored as typed; only comparisons go through this.
std::string readingKey(std::string_view reading, bool plainKana = false);

// ---- numbers -------------------------------------------------------------------------------

// VB IsNumeric in the Japanese locale: blanks around, a sign in front or behind (or
// parentheses), a currency sign ¥ or \, digits with "," grouping, one ".", an exponent
// (E or D), or &H / &O forms. Full-width digits and signs count as their narrow forms.
bool isNumeric(std::string_view s);
// The value of a text that isNumeric accepts; nullopt otherwise.
std::optional<double> parseNumber(std::string_view s);
// VB Val: the number at the start of the text ("3/10" gives 3, "" gives 0). Blanks and tabs
// anywhere are passed over; a sign, digits, one ".", an exponent (E or D) and &H / &O forms
// are read up to the first other character. No "," grouping. Full-width digits count.
double val(std::string_view s);
// VB CLng: the text as a whole number, a half going to the even neighbour ("2.5" gives 2).
// A text that is not numeric throws 13 (type mismatch), one out of the 32-bit range 6
// (overflow).
std::int32_t cLng(std::string_view s);

// ---- dates ---------------------------------------------------------------------------------

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    friend auto operator<=>(const Date &, const Date &) = default;
};

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend auto operator<=>(const DateTime &, const DateTime &) = default;
};

// A real day of the Gregorian calendar, years 100 to 9999 as VB dates allow.
bool isValidDate(const Date &d);

// The local date and time now.
DateTime now();
Date today();
// Makes now() and today() answer a fixed moment, so that tests of code that stamps today's
// date are repeatable; nullopt goes back to the clock.
void setFixedNow(std::optional<DateTime> moment);

// "yyyymmdd" and "yyyy/mm/dd" of a date.
std::string formatYyyymmdd(const Date &d);
std::string formatSlashed(const Date &d);
// An exact eight-digit "yyyymmdd" that is a real day.
std::optional<Date> parseYyyymmdd(std::string_view s);

// VB IsDate/CDate: dates as y/m/d with "/", "-" or "." (or 年 月 日), an era form
// (平成15年5月12日, H15.5.12), a month and day of the current year, each optionally followed
// by a time h:mm[:ss]; or a time alone (on day 0, 1899-12-30). Two-digit years 0-29 are
// 2000-2029, 30-99 are 1930-1999. Blanks around are ignored; full-width digits are accepted.
std::optional<DateTime> parseDate(std::string_view s);
bool isDate(std::string_view s);
// As parseDate, but a text that is not a date throws RunTimeError 13 (type mismatch).
DateTime cDate(std::string_view s);

// VB Format of a date with a pattern of date codes: yyyy yy, m mm, d dd, h hh, n nn, s ss,
// g gg ggg (era letter, short name, name), e ee (year of the era), text in double quotes and
// any other character kept as it stands. "m" or "mm" after an hour or before a second means
// minutes, as in VB.
std::string formatDate(const DateTime &t, std::string_view pattern);
// The Japanese era form "ggge年m月d日": 平成15年5月12日; the first year of an era is 1年.
std::string eraDate(const Date &d);

// VB Format of a digit text with a pattern of "#" placeholders ("####/##/##"): the digits
// fill the placeholders from the right, extra digits go to the leftmost one, and "#" shows no
// leading zero. An empty text gives ""; a text that is not digits comes back unchanged.
std::string formatDigits(std::string_view digits, std::string_view pattern);

// Japanese eras, newest first.
struct Era {
    char letter;           // "R", "H", "S", "T", "M"
    const char *shortName; // "令"
    const char *name;      // "令和"
    Date first;            // first day of the era
};
std::span<const Era> eras();
// The era a day belongs to, or nullptr before 明治 (1868-01-01).
const Era *eraOf(const Date &d);
// The year within the era (1 for the era's first year); the Western year before 明治.
int eraYear(const Date &d);

// OLE Automation serial dates: days from 1899-12-30, the time of day as the fraction.
double toSerial(const DateTime &t);
DateTime fromSerial(double serial);

// ---- setting files -------------------------------------------------------------------------

// One line of this system's own setting files: the drive-letter table, the removable volumes'
// letters, the profile (INI) files and the registry file. The views point into the text read.
struct SettingLine {
    enum Kind { Blank, Comment, Section, Pair, Other };
    Kind kind = Blank;
    std::size_t number = 0; // counted from 1
    std::string_view text;  // the whole line as it stands, without its end
    std::string_view key;   // Section: the name between "[" and "]"; Pair: before the first "="
    std::string_view value; // Pair: after the first "="
};

// The lines of a setting file. A line ends with LF or CR LF; a last line without an end counts.
// A line that starts with "#" or ";" is a Comment; one that starts with "[" is a Section when it
// ends with "]" and Other when it does not; else a line with "=" is a Pair, one without Other,
// and an empty one Blank. With `trim`, blanks and tabs around the line, the section name, the
// key and the value are passed over; a format that keeps them as data reads without.
std::vector<SettingLine> settingLines(std::string_view text, bool trim = true);

} // namespace text
