/*
 * Wraps the SQL on the photo database's two tables: 写真詳細DT, one row of eight items per photograph
 * keyed by sno, kno and file name, and アルバムDT, the ledger slots numbered by pno. Every change goes
 * through ExecuteRegisterChange. Functions without an options parameter pass dbFailOnError, except
 * ClearPhotoTables, which passes nothing. RenamePhoto and DeleteWorkData change both tables with
 * one statement per table, in a fixed order.
 */
#include "main/core/PhotoTables.h"

#include "main/core/RegisterChanges.h"

namespace photos
{

namespace
{

// Binds sno, kno and file in that order, so every caller appends its parameters in that order
// after any values being set.
const std::string OfPhoto = " where sno = ? and kno = ? and ファイル名 = ?";

// `sno` and the works kept, for " where sno = ?" and the condition returned after it.
std::string ButKeptWorks(long sno, const std::vector<long> &keptWorks, db::Params &params)
{
    // sno comes first to match " where sno = ?", then the kept works in the order of the not-in
    // marks. For sno 7 and kept {2, 5}, params are 7, 2, 5 and the condition is " and kno not in
    // (?,?)". With nothing kept there is no condition, and every row of sno is affected.
    std::vector<long> numbers{sno};
    numbers.insert(numbers.end(), keptWorks.begin(), keptWorks.end());
    params = db::Params(numbers.begin(), numbers.end());
    std::string marks;
    for (size_t i = 0; i < keptWorks.size(); ++i)
        marks += ",?";
    return marks.empty() ? "" : " and kno not in (" + marks.substr(1) + ")";
}

} // namespace

// ---- the photographs' detail rows ----

std::unique_ptr<db::Recordset> PhotoRow(db::Database &photoDb, long sno, long kno, const std::string &file)
{
    return photoDb.OpenRecordset("select * from 写真詳細DT" + OfPhoto, {sno, kno, file});
}

bool HasPhotoRow(db::Database &photoDb, long sno, long kno, const std::string &file)
{
    return !photoDb.OpenRecordset("select ファイル名 from 写真詳細DT" + OfPhoto, {sno, kno, file})->Eof();
}

void AddEmptyPhotoRow(db::Database &photoDb, long sno, long kno, const std::string &file, int options)
{
    // Depends on the table's column order: three keys, then eight empty item texts.
    ExecuteRegisterChange(photoDb, "insert into 写真詳細DT values(?,?,?,'','','','','','','','')",
                          {sno, kno, file}, options);
}

void AddPhotoRowValues(db::Database &photoDb, const db::Params &values)
{
    ExecuteRegisterChange(photoDb, "insert into 写真詳細DT values(?,?,?,?,?,?,?,?,?,?,?)", values,
                          db::dbFailOnError);
}

void PutPhotoItems(db::Database &photoDb, long sno, long kno, const std::string &file,
                   const db::Params &items)
{
    // The items come first because their eight placeholders precede OfPhoto's three; items must
    // therefore hold exactly eight values.
    db::Params params = items;
    params.insert(params.end(), {sno, kno, file});
    ExecuteRegisterChange(photoDb,
                          "update 写真詳細DT set 項目1 = ?, 項目2 = ?, 項目3 = ?, 項目4 = ?, 項目5 = ?,"
                          " 項目6 = ?, 項目7 = ?, 項目8 = ?" +
                              OfPhoto,
                          params, db::dbFailOnError);
}

void PutPhotoItem(db::Database &photoDb, long sno, long kno, const std::string &file, int n,
                  const std::string &value)
{
    // n is spliced into the column name, so it must name an existing 項目 column (1 to 8, as
    // PutPhotoItems sets).
    ExecuteRegisterChange(photoDb, "update 写真詳細DT set 項目" + std::to_string(n) + " = ?" + OfPhoto,
                          {value, sno, kno, file}, db::dbFailOnError);
}

void DeletePhotoRow(db::Database &photoDb, long sno, long kno, const std::string &file, int options)
{
    ExecuteRegisterChange(photoDb, "delete from 写真詳細DT" + OfPhoto, {sno, kno, file}, options);
}

// ---- the ledger slots ----

long LastSlot(db::Database &photoDb, long sno, long kno)
{
    auto rs = photoDb.OpenRecordset("select max(pno) as maxpno from アルバムDT where sno = ? and kno = ?",
                                    {sno, kno});
    // max over no rows yields a single Null row, so 0 is returned when the work has no slot.
    if (rs->Eof() || rs->Fields("maxpno").IsNull())
        return 0;
    return rs->Fields("maxpno").AsLong();
}

std::unique_ptr<db::Recordset> PageSlots(db::Database &photoDb, long sno, long kno, long page)
{
    // Three slots a page: page 2 gives first = 3 and selects pno 4 to 6; page 1 selects 1 to 3.
    const long first = (page - 1) * 3;
    return photoDb.OpenRecordset("select pno, ファイル名 as file from アルバムDT"
                                 " where sno = ? and kno = ? and pno > ? and pno < ? order by pno",
                                 {sno, kno, first, first + 4});
}

void AddLedgerSlot(db::Database &photoDb, const db::Params &values)
{
    ExecuteRegisterChange(photoDb, "insert into アルバムDT values(?,?,?,?)", values, db::dbFailOnError);
}

bool HasLedgerSlots(db::Database &photoDb, long sno, long kno)
{
    return !photoDb.OpenRecordset("select sno,kno,pno from アルバムDT where sno = ? and kno = ?", {sno, kno})
                ->Eof();
}

void DeleteLedgerSlots(db::Database &photoDb, long sno, long kno, int options)
{
    ExecuteRegisterChange(photoDb, "delete from アルバムDT where sno = ? and kno = ?", {sno, kno}, options);
}

// ---- both tables ----

void RenamePhoto(db::Database &photoDb, long sno, long kno, const std::string &oldName,
                 const std::string &newName)
{
    // The file name is part of both tables' key, so both are renamed with the same keys for the
    // detail row to stay with its slot.
    ExecuteRegisterChange(photoDb, "update アルバムDT set ファイル名 = ?" + OfPhoto,
                          {newName, sno, kno, oldName}, db::dbFailOnError);
    ExecuteRegisterChange(photoDb, "update 写真詳細DT set ファイル名 = ?" + OfPhoto,
                          {newName, sno, kno, oldName}, db::dbFailOnError);
}

void DeleteWorkData(db::Database &photoDb, long sno, long kno, int options)
{
    // Detail rows go before the slots, with the same options for both statements.
    ExecuteRegisterChange(photoDb, "delete from 写真詳細DT where sno = ? and kno = ?", {sno, kno}, options);
    DeleteLedgerSlots(photoDb, sno, kno, options);
}

void DeleteConstructorSlots(db::Database &photoDb, long sno, const std::vector<long> &keptWorks, int options)
{
    db::Params params;
    const std::string butKept = ButKeptWorks(sno, keptWorks, params);
    ExecuteRegisterChange(photoDb, "delete from アルバムDT where sno = ?" + butKept, params, options);
}

void DeleteConstructorPhotoRows(db::Database &photoDb, long sno, const std::vector<long> &keptWorks,
                                int options)
{
    db::Params params;
    const std::string butKept = ButKeptWorks(sno, keptWorks, params);
    ExecuteRegisterChange(photoDb, "delete from 写真詳細DT where sno = ?" + butKept, params, options);
}

void ClearPhotoTables(db::Database &photoDb)
{
    // No condition: both tables are emptied for every constructor and work.
    ExecuteRegisterChange(photoDb, "delete from アルバムDT");
    ExecuteRegisterChange(photoDb, "delete from 写真詳細DT");
}

} // namespace photos
