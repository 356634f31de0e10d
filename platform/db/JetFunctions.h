// Jet's string functions and Like on an SQLite connection (names as TranslateJetSql writes them),
// and ReadingKey, the layer's own comparison form of readings.
#pragma once

#include <string_view>

struct sqlite3;

namespace db
{

void RegisterJetFunctions(sqlite3 *db);

// Jet's Like: `text Like pattern`.
bool JetLike(std::string_view text, std::string_view pattern);

} // namespace db
