// The installation's empty Photo.mdb as the build generates it, and the generator itself.
#include "tests/platform/db/TempDb.h"

#include <ctime>

using dbtest::TempDir;

namespace
{

using db_PhotoMdb = TempDir;

// Path to the empty database the build writes into its binary directory; the first two tests open
// this file, and the generator test writes its own copy into the temporary folder.
const std::string kGenerated = std::string(KESMAR_BINARY_DIR) + "/Photo.mdb";

std::vector<std::string> Columns(db::Database &d, const std::string &table)
{
    auto rs = d.OpenRecordset("select name from pragma_table_info(?) order by cid", {table});
    std::vector<std::string> names;
    for (; !rs->Eof(); rs->MoveNext())
        names.push_back(rs->Fields("name").AsText());
    return names;
}

TEST_F(db_PhotoMdb, TablesAndColumnOrder)
{
    auto d = db::CreateWorkspace("", "admin", "")->OpenDatabase(kGenerated, false, true);
    auto tables = d->OpenRecordset("select name from sqlite_master where type = 'table' order by name");
    // Only the count of four tables is checked here; the column checks below name each table.
    EXPECT_EQ(tables->RecordCount(), 4);

    using V = std::vector<std::string>;
    // The lists are compared in cid order, so a reordered or renamed column fails even if the same
    // set of names is present.
    EXPECT_EQ(Columns(*d, "管理情報MS"),
              (V{"sno", "kno", "品管施工者コード", "施工者フォルダ名", "品管工事名コード", "工事名フォルダ",
                 "作成日付", "更新日付", "連動FLG", "ふりがな"}));
    EXPECT_EQ(Columns(*d, "アルバムDT"), (V{"sno", "kno", "pno", "ファイル名"}));
    EXPECT_EQ(Columns(*d, "写真詳細DT"), (V{"sno", "kno", "ファイル名", "項目1", "項目2", "項目3", "項目4",
                                            "項目5", "項目6", "項目7", "項目8"}));
    EXPECT_EQ(Columns(*d, "表示項目MS"),
              (V{"行番号", "項目名", "タイトル表示", "内容表示", "属性FLG", "データ非表示"}));
}

// The generated file must hold exactly one seed row in 管理情報MS, with sno -1 and zero codes.
TEST_F(db_PhotoMdb, SeedRows)
{
    auto d = db::CreateWorkspace("", "admin", "")->OpenDatabase(kGenerated, false, true);
    auto box = d->OpenRecordset("select * from 管理情報MS");
    ASSERT_EQ(box->RecordCount(), 1);
    EXPECT_EQ(box->Fields("sno").AsLong(), -1);
    EXPECT_EQ(box->Fields("kno").AsLong(), 0);
    EXPECT_EQ(box->Fields("品管施工者コード").AsLong(), 0);
    EXPECT_EQ(box->Fields("施工者フォルダ名").AsText(), "未整理BOX");
    EXPECT_EQ(box->Fields("品管工事名コード").AsLong(), 0);
    // 工事名フォルダ must be empty text, not Null; IsNull is checked first because AsText alone could not
    // tell the two apart.
    EXPECT_FALSE(box->Fields("工事名フォルダ").IsNull());
    EXPECT_EQ(box->Fields("工事名フォルダ").AsText(), "");
    EXPECT_EQ(box->Fields("連動FLG").AsLong(), 0);
    EXPECT_EQ(box->Fields("ふりがな").AsText(), "みせいりぼっくす");
    // Both dates must be eight digits and not earlier than 20240101; they are checked by form and
    // a lower bound, not by an exact value.
    for (const char *date : {"作成日付", "更新日付"}) {
        const std::string text = box->Fields(date).AsText();
        ASSERT_EQ(text.size(), 8u) << date;
        EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
        EXPECT_GE(text, "20240101") << date;
    }

    // Eight display items in 行番号 order without an order clause, every kind code valid.
    auto items = d->OpenRecordset("select * from 表示項目MS");
    ASSERT_EQ(items->RecordCount(), 8);
    // row and the recordset move together, so record n must carry 行番号 n. After eight MoveNext
    // calls the recordset must be at Eof, which the check below confirms.
    for (int row = 1; row <= 8; ++row, items->MoveNext()) {
        EXPECT_EQ(items->Fields("行番号").AsLong(), row);
        EXPECT_FALSE(items->Fields("項目名").AsText().empty()) << row;
        const int kind = items->Fields("属性FLG").AsLong();
        EXPECT_TRUE(kind >= 0 && kind <= 5) << row;
        for (const char *flag : {"タイトル表示", "内容表示", "データ非表示"}) {
            const int v = items->Fields(flag).AsLong();
            EXPECT_TRUE(v == 0 || v == 1) << row << " " << flag;
        }
    }
    EXPECT_TRUE(items->Eof());
}

// Expected generator exit codes: 0 when it writes a new file. 1 when the target exists, leaving
// the file unchanged. 0 again with --force. 2 when the arguments are wrong.
TEST_F(db_PhotoMdb, GeneratorRefusesToOverwriteUnlessForced)
{
    const auto target = dir / "Photo.mdb";
    const std::string sql = std::string(KESMAR_SOURCE_DIR) + "/main/core/Photo.sql";
    auto run = [&](const std::string &args) {
        // Each path is wrapped in single quotes so that a path with spaces reaches the program as
        // one shell argument; stderr is discarded to keep test output quiet.
        const std::string command = std::string("'") + MAKE_DATABASE_EXE + "' " + args + " 2>/dev/null";
        const int status = std::system(command.c_str());
        // std::system returns a wait status. An exit code is read only if the process exited
        // normally; otherwise -1 is returned, which matches none of the expected codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("'" + sql + "' '" + target.string() + "'"), 0);
    dbtest::WriteFile(target, "keep me");
    EXPECT_EQ(run("'" + sql + "' '" + target.string() + "'"), 1);
    EXPECT_EQ(dbtest::ReadFile(target), "keep me");
    EXPECT_EQ(run("--force '" + sql + "' '" + target.string() + "'"), 0);
    auto d = db::CreateWorkspace("", "admin", "")->OpenDatabase(target.string());
    EXPECT_EQ(d->OpenRecordset("select * from 表示項目MS")->RecordCount(), 8);
    EXPECT_EQ(run("only-one-argument"), 2);
}

} // namespace
