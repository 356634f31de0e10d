// The run-time errors of the layer: Jet's numbers and descriptions, and the mapping from SQLite's
// result codes to them.
#pragma once

#include "platform/RunTimeError.h"

#include <string>
#include <string_view>

namespace db
{

// The description Jet gives for `number`; `arg` fills the name in messages that carry one.
std::string JetMessage(int number, std::string_view arg = {});

[[noreturn]] void ThrowJet(int number, std::string_view arg = {});

// Maps a failed SQLite call (extended result code and message) to the Jet error.
// `statementKind` is the first word of the statement ("insert", "update", "select" ...).
// `database`, the file the statement ran on, is named by the errors about the file itself (damaged,
// not a database, cannot be opened), as opening it names it.
[[noreturn]] void ThrowFromSqlite(int extendedCode, std::string_view message, std::string_view statementKind,
                                  std::string_view database = {});

// Marks an error raised inside one of the layer's SQL functions so that it comes back as the
// VB run-time error `number`.
std::string FunctionErrorText(int number);

} // namespace db
