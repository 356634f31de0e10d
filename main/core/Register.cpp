/*
 * Implements the register's lookups and changes as SQL text assembled from a few shared condition
 * fragments, with values bound by position in the order their placeholders appear in the finished
 * string. Queries hand back the opened recordset; every change goes through ExecuteRegisterChange,
 * some with db::dbFailOnError. Lookups by name match folder names with "collate binary", while the
 * photo tables' file names keep their declared comparison. RenameConstructor is the only function
 * that opens a transaction and reads RecordsAffected to decide whether to commit; PutRowValues
 * reads it to choose between update and insert.
 */
#include "main/core/Register.h"

#include "main/core/RegisterChanges.h"

#include "platform/text/text.h"

namespace reg
{

namespace
{

// Starts with a space and has no "and", so callers write "where" + ConstructorNamed or " and" +
// WorkNamed; the parameter list must follow the order in which the fragments are joined.
const std::string ConstructorNamed = " 施工者フォルダ名 = ? collate binary";
const std::string WorkNamed = " 工事名フォルダ = ? collate binary";
// The same conditions for the statements that join the register with other tables.
const std::string ConstructorIs = "kanri.施工者フォルダ名 = ? collate binary";
// These name the register by its alias kanri, so they fit only statements that write "管理情報MS
// kanri"; they carry no leading space, and callers add " and ".
const std::string WorkIs = "kanri.工事名フォルダ = ? collate binary";

// The rows taken over under a constructor code; code 0 marks the rows made here.
const std::string TakenOverCode =
    "select * from 管理情報MS where 品管施工者コード = ? and 品管施工者コード <> 0";

// Ends on the join, with no where clause, so callers append a further join or " where ..."; the
// file name comes back under the column name, not ファイル名.
const std::string DetailOfRegistered =
    "select kanri.sno as sno, kanri.kno as kno, detail.ファイル名 as name, detail.項目1, "
    "detail.項目2, detail.項目3, detail.項目4, detail.項目5, detail.項目6, detail.項目7, "
    "detail.項目8 from 管理情報MS kanri join 写真詳細DT detail on kanri.sno = detail.sno and "
    "kanri.kno = detail.kno";

} // namespace

// ---- by name ----

std::unique_ptr<db::Recordset> FindRow(db::Database &photoDb, const std::string &constructor,
                                       const std::string &work)
{
    // An empty work means the constructor's own row, found by kno = 0 rather than by an empty
    // folder name: FindRow(db, "kato") binds only "kato".
    const std::string sql = "select * from 管理情報MS where" + ConstructorNamed;
    if (work.empty())
        return photoDb.OpenRecordset(sql + " and kno = 0", {constructor});
    return photoDb.OpenRecordset(sql + " and" + WorkNamed, {constructor, work});
}

// On false, sno and kno keep whatever the caller passed in; only the first row is read.
bool FindNumbers(db::Database &photoDb, const std::string &constructor, const std::string &work, long &sno,
                 long &kno)
{
    auto rs = FindRow(photoDb, constructor, work);
    if (rs->Eof())
        return false;
    sno = rs->Fields("sno").AsLong();
    kno = rs->Fields("kno").AsLong();
    return true;
}

// kno 0 sorts before any work number, so the own row comes first.
std::unique_ptr<db::Recordset> ConstructorRows(db::Database &photoDb, const std::string &constructor)
{
    return photoDb.OpenRecordset("select * from 管理情報MS where" + ConstructorNamed + " order by kno",
                                 {constructor});
}

// 連動FLG = 1 marks rows taken over; rows made here are left out.
std::unique_ptr<db::Recordset> TakenOverRows(db::Database &photoDb, const std::string &constructor)
{
    return photoDb.OpenRecordset(
        "select * from 管理情報MS where" + ConstructorNamed + " and 連動FLG = 1 order by kno", {constructor});
}

// ---- by number ----

std::unique_ptr<db::Recordset> RowsOfNumber(db::Database &photoDb, long sno)
{
    return photoDb.OpenRecordset("select * from 管理情報MS where sno = ? order by kno", {sno});
}

std::unique_ptr<db::Recordset> RowOfNumbers(db::Database &photoDb, long sno, long kno)
{
    return photoDb.OpenRecordset("select * from 管理情報MS where sno = ? and kno = ?", {sno, kno});
}

// kno = 0 keeps a work row that carries the name from counting.
bool IsConstructorNamed(db::Database &photoDb, long sno, const std::string &constructor)
{
    return !photoDb
                .OpenRecordset("select sno from 管理情報MS where sno = ? and" + ConstructorNamed +
                                   " and kno = 0",
                               {sno, constructor})
                ->Eof();
}

std::unique_ptr<db::Recordset> WorksOfNumber(db::Database &photoDb, long sno)
{
    // kno <> 0 leaves out the own row; no order is asked for, so callers must not rely on work
    // order.
    return photoDb.OpenRecordset("select kno, 工事名フォルダ from 管理情報MS where sno = ? and kno <> 0",
                                 {sno});
}

// ---- the hub's listings ----

std::unique_ptr<db::Recordset> SearchConstructors(db::Database &photoDb,
                                                  const std::optional<std::string> &name,
                                                  const std::optional<std::string> &reading)
{
    // kno = 0 limits the listing to the constructors' own rows; with both terms absent, every one
    // of them comes back, by reading.
    std::string sql = "select * from 管理情報MS where kno = 0";
    db::Params params;
    if (name) {
        sql += " and trim(施工者フォルダ名) like ?";
        // Wrapping the term in "*" lets it match anywhere in the trimmed name, for example "*山*"
        // for 山.
        params.push_back("*" + *name + "*");
    }
    if (reading) {
        // The stored reading goes through the SQL function ReadingKey and the term through
        // text::readingKey, so both sides are compared in the same form.
        sql += " and ReadingKey(trim(ふりがな)) like ?";
        params.push_back("*" + text::readingKey(*reading) + "*");
    }
    return photoDb.OpenRecordset(sql + " order by ふりがな", params);
}

std::unique_ptr<db::Recordset> ConstructorsByFirstKana(db::Database &photoDb,
                                                       const std::vector<std::string> &kana, bool byPattern)
{
    // The "(" opened here is closed before the order by, so the alternatives built below form one
    // condition.
    std::string sql = "select * from 管理情報MS where kno = 0 and (";
    db::Params params;
    for (const std::string &k : kana) {
        // Each pass pushes exactly one parameter, so a non-empty list means a term is already
        // written and needs " or ".
        if (!params.empty())
            sql += " or ";
        // With byPattern the key may be several characters long and matches a reading's start;
        // without it, only the reading key's first character is compared. For {"か","さ"} without
        // byPattern: "(LEFT(...) = ? or LEFT(...) = ?)".
        sql += byPattern ? "ReadingKey(ふりがな, 1) like ?" : "LEFT(ReadingKey(ふりがな, 1),1) = ?";
        // The true here and the 1 in ReadingKey both ask for the form with voiced marks off, so
        // that the two sides are comparable.
        const std::string plain = text::readingKey(k, true);
        params.push_back(byPattern ? plain + "*" : plain);
    }
    return photoDb.OpenRecordset(sql + ") order by ふりがな", params);
}

// ---- rows taken over ----

std::unique_ptr<db::Recordset> TakenOverConstructor(db::Database &photoDb, long code)
{
    // TakenOverCode ends on a condition, so another " and" can follow; because of its "<> 0", code
    // 0 finds no row.
    return photoDb.OpenRecordset(TakenOverCode + " and kno = 0", {code});
}

std::unique_ptr<db::Recordset> RowsTakenOverFrom(db::Database &photoDb, const db::Value &code)
{
    // The code is taken as a db::Value so a value read from a recordset can be bound as it is.
    return photoDb.OpenRecordset(TakenOverCode + " order by kno", {code});
}

std::unique_ptr<db::Recordset> TakenOverWork(db::Database &photoDb, long sno, long workCode)
{
    // Work code 0 finds nothing, and kno <> 0 keeps the own row out.
    return photoDb.OpenRecordset("select * from 管理情報MS where sno = ? and 品管工事名コード = ? "
                                 "and 品管工事名コード <> 0 and kno <> 0",
                                 {sno, workCode});
}

std::unique_ptr<db::Recordset> TakenOverWorkNamed(db::Database &photoDb, long sno, const std::string &work)
{
    // Only a work row with 連動FLG = 1 is found, even when one of the same name exists.
    return photoDb.OpenRecordset("select * from 管理情報MS where sno = ? and" + WorkNamed +
                                     " and 連動FLG = 1 and kno <> 0",
                                 {sno, work});
}

// ---- numbers for new rows ----

long NextConstructorNumber(db::Database &photoDb)
{
    // max over an empty table still gives one row, holding Null, which is why IsNull is tested;
    // with a largest sno of 7 the result is 8.
    auto rs = photoDb.OpenRecordset("select max(sno) as 最大値 from 管理情報MS");
    if (rs->Eof() || rs->Fields("最大値").IsNull())
        return 1;
    return rs->Fields("最大値").AsLong() + 1;
}

long NextWorkNumber(db::Database &photoDb, long sno)
{
    // An aggregate with no group by always yields one row, so no Eof test is needed; a constructor
    // with only its own row has max 0, which gives 1.
    auto rs = photoDb.OpenRecordset("select max(kno) as 最大値 from 管理情報MS where sno = ?", {sno});
    return rs->Fields("最大値").IsNull() ? 1 : rs->Fields("最大値").AsLong() + 1;
}

bool NextWorkOf(db::Database &photoDb, const std::string &constructor, long &sno, long &kno)
{
    // group by sno yields no row when no register row has the name, so false is returned; if the
    // name sits under several numbers, only the first group read is used.
    auto rs = photoDb.OpenRecordset("select sno, max(kno) as maxkno from 管理情報MS where" +
                                        ConstructorNamed + " group by sno",
                                    {constructor});
    if (rs->Eof())
        return false;
    sno = rs->Fields("sno").AsLong();
    // With an own row and works 1 and 2, maxkno is 2 and kno becomes 3.
    kno = rs->Fields("maxkno").AsLong() + 1;
    return true;
}

// ---- changes ----

void AddRow(db::Database &photoDb, const Row &row, int options)
{
    // The insert has no column list, so the ten values must follow the table's column order
    // exactly.
    ExecuteRegisterChange(photoDb, "insert into 管理情報MS values(?,?,?,?,?,?,?,?,?,?)",
                          {row.sno, row.kno, row.qcConstructorCode, row.constructor, row.qcWorkCode, row.work,
                           row.created, row.updated, row.linked, row.reading},
                          options);
}

void PutRowValues(db::Database &photoDb, long sno, const std::vector<db::Value> &values)
{
    db::Params params(values.begin(), values.end());
    // Ten values for the set clause, then the argument sno and the values' kno for the where
    // clause; at(1) throws when fewer than two values are given. For sno 5 and a kno of 2 in the
    // values, row (5, 2) is overwritten, with the sno from values[0].
    params.insert(params.end(), {db::Value(sno), values.at(1)});
    ExecuteRegisterChange(
        photoDb,
        "update 管理情報MS set sno = ?, kno = ?, 品管施工者コード = ?, 施工者フォルダ名 = ?, "
        "品管工事名コード = ?, 工事名フォルダ = ?, 作成日付 = ?, 更新日付 = ?, 連動FLG = ?, "
        "ふりがな = ? where sno = ? and kno = ?",
        params, db::dbFailOnError);
    // RecordsAffected reflects the update just run; zero means no row (sno, kno) existed, so the
    // same values are inserted.
    if (photoDb.RecordsAffected() == 0)
        ExecuteRegisterChange(photoDb, "insert into 管理情報MS values(?,?,?,?,?,?,?,?,?,?)",
                              db::Params(values.begin(), values.end()), db::dbFailOnError);
}

void ClearRegister(db::Database &photoDb, const std::string &date)
{
    // The delete runs without fail-on-error options and comes first, so the insert of (-1, 0)
    // cannot meet an older row with those numbers; `date` fills both the created and the updated
    // column.
    ExecuteRegisterChange(photoDb, "delete from 管理情報MS");
    ExecuteRegisterChange(photoDb,
                          "insert into 管理情報MS values(-1,0,0,'未整理BOX',0,'',?,?,0,'みせいりぼっくす')",
                          {date, date}, db::dbFailOnError);
}

void StampUpdateDate(db::Database &photoDb, const std::string &constructor, const std::string &work,
                     const std::string &date)
{
    const std::string sql = "update 管理情報MS set 更新日付 = ? where" + ConstructorNamed;
    // Neither statement uses db::dbFailOnError, so a name that matches no row stamps nothing and
    // raises nothing.
    ExecuteRegisterChange(photoDb, sql + " and kno = 0", {date, constructor});
    if (!work.empty())
        ExecuteRegisterChange(photoDb, sql + " and" + WorkNamed, {date, constructor, work});
}

void StampConstructorDate(db::Database &photoDb, long sno, const std::string &date)
{
    ExecuteRegisterChange(photoDb, "update 管理情報MS set 更新日付 = ? where sno = ? and kno = 0",
                          {date, sno}, db::dbFailOnError);
}

bool RenameConstructor(db::Database &photoDb, long sno, const std::string &oldName, const std::string &name,
                       const std::string &reading, const std::string &date)
{
    // Binds sno and then a name; the first statement passes the old name, the second the new one.
    const std::string constructorRows = " where sno = ? and" + ConstructorNamed;
    db::Transaction change(photoDb);
    ExecuteRegisterChange(photoDb, "update 管理情報MS set 施工者フォルダ名 = ?" + constructorRows,
                          {name, sno, oldName}, db::dbFailOnError);
    // RecordsAffected must be read before the next statement replaces it.
    const bool rowsMoved = photoDb.RecordsAffected() > 0;
    // Finds the own row by the new name, because the statement before has already renamed it.
    ExecuteRegisterChange(
        photoDb, "update 管理情報MS set ふりがな = ?, 更新日付 = ?" + constructorRows + " and kno = 0",
        {reading, date, sno, name}, db::dbFailOnError);
    // Only a change that reached the constructor's own row is kept.
    if (!rowsMoved || photoDb.RecordsAffected() != 1)
        return false;
    change.Commit();
    return true;
}

void RenameConstructorRows(db::Database &photoDb, long sno, const std::string &name)
{
    // Matches by number alone, whatever the rows' current name, and stamps no date.
    ExecuteRegisterChange(photoDb, "update 管理情報MS set 施工者フォルダ名 = ? where sno = ?", {name, sno},
                          db::dbFailOnError);
}

void RenameWork(db::Database &photoDb, long sno, long kno, const std::string &name, const std::string &date)
{
    ExecuteRegisterChange(photoDb,
                          "update 管理情報MS set 工事名フォルダ = ?, 更新日付 = ? where sno = ? and kno = ?",
                          {name, date, sno, kno}, db::dbFailOnError);
}

void TakeConstructorOver(db::Database &photoDb, long sno, long code, const std::string &name,
                         const std::string &reading, const std::string &date)
{
    // The work rows go first; the own row then takes the code, name, reading and date, with 連動FLG
    // set to 1.
    ExecuteRegisterChange(photoDb, "delete from 管理情報MS where sno = ? and kno <> 0", {sno},
                          db::dbFailOnError);
    ExecuteRegisterChange(photoDb,
                          "update 管理情報MS set 施工者フォルダ名 = ?, 品管施工者コード = ?, 更新日付 = ?,"
                          " ふりがな = ?, 連動FLG = 1 where sno = ? and kno = 0",
                          {name, code, date, reading, sno}, db::dbFailOnError);
}

void RenameTakenOverConstructor(db::Database &photoDb, long code, const std::string &name,
                                const std::string &reading, const std::string &date)
{
    // Deletes the work rows of every row held under the code; `code` is bound twice, once as the
    // value set and once in the where clause, so the code itself stays as it was.
    ExecuteRegisterChange(photoDb, "delete from 管理情報MS where kno <> 0 and 品管施工者コード = ?", {code},
                          db::dbFailOnError);
    ExecuteRegisterChange(photoDb,
                          "update 管理情報MS set 施工者フォルダ名 = ?, 品管施工者コード = ?, 更新日付 = ?,"
                          " ふりがな = ? where 品管施工者コード = ? and kno = 0",
                          {name, code, date, reading, code}, db::dbFailOnError);
}

void TakeWorkOver(db::Database &photoDb, long sno, long kno, const db::Value &code, const db::Value &workCode,
                  const std::string &work, const std::string &date)
{
    // Writes the two codes, the folder name and the date only; the codes are db::Value, so they
    // are bound as the caller passes them.
    ExecuteRegisterChange(
        photoDb,
        "update 管理情報MS set 品管施工者コード = ?, 品管工事名コード = ?, 工事名フォルダ = ?,"
        " 更新日付 = ? where sno = ? and kno = ?",
        {code, workCode, work, date, sno, kno}, db::dbFailOnError);
}

// ---- ledgers and photographs of a work, by its names ----

std::unique_ptr<db::Recordset> LedgerSlots(db::Database &photoDb, const std::string &constructor,
                                           const std::string &work)
{
    // An empty work means the own folder, kno 0; pno and file are aliases, so the order by uses
    // pno.
    const std::string base = "select album.pno as pno, album.ファイル名 as file from 管理情報MS kanri, "
                             "アルバムDT album where kanri.sno = album.sno and kanri.kno = album.kno and " +
                             ConstructorIs;
    if (work.empty())
        return photoDb.OpenRecordset(base + " and kanri.kno = 0 order by pno", {constructor});
    return photoDb.OpenRecordset(base + " and " + WorkIs + " order by pno", {constructor, work});
}

bool IsInSavedLedger(db::Database &photoDb, const std::string &constructor, const std::string &work,
                     const std::string &file)
{
    // The file name comes first in the parameters because its placeholder comes before
    // ConstructorIs; the file name is compared without "collate binary".
    const std::string base = "select album.pno from 管理情報MS kanri, アルバムDT album"
                             " where kanri.sno = album.sno and kanri.kno = album.kno"
                             " and album.ファイル名 = ? and " +
                             ConstructorIs;
    auto rs = work.empty() ? photoDb.OpenRecordset(base + " and kanri.kno = 0", {file, constructor})
                           : photoDb.OpenRecordset(base + " and " + WorkIs, {file, constructor, work});
    return !rs->Eof();
}

bool HasSlotDetail(db::Database &photoDb, const std::string &constructor, const std::string &work, long pno)
{
    // The work is always compared by folder name, so an empty work matches only rows whose 工事名フォルダ
    // is the empty string, unlike FindRow, which uses kno = 0.
    return !photoDb
                .OpenRecordset(
                    "select album.pno from 管理情報MS kanri, 写真詳細DT syasin, アルバムDT album"
                    " where kanri.sno = syasin.sno and kanri.sno = album.sno and kanri.kno = syasin.kno"
                    " and kanri.kno = album.kno and syasin.ファイル名 = album.ファイル名"
                    " and " +
                        ConstructorIs + " and " + WorkIs + " and album.pno = ?",
                    {constructor, work, pno})
                ->Eof();
}

std::unique_ptr<db::Recordset> SlotPhotoDetail(db::Database &photoDb, const std::string &constructor,
                                               const std::string &work, long pno)
{
    // The file name takes part in the second join, so a slot only counts when its file has a
    // detail row in the same work.
    return photoDb.OpenRecordset(
        DetailOfRegistered +
            " join アルバムDT album on album.sno = detail.sno and "
            "album.kno = detail.kno and album.ファイル名 = detail.ファイル名 where " +
            ConstructorIs + " and " + WorkIs + " and album.pno = ?",
        {constructor, work, pno});
}

std::unique_ptr<db::Recordset> PhotoDetail(db::Database &photoDb, const std::string &constructor,
                                           const std::string &work, const std::string &file)
{
    // An empty work means the own folder, found by detail.kno = 0.
    if (work.empty())
        return photoDb.OpenRecordset(DetailOfRegistered + " where " + ConstructorIs +
                                         " and detail.kno = 0 and detail.ファイル名 = ?",
                                     {constructor, file});
    return photoDb.OpenRecordset(DetailOfRegistered + " where " + ConstructorIs + " and " + WorkIs +
                                     " and detail.ファイル名 = ?",
                                 {constructor, work, file});
}

std::unique_ptr<db::Recordset> RegisteredLedger(db::Database &photoDb, const std::string &constructor,
                                                const std::string &work)
{
    // One row per slot, each repeating the work's sno and kno; a work with no slots gives an empty
    // recordset.
    return photoDb.OpenRecordset("select kanri.sno, kanri.kno from 管理情報MS kanri, アルバムDT album"
                                 " where kanri.sno = album.sno and kanri.kno = album.kno and " +
                                     ConstructorIs + " and " + WorkIs + " order by album.pno",
                                 {constructor, work});
}

// ---- ledgers by numbers ----

std::unique_ptr<db::Recordset> RegisteredLedger(db::Database &photoDb, long sno, long kno)
{
    // The join with the register drops slots that have no register row.
    return photoDb.OpenRecordset("select kanri.sno, kanri.kno from 管理情報MS kanri, アルバムDT album"
                                 " where kanri.sno = album.sno and kanri.kno = album.kno"
                                 " and kanri.sno = ? and kanri.kno = ? order by album.pno",
                                 {sno, kno});
}

std::unique_ptr<db::Recordset> LedgerPageRows(db::Database &photoDb, long sno, long kno, long page)
{
    // Three slots per page, with both bounds exclusive: page 1 binds 0 and 4, giving pno 1 to 3;
    // page 2 binds 3 and 7, giving 4 to 6. The left join keeps slots without a detail row, with
    // detail_sno Null; the inner join on the register drops slots that have no register row.
    return photoDb.OpenRecordset(
        "select album.pno as pno, album.ファイル名 as ファイル名, kanri.施工者フォルダ名 as 施工者フォルダ名,"
        " kanri.工事名フォルダ as 工事名フォルダ, detail.sno as detail_sno,"
        " detail.項目1, detail.項目2, detail.項目3, detail.項目4,"
        " detail.項目5, detail.項目6, detail.項目7, detail.項目8"
        " from アルバムDT album"
        " join 管理情報MS kanri on kanri.sno = album.sno and kanri.kno = album.kno"
        " left join 写真詳細DT detail on detail.sno = album.sno and detail.kno = album.kno"
        " and detail.ファイル名 = album.ファイル名"
        " where album.sno = ? and album.kno = ? and album.pno > ? and album.pno < ?"
        " order by album.pno",
        {sno, kno, (page - 1) * 3, (page - 1) * 3 + 4});
}

// ---- a constructor's photo rows for its backup ----

std::unique_ptr<db::Recordset> ConstructorSlotsWithWork(db::Database &photoDb, long sno)
{
    // No order is asked for; the register is joined only for the work's folder name.
    return photoDb.OpenRecordset(
        "select album.sno, album.kno, album.pno, album.ファイル名, kanri.工事名フォルダ "
        "from 管理情報MS kanri, アルバムDT album "
        "where kanri.sno = album.sno and kanri.kno = album.kno and kanri.sno = ?",
        {sno});
}

std::unique_ptr<db::Recordset> ConstructorPhotoRowsWithWork(db::Database &photoDb, long sno)
{
    // Each detail row of the constructor's works, in no requested order, with the folder name from
    // the matching register row.
    return photoDb.OpenRecordset(
        "select detail.sno, detail.kno, detail.ファイル名, detail.項目1, detail.項目2, "
        "detail.項目3, detail.項目4, detail.項目5, detail.項目6, detail.項目7, detail.項目8, "
        "kanri.工事名フォルダ "
        "from 管理情報MS kanri, 写真詳細DT detail "
        "where kanri.sno = detail.sno and kanri.kno = detail.kno and kanri.sno = ?",
        {sno});
}

std::unique_ptr<db::Recordset> OwnFolderPhotoRow(db::Database &photoDb, long sno, const std::string &file)
{
    // detail.kno = 0 limits the match to the own folder, and the join requires the register row
    // (sno, 0) to exist.
    return photoDb.OpenRecordset(
        "select detail.sno, detail.kno, detail.ファイル名, detail.項目1, detail.項目2, "
        "detail.項目3, detail.項目4, detail.項目5, detail.項目6, detail.項目7, detail.項目8 "
        "from 管理情報MS kanri, 写真詳細DT detail "
        "where kanri.sno = detail.sno and kanri.sno = ? and kanri.kno = detail.kno "
        "and detail.kno = 0 and detail.ファイル名 = ?",
        {sno, file});
}

} // namespace reg
