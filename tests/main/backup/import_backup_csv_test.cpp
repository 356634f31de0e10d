// The CSV import: rows back exactly as exported, register lines updating or inserting, and every
// kind of bad file refused before anything changes.
#include "main/backup/ImportBackupCsv.h"

#include "main/backup/ExportBackupCsv.h"

#include "OperationsFixture.h"

#include "platform/db/StatementFaults.h"

namespace
{

using Import = OperationsTest;

// The two deletes run inside the same transaction as the import, so a throw from any of them
// leaves Commit unreached; the fault loop below expects the tables unchanged whenever that
// happens.
void ImportInTransaction(long sno, const ConstructorCsv &csv)
{
    db::Transaction t(*common.PhotoDb);
    common.PhotoDb->Execute("delete from 写真詳細DT where sno = ?", {sno});
    common.PhotoDb->Execute("delete from アルバムDT where sno = ?", {sno});
    ImportBackupCsv(sno, csv);
    t.Commit();
}

TEST_F(Import, BringsBackEveryRowExactly)
{
    Koh();
    files::copyFolder(photoRoot() / "甲", morbeck() / "甲");
    ASSERT_EQ(ExportBackupCsv(7).status, ExportStatus::Written);
    // The snapshot is taken right after the export, so it is exactly what a faithful import must
    // rebuild.
    const auto before = Tables();
    const ConstructorCsv csv = ReadConstructorCsv(morbeck() / "甲");
    EXPECT_EQ(CheckConstructorCsv(csv, 7, "甲", true), "");
    EXPECT_EQ(ConstructorSnoOf(csv), 7);

    // A renamed work takes the backup's name back; a work with no register row gets one.
    common.PhotoDb->Execute("update 管理情報MS set 工事名フォルダ = '改名' where sno = 7 and kno = 1");
    // With kno 1 renamed and kno 2's register row gone, one import has to update one line and
    // insert another; equal tables afterwards prove both.
    common.PhotoDb->Execute("delete from 管理情報MS where sno = 7 and kno = 2");
    ImportInTransaction(7, csv);
    EXPECT_EQ(Tables(), before);

    // The k-th statement failing leaves everything as it was.
    common.PhotoDb->Execute("delete from 写真詳細DT where sno = 7 and kno = 2");
    // The detail rows of kno 2 are removed first, so a succeeding import would visibly differ from
    // this snapshot.
    const auto broken = Tables();
    // Each of the first eight statements is made to fail in turn (k = 1 faults the first delete in
    // ImportInTransaction), and each must throw and leave the tables as they were.
    for (int k = 1; k <= 8; ++k) {
        db::ScopedStatementFault fault(k);
        EXPECT_THROW(ImportInTransaction(7, csv), RunTimeError);
        EXPECT_EQ(Tables(), broken) << k;
    }
}

TEST_F(Import, BadFilesAreRefusedNamingFileAndLine)
{
    const std::string kanriHead =
        "\"管理情報MS\"\r\nsno,kno,品管施工者コード,施工者フォルダ名,品管工事名コード,"
        "工事名フォルダ,作成日付,更新日付,連動FLG,ふりがな\r\n";
    const std::string own = "7,0,0,'甲',0,'','20240101','20240101',0,''\r\n";
    struct Case {
        std::string kanri; // empty: no kanri.csv
        std::string refusal;
    };
    const Case cases[] = {
        {"", "甲: kanri.csvがありません"},
        {kanriHead, "甲: kanri.csvの業者の行が0行あります"},
        {kanriHead + own + own, "甲: kanri.csvの業者の行が2行あります"},
        {kanriHead + own + "8,1,0,'甲',0,'w','20240101','20240101',0,''\r\n",
         "甲: kanri.csv 4行目: 業者番号が 7 ではありません"},
        {kanriHead + own + "7,1,0,'甲',0,'..\\x','20240101','20240101',0,''\r\n",
         "甲: kanri.csv 4行目: フォルダ名として使えない名前があります"},
        {kanriHead + own + "7,1,0,'甲',0,'a/b','20240101','20240101',0,''\r\n",
         "甲: kanri.csv 4行目: フォルダ名として使えない名前があります"},
        {kanriHead + own + "7,1,0,'/abs',0,'w','20240101','20240101',0,''\r\n",
         "甲: kanri.csv 4行目: フォルダ名として使えない名前があります"},
    };
    std::filesystem::create_directories(morbeck() / "甲");
    for (const Case &c : cases) {
        // The file is removed before every case, so a case with no kanri text is not left reading
        // the previous case's file.
        std::filesystem::remove(morbeck() / "甲" / "kanri.csv");
        if (!c.kanri.empty())
            files::replaceFile(morbeck() / "甲" / "kanri.csv", text::toCp932(c.kanri));
        EXPECT_EQ(CheckConstructorCsv(ReadConstructorCsv(morbeck() / "甲"), 7, "甲", true), c.refusal);
    }
    // A line the reader refuses names file and line itself.
    files::replaceFile(morbeck() / "甲" / "kanri.csv", text::toCp932(kanriHead + own + "7,x\r\n"));
    // A line too short to parse makes ReadConstructorCsv throw by itself, before
    // CheckConstructorCsv can return a refusal.
    try {
        ReadConstructorCsv(morbeck() / "甲");
        ADD_FAILURE() << "not refused";
    } catch (const RunTimeError &e) {
        EXPECT_NE(e.description.find("kanri.csv"), std::string::npos) << e.description;
    }
}

} // namespace
