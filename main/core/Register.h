// The register (管理情報MS), and the photo tables as reached through it, as the windows address
// them: every statement on the register is here, its joins with the ledger slots (アルバムDT) and
// the photographs' detail rows (写真詳細DT) included; statements on the photo tables alone are in
// PhotoTables.h. A constructor or a work is found by its folder name, byte for byte, or by its
// numbers (sno, kno). "kato" and "KATO", "現場A" and "現場A " are different folders, so every
// comparison on a name says "collate binary": a database made before keeps NOCASE on its name
// columns, and the statements must not inherit it.
//
// Recordsets come back with the register's own columns ("select *") unless a function says
// otherwise; statements that change rows take the options of db::Database::Execute.
#pragma once

#include "platform/db/db.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace reg
{

// A row of the register, its ten columns in the table's order.
struct Row {
    long sno = 0;
    long kno = 0; // 0: the constructor's own row
    long qcConstructorCode = 0;
    std::string constructor;
    long qcWorkCode = 0;
    std::string work; // empty in the constructor's own row
    std::string created, updated;
    long linked = 0; // 1: taken over from the quality-management data
    std::string reading;
};

// ---- by name ----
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

// ---- by number ----
// Every row of constructor `sno`, its own row first.
std::unique_ptr<db::Recordset> RowsOfNumber(db::Database &photoDb, long sno);
// The row (sno, kno); kno 0 is the constructor's own row.
std::unique_ptr<db::Recordset> RowOfNumbers(db::Database &photoDb, long sno, long kno);
// Whether constructor `sno` has its own row under exactly the name `constructor`.
bool IsConstructorNamed(db::Database &photoDb, long sno, const std::string &constructor);
// The works of constructor `sno`: columns kno and 工事名フォルダ.
std::unique_ptr<db::Recordset> WorksOfNumber(db::Database &photoDb, long sno);

// ---- the hub's listings ----
// The constructors' own rows whose names and readings hold the terms (an absent term adds no
// condition; "*" and "?" in a term are wildcards), by reading. Readings compare as
// text::readingKey has them, so "ヤマ" and "ﾔﾏ" find やまだ.
std::unique_ptr<db::Recordset> SearchConstructors(db::Database &photoDb,
                                                  const std::optional<std::string> &name,
                                                  const std::optional<std::string> &reading);
// The constructors' own rows whose reading starts with one of `kana` (`byPattern`: as a LIKE
// pattern's start, else as the first character), by reading. The kana compare as
// text::readingKey has them with the voiced marks off: が is found under か, ぱ under は.
std::unique_ptr<db::Recordset> ConstructorsByFirstKana(db::Database &photoDb,
                                                       const std::vector<std::string> &kana, bool byPattern);

// ---- rows taken over from the quality-management data (code 0 marks rows made here) ----
// The constructor's own row taken over under constructor code `code`.
std::unique_ptr<db::Recordset> TakenOverConstructor(db::Database &photoDb, long code);
// Every row taken over under constructor code `code`, by work number.
std::unique_ptr<db::Recordset> RowsTakenOverFrom(db::Database &photoDb, const db::Value &code);
// The work of constructor `sno` taken over under work code `workCode`.
std::unique_ptr<db::Recordset> TakenOverWork(db::Database &photoDb, long sno, long workCode);
// The work of constructor `sno` named exactly `work` that was taken over.
std::unique_ptr<db::Recordset> TakenOverWorkNamed(db::Database &photoDb, long sno, const std::string &work);

// ---- numbers for new rows ----
// One past the largest constructor number (1 for an empty register).
long NextConstructorNumber(db::Database &photoDb);
// One past the largest work number of constructor `sno` (1 when it has no row).
long NextWorkNumber(db::Database &photoDb, long sno);
// The number of the constructor named `constructor` and one past the largest work number of its
// rows; false when it has none.
bool NextWorkOf(db::Database &photoDb, const std::string &constructor, long &sno, long &kno);

// ---- changes ----
void AddRow(db::Database &photoDb, const Row &row, int options = 0);
// The row of the ten values (a backup's line, in the table's columns) takes the place of the row
// of constructor `sno` with the values' work number, or is added.
void PutRowValues(db::Database &photoDb, long sno, const std::vector<db::Value> &values);
// Empties the register but for the unsorted box's row, made anew with `date`.
void ClearRegister(db::Database &photoDb, const std::string &date);
// Stamps `date` on the constructor's own row and, when work is not empty, on the work's row.
void StampUpdateDate(db::Database &photoDb, const std::string &constructor, const std::string &work,
                     const std::string &date);
// Stamps `date` on the own row of constructor `sno`; fails on a refused row.
void StampConstructorDate(db::Database &photoDb, long sno, const std::string &date);
// Gives constructor `sno`, registered as `oldName`, the name `name` in all its rows and `reading`
// and `date` in its own row, in one transaction. False, with nothing changed, when its own row is
// not there under that name; a failed statement throws and changes nothing.
bool RenameConstructor(db::Database &photoDb, long sno, const std::string &oldName, const std::string &name,
                       const std::string &reading, const std::string &date);
// Gives every row of constructor `sno` the name `name`; fails on a refused row.
void RenameConstructorRows(db::Database &photoDb, long sno, const std::string &name);
// Gives the work (sno, kno) a new folder name and stamps it; fails on a refused row.
void RenameWork(db::Database &photoDb, long sno, long kno, const std::string &name, const std::string &date);
// Constructor `sno` becomes the one taken over under `code`, named `name` with `reading`, its work
// rows gone; fails on a refused row.
void TakeConstructorOver(db::Database &photoDb, long sno, long code, const std::string &name,
                         const std::string &reading, const std::string &date);
// The constructor taken over under `code` is named `name` with `reading`, its work rows gone;
// fails on a refused row.
void RenameTakenOverConstructor(db::Database &photoDb, long code, const std::string &name,
                                const std::string &reading, const std::string &date);
// The work (sno, kno) becomes the one taken over under the two codes, named `work`; fails on a
// refused row.
void TakeWorkOver(db::Database &photoDb, long sno, long kno, const db::Value &code, const db::Value &workCode,
                  const std::string &work, const std::string &date);

// ---- ledgers and photographs of a work, by its names (work empty: the constructor's own) ----
// The ledger slots (pno, file) by page slot.
std::unique_ptr<db::Recordset> LedgerSlots(db::Database &photoDb, const std::string &constructor,
                                           const std::string &work);
// Whether `file` fills a slot of the saved ledger.
bool IsInSavedLedger(db::Database &photoDb, const std::string &constructor, const std::string &work,
                     const std::string &file);
// Whether slot `pno` of the work's saved ledger holds a photograph that has a detail row.
bool HasSlotDetail(db::Database &photoDb, const std::string &constructor, const std::string &work, long pno);
// The detail row of the photograph in slot `pno` of the work's ledger, or of the photograph
// `file` of the work: columns sno, kno, name (the stored file name) and 項目1 to 項目8.
std::unique_ptr<db::Recordset> SlotPhotoDetail(db::Database &photoDb, const std::string &constructor,
                                               const std::string &work, long pno);
std::unique_ptr<db::Recordset> PhotoDetail(db::Database &photoDb, const std::string &constructor,
                                           const std::string &work, const std::string &file);

// The work's ledger slots with its register row, by slot: columns sno and kno (of the work).
std::unique_ptr<db::Recordset> RegisteredLedger(db::Database &photoDb, const std::string &constructor,
                                                const std::string &work);

// ---- ledgers by numbers ----
// The same for the work (sno, kno).
std::unique_ptr<db::Recordset> RegisteredLedger(db::Database &photoDb, long sno, long kno);
// Ledger page `page` (from 1) of the work (sno, kno): every photograph of the page, also one
// without a detail row, in pno order; columns pno, ファイル名, 施工者フォルダ名, 工事名フォルダ,
// detail_sno (Null without a detail row) and 項目1 to 項目8.
std::unique_ptr<db::Recordset> LedgerPageRows(db::Database &photoDb, long sno, long kno, long page);

// ---- a constructor's photo rows for its backup, by number ----
// Each table's rows of every work of constructor `sno` in one statement, so that a backup costs a
// statement per table and not one per work folder; the work's folder name comes last. The ledger
// slots: sno, kno, pno, ファイル名, 工事名フォルダ.
std::unique_ptr<db::Recordset> ConstructorSlotsWithWork(db::Database &photoDb, long sno);
// The detail rows: sno, kno, ファイル名, 項目1 to 項目8, 工事名フォルダ.
std::unique_ptr<db::Recordset> ConstructorPhotoRowsWithWork(db::Database &photoDb, long sno);
// The detail row (its eleven columns) of photograph `file` in the own folder of constructor
// `sno`.
std::unique_ptr<db::Recordset> OwnFolderPhotoRow(db::Database &photoDb, long sno, const std::string &file);

} // namespace reg
