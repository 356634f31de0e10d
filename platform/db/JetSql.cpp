/*
 * Rewrites Jet SQL so that SQLite can run it, and reads a statement's kind and its FROM sources.
 * Everything works on TokenizeJetSql's tokens, whose begin and end are byte offsets into the text
 * they were cut from. That lets each pass splice replacements into the text instead of printing
 * tokens back. TranslateJetSql first has RewritePlus turn each binary `+` into a jet_plus call,
 * re-tokenizing after every splice. It then walks the tokens of that result once, copying the text
 * between replaced tokens unchanged. Names compare without regard to ASCII case throughout.
 */
#include "platform/db/JetSql.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace db
{

namespace
{

// Bytes from 0x80 up count as word bytes, so a name in UTF-8, Japanese included, stays one Word
// token.
bool IsWordByte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// Folds only ASCII letters, whatever the locale, so multibyte text is never altered.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// Jet's string functions and the names under which the layer registers them. Left and Right are
// keywords of SQLite, and SQLite's own trim/instr/substr differ in their arguments or their
// treatment of numbers, so every one gets a name of its own.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kFunctions{{
    {"trim", "jet_trim"},
    {"ltrim", "jet_ltrim"},
    {"rtrim", "jet_rtrim"},
    {"mid", "jet_mid"},
    {"len", "jet_len"},
    {"left", "jet_left"},
    {"right", "jet_right"},
    {"instr", "jet_instr"},
    {"ucase", "jet_ucase"},
    {"lcase", "jet_lcase"},
}};

// An empty view means the word is not one of Jet's functions and is left as written.
std::string_view RenamedFunction(std::string_view word)
{
    for (const auto &[jet, ours] : kFunctions)
        if (SameName(word, jet))
            return ours;
    return {};
}

// Doubles each single quote for SQLite: content it's becomes 'it''s'. Double quotes need nothing,
// since the tokenizer already collapsed their doubling.
std::string SingleQuoted(std::string_view content)
{
    std::string out = "'";
    for (char c : content) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

// Where a FROM list stops: the end of the statement, the close of an enclosing bracket, or the
// next clause.
bool IsClauseEnd(const SqlToken &t)
{
    if (t.kind != SqlToken::Word)
        return t.kind == SqlToken::Symbol && (t.text == ";" || t.text == ")");
    for (std::string_view w : {"where", "group", "order", "having", "union", "limit"})
        if (SameName(t.text, w))
            return true;
    return false;
}

bool IsJoinWord(const SqlToken &t)
{
    // "on" is listed so that it is never taken for an alias.
    if (t.kind != SqlToken::Word)
        return false;
    for (std::string_view w : {"join", "inner", "left", "right", "outer", "cross", "natural", "full", "on"})
        if (SameName(t.text, w))
            return true;
    return false;
}

// Words that end or join clauses: never an operand of `+`.
bool IsClauseWord(const SqlToken &t)
{
    if (t.kind != SqlToken::Word)
        return false;
    for (std::string_view w :
         {"select", "from",   "where", "and", "or",     "not",      "on",      "by",   "order",
          "group",  "having", "as",    "in",  "is",     "like",     "between", "when", "then",
          "else",   "case",   "end",   "set", "values", "distinct", "asc",     "desc", "union",
          "join",   "inner",  "outer", "mod", "into",   "exists",   "top"})
        if (SameName(t.text, w))
            return true;
    return false;
}

bool IsSymbol(const SqlToken &t, std::string_view s)
{
    return t.kind == SqlToken::Symbol && t.text == s;
}

// A token that can finish an operand, so a `+` after one is binary. In "select +1" the `+` follows
// a clause word and is not rewritten.
bool EndsOperand(const SqlToken &t)
{
    return t.kind == SqlToken::Number || t.kind == SqlToken::Quoted || t.kind == SqlToken::Placeholder ||
           (t.kind == SqlToken::Word && !IsClauseWord(t)) || IsSymbol(t, ")");
}

// Operators that bind tighter than `+`, including `\` and mod.
bool IsProductOperator(const SqlToken &t)
{
    return IsSymbol(t, "*") || IsSymbol(t, "/") || IsSymbol(t, "\\") ||
           (t.kind == SqlToken::Word && SameName(t.text, "mod"));
}

// The index just past the primary that starts at `k` (a value, a name, alias.name, a call or a
// bracketed expression), or 0 when no primary starts there.
size_t PrimaryEnd(const std::vector<SqlToken> &tokens, size_t k)
{
    // Index just past the `)` matching the `(` at `open`, or 0 when the brackets never close.
    auto closing = [&](size_t open) -> size_t {
        int depth = 0;
        for (size_t j = open; j < tokens.size(); ++j) {
            if (IsSymbol(tokens[j], "("))
                ++depth;
            else if (IsSymbol(tokens[j], ")") && --depth == 0)
                return j + 1;
        }
        return 0;
    };
    if (k >= tokens.size())
        return 0;
    const SqlToken &t = tokens[k];
    // A sign belongs to the primary after it: in "-x" the primary runs to the end of x.
    if (IsSymbol(t, "-") || IsSymbol(t, "+"))
        return PrimaryEnd(tokens, k + 1);
    if (IsSymbol(t, "("))
        return closing(k);
    if (t.kind == SqlToken::Number || t.kind == SqlToken::Quoted || t.kind == SqlToken::Placeholder)
        return k + 1;
    if (t.kind != SqlToken::Word || IsClauseWord(t))
        return 0;
    // A non-clause word followed by `(` is a call, taken with all of its arguments.
    if (k + 1 < tokens.size() && IsSymbol(tokens[k + 1], "("))
        return closing(k + 1);
    if (k + 2 < tokens.size() && IsSymbol(tokens[k + 1], ".") && tokens[k + 2].kind == SqlToken::Word)
        return k + 3;
    return k + 1;
}

// The index of the first token of the primary that ends at `k` (inclusive), or npos.
size_t PrimaryStart(const std::vector<SqlToken> &tokens, size_t k)
{
    const SqlToken &t = tokens[k];
    // Walks back to the matching `(`. A non-clause word just before it is the function name and is
    // included, so "f(a)" starts at f while "in (1, 2)" starts at the bracket.
    if (IsSymbol(t, ")")) {
        int depth = 0;
        for (size_t j = k + 1; j-- > 0;) {
            if (IsSymbol(tokens[j], ")"))
                ++depth;
            else if (IsSymbol(tokens[j], "(") && --depth == 0) {
                if (j > 0 && tokens[j - 1].kind == SqlToken::Word && !IsClauseWord(tokens[j - 1]))
                    return j - 1;
                return j;
            }
        }
        return std::string::npos;
    }
    if (!EndsOperand(t))
        return std::string::npos;
    // alias.name is taken as one operand.
    if (t.kind == SqlToken::Word && k >= 2 && IsSymbol(tokens[k - 1], ".") &&
        tokens[k - 2].kind == SqlToken::Word)
        return k - 2;
    return k;
}

// Jet's `+` joins two texts (Null when either is Null) and adds numbers; SQLite's only adds.
// Each binary `+` becomes a call of jet_plus over its two operands, left to right, so that
// "a + b + c" is jet_plus(jet_plus(a, b), c) and "a * b + c" keeps its precedence.
std::string RewritePlus(std::string_view sql)
{
    std::string text(sql);
    size_t after = 0; // skip `+` signs already found not to be binary
    for (;;) {
        // Tokens are cut anew each round because every splice shifts the offsets of everything
        // after it. Each round either removes one `+` or moves `after` past one, so the loop ends.
        const auto tokens = TokenizeJetSql(text);
        size_t plus = std::string::npos;
        // Starting at 1 means a `+` at the very start is never binary.
        for (size_t k = 1; k < tokens.size(); ++k)
            if (tokens[k].begin >= after && IsSymbol(tokens[k], "+") && EndsOperand(tokens[k - 1])) {
                plus = k;
                break;
            }
        if (plus == std::string::npos)
            return text;
        size_t left = PrimaryStart(tokens, plus - 1);
        // Products and differences to the left bind first: (a - b) + c.
        while (left != std::string::npos && left >= 2 &&
               (IsProductOperator(tokens[left - 1]) || IsSymbol(tokens[left - 1], "-"))) {
            // When the operator before `left` has no operand before it, it is unary. A unary minus
            // joins the operand, so "select - a + b" gives jet_plus(- a , b), while a dangling
            // product operator stays outside.
            if (!EndsOperand(tokens[left - 2])) {
                left = IsSymbol(tokens[left - 1], "-") ? left - 1 : left;
                break;
            }
            left = PrimaryStart(tokens, left - 2);
        }
        // The same for a minus at the very start of the text: "-a + b" gives left 0.
        if (left != std::string::npos && left == 1 && IsSymbol(tokens[0], "-"))
            left = 0;
        // The right operand runs over products but stops at `+` or `-`. So "a + b * c" becomes
        // jet_plus(a , b * c) and "a + b - c" becomes jet_plus(a , b) - c.
        size_t right = PrimaryEnd(tokens, plus + 1);
        while (right != 0 && right < tokens.size() && IsProductOperator(tokens[right]))
            right = PrimaryEnd(tokens, right + 1);
        // Without both operands this `+` is kept as written and the search resumes after it.
        if (left == std::string::npos || right == 0) {
            after = tokens[plus].end;
            continue;
        }
        const size_t a = tokens[left].begin, p = tokens[plus].begin, pe = tokens[plus].end,
                     e = tokens[right - 1].end;
        // "a + b" becomes "jet_plus(a , b)": the spaces around `+` stay inside the arguments.
        text = text.substr(0, a) + "jet_plus(" + text.substr(a, p - a) + "," + text.substr(pe, e - pe) + ")" +
               text.substr(e);
        // The text changed, so the search starts again from its beginning.
        after = 0;
    }
}

} // namespace

bool SameName(std::string_view a, std::string_view b)
{
    // Only ASCII letters fold, so any byte from 0x80 up must match exactly.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::vector<SqlToken> TokenizeJetSql(std::string_view sql)
{
    std::vector<SqlToken> tokens;
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        // Each token starts as a one-byte Symbol at i; the branches below set its kind, text and i
        // past it.
        SqlToken t{SqlToken::Symbol, {}, i, i};
        if (c == '\'' || c == '"') {
            // A doubled quote stands for itself inside the literal.
            t.kind = SqlToken::Quoted;
            // `text` holds the content without its quotes, while begin and end span the quotes; an
            // unclosed literal runs to the end of the SQL.
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == static_cast<char>(c)) {
                    if (j + 1 < n && sql[j + 1] == static_cast<char>(c)) {
                        t.text += sql[j];
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                t.text += sql[j++];
            }
            i = j;
        } else if (c == '[') {
            // A bracketed name becomes a Word holding the text inside the brackets, which
            // TranslateJetSql still tells apart by the '[' at begin. An unclosed bracket runs to
            // the end.
            t.kind = SqlToken::Word;
            size_t j = sql.find(']', i + 1);
            if (j == std::string_view::npos)
                j = n;
            t.text = std::string(sql.substr(i + 1, j - i - 1));
            i = std::min(n, j + 1);
        } else if (std::isdigit(c)) {
            t.kind = SqlToken::Number;
            size_t j = i;
            // Letters and dots join the digits, so "1.5" and "12abc" are single tokens, while
            // "1e-3" splits at the '-'.
            while (j < n && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '.'))
                ++j;
            t.text = std::string(sql.substr(i, j - i));
            i = j;
        } else if (IsWordByte(c)) {
            t.kind = SqlToken::Word;
            size_t j = i;
            while (j < n && IsWordByte(static_cast<unsigned char>(sql[j])))
                ++j;
            t.text = std::string(sql.substr(i, j - i));
            i = j;
        } else if (c == '?') {
            t.kind = SqlToken::Placeholder;
            t.text = "?";
            ++i;
        } else {
            // Two-character operators stay together so that "<>" is not read as "<" ">".
            static constexpr std::array<std::string_view, 5> kPairs{"<>", "<=", ">=", "!=", "||"};
            size_t len = 1;
            for (auto p : kPairs)
                if (sql.substr(i, 2) == p)
                    len = 2;
            t.text = std::string(sql.substr(i, len));
            i += len;
        }
        t.end = i;
        tokens.push_back(std::move(t));
    }
    return tokens;
}

std::string StatementKind(std::string_view sql)
{
    // Leading `(` are skipped, so "(select ...)" yields "select"; a statement starting with
    // anything but a word yields empty.
    for (const auto &t : TokenizeJetSql(sql)) {
        if (t.kind == SqlToken::Symbol && t.text == "(")
            continue;
        return t.kind == SqlToken::Word ? LowerAscii(t.text) : std::string();
    }
    return {};
}

std::string TranslateJetSql(std::string_view jetSql, bool orIgnore)
{
    const std::string rewritten = RewritePlus(jetSql);
    const std::string_view sql = rewritten;
    // These tokens are cut from the rewritten text, so every offset refers to it, not to jetSql.
    const auto tokens = TokenizeJetSql(sql);
    std::string out;
    out.reserve(sql.size() + 16);
    size_t copied = 0;
    // Appends the untouched text since the last replacement, then `with`; tokens are visited in
    // order, so `copied` only moves forward.
    auto replace = [&](const SqlToken &t, std::string_view with) {
        out.append(sql.substr(copied, t.begin - copied));
        out.append(with);
        copied = t.end;
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
        const SqlToken &t = tokens[k];
        const bool callFollows =
            k + 1 < tokens.size() && tokens[k + 1].kind == SqlToken::Symbol && tokens[k + 1].text == "(";
        // Jet's `&` joins texts; SQLite joins with ||.
        if (t.kind == SqlToken::Symbol && t.text == "&") {
            replace(t, "||");
        } else if (t.kind == SqlToken::Quoted && sql[t.begin] == '"') {
            // Jet reads a double-quoted text as a literal, never as a name.
            replace(t, SingleQuoted(t.text));
        } else if (t.kind == SqlToken::Word && sql[t.begin] != '[' && callFollows) {
            // Only a bare name directly followed by `(` is renamed, so a column called Left, or
            // [Left](...), stays as written.
            if (auto ours = RenamedFunction(t.text); !ours.empty())
                replace(t, ours);
        } else if (k == 0 && orIgnore && t.kind == SqlToken::Word &&
                   (SameName(t.text, "insert") || SameName(t.text, "update"))) {
            // Puts " or ignore" after the first word, keeping its case: "INSERT INTO t" becomes
            // "INSERT or ignore INTO t". A statement whose second word is already "or" is left
            // alone.
            const bool hasConflictClause =
                tokens.size() > 1 && tokens[1].kind == SqlToken::Word && SameName(tokens[1].text, "or");
            if (!hasConflictClause)
                replace(t, std::string(sql.substr(t.begin, t.end - t.begin)) + " or ignore");
        }
    }
    // The text after the last replaced token is copied unchanged.
    out.append(sql.substr(copied));
    return out;
}

// Lists each source of the outermost FROM with its alias, the table standing in as alias when none
// is given. For "select * from t1 a inner join t2 on a.x = t2.x where y" the result is {t1, a}
// then {t2, t2}.
std::vector<SourceAlias> FromClauseAliases(std::string_view sql)
{
    const auto tokens = TokenizeJetSql(sql);
    std::vector<SourceAlias> sources;
    // Find the from of the outermost select.
    size_t k = 0;
    int depth = 0;
    // Brackets are counted so that a from inside a sub-query before the outer one is passed over.
    for (; k < tokens.size(); ++k) {
        const auto &t = tokens[k];
        if (t.kind == SqlToken::Symbol && t.text == "(")
            ++depth;
        else if (t.kind == SqlToken::Symbol && t.text == ")")
            --depth;
        else if (depth == 0 && t.kind == SqlToken::Word && SameName(t.text, "from"))
            break;
    }
    // Without an outer from the list is empty.
    if (k >= tokens.size())
        return sources;
    ++k;
    while (k < tokens.size() && !IsClauseEnd(tokens[k])) {
        // Join words before a source are skipped, so "inner join t2" reaches t2.
        while (k < tokens.size() && IsJoinWord(tokens[k]))
            ++k;
        if (k >= tokens.size())
            break;
        SourceAlias source;
        if (tokens[k].kind == SqlToken::Symbol && tokens[k].text == "(") {
            // A sub-query: its table is the word after its own first from.
            int inner = 1;
            size_t j = k + 1;
            // j ends just past the matching `)`, and only the first from found anywhere inside
            // sets the table.
            for (; j < tokens.size() && inner > 0; ++j) {
                const auto &t = tokens[j];
                if (t.kind == SqlToken::Symbol && t.text == "(")
                    ++inner;
                else if (t.kind == SqlToken::Symbol && t.text == ")")
                    --inner;
                else if (source.table.empty() && t.kind == SqlToken::Word && SameName(t.text, "from") &&
                         j + 1 < tokens.size() && tokens[j + 1].kind == SqlToken::Word)
                    source.table = tokens[j + 1].text;
            }
            k = j;
        } else if (tokens[k].kind == SqlToken::Word) {
            source.table = tokens[k].text;
            ++k;
        } else {
            // Anything else, such as a literal, ends the list.
            break;
        }
        if (k < tokens.size() && tokens[k].kind == SqlToken::Word && SameName(tokens[k].text, "as"))
            ++k;
        // A word that is not a clause or join keyword is the alias, so "t2 on ..." keeps alias t2.
        if (k < tokens.size() && tokens[k].kind == SqlToken::Word && !IsClauseEnd(tokens[k]) &&
            !IsJoinWord(tokens[k])) {
            source.alias = tokens[k].text;
            ++k;
        } else {
            source.alias = source.table;
        }
        sources.push_back(std::move(source));
        // Skip a join condition up to the next source.
        int inner = 0;
        while (k < tokens.size()) {
            const auto &t = tokens[k];
            // "inner" before "join" is passed over here, since only "join", a comma or a clause
            // end stops the skip; the outer loop then drops "join" itself.
            if (inner == 0 && (IsClauseEnd(t) || (t.kind == SqlToken::Symbol && t.text == ",") ||
                               (t.kind == SqlToken::Word && SameName(t.text, "join"))))
                break;
            if (t.kind == SqlToken::Symbol && t.text == "(")
                ++inner;
            else if (t.kind == SqlToken::Symbol && t.text == ")")
                --inner;
            ++k;
        }
        // A comma moves on to the next source.
        if (k < tokens.size() && tokens[k].kind == SqlToken::Symbol && tokens[k].text == ",")
            ++k;
    }
    return sources;
}

} // namespace db
