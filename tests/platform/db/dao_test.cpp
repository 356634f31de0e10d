// The DAO-like layer on a real photo database: bound values, Null, joins, moves, transactions.
#include "tests/platform/db/TempDb.h"

#include <stdexcept>

using dbtest::ExpectError;
using dbtest::PhotoDbTest;

namespace
{

using db_Dao = PhotoDbTest;

void AddRegisterRow(db::Database &d, int sno, int kno, const std::string &co, const std::string &work,
                    const std::string &kana = "")
{
    // Only sno, kno, the company, the work and the kana are bound; the other columns get fixed
    // zeros and dates. Bound values are never read as SQL.
    d.Execute("insert into 管理情報MS values(?,?,0,?,0,?,'20050401','20050401',0,?)",
              {sno, kno, co, work, kana});
}

TEST_F(db_Dao, QuotesAndJapaneseTextAreStoredAndFoundAsTheyStand)
{
    // Quotes, text that looks like SQL, full-width characters and leading or trailing blanks must
    // all be stored and found exactly as written.
    const std::string values[] = {
        "O'Brien の現場", "say \"hi\"",  "x' or '1'='1",    "'); delete from 管理情報MS; --", "'",
        "\"\"",           "ａｂｃ①髙～", "  blanks kept  ",
    };
    int kno = 1;
    // These rows use sno 0 and kno 1 to 8.
    for (const auto &v : values)
        AddRegisterRow(*database, 0, kno++, "山田建設", v);
    for (const auto &v : values) {
        auto rs = database->OpenRecordset(
            "select kno, 工事名フォルダ from 管理情報MS where 工事名フォルダ = ?", {v});
        // Each value finds exactly one row, its own.
        ASSERT_FALSE(rs->Eof()) << v;
        EXPECT_EQ(rs->Fields("工事名フォルダ").AsText(), v);
        rs->MoveNext();
        EXPECT_TRUE(rs->Eof()) << v;
    }
    // The unsorted box row and all eight rows are still there: no value ran as SQL.
    EXPECT_EQ(Count("select * from 管理情報MS"), 9);
}

TEST_F(db_Dao, NullEmptyNumberAndTextAreTold)
{
    // 項目1 is bound as Null and 項目2 as empty text, so the two cases can be told apart.
    database->Execute("insert into 写真詳細DT values(?,?,?,?,?,'','','','','','')",
                      {3, 1, "DSC0001.JPG", db::Value::Null(), ""});
    auto rs = database->OpenRecordset("select * from 写真詳細DT");
    ASSERT_EQ(rs->RecordCount(), 1);

    const auto nullItem = rs->Fields("項目1");
    EXPECT_TRUE(nullItem.IsNull());
    EXPECT_EQ(nullItem.Type, db::FieldType::Text); // declared kind, even for Null
    // Null reads as empty text, but as a number it raises 94.
    EXPECT_EQ(nullItem.AsText(), "");
    ExpectError(
        94, [&] { nullItem.AsLong(); }, "CLng(Null)");

    const auto emptyItem = rs->Fields("項目2");
    EXPECT_FALSE(emptyItem.IsNull());
    EXPECT_TRUE(emptyItem.Val.IsText());
    EXPECT_EQ(emptyItem.AsText(), "");

    const auto sno = rs->Fields("sno");
    EXPECT_EQ(sno.Type, db::FieldType::Long);
    EXPECT_TRUE(sno.Val.IsInteger());
    EXPECT_EQ(sno.AsLong(), 3);
    EXPECT_EQ(sno.AsText(), "3");
    EXPECT_EQ(rs->Fields(2).AsText(), "DSC0001.JPG");
    // The row has 11 columns, counted by position.
    EXPECT_EQ(rs->FieldCount(), 11);
}

TEST_F(db_Dao, JoinedFieldsByTableDotColumn)
{
    AddRegisterRow(*database, 0, 0, "山田建設", "");
    AddRegisterRow(*database, 0, 1, "山田建設", "駅前工事");
    AddRegisterRow(*database, 1, 1, "鈴木組", "駅前工事");
    // pno 2 goes in before pno 1, so the "order by pno" below is what puts a.jpg first.
    database->Execute("insert into アルバムDT values(?,?,?,?)", {0, 1, 2, "b.jpg"});
    database->Execute("insert into アルバムDT values(?,?,?,?)", {0, 1, 1, "a.jpg"});
    database->Execute("insert into 写真詳細DT values(?,?,?,?,'','','','','','','')", {0, 1, "a.jpg", "基礎"});
    database->Execute("insert into アルバムDT values(?,?,?,?)", {1, 1, 1, "z.jpg"});

    auto rs = database->OpenRecordset("select * from (select * from 管理情報MS) kanri,"
                                      "(select * from アルバムDT) album"
                                      " where kanri.sno = album.sno and kanri.kno = album.kno"
                                      " and 施工者フォルダ名 = ? and 工事名フォルダ = ? order by pno",
                                      {"山田建設", "駅前工事"});
    // Only the sno 0 rows match 山田建設 and 駅前工事; the sno 1 row belongs to 鈴木組.
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->FieldName(0), "kanri.sno");
    // Names shared by both sources carry their alias, such as sno at positions 0 and 10. A name in
    // only one source, such as pno, stands alone.
    EXPECT_EQ(rs->FieldName(10), "album.sno");
    EXPECT_EQ(rs->FieldName(12), "pno");
    EXPECT_EQ(rs->Fields("album.ファイル名").AsText(), "a.jpg");
    EXPECT_EQ(rs->Fields("ファイル名").AsText(), "a.jpg");
    // Aliases match without regard to case.
    EXPECT_EQ(rs->Fields("KANRI.SNO").AsLong(), 0);
    EXPECT_EQ(rs->Fields("album.kno").AsLong(), 1);
    EXPECT_EQ(rs->Fields("管理情報MS.工事名フォルダ").AsText(), "駅前工事"); // the table's own name
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("pno").AsLong(), 2);
    ExpectError(
        3265, [&] { rs->Fields("detail.ファイル名"); }, "no such source");
    ExpectError(
        3265, [&] { rs->Fields("項目1"); }, "no such column");

    // Three sources with the same file-name column: each keeps its own alias.
    auto three =
        database->OpenRecordset("select * from (select * from 管理情報MS) kanri,"
                                " (select * from アルバムDT) album, (select * from 写真詳細DT) detail"
                                " where kanri.sno = album.sno and kanri.kno = album.kno"
                                " and album.sno = detail.sno and album.kno = detail.kno"
                                " and album.ファイル名 = detail.ファイル名");
    // Only a.jpg is in both アルバムDT and 写真詳細DT with matching keys.
    ASSERT_EQ(three->RecordCount(), 1);
    EXPECT_EQ(three->Fields("detail.ファイル名").AsText(), "a.jpg");
    EXPECT_EQ(three->Fields("album.pno").AsLong(), 1);
    // 項目1 exists only in detail, so it resolves without an alias.
    EXPECT_EQ(three->Fields("項目1").AsText(), "基礎");
    EXPECT_EQ(three->Fields("detail.sno").AsLong(), 0);
}

TEST_F(db_Dao, NoRowsGivesEofAndNoCurrentRecord)
{
    // An empty result is at both Eof and Bof. Reading a field or moving gives 3021, and any use
    // after Close gives 3420.
    auto rs = database->OpenRecordset("select * from 管理情報MS where sno = ?", {42});
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->RecordCount(), 0);
    ExpectError(
        3021, [&] { rs->Fields("sno"); }, "field");
    ExpectError(
        3021, [&] { rs->MoveNext(); }, "MoveNext");
    ExpectError(
        3021, [&] { rs->MoveFirst(); }, "MoveFirst");
    rs->Close();
    ExpectError(
        3420, [&] { rs->Eof(); }, "closed");
}

TEST_F(db_Dao, MaxAsAliasOnEmptyAndFilledTable)
{
    struct Case {
        const char *sql;
        const char *field;
        bool isNull;
        long value;
    };
    // The fresh schema already holds one 管理情報MS row, which makes max(sno) -1. アルバムDT starts empty,
    // so its max is Null. A grouped query over no rows gives no row at all; -99 marks that case.
    const Case before[] = {
        {"select max(sno) as 最大値 from 管理情報MS", "最大値", false, -1},
        {"select max(pno) as maxpno from アルバムDT", "maxpno", true, 0},
        {"select sno,kno,max(pno) as maxpno from アルバムDT where sno = 0 and kno = 1 group by sno,kno",
         "maxpno", false, -99}, // no row at all
    };
    for (const auto &c : before) {
        auto rs = database->OpenRecordset(c.sql);
        if (c.value == -99) {
            EXPECT_TRUE(rs->Eof()) << c.sql;
            continue;
        }
        ASSERT_FALSE(rs->Eof()) << c.sql;
        EXPECT_EQ(rs->Fields(c.field).IsNull(), c.isNull) << c.sql;
        if (!c.isNull) {
            EXPECT_EQ(rs->Fields(c.field).AsLong(), c.value) << c.sql;
        }
    }
    // After pno 1, 2 and 7 are added, the group's max is 7, typed Long like its column.
    for (int pno : {1, 2, 7})
        database->Execute("insert into アルバムDT values(0,1,?,?)",
                          {pno, "p" + std::to_string(pno) + ".jpg"});
    auto rs = database->OpenRecordset(
        "select sno,kno,max(pno) as maxpno from アルバムDT where sno = ? and kno = ? group by sno,kno",
        {0, 1});
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("maxpno").AsLong(), 7);
    EXPECT_EQ(rs->Fields("maxpno").Type, db::FieldType::Long);
}

TEST_F(db_Dao, RecordsetIsASnapshotThatMovesBothWays)
{
    for (int k = 1; k <= 3; ++k)
        AddRegisterRow(*database, 5, k, "大林", "工事" + std::to_string(k));
    auto rs = database->OpenRecordset("select kno from 管理情報MS where sno = ? order by kno", {5});
    EXPECT_EQ(rs->RecordCount(), 3);
    // Deleting the rows while reading them does not disturb the loop.
    std::vector<long> seen;
    // Rows are deleted while they are read, yet all three are seen in order. The recordset does
    // not see later changes.
    for (; !rs->Eof(); rs->MoveNext()) {
        seen.push_back(rs->Fields("kno").AsLong());
        database->Execute("delete from 管理情報MS where sno = ? and kno = ?", {5, seen.back()});
    }
    EXPECT_EQ(seen, (std::vector<long>{1, 2, 3}));
    // Three MovePrevious calls from the last row pass the first row and reach Bof.
    rs->MoveLast();
    EXPECT_EQ(rs->Fields(0).AsLong(), 3);
    rs->MovePrevious();
    rs->MovePrevious();
    rs->MovePrevious();
    EXPECT_TRUE(rs->Bof());
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields(0).AsLong(), 1);
    EXPECT_EQ(Count("select * from 管理情報MS where sno = 5"), 0);
}

TEST_F(db_Dao, TransactionsCommitRollBackAndNest)
{
    database->BeginTrans();
    AddRegisterRow(*database, 1, 0, "A", "");
    database->Rollback();
    EXPECT_EQ(Count("select * from 管理情報MS where sno = 1"), 0);

    database->BeginTrans();
    AddRegisterRow(*database, 1, 0, "A", "");
    database->BeginTrans();
    AddRegisterRow(*database, 2, 0, "B", "");
    // Rollback undoes only the inner level (sno 2); the outer commit keeps sno 1.
    database->Rollback(); // the inner level only
    database->CommitTrans();
    EXPECT_EQ(Count("select * from 管理情報MS where sno = 1"), 1);
    EXPECT_EQ(Count("select * from 管理情報MS where sno = 2"), 0);
    EXPECT_FALSE(database->InTransaction());

    // A failure inside a guarded transaction leaves nothing of it.
    try {
        // The second insert supplies too few values and throws before Commit. The guard's
        // destruction then rolls back the sno 3 row.
        db::Transaction t(*database);
        AddRegisterRow(*database, 3, 0, "C", "");
        database->Execute("insert into 管理情報MS values(?,?)", {1, 2});
        t.Commit();
    } catch (const RunTimeError &) {
    }
    EXPECT_EQ(Count("select * from 管理情報MS where sno = 3"), 0);
    EXPECT_FALSE(database->InTransaction());

    // Commit or rollback with no open transaction gives 3034.
    ExpectError(
        3034, [&] { database->CommitTrans(); }, "commit without begin");
    ExpectError(
        3034, [&] { database->Rollback(); }, "rollback without begin");

    // Closing with a transaction open drops its changes.
    database->BeginTrans();
    AddRegisterRow(*database, 4, 0, "D", "");
    // Closing with a transaction open discards sno 4, as reopening the file shows.
    database->Close();
    auto again = ws->OpenDatabase(path);
    EXPECT_EQ(again->OpenRecordset("select * from 管理情報MS where sno = 4")->RecordCount(), 0);
}

TEST_F(db_Dao, RefusedRowsAreSkippedUnlessFailOnError)
{
    // Saving an unchanged ledger inserts a slot's row again: the key skips it silently.
    database->Execute("insert into アルバムDT values(?,?,?,?)", {0, 1, 1, "a.jpg"});
    // Without dbFailOnError, a duplicate-key row is skipped without an error and RecordsAffected
    // is 0. With the flag, the same insert raises 3022.
    database->Execute("insert into アルバムDT values(?,?,?,?)", {0, 1, 1, "a.jpg"});
    EXPECT_EQ(database->RecordsAffected(), 0);
    EXPECT_EQ(Count("select * from アルバムDT"), 1);
    // File names compare without regard to case, as on the original's file system.
    database->Execute("insert into アルバムDT values(?,?,?,?)", {0, 1, 1, "A.JPG"});
    EXPECT_EQ(Count("select * from アルバムDT"), 1);

    ExpectError(
        3022,
        [&] {
            database->Execute("insert into アルバムDT values(?,?,?,?)", {0, 1, 1, "a.jpg"},
                              db::dbFailOnError);
        },
        "duplicate key");

    // A number column refuses text that is not a number; text that reads as one is taken.
    database->Execute("insert into アルバムDT values(?,?,?,?)", {0, 1, "abc", "b.jpg"});
    EXPECT_EQ(Count("select * from アルバムDT where ファイル名 = 'b.jpg'"), 0);
    ExpectError(
        3464,
        [&] {
            database->Execute("insert into アルバムDT values(?,?,?,?)", {0, 1, "abc", "b.jpg"},
                              db::dbFailOnError);
        },
        "text in a number column");
    database->Execute("insert into アルバムDT values(?,?,?,?)", {0, 1, "2", "b.jpg"}, db::dbFailOnError);
    EXPECT_EQ(Count("select * from アルバムDT where pno = 2"), 1);

    // An update that would break the key changes the other rows and skips that one.
    database->Execute("insert into アルバムDT values(0,1,3,'c.jpg')");
    // Rows a.jpg (pno 1) and b.jpg (pno 2) are changed, so together with c.jpg three rows have pno
    // 3.
    database->Execute("update アルバムDT set pno = 3 where sno = 0 and kno = 1 and pno < 3");
    EXPECT_EQ(database->RecordsAffected(), 2);
    EXPECT_EQ(Count("select * from アルバムDT where pno = 3"), 3);
}

TEST_F(db_Dao, WorkspaceCloseClosesItsDatabases)
{
    auto second = ws->OpenDatabase(path);
    // Closing the workspace closes both databases opened through it; any later use of them gives
    // 3420.
    ws->Close();
    EXPECT_FALSE(database->IsOpen());
    EXPECT_FALSE(second->IsOpen());
    ExpectError(
        3420, [&] { database->Execute("delete from アルバムDT"); }, "closed database");
    ExpectError(
        3420, [&] { second->OpenRecordset("select * from アルバムDT"); }, "closed database");
}

} // namespace

namespace
{

TEST_F(db_Dao, FieldValueGivesTheSameValueAsFields)
{
    AddRegisterRow(*database, 4, 1, "山田建設", "現場");
    auto rs = database->OpenRecordset("select sno, 工事名フォルダ, ふりがな from 管理情報MS where sno = 4");
    for (int i = 0; i < rs->FieldCount(); ++i)
        EXPECT_EQ(rs->FieldValue(i), rs->Fields(i).Val) << i;
    // Index 3 is past the three selected columns, so it gives 3265; after the last row, FieldValue
    // gives 3021.
    ExpectError(3265, [&] { rs->FieldValue(3); }, "FieldValue(3)");
    rs->MoveNext();
    ExpectError(3021, [&] { rs->FieldValue(0); }, "FieldValue at EOF");
}

} // namespace
