// The photo tables as the windows address them by numbers: the photographs' detail rows
// (写真詳細DT, one per file of a work or of the unsorted box) and the ledger slots (アルバムDT, one
// per filled slot of a work's saved ledger). Every statement on these tables alone is here; those
// that reach them through the register (by folder names, or with a register column in the result)
// are the register's, in Register.h.
//
// A work is (sno, kno), kno 0 the constructor's own folder; the unsorted box is (-1, 0). File
// names compare as the tables declare them, ignoring ASCII case. Statements that change rows take
// the options of db::Database::Execute; "fails on a refused row" means they run with
// db::dbFailOnError.
#pragma once

#include "platform/db/db.h"

#include <memory>
#include <string>
#include <vector>

namespace photos
{

// ---- the photographs' detail rows (写真詳細DT) ----
// The row of photograph `file` of the work (sno, kno), all its columns.
std::unique_ptr<db::Recordset> PhotoRow(db::Database &photoDb, long sno, long kno, const std::string &file);
// Whether the work (sno, kno) has a row for photograph `file`.
bool HasPhotoRow(db::Database &photoDb, long sno, long kno, const std::string &file);
// Adds the row of photograph `file` of the work (sno, kno) with its eight items empty.
void AddEmptyPhotoRow(db::Database &photoDb, long sno, long kno, const std::string &file, int options = 0);
// Adds the row of the eleven values (in the table's columns); fails on a refused row.
void AddPhotoRowValues(db::Database &photoDb, const db::Params &values);
// Gives the row of photograph `file` of the work (sno, kno) the eight `items`; fails on a refused
// row.
void PutPhotoItems(db::Database &photoDb, long sno, long kno, const std::string &file,
                   const db::Params &items);
// Gives that row `value` as item `n` (1 to 8); fails on a refused row.
void PutPhotoItem(db::Database &photoDb, long sno, long kno, const std::string &file, int n,
                  const std::string &value);
void DeletePhotoRow(db::Database &photoDb, long sno, long kno, const std::string &file, int options = 0);

// ---- the ledger slots (アルバムDT) ----
// The largest slot number of the work's saved ledger; 0 when it has no slot.
long LastSlot(db::Database &photoDb, long sno, long kno);
// The slots of ledger page `page` (from 1) of the work, by slot: columns pno and file.
std::unique_ptr<db::Recordset> PageSlots(db::Database &photoDb, long sno, long kno, long page);
// Adds the slot of the four values (sno, kno, pno, file); fails on a refused row.
void AddLedgerSlot(db::Database &photoDb, const db::Params &values);
// Whether the work (sno, kno) has a ledger slot.
bool HasLedgerSlots(db::Database &photoDb, long sno, long kno);
void DeleteLedgerSlots(db::Database &photoDb, long sno, long kno, int options = 0);

// ---- both tables ----
// Photograph `oldName` of the work (sno, kno) is named `newName` in its ledger slots, then in its
// detail row; fails on a refused row.
void RenamePhoto(db::Database &photoDb, long sno, long kno, const std::string &oldName,
                 const std::string &newName);
// Deletes the detail rows, then the ledger slots, of the work (sno, kno).
void DeleteWorkData(db::Database &photoDb, long sno, long kno, int options = 0);
// Deletes the ledger slots, or the detail rows, of every work of constructor `sno` (its own
// folder included) but the works numbered in `keptWorks`.
void DeleteConstructorSlots(db::Database &photoDb, long sno, const std::vector<long> &keptWorks = {},
                            int options = 0);
void DeleteConstructorPhotoRows(db::Database &photoDb, long sno, const std::vector<long> &keptWorks = {},
                                int options = 0);
// Empties both tables: the ledger slots, then the detail rows.
void ClearPhotoTables(db::Database &photoDb);

} // namespace photos
