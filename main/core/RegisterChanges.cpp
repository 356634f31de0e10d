/*
 * Holds the register's change count in a file-local counter, which both counting functions raise
 * by one.
 */
#include "main/core/RegisterChanges.h"

namespace
{

unsigned long registerChangeCount = 0;

} // namespace

unsigned long RegisterChangeCount()
{
    return registerChangeCount;
}

void NoteRegisterChange()
{
    ++registerChangeCount;
}

void ExecuteRegisterChange(db::Database &photoDb, std::string_view sql, const db::Params &params, int options)
{
    // Counting before the statement runs means a statement that throws is counted too.
    ++registerChangeCount;
    photoDb.Execute(sql, params, options);
}
