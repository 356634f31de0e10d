// The register's change count. Every statement that changes the register or the photo tables
// counts one, and so does a change of the photo root's constructor and work folders that no such
// statement goes with (a folder deleted while its rows stay). A window that lists what they hold
// (the hub) keeps the count its list was made at and lists again when it is seen with another,
// whichever window made the change: no window has to say that it changed something.
#pragma once

#include "platform/db/db.h"

#include <string_view>

// The changes counted since the program started.
unsigned long RegisterChangeCount();
// Counts a change of the photo root's folders that no register statement goes with.
void NoteRegisterChange();
// Runs a statement that changes the register or the photo tables, and counts it, whether it
// changed rows or failed (a count too many only lists once more).
void ExecuteRegisterChange(db::Database &photoDb, std::string_view sql, const db::Params &params = {},
                           int options = 0);
