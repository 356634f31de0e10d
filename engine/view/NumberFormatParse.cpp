// Cutting a format text into sections and tokens, and what each section's tokens say.
#include "engine/view/NumberFormatParse.h"

#include "engine/view/NumberFormatFast.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace view
{
namespace
{

char Upper(char c)
{
    return char(std::toupper(static_cast<unsigned char>(c)));
}

bool IsLead(char c)
{
    return text::isCp932LeadByte(static_cast<unsigned char>(c));
}

bool IsDateLetter(char u)
{
    return u == 'G' || u == 'E' || u == 'N' || u == 'Y' || u == 'M' || u == 'D' || u == 'H' || u == 'S';
}

// Cuts the section text into tokens, each one run of the text, and records on the way what the
// section holds: "@", grouping, percent, the index of the token that is the (last) "." or "/", and
// the kind, which the first placeholder or date letter fixes and no later token changes. A quote
// or bracket runs to its closing character, or to the end of the text when it has none.
void Tokenize(Section &sec)
{
    const std::string &t = sec.text;
    const std::size_t n = t.size();
    // Set by an "h" run, or by a quote or bracket whose next letter is h; it makes the following
    // "m" run minutes rather than months, and is cleared once such a run is taken.
    bool hourFlag = false;
    std::size_t i = 0;
    while (i < n) {
        const int index = int(sec.tokens.size());
        const char c = t[i];
        std::size_t end = i + 1;
        if (c == '"' || c == '[') {
            const std::size_t close = t.find(c == '"' ? '"' : ']', i + 1);
            end = close == std::string::npos ? n : close + 1;
            if (i + 1 < n && Upper(t[i + 1]) == 'H')
                hourFlag = true;
        } else if (IsLead(c)) {
            // A two-byte character stays whole, so its trail byte is never read as a code such as
            // "\" or ";".
            end = i + text::cp932CharLength(t, i);
        } else {
            const char u = Upper(c);
            switch (u) {
            case '@':
                sec.at = true;
                break;
            case ',':
                sec.grouping = true;
                break;
            case '%':
                sec.percent = true;
                break;
            case '.':
                // The index of the token about to be pushed; a later "." overwrites an earlier
                // one.
                sec.dot = index;
                break;
            case '/':
                sec.slash = index;
                break;
            case '0':
            case '?':
            case '#':
                // Only an Unknown kind is set, so "yyyy 0" stays a date section.
                if (sec.kind == Kind::Unknown)
                    sec.kind = Kind::Numeric;
                break;
            case '\\':
            case '*':
            case '_':
                // An escape, fill or blank-of-width code takes its following character, one or two
                // bytes, into the same token.
                if (end < n)
                    end += text::cp932CharLength(t, end);
                break;
            default:
                if (u >= '1' && u <= '9') {
                    // A run of digits starting at 1-9 is one token, a fixed denominator such as
                    // the "16" of "?/16"; "0" stays a placeholder of its own.
                    while (end < n && t[end] >= '0' && t[end] <= '9')
                        ++end;
                } else if (u == 'A' && i + 4 < n && Upper(t[i + 1]) == 'M' && t[i + 2] == '/' &&
                           Upper(t[i + 3]) == 'P' && Upper(t[i + 4]) == 'M') {
                    end = i + 5;
                    sec.ampm = true;
                } else if (u == 'A' && i + 2 < n && t[i + 1] == '/' && Upper(t[i + 2]) == 'P') {
                    end = i + 3;
                    sec.ampm = true;
                } else if (u == 'E' && sec.kind == Kind::Numeric) {
                    sec.exp = index;
                    if (end < n)
                        ++end;
                } else if (std::isalpha(static_cast<unsigned char>(c))) {
                    // Any other letter runs as long as the same letter repeats in either case:
                    // "yyyy" is one token.
                    while (end < n && Upper(t[end]) == u)
                        ++end;
                    if (u == 'E')
                        sec.exp = index;
                    if (sec.kind != Kind::Numeric) {
                        if (u == 'H')
                            hourFlag = true;
                        if (u == 'M') {
                            std::size_t j = end;
                            while (j < n && Upper(t[j]) != 'Y' && Upper(t[j]) != 'D' && Upper(t[j]) != 'H' &&
                                   Upper(t[j]) != 'S')
                                ++j;
                            // An "m" run is minutes when an hour came before it or when the next
                            // of y, d, h or s after it is s. The run is pushed as that many "n"
                            // letters ("h:mm" gives "h", ":", "nn"), and continue skips the push
                            // below.
                            if (hourFlag || (j < n && Upper(t[j]) == 'S')) {
                                sec.tokens.emplace_back(end - i, 'n');
                                hourFlag = false;
                                i = end;
                                if (sec.kind == Kind::Unknown)
                                    sec.kind = Kind::DateTime;
                                continue;
                            }
                        }
                    }
                    if (IsDateLetter(u) && sec.kind == Kind::Unknown)
                        sec.kind = Kind::DateTime;
                }
                break;
            }
        }
        sec.tokens.emplace_back(t, i, end - i);
        i = end;
    }
}

// Counts the section's placeholders and says where its integer part ends. A date section first
// drops any "." "/" "E" or "%" meaning Tokenize gave it.
void Analyse(Section &sec)
{
    if (sec.kind == Kind::DateTime) {
        sec.dot = sec.slash = sec.exp = -1;
        sec.percent = false;
    }
    const int count = int(sec.tokens.size());
    int integerEnd = count;
    if (sec.slash < 0) {
        int integers = 0, decimals = 0;
        // Right to left, so commas after every placeholder are seen first: "#,##0,," has two
        // thousands divisions, and the comma inside the digits only groups.
        for (int k = count - 1; k >= 0; --k) {
            const std::string &tok = sec.tokens[k];
            if (IsPlaceholder(tok)) {
                (sec.dot >= 0 && k > sec.dot ? decimals : integers)++;
            } else if (k == sec.exp) {
                // Every placeholder after the "E" is an exponent digit, with or without a
                // decimal point before it.
                sec.exponentDigits = integers + decimals;
                integers = decimals = 0;
            } else if (tok == "," && integers == 0 && decimals == 0) {
                ++sec.thousandsDivisions;
            }
        }
        sec.integers = integers;
        sec.decimals = decimals;
        integerEnd = sec.dot >= 0 ? sec.dot : sec.exp >= 0 ? sec.exp : count;
    } else {
        // A fraction: the placeholders just before "/" are the numerator, and `dot` is set to its
        // first token so the integer part stops there. "# ?/8" gives numerator "?", one integer
        // placeholder, denominator 8 of width 1.
        int first = sec.slash;
        while (first > 0 && IsPlaceholder(sec.tokens[first - 1]))
            --first;
        for (int k = first; k < sec.slash; ++k) {
            sec.numeratorFormat += sec.tokens[k];
            if (sec.tokens[k] != "#")
                sec.numeratorHasZeroOrQuestion = true;
        }
        sec.dot = first;
        for (int k = 0; k < first; ++k)
            sec.integers += IsPlaceholder(sec.tokens[k]);
        // A denominator opening with 1-9 is fixed; otherwise its width is the count of
        // placeholders after "/".
        if (sec.slash + 1 < count) {
            const std::string &d = sec.tokens[sec.slash + 1];
            if (d[0] >= '1' && d[0] <= '9') {
                // Beyond nine digits a denominator shows nothing a cell could hold.
                sec.fixedDenominator = int(std::min(std::strtoll(d.c_str(), nullptr, 10), 999999999LL));
                sec.denominatorWidth = int(d.size());
            } else {
                sec.denominatorStartsWithQuestion = d == "?";
                for (int k = sec.slash + 1; k < count && IsPlaceholder(sec.tokens[k]); ++k)
                    ++sec.denominatorWidth;
            }
        }
        integerEnd = first;
    }
    sec.integerEnd = integerEnd;
    // Left untouched when no placeholder comes before `integerEnd`.
    for (int k = 0; k < integerEnd; ++k)
        if (IsPlaceholder(sec.tokens[k])) {
            sec.leftmostIntegerPlaceholder = k;
            break;
        }
}

// Quoted text, escapes, hidden and fill characters and "[$...]" texts, as they are written.
bool LiteralOf(const std::string &tok, std::string &out)
{
    // Writes the text a literal token shows; false for anything that is not a literal, including
    // brackets other than "[$...]".
    switch (tok[0]) {
    case '\\':
        out.assign(tok, 1);
        return true;
    // A hidden or fill code at the very end has no character: there is nothing to hide or repeat,
    // and a marker without its character would send the drawer past the end of the text.
    case '_':
        out = tok.size() > 1 ? '\x03' + tok.substr(1) : std::string();
        return true;
    case '*':
        out = tok.size() > 1 ? '\x04' + tok.substr(1) : std::string();
        return true;
    case '"':
        // The quotes are dropped; an unclosed quote keeps everything after its opening quote.
        out.assign(tok, 1, tok.size() >= 2 && tok.back() == '"' ? tok.size() - 2 : tok.size() - 1);
        return true;
    case '[':
        // The text runs from after "$" to the first "-" or the closing bracket: "[$ABC-x]" and
        // "[$ABC]" both give "ABC".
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

// "[h]", "[mm]", "[ss]" (any case): the unit letter, or 0.
char ElapsedUnit(const std::string &tok)
{
    if (tok.size() < 3 || tok[0] != '[' || tok.back() != ']')
        return 0;
    const char unit = char(std::tolower(static_cast<unsigned char>(tok[1])));
    if (unit != 'h' && unit != 'm' && unit != 's')
        return 0;
    // Every letter inside the brackets must be the unit: "[hhh]" gives 'h', "[hm]" gives 0.
    for (std::size_t i = 1; i + 1 < tok.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tok[i])) != unit)
            return 0;
    return unit;
}

// The order of tests matters: a comma, "/" or "E" is only a code at the index Analyse recorded,
// and "[$...]" must be taken as a literal before the other brackets are tried.
TokenInfo Classify(const Section &sec, int k)
{
    const std::string &tok = sec.tokens[k];
    const bool dateKind = sec.kind == Kind::DateTime;
    TokenInfo info;
    if (tok == "0")
        info.kind = TokenKind::Zero;
    else if (tok == "?")
        info.kind = TokenKind::Question;
    else if (tok == "#")
        info.kind = TokenKind::Hash;
    else if (tok == "," && !dateKind) // in a date a comma is plain text ("mmmm d, yyyy")
        info.kind = TokenKind::Comma;
    else if (tok == ".")
        info.kind = TokenKind::Dot;
    else if (k == sec.slash)
        info.kind = TokenKind::Slash;
    else if (tok == "@")
        info.kind = TokenKind::At;
    else if (k == sec.exp)
        info.kind = TokenKind::Exponent;
    else if (LiteralOf(tok, info.literal))
        info.kind = TokenKind::Literal;
    else if (tok[0] == '[') {
        info.kind = TokenKind::Bracket;
        if ((info.value = ColourIndex(tok)) != 0) {
            info.kind = TokenKind::Colour;
        } else if ((info.code = ElapsedUnit(tok)) != 0) {
            info.kind = TokenKind::Elapsed;
            // The number of unit letters, 3 for "[hhh]".
            info.value = int(tok.size()) - 2;
        }
    } else if (Upper(tok[0]) == 'A' && tok.size() == 5 && tok[2] == '/')
        info.kind = TokenKind::AmPm;
    else if (Upper(tok[0]) == 'A' && tok.size() == 3 && tok[1] == '/')
        info.kind = TokenKind::AP;
    else if (Upper(tok[0]) == 'A' && tok.size() >= 3 && Upper(tok[1]) == 'A') {
        // "aaa" or "aaaa": `value` is the letter count.
        info.kind = TokenKind::JapaneseWeekday;
        info.value = int(tok.size());
    } else if (dateKind && IsDateLetter(Upper(tok[0]))) {
        // The letter in upper case and its count: "yyyy" gives 'Y' and 4, the minutes token "nn"
        // gives 'N' and 2.
        info.kind = TokenKind::DateCode;
        info.code = Upper(tok[0]);
        info.value = int(tok.size());
    } else if (tok[0] >= '1' && tok[0] <= '9')
        info.kind = TokenKind::FixedDenominator;
    return info;
}

void ReadCondition(Section &sec)
{
    static constexpr struct {
        const char *text;
        Condition op;
    } kOperators[] = {{"[<=", Condition::LessEqual},
                      {"[>=", Condition::GreaterEqual},
                      {"[<", Condition::Less},
                      {"[>", Condition::Greater},
                      {"[=", Condition::Equal}};
    for (const auto &o : kOperators) {
        const std::size_t at = sec.text.find(o.text);
        if (at == std::string::npos)
            continue;
        sec.condition = o.op;
        sec.conditionValue =
            std::strtod(sec.text.c_str() + at + std::char_traits<char>::length(o.text), nullptr);
        return;
    }
}

// Splits on ";" outside quotes, then runs each section through the steps in an order each one
// needs: Tokenize sets the flags and indexes Analyse reads, Classify needs the slash and exponent
// indexes Analyse settles, and PlanFixedLayout reads the classified tokens. An empty format text
// yields one empty section.
std::unique_ptr<ParsedFormat> Parse(std::string_view formatText)
{
    auto format = std::make_unique<ParsedFormat>();
    std::string current;
    bool inQuote = false;
    auto endSection = [&] {
        Section s;
        s.text = std::move(current);
        current.clear();
        format->sections.push_back(std::move(s));
    };
    for (std::size_t i = 0; i < formatText.size(); ++i) {
        const char c = formatText[i];
        // A lead byte is copied with its trail byte, so a trail byte equal to ";" or a quote
        // neither splits nor toggles.
        if (IsLead(c) && i + 1 < formatText.size()) {
            current.append(formatText.substr(i, 2));
            ++i;
            continue;
        }
        if (c == '"')
            inQuote = !inQuote;
        if (c == ';' && !inQuote) {
            endSection();
            continue;
        }
        if (c == '@' && !inQuote)
            format->atSection = int(format->sections.size()) + 1;
        current += c;
    }
    endSection();
    for (Section &s : format->sections) {
        // Writers other than Excel (LibreOffice among them) keep General as a format record of
        // its own whose code is the word itself: that is General, not the letters as date codes.
        if (s.text.size() == 7 &&
            std::equal(s.text.begin(), s.text.end(), "GENERAL", [](char a, char b) { return Upper(a) == b; }))
            s.text.clear();
        Tokenize(s);
        Analyse(s);
        ReadCondition(s);
        for (int k = 0; k < int(s.tokens.size()); ++k)
            s.info.push_back(Classify(s, k));
        PlanFixedLayout(s);
        if (s.slash >= 0)
            s.numeratorParsed = Parse(s.numeratorFormat);
    }
    return format;
}

// Transparent, so the cache is searched with the string_view and no string is built per lookup.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

} // namespace

// Returns the parsed form of a format text, kept per thread. A returned reference stays valid only
// until 4096 distinct texts make this thread clear its cache.
const ParsedFormat &ParseFormat(std::string_view formatText)
{
    // A sheet uses a handful of formats; a runaway number of distinct ones only costs a reparse.
    thread_local std::unordered_map<std::string, std::unique_ptr<const ParsedFormat>, TextHash,
                                    std::equal_to<>>
        cache;
    thread_local std::string lastText;
    thread_local const ParsedFormat *last = nullptr;
    // Neighbouring cells mostly share a format, so the last text is compared first and the hash
    // lookup is skipped.
    if (last != nullptr && lastText == formatText)
        return *last;
    auto it = cache.find(formatText);
    if (it == cache.end()) {
        if (cache.size() >= 4096)
            cache.clear();
        it = cache.emplace(std::string(formatText), Parse(formatText)).first;
    }
    lastText.assign(formatText);
    last = it->second.get();
    return *last;
}

// A section without a condition never holds, so it is never chosen by condition.
bool ConditionHolds(const Section &s, double value)
{
    switch (s.condition) {
    case Condition::Less:
        return value < s.conditionValue;
    case Condition::LessEqual:
        return value <= s.conditionValue;
    case Condition::Greater:
        return value > s.conditionValue;
    case Condition::GreaterEqual:
        return value >= s.conditionValue;
    case Condition::Equal:
        return value == s.conditionValue;
    case Condition::None:
        break;
    }
    return false;
}

// Compares the whole token, brackets included, without regard to case with each name, and returns
// the index listed with it, or 0 when the token is no colour.
int ColourIndex(std::string_view token)
{
    static constexpr struct {
        const char *name;
        int index;
    } kColours[] = {{"[red]", 10},     {"[blue]", 12}, {"[yellow]", 13}, {"[green]", 11},
                    {"[magenta]", 14}, {"[cyan]", 15}, {"[white]", 9},   {"[black]", 8}};
    for (const auto &c : kColours) {
        const std::string_view name(c.name);
        if (name.size() != token.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(token[i])) == name[i];
        if (same)
            return c.index;
    }
    return 0;
}

} // namespace view
