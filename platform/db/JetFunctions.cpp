// Jet's string functions and its Like, registered on an SQLite connection. They count characters,
// not bytes, so Japanese text is cut and measured as the original's functions did. Like follows
// Jet: * any run of characters, ? one character, # one digit, [abc] [a-z] [!abc] one character of
// (or not of) a list; letters compare without regard to ASCII case.
#include "platform/db/JetFunctions.h"

#include "platform/db/JetErrors.h"

#include "platform/text/text.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace db
{

namespace
{

std::u32string Decode(std::string_view s)
{
    // A byte that does not start a valid UTF-8 sequence stands for itself.
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out += c;
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3f);
        }
        if (!ok) {
            out += c;
            ++i;
            continue;
        }
        out += cp;
        i += len;
    }
    return out;
}

std::string Encode(std::u32string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }
    return out;
}

char32_t FoldCase(char32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

bool AnyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

std::u32string TextArg(sqlite3_value *v)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return Decode(std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(v))));
}

void ResultText(sqlite3_context *ctx, std::u32string_view s)
{
    const std::string utf8 = Encode(s);
    sqlite3_result_text(ctx, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// VB refuses a negative length or a start before the first character (error 5).
bool CountArg(sqlite3_context *ctx, sqlite3_value *v, sqlite3_int64 minimum, sqlite3_int64 &out)
{
    out = sqlite3_value_int64(v);
    if (out < minimum) {
        sqlite3_result_error(ctx, FunctionErrorText(5).c_str(), -1);
        return false;
    }
    return true;
}

enum class TrimSide { Both, Left, Right };

template <TrimSide side> void Trim(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    std::u32string s = TextArg(argv[0]);
    size_t b = 0, e = s.size();
    if (side != TrimSide::Right)
        while (b < e && s[b] == U' ')
            ++b;
    if (side != TrimSide::Left)
        while (e > b && s[e - 1] == U' ')
            --e;
    ResultText(ctx, std::u32string_view(s).substr(b, e - b));
}

void Mid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const std::u32string s = TextArg(argv[0]);
    sqlite3_int64 start = 0, length = static_cast<sqlite3_int64>(s.size());
    if (!CountArg(ctx, argv[1], 1, start) || (argc == 3 && !CountArg(ctx, argv[2], 0, length)))
        return;
    if (static_cast<size_t>(start) > s.size())
        return ResultText(ctx, U"");
    ResultText(ctx,
               std::u32string_view(s).substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)));
}

void Len(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(TextArg(argv[0]).size()));
}

template <bool fromLeft> void Side(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const std::u32string s = TextArg(argv[0]);
    sqlite3_int64 n = 0;
    if (!CountArg(ctx, argv[1], 0, n))
        return;
    const size_t take = std::min(s.size(), static_cast<size_t>(n));
    ResultText(ctx, fromLeft ? std::u32string_view(s).substr(0, take)
                             : std::u32string_view(s).substr(s.size() - take));
}

// InStr([start,] text, sought): position from 1 of the first occurrence at or after start, 0 when
// there is none; an empty sought text is found at start.
void InStr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    sqlite3_int64 start = 1;
    if (argc == 3 && !CountArg(ctx, argv[0], 1, start))
        return;
    const std::u32string text = TextArg(argv[argc - 2]);
    const std::u32string sought = TextArg(argv[argc - 1]);
    if (static_cast<size_t>(start) > text.size() + (sought.empty() ? 1 : 0))
        return sqlite3_result_int64(ctx, 0);
    const size_t at = text.find(sought, static_cast<size_t>(start - 1));
    sqlite3_result_int64(ctx, at == std::u32string::npos ? 0 : static_cast<sqlite3_int64>(at + 1));
}

template <bool upper> void ChangeCase(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    std::u32string s = TextArg(argv[0]);
    for (auto &c : s) {
        if (upper && c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
        else if (!upper && c >= U'A' && c <= U'Z')
            c = c - U'A' + U'a';
    }
    ResultText(ctx, s);
}

// Whether `c` is in the list that starts after '[' at p[0]; `end` receives the index after ']'.
// An unclosed '[' is not a list: the caller takes it literally.
bool ClassMatches(std::u32string_view p, size_t at, char32_t c, size_t &end, bool &isClass)
{
    size_t i = at;
    bool negate = false;
    if (i < p.size() && p[i] == U'!') {
        negate = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    for (; i < p.size(); ++i) {
        if (p[i] == U']' && !first)
            break;
        first = false;
        char32_t lo = FoldCase(p[i]), hi = lo;
        if (i + 2 < p.size() && p[i + 1] == U'-' && p[i + 2] != U']') {
            hi = FoldCase(p[i + 2]);
            i += 2;
        }
        if (FoldCase(c) >= lo && FoldCase(c) <= hi)
            found = true;
    }
    if (i >= p.size()) {
        isClass = false;
        return false;
    }
    isClass = true;
    end = i + 1;
    return found != negate;
}

// Matches one pattern element at pattern index `pi` against `c`; returns the index after the
// element, or npos when it does not match.
size_t MatchOne(std::u32string_view p, size_t pi, char32_t c)
{
    const char32_t e = p[pi];
    if (e == U'?')
        return pi + 1;
    if (e == U'#')
        return (c >= U'0' && c <= U'9') ? pi + 1 : std::u32string_view::npos;
    if (e == U'[') {
        size_t end = 0;
        bool isClass = false;
        const bool in = ClassMatches(p, pi + 1, c, end, isClass);
        if (isClass)
            return in ? end : std::u32string_view::npos;
    }
    return FoldCase(e) == FoldCase(c) ? pi + 1 : std::u32string_view::npos;
}

} // namespace

bool JetLike(std::string_view text, std::string_view pattern)
{
    const std::u32string s = Decode(text);
    const std::u32string p = Decode(pattern);
    // Greedy match with a return to the last star: linear in practice, never exponential.
    size_t si = 0, pi = 0;
    size_t starP = std::u32string::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == U'*') {
            starP = ++pi;
            starS = si;
            continue;
        }
        if (pi < p.size()) {
            const size_t next = MatchOne(p, pi, s[si]);
            if (next != std::u32string::npos) {
                pi = next;
                ++si;
                continue;
            }
        }
        if (starP == std::u32string::npos)
            return false;
        pi = starP;
        si = ++starS;
    }
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

namespace
{

// Jet's `+`: two texts are joined, anything with a Null is Null, otherwise the values are added
// (a text that reads as a number counts as that number, as Jet converts it; any other text beside
// a number is a type mismatch).
void Plus(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const bool leftText = sqlite3_value_type(argv[0]) == SQLITE_TEXT;
    const bool rightText = sqlite3_value_type(argv[1]) == SQLITE_TEXT;
    if (leftText && rightText) {
        std::string joined(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                           static_cast<size_t>(sqlite3_value_bytes(argv[0])));
        joined.append(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])),
                      static_cast<size_t>(sqlite3_value_bytes(argv[1])));
        return sqlite3_result_text(ctx, joined.data(), static_cast<int>(joined.size()), SQLITE_TRANSIENT);
    }
    sqlite3_value *number[2];
    for (int i = 0; i < 2; ++i) {
        number[i] = argv[i];
        if (sqlite3_value_type(argv[i]) == SQLITE_TEXT || sqlite3_value_type(argv[i]) == SQLITE_BLOB) {
            // numeric_type converts in place when the whole text is a number.
            if (sqlite3_value_numeric_type(argv[i]) == SQLITE_TEXT ||
                sqlite3_value_type(argv[i]) == SQLITE_BLOB)
                return sqlite3_result_error(ctx, FunctionErrorText(3464).c_str(), -1);
        }
    }
    if (sqlite3_value_type(number[0]) == SQLITE_INTEGER && sqlite3_value_type(number[1]) == SQLITE_INTEGER) {
        const sqlite3_int64 a = sqlite3_value_int64(number[0]), b = sqlite3_value_int64(number[1]);
        sqlite3_int64 sum = 0;
        if (!__builtin_add_overflow(a, b, &sum))
            return sqlite3_result_int64(ctx, sum);
    }
    sqlite3_result_double(ctx, sqlite3_value_double(number[0]) + sqlite3_value_double(number[1]));
}

// ReadingKey(text [, plain]): the reading in the form readings are compared in (text::readingKey),
// with the voiced marks taken off when `plain` is not 0.
void ReadingKey(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto *reading = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const std::string key = text::readingKey(
        std::string_view(reading ? reading : "", static_cast<size_t>(sqlite3_value_bytes(argv[0]))),
        argc == 2 && sqlite3_value_int(argv[1]) != 0);
    sqlite3_result_text(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void Like(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // SQLite calls like(pattern, text) for "text LIKE pattern".
    if (AnyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    sqlite3_result_int(ctx,
                       JetLike(std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(argv[1]))),
                               std::string_view(pattern, static_cast<size_t>(sqlite3_value_bytes(argv[0]))))
                           ? 1
                           : 0);
}

} // namespace

void RegisterJetFunctions(sqlite3 *db)
{
    struct Def {
        const char *name;
        int args;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    };
    static constexpr Def kDefs[] = {
        {"jet_trim", 1, Trim<TrimSide::Both>},
        {"jet_ltrim", 1, Trim<TrimSide::Left>},
        {"jet_rtrim", 1, Trim<TrimSide::Right>},
        {"jet_mid", 2, Mid},
        {"jet_mid", 3, Mid},
        {"jet_len", 1, Len},
        {"jet_left", 2, Side<true>},
        {"jet_right", 2, Side<false>},
        {"jet_instr", 2, InStr},
        {"jet_instr", 3, InStr},
        {"jet_ucase", 1, ChangeCase<true>},
        {"jet_lcase", 1, ChangeCase<false>},
        {"jet_plus", 2, Plus},
        {"like", 2, Like},
        {"readingkey", 1, ReadingKey},
        {"readingkey", 2, ReadingKey},
    };
    for (const auto &d : kDefs)
        sqlite3_create_function_v2(db, d.name, d.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, d.fn,
                                   nullptr, nullptr, nullptr);
}

} // namespace db
