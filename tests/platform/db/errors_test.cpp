// Failures come back as RunTimeError with the Jet engine's numbers, and never change a file that
// is not a database.
#include "tests/platform/db/TempDb.h"

using dbtest::ExpectError;
using dbtest::PhotoDbTest;
using dbtest::ReadFile;
using dbtest::TempDir;
using dbtest::WriteFile;

namespace
{

using db_Errors = PhotoDbTest;
using db_Open = TempDir;

// Each case goes to OpenRecordset when query is true and to Execute otherwise, and must throw
// RunTimeError with the case's number; the SQL text is passed to ExpectError as the label.
TEST_F(db_Errors, BadStatementsGiveJetNumbers)
{
    struct Case {
        const char *sql;
        // These values fill the ? placeholders. The two "sno = ?" cases show that too few and too
        // many values give different numbers.
        db::Params params;
        // Because this flag picks the call, a delete sent through OpenRecordset and a select sent
        // through Execute are each refused.
        bool query;
        int number;
    };
    const Case cases[] = {
        {"select * from 管理情報MS where", {}, true, 3075},
        {"select * from 管理情報MS where sno = = 1", {}, true, 3075},
        {"select * from 管理情報MS where 無い列 = 1", {}, true, 3061},
        {"select * from 無い表", {}, true, 3078},
        {"select nosuch(sno) from 管理情報MS", {}, true, 3085},
        {"select * from 管理情報MS where sno = ?", {}, true, 3061},
        {"select * from 管理情報MS where sno = ?", {1, 2}, true, 3001},
        {"delete from 管理情報MS", {}, true, 3219},
        {"select * from 管理情報MS; delete from 管理情報MS", {}, true, 3142},
        {"insert into アルバムDT values(1,2,3)", {}, false, 3346},
        {"insert into アルバムDT values(1,2,3,", {}, false, 3134},
        {"update 表示項目MS set 項目名 = where 行番号 = 1", {}, false, 3144},
        {"frobnicate 管理情報MS", {}, false, 3129},
        {"   ", {}, false, 3129},
        {"select * from 管理情報MS", {}, false, 3065},
        {"delete from アルバムDT; delete from 管理情報MS", {}, false, 3142},
        {"update 管理情報MS set sno = sno where 無い列 = ?", {1}, false, 3061},
    };
    for (const auto &c : cases) {
        if (c.query)
            ExpectError(
                c.number, [&] { database->OpenRecordset(c.sql, c.params); }, c.sql);
        else
            ExpectError(
                c.number, [&] { database->Execute(c.sql, c.params); }, c.sql);
    }
    // None of the refused statements ran, not even in part.
    EXPECT_EQ(Count("select * from 管理情報MS"), 1);
    // These counts match the fixture's tables as OpeningModes also reads them, so no refused
    // statement, including the two-statement deletes, removed a row.
    EXPECT_EQ(Count("select * from 表示項目MS"), 8);
}

TEST_F(db_Errors, ValueConversions)
{
    struct Case {
        db::Value value;
        int number; // 0: converts to `expected`
        // Read only when number is 0.
        std::int32_t expected;
    };
    // "2.5" gives 2, "3.5" gives 4 and -2.5 gives -2, so halves round to the even neighbour.
    // 2147483648 is one past INT32_MAX and fails, while -2147483648 fits exactly. Surrounding
    // spaces are accepted; trailing letters and fullwidth digits are not.
    const Case cases[] = {
        {12, 0, 12},
        {" 12 ", 0, 12},
        {"2.5", 0, 2},
        {"3.5", 0, 4},
        {-2.5, 0, -2},
        {"1e3", 0, 1000},
        {"+7", 0, 7},
        {"12abc", 13, 0},
        {"", 13, 0},
        {"１２", 13, 0},
        {db::Value(), 94, 0},
        {2147483648LL, 6, 0},
        {-2147483648LL, 0, INT32_MIN},
        {"3000000000", 6, 0},
    };
    for (const auto &c : cases) {
        // A non-zero number means AsLong must throw. The label uses AsText, which for the null
        // Value is empty, as the last check shows.
        if (c.number == 0)
            EXPECT_EQ(c.value.AsLong(), c.expected) << c.value.AsText();
        else
            ExpectError(
                c.number, [&] { c.value.AsLong(); }, "AsLong(" + c.value.AsText() + ")");
    }
    EXPECT_EQ(db::Value(1.5).AsText(), "1.5");
    EXPECT_EQ(db::Value(-1).AsText(), "-1");
    EXPECT_EQ(db::Value().AsText(), "");
}

// Each case either writes bytes to a new file or leaves it absent. OpenDatabase must then fail
// with the case's number, and the file must stay unchanged or stay absent.
TEST_F(db_Open, FilesThatAreNotUsableDatabasesFailCleanly)
{
    auto ws = db::CreateWorkspace("", "admin", "");
    // Giving the length 20 keeps the embedded zero bytes, which a plain C string would cut at the
    // first one.
    const std::string jetHeader = std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(200, '\0');
    struct Case {
        const char *name;
        // Only tested for null: non-null means bytes is written. The text pointed to is never
        // read.
        const char *contents; // nullptr: no file
        std::string bytes;
        int number;
    };
    const Case cases[] = {
        {"missing.mdb", nullptr, "", 3024},
        {"no-such-folder/Photo.mdb", nullptr, "", 3044},
        {"text.mdb", "", "施工者,工事\r\n山田,駅前\r\n", 3343},
        {"empty.mdb", "", "", 3343},
        {"jet.mdb", "", jetHeader, 3049}, // a Jet header cut short
        {"damaged.mdb", "", std::string("SQLite format 3\0", 16) + std::string(4000, 'x'), 3343},
    };
    for (const auto &c : cases) {
        const auto file = dir / c.name;
        if (c.contents)
            WriteFile(file, c.bytes);
        ExpectError(
            c.number, [&] { ws->OpenDatabase(file.string()); }, c.name);
        if (c.contents)
            EXPECT_EQ(ReadFile(file), c.bytes) << c.name << " was changed";
        else
            EXPECT_FALSE(std::filesystem::exists(file)) << c.name << " was created";
    }
    // The directory itself, opened as a database, is refused with the same number as the files
    // that are not databases.
    ExpectError(
        3343, [&] { ws->OpenDatabase(dir.string()); }, "a folder");
}

TEST_F(db_Errors, OpeningModes)
{
    // The original's file system ignores case: "photo.mdb" opens Photo.mdb.
    auto lower = ws->OpenDatabase((dir / "photo.MDB").string());
    EXPECT_EQ(lower->OpenRecordset("select * from 表示項目MS")->RecordCount(), 8);
    // Name gives the fixture's path, not the spelling passed in, so an opening with different case
    // still reports path.
    EXPECT_EQ(lower->Name(), path);

    // With false, true the connection can read, but a delete through Execute is refused with 3027.
    auto readOnly = ws->OpenDatabase(path, false, true);
    EXPECT_EQ(readOnly->OpenRecordset("select * from 管理情報MS")->RecordCount(), 1);
    ExpectError(
        3027, [&] { readOnly->Execute("delete from 表示項目MS"); }, "read-only");

    // Another connection in the middle of a change keeps an exclusive opener out.
    database->BeginTrans();
    // The uncommitted delete is what keeps the exclusive opener out.
    database->Execute("delete from アルバムDT");
    ExpectError(
        3045, [&] { ws->OpenDatabase(path, true, false); }, "exclusive while in use");
    database->CommitTrans();
}

// The last argument of CreateDatabaseFromScript decides whether an existing file may be replaced.
// With false, an existing file is refused with 58. With true, it is replaced only when the whole
// script succeeds.
TEST_F(db_Open, ScriptBuildsANewFileOnlyAndWhole)
{
    const auto file = (dir / "new.mdb").string();
    db::CreateDatabaseFromScript(file, "create table t(a integer); insert into t values(1);", false);
    ExpectError(
        58, [&] { db::CreateDatabaseFromScript(file, "create table u(b);", false); }, "exists");
    const std::string before = ReadFile(file);

    // A script that fails half-way leaves the existing file as it was and no file of its own.
    try {
        db::CreateDatabaseFromScript(file, "create table u(b); this is not sql;", true);
        ADD_FAILURE() << "bad script accepted";
    } catch (const RunTimeError &e) {
        // This failure is checked by its description text, not by a Jet number.
        EXPECT_NE(e.description.find("syntax error"), std::string::npos) << e.description;
    }
    EXPECT_EQ(ReadFile(file), before);
    // Exactly one entry must remain in dir, so the failed script left no partial or temporary file
    // beside new.mdb.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);

    // This valid script replaces the file, so table t from the first script is gone and selecting
    // it fails with 3078.
    db::CreateDatabaseFromScript(file, "create table u(b);", true);
    auto d = db::CreateWorkspace("", "admin", "")->OpenDatabase(file);
    ExpectError(
        3078, [&] { d->OpenRecordset("select * from t"); }, "replaced file");
}

} // namespace
