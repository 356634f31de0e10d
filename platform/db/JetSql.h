// Jet SQL as the program writes it, turned into SQLite's dialect, and the little the layer needs
// to know about a statement's text (its kind, the aliases of its from clause).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db
{

struct SqlToken {
    enum Kind { Word, Quoted, Number, Symbol, Placeholder } kind;
    std::string text; // a word or [bracketed] name without brackets; a literal's content
    size_t begin = 0; // byte range in the source text
    size_t end = 0;
};

// Splits Jet SQL into tokens; white space is dropped. Never fails: an unclosed literal runs to
// the end of the text.
std::vector<SqlToken> TokenizeJetSql(std::string_view sql);

// The first word of the statement, lower case ("select", "insert", ... or "").
std::string StatementKind(std::string_view sql);

// Jet SQL to SQLite SQL: `&` becomes `||`, "double-quoted" texts become 'single-quoted' ones, the
// Jet string functions get the names the layer registers (jet_trim ...). With `orIgnore` a leading
// insert or update gets SQLite's "or ignore", which skips refused rows as DAO's Execute does
// without dbFailOnError.
std::string TranslateJetSql(std::string_view sql, bool orIgnore = false);

struct SourceAlias {
    std::string alias; // the name the statement gives the source (its table name when none)
    std::string table; // the table it reads (for a sub-query, the table after its first from)
};

// The sources of the outermost from clause, in order.
std::vector<SourceAlias> FromClauseAliases(std::string_view sql);

// ASCII-case-insensitive equality, as Jet compares names.
bool SameName(std::string_view a, std::string_view b);

} // namespace db
