#include "main/core/Register.h"

namespace reg
{

namespace
{

const std::string ConstructorNamed = " 施工者フォルダ名 = ? collate binary";
const std::string WorkNamed = " 工事名フォルダ = ? collate binary";

} // namespace

std::unique_ptr<db::Recordset> FindRow(db::Database &photoDb, const std::string &constructor,
                                       const std::string &work)
{
    const std::string sql = "select * from 管理情報MS where" + ConstructorNamed;
    if (work.empty())
        return photoDb.OpenRecordset(sql + " and kno = 0", {constructor});
    return photoDb.OpenRecordset(sql + " and" + WorkNamed, {constructor, work});
}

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

std::unique_ptr<db::Recordset> ConstructorRows(db::Database &photoDb, const std::string &constructor)
{
    return photoDb.OpenRecordset("select * from 管理情報MS where" + ConstructorNamed + " order by kno",
                                 {constructor});
}

std::unique_ptr<db::Recordset> TakenOverRows(db::Database &photoDb, const std::string &constructor)
{
    return photoDb.OpenRecordset(
        "select * from 管理情報MS where" + ConstructorNamed + " and 連動FLG = 1 order by kno", {constructor});
}

void StampUpdateDate(db::Database &photoDb, const std::string &constructor, const std::string &work,
                     const std::string &date)
{
    const std::string sql = "update 管理情報MS set 更新日付 = ? where" + ConstructorNamed;
    photoDb.Execute(sql + " and kno = 0", {date, constructor});
    if (!work.empty())
        photoDb.Execute(sql + " and" + WorkNamed, {date, constructor, work});
}

void RenameWork(db::Database &photoDb, long sno, long kno, const std::string &name, const std::string &date)
{
    photoDb.Execute("update 管理情報MS set 工事名フォルダ = ?, 更新日付 = ? where sno = ? and kno = ?",
                    {name, date, sno, kno}, db::dbFailOnError);
}

std::unique_ptr<db::Recordset> LedgerSlots(db::Database &photoDb, const std::string &constructor,
                                           const std::string &work)
{
    const std::string base = "select album.pno as pno, album.ファイル名 as file from 管理情報MS kanri, "
                             "アルバムDT album where kanri.sno = album.sno and kanri.kno = album.kno and " +
                             std::string(ConstructorIs);
    if (work.empty())
        return photoDb.OpenRecordset(base + " and kanri.kno = 0 order by pno", {constructor});
    return photoDb.OpenRecordset(base + " and " + WorkIs + " order by pno", {constructor, work});
}

void DeleteLedgerSlots(db::Database &photoDb, long sno, long kno, int options)
{
    photoDb.Execute("delete from アルバムDT where sno = ? and kno = ?", {sno, kno}, options);
}

void DeleteWorkData(db::Database &photoDb, long sno, long kno, int options)
{
    photoDb.Execute("delete from 写真詳細DT where sno = ? and kno = ?", {sno, kno}, options);
    DeleteLedgerSlots(photoDb, sno, kno, options);
}

bool HasLedgerSlots(db::Database &photoDb, long sno, long kno)
{
    return !photoDb.OpenRecordset("select sno,kno,pno from アルバムDT where sno = ? and kno = ?", {sno, kno})
                ->Eof();
}

} // namespace reg
