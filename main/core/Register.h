// The register (管理情報MS) and the ledger slots (アルバムDT) as the windows address them: a
// constructor or a work by its folder name, byte for byte. "kato" and "KATO", "現場A" and "現場A "
// are different folders, so every comparison on a name says "collate binary": a database made
// before keeps NOCASE on its name columns, and the statements must not inherit it.
#pragma once

#include "platform/db/db.h"

#include <memory>
#include <string>

namespace reg
{

// The name conditions, for the statements that join the register with other tables.
inline constexpr const char *ConstructorIs = "kanri.施工者フォルダ名 = ? collate binary";
inline constexpr const char *WorkIs = "kanri.工事名フォルダ = ? collate binary";

// The row of a constructor (work empty: its own row, kno 0) or of one of its works.
std::unique_ptr<db::Recordset> FindRow(db::Database &photoDb, const std::string &constructor,
                                       const std::string &work = {});
// The numbers of that row; false when there is none.
bool FindNumbers(db::Database &photoDb, const std::string &constructor, const std::string &work, long &sno,
                 long &kno);
// Every row of a constructor, its own row first.
std::unique_ptr<db::Recordset> ConstructorRows(db::Database &photoDb, const std::string &constructor);
// The rows of a constructor's works that came from outside data, by work number.
std::unique_ptr<db::Recordset> TakenOverRows(db::Database &photoDb, const std::string &constructor);

// Stamps `date` on the constructor's own row and, when work is not empty, on the work's row.
void StampUpdateDate(db::Database &photoDb, const std::string &constructor, const std::string &work,
                     const std::string &date);
// Gives the work (sno, kno) a new folder name and stamps it; fails on a refused row.
void RenameWork(db::Database &photoDb, long sno, long kno, const std::string &name, const std::string &date);

// The ledger slots (pno, file) of a constructor's own row or of one of its works, by page slot.
std::unique_ptr<db::Recordset> LedgerSlots(db::Database &photoDb, const std::string &constructor,
                                           const std::string &work);
// Deletes the ledger slots of the row (sno, kno); options as for db::Database::Execute.
void DeleteLedgerSlots(db::Database &photoDb, long sno, long kno, int options = 0);
// Deletes the ledger slots and the photograph details of the row (sno, kno).
void DeleteWorkData(db::Database &photoDb, long sno, long kno, int options = 0);
// Whether the row (sno, kno) has a ledger slot.
bool HasLedgerSlots(db::Database &photoDb, long sno, long kno);

} // namespace reg
