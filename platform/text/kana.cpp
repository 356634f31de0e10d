// Width and kana conversions as the Japanese StrConv performs them.
#include "platform/text/text.h"

#include "platform/RunTimeError.h"

namespace text
{
namespace
{

// Full-width katakana (and the kana punctuation) for U+FF61 .. U+FF9F.
constexpr char16_t kWideOfHalfKana[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
    u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
    u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
    u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
    u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜',
};
constexpr char32_t kHalfKanaFirst = 0xFF61;
constexpr char32_t kHalfKanaLast = 0xFF9F;
constexpr char32_t kHalfDakuten = 0xFF9E;
constexpr char32_t kHalfHandakuten = 0xFF9F;

bool takesDakuten(char32_t k)
{
    return std::u32string_view(U"ウカキクケコサシスセソタチツテトハヒフヘホ").find(k) !=
           std::u32string_view::npos;
}

bool takesHandakuten(char32_t k)
{
    return std::u32string_view(U"ハヒフヘホ").find(k) != std::u32string_view::npos;
}

char32_t voiced(char32_t k)
{
    return k == U'ウ' ? U'ヴ' : k + 1;
}

// Splits a full-width katakana into its half-width base and mark (0 when none); returns
// false when the character has no half-width form.
bool narrowKana(char32_t c, char32_t &base, char32_t &mark)
{
    mark = 0;
    if (c == U'ヴ') {
        base = 0xFF73;
        mark = kHalfDakuten;
        return true;
    }
    for (char32_t h = kHalfKanaFirst; h <= kHalfKanaLast; ++h) {
        char32_t w = kWideOfHalfKana[h - kHalfKanaFirst];
        if (w == c) {
            base = h;
            return true;
        }
        if (takesDakuten(w) && w != U'ウ' && c == w + 1) {
            base = h;
            mark = kHalfDakuten;
            return true;
        }
        if (takesHandakuten(w) && c == w + 2) {
            base = h;
            mark = kHalfHandakuten;
            return true;
        }
    }
    return false;
}

bool isLatinLetter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'Ａ' && c <= U'Ｚ') ||
           (c >= U'ａ' && c <= U'ｚ');
}

// Upper case for the first letter of each word, lower case for the rest.
std::string properCase(std::string_view s)
{
    std::u32string u = toUtf32(lCase(s));
    bool wordStart = true;
    for (char32_t &c : u) {
        if (isLatinLetter(c)) {
            if (wordStart)
                c = toUtf32(uCase(fromUtf32(std::u32string(1, c))))[0];
            wordStart = false;
        } else {
            wordStart = !(c >= U'0' && c <= U'9') && c != U'\'';
        }
    }
    return fromUtf32(u);
}

// Appends the full-width form of the half-width kana at u[i], joined with a voicing mark that
// follows it ("ｶﾞ" -> "ガ"), and steps `i` past what it took; false, taking nothing, when u[i] is
// not half-width kana.
bool appendWideKana(const std::u32string &u, size_t &i, std::u32string &out)
{
    const char32_t c = u[i];
    if (c < kHalfKanaFirst || c > kHalfKanaLast)
        return false;
    char32_t w = kWideOfHalfKana[c - kHalfKanaFirst];
    char32_t next = i + 1 < u.size() ? u[i + 1] : 0;
    if (next == kHalfDakuten && takesDakuten(w)) {
        out += voiced(w);
        ++i;
    } else if (next == kHalfHandakuten && takesHandakuten(w)) {
        out += w + 2;
        ++i;
    } else {
        out += w;
    }
    return true;
}

bool isFullWidthKatakana(char32_t c)
{
    return (c >= U'ァ' && c <= U'ヶ') || c == U'ヽ' || c == U'ヾ';
}

// The hiragana without its voicing mark (が -> か, ぱ -> は, ゔ -> う); other characters as they are.
char32_t withoutVoicing(char32_t c)
{
    static constexpr std::u32string_view voicedKana =
        U"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽゔゞ";
    static constexpr std::u32string_view plainKana =
        U"かきくけこさしすせそたちつてとはひふへほはひふへほうゝ";
    const size_t at = voicedKana.find(c);
    return at == std::u32string_view::npos ? c : plainKana[at];
}

} // namespace

std::string toWide(std::string_view s)
{
    std::u32string u = toUtf32(s);
    std::u32string out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c == U' ')
            out += U'\u3000';
        else if (c >= 0x21 && c <= 0x7E)
            out += c - 0x21 + 0xFF01;
        else if (!appendWideKana(u, i, out))
            out += c;
    }
    return fromUtf32(out);
}

std::string toNarrow(std::string_view s)
{
    std::u32string u = toUtf32(s);
    std::u32string out;
    out.reserve(u.size());
    for (char32_t c : u) {
        char32_t base, mark;
        if (c == U'\u3000')
            out += U' ';
        else if (c >= 0xFF01 && c <= 0xFF5E)
            out += c - 0xFF01 + 0x21;
        else if (c == U'￥')
            out += U'\\';
        else if (narrowKana(c, base, mark)) {
            out += base;
            if (mark)
                out += mark;
        } else {
            out += c;
        }
    }
    return fromUtf32(out);
}

std::string toKatakana(std::string_view s)
{
    std::u32string u = toUtf32(s);
    for (char32_t &c : u) {
        if ((c >= U'ぁ' && c <= U'ゖ') || c == U'ゝ' || c == U'ゞ')
            c += 0x60;
    }
    return fromUtf32(u);
}

std::string toHiragana(std::string_view s)
{
    std::u32string u = toUtf32(s);
    for (char32_t &c : u) {
        if (isFullWidthKatakana(c))
            c -= 0x60;
    }
    return fromUtf32(u);
}

std::string readingKey(std::string_view reading, bool plainKana)
{
    const std::u32string u = toUtf32(reading);
    std::u32string out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        const char32_t c = u[i];
        if (appendWideKana(u, i, out))
            continue;
        // Only letters, digits and the blank are narrowed: a full-width ＊ or ？ in a typed
        // term stays a character and never becomes a wildcard of the pattern made from it.
        const bool wideLetterOrDigit =
            (c >= U'０' && c <= U'９') || (c >= U'Ａ' && c <= U'Ｚ') || (c >= U'ａ' && c <= U'ｚ');
        out += c == U'\u3000' ? U' ' : wideLetterOrDigit ? c - 0xFF01 + 0x21 : c;
    }
    for (char32_t &c : out) {
        if (isFullWidthKatakana(c))
            c -= 0x60;
        if (plainKana)
            c = withoutVoicing(c);
    }
    return fromUtf32(out);
}

std::string strConv(std::string_view s, int flags)
{
    if (((flags & vbWide) && (flags & vbNarrow)) || ((flags & vbKatakana) && (flags & vbHiragana)))
        throw RunTimeError(5, vbErrorMessage(5) + " (StrConv)");
    std::string r(s);
    if ((flags & 3) == vbUpperCase)
        r = uCase(r);
    else if ((flags & 3) == vbLowerCase)
        r = lCase(r);
    else if ((flags & 3) == vbProperCase)
        r = properCase(r);
    if (flags & vbWide)
        r = toWide(r);
    if (flags & vbNarrow)
        r = toNarrow(r);
    if (flags & vbKatakana)
        r = toKatakana(r);
    if (flags & vbHiragana)
        r = toHiragana(r);
    return r;
}

} // namespace text
