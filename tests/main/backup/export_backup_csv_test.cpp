// The CSV export of one constructor: which rows each file gets, the awkward names, the refusals,
// and that a failure at any write leaves the former files as they were.
#include "main/backup/ExportBackupCsv.h"

#include "main/backup/BackupCsvFile.h"
#include "main/backup/BackupWriter.h"
#include "main/backup/FolderOperations.h"

#include "BackupInstallation.h"

#include "platform/fs/FaultPlan.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <unistd.h>

namespace
{

// Adds helpers to the installation fixture for filling the photo register, building backup folders
// under morbeck() and reading the data lines the export writes.
class Export : public BackupInstallation
{
  protected:
    void AddDetail(long sno, long kno, const std::string &file, const std::string &item1 = "")
    {
        // Eleven columns are written: sno, kno, file name and item 1 are bound, and the other
        // seven items stay empty, matching the eleven fields of each Detail.csv line below.
        common.PhotoDb->Execute("insert into 写真詳細DT values(?,?,?,?,'','','','','','','')",
                                {sno, kno, file, item1});
    }
    std::filesystem::path Backup(const std::string &relative, int jpegs = 0)
    {
        const auto dir = morbeck() / relative;
        std::filesystem::create_directories(dir);
        // Each picture holds one byte. For example, jpegs = 3 makes P1.jpg, P2.jpg and P3.jpg.
        for (int i = 1; i <= jpegs; ++i)
            std::ofstream(dir / ("P" + std::to_string(i) + ".jpg")) << "x";
        return dir;
    }
    // The data lines of a file as text (UTF-8), without their CR LF.
    static std::vector<std::string> Lines(const std::filesystem::path &file)
    {
        std::vector<std::string> lines = files::readLines(file);
        // Skips the two header lines, the table name and the column line.
        return std::vector<std::string>(lines.begin() + 2, lines.end());
    }
    // A constructor 甲 (sno 7) with works 現場1 (kno 1, backed up) and 現場2 (kno 2, not).
    void TwoWorks()
    {
        AddConstructorRow(7, "甲", "こう");
        AddWorkRow(7, 1, "甲", "現場1");
        AddWorkRow(7, 2, "甲", "現場2");
        AddLedgerSlot(7, 1, 1, "P1.jpg");
        AddLedgerSlot(7, 2, 1, "Q1.jpg");
        AddDetail(7, 1, "P1.jpg", "基礎");
        AddDetail(7, 2, "Q1.jpg");
        // Only 現場1 gets a backup folder, with one JPEG, so only its rows should be exported.
        Backup("甲/現場1", 1);
    }
};

TEST_F(Export, WritesTheRowsOfTheWorksInTheBackup)
{
    TwoWorks();
    const ExportResult r = ExportBackupCsv(7);
    ASSERT_EQ(r.status, ExportStatus::Written) << r.failure;
    // The constructor's own row (kno 0) comes first, then only the work whose folder is in the
    // backup. 現場2 has no folder, so it has no kanri, album or detail line.
    EXPECT_EQ(Lines(morbeck() / "甲" / "kanri.csv"),
              (std::vector<std::string>{"7,0,0,'甲',0,'','20240101','20240102',0,'こう'",
                                        "7,1,0,'甲',0,'現場1','20240101','20240101',0,''"}));
    EXPECT_EQ(Lines(morbeck() / "甲" / "album.csv"), std::vector<std::string>{"7,1,1,'P1.jpg'"});
    EXPECT_EQ(Lines(morbeck() / "甲" / "Detail.csv"),
              std::vector<std::string>{"7,1,'P1.jpg','基礎','','','','','','',''"});
    // The table-name header is double-quoted, while data fields use single quotes.
    EXPECT_EQ(files::readLines(morbeck() / "甲" / "kanri.csv")[0], "\"管理情報MS\"");
    EXPECT_TRUE(Texts().empty());

    // Without the work folder: kanri.csv has its three lines, the others their headers alone.
    std::filesystem::remove_all(morbeck() / "甲" / "現場1");
    ASSERT_EQ(ExportBackupCsv(7).status, ExportStatus::Written);
    // Three lines are the two header lines plus the constructor row.
    EXPECT_EQ(files::readLines(morbeck() / "甲" / "kanri.csv").size(), 3u);
    EXPECT_TRUE(Lines(morbeck() / "甲" / "album.csv").empty());
    EXPECT_TRUE(Lines(morbeck() / "甲" / "Detail.csv").empty());
}

// The file as Python's csv module reads it (quotechar "'", cp932), in the form our reader's rows
// take: fields joined by U+001F, rows by U+001E.
std::string PythonReads(const std::filesystem::path &file)
{
    // A copy under a plain name: the folder's own name holds quotes the shell would take.
    const TempFolder tmp;
    const auto plain = tmp / "plain.csv";
    std::filesystem::copy_file(file, plain);
    // Python reads the plain copy first, and iconv then checks that every byte decodes as CP932.
    // The iconv output is discarded, so only its exit status counts through the &&.
    const std::string cmd = "/usr/bin/python3 " KESMAR_SOURCE_DIR "/tests/main/backup/read_backup_csv.py '" +
                            plain.string() + "' && iconv -f CP932 -t UTF-8 '" + plain.string() +
                            "' >/dev/null";
    std::string out;
    FILE *pipe = ::popen(cmd.c_str(), "r");
    char buf[4096];
    for (size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    // A failed pipe or a non-zero exit appends a marker, so the comparison with our reader's text
    // fails.
    if (!pipe || ::pclose(pipe) != 0)
        out += "(python3 or iconv refused the file)";
    return out;
}

std::string OurReaderReads(backup::CsvTable table, const std::filesystem::path &folder)
{
    std::string out;
    const auto rows = backup::ReadBackupCsv(table, folder);
    for (size_t r = 0; r < rows.size(); ++r) {
        out += r > 0 ? "\x1e" : "";
        for (size_t c = 0; c < rows[r].size(); ++c)
            out += (c > 0 ? "\x1f" : "") + (rows[r][c].IsNull() ? std::string() : rows[r][c].AsText());
    }
    return out;
}

TEST_F(Export, QuotedNamesAreExportedAndReadBack)
{
    // The apostrophes collide with the quote character, the comma with the separator, and the
    // detail item adds CR LF and quotes. Every name must survive the round trip.
    AddConstructorRow(3, "O'Brien's 工事", "");
    AddWorkRow(3, 1, "O'Brien's 工事", "a,b'c");
    AddLedgerSlot(3, 1, 1, "a'b.jpg");
    AddDetail(3, 1, "a'b.jpg", "line1\r\nline2, 'x'");
    Backup("O'Brien's 工事/a,b'c");
    ASSERT_EQ(ExportBackupCsv(3).status, ExportStatus::Written);
    const auto dir = morbeck() / "O'Brien's 工事";
    const auto kanri = backup::ReadBackupCsv(backup::CsvTable::Kanri, dir);
    ASSERT_EQ(kanri.size(), 2u);
    EXPECT_EQ(kanri[0][3].AsText(), "O'Brien's 工事");
    EXPECT_EQ(kanri[1][5].AsText(), "a,b'c");
    EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Album, dir).at(0)[3].AsText(), "a'b.jpg");
    EXPECT_EQ(backup::ReadBackupCsv(backup::CsvTable::Detail, dir).at(0)[3].AsText(), "line1\r\nline2, 'x'");
    for (const auto &[table, file] :
         {std::pair{backup::CsvTable::Kanri, "kanri.csv"}, std::pair{backup::CsvTable::Album, "album.csv"},
          std::pair{backup::CsvTable::Detail, "Detail.csv"}}) {
        // Python's reading of each exported file must match ours field for field and row for row.
        EXPECT_EQ(PythonReads(dir / file), OurReaderReads(table, dir)) << file;
    }
}

TEST_F(Export, AJpegWithoutItsRowIsNamedAndSkipped)
{
    // The unsorted box's own register row comes with every new Photo.mdb.
    AddDetail(-1, 0, "P1.jpg", "one");
    // P2.jpg has no register row.
    AddDetail(-1, 0, "P3.jpg", "three");
    Backup("未整理BOX", 3);
    const ExportResult r = ExportBackupCsv(-1);
    ASSERT_EQ(r.status, ExportStatus::Written) << r.failure;
    // The JPEG without a row is reported and shown in one message, and Detail.csv keeps only the
    // two matched pictures.
    EXPECT_EQ(r.unmatchedJpegs, std::vector<std::string>{"P2.jpg"});
    EXPECT_EQ(Texts(), std::vector<std::string>{"ディレクトリ情報とレコードが一致しません (P2.jpg)"});
    EXPECT_EQ(Lines(morbeck() / "未整理BOX" / "Detail.csv"),
              (std::vector<std::string>{"-1,0,'P1.jpg','one','','','','','','',''",
                                        "-1,0,'P3.jpg','three','','','','','','',''"}));
}

TEST_F(Export, RefusalsTouchNoFile)
{
    TwoWorks();
    ASSERT_EQ(ExportBackupCsv(7).status, ExportStatus::Written);
    const auto dir = morbeck() / "甲";
    const std::string before = Contents(dir / "Detail.csv");
    // An emoji has no CP932 form, so the export must refuse and name the constructor, work, file
    // and column.
    common.PhotoDb->Execute("update 写真詳細DT set 項目3 = '😀' where sno = 7 and kno = 1");
    EXPECT_EQ(ExportBackupCsv(7).status, ExportStatus::NotCp932);
    ASSERT_EQ(Texts().size(), 1u);
    for (const char *named : {"甲", "現場1", "Detail.csv", "項目3"})
        EXPECT_NE(Texts()[0].find(named), std::string::npos) << named;
    // The refused export leaves the former Detail.csv byte for byte.
    EXPECT_EQ(Contents(dir / "Detail.csv"), before);

    ui::ClearMsgBoxCalls();
    // sno 99 has no row at all. sno 8 has a work row but no constructor row, which is a different
    // refusal. Each refusal shows one "エラー".
    EXPECT_EQ(ExportBackupCsv(99).status, ExportStatus::NoConstructor);
    AddWorkRow(8, 1, "乙", "w");
    EXPECT_EQ(ExportBackupCsv(8).status, ExportStatus::NoConstructorRow);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"エラー", "エラー"}));
}

TEST_F(Export, ADiskFullAtAnyWriteLeavesTheFormerFiles)
{
    TwoWorks();
    ASSERT_EQ(ExportBackupCsv(7).status, ExportStatus::Written);
    const auto dir = morbeck() / "甲";
    const std::string kanri = Contents(dir / "kanri.csv"), album = Contents(dir / "album.csv"),
                      detail = Contents(dir / "Detail.csv"), writer = Contents(dir / WriterRecordName);
    // A new ledger slot makes the next export's album.csv differ from the saved one, so a partial
    // write would be visible.
    AddLedgerSlot(7, 1, 2, "P2.jpg");
    int writes = 0;
    {
        // A plan with no failure only counts the writes one export makes.
        files::ScopedFaultPlan counting;
        ExportBackupCsv(7);
        writes = files::FaultCountsSoFar().writes;
    }
    // The three files, the record of the installation writing them and the journal that puts
    // them in place together.
    ASSERT_EQ(writes, 5);
    {
        // Put the former files back after the counting run wrote the new ones.
        std::ofstream(dir / "album.csv", std::ios::binary) << album;
    }
    // Every write in turn is made to fail. Each time, all four files must keep their former bytes
    // and no temporary or journal file may remain beside them.
    for (int k = 1; k <= writes; ++k) {
        files::FaultPlan plan;
        plan.failWriteAt = k;
        files::ScopedFaultPlan faults(plan);
        const ExportResult r = ExportBackupCsv(7);
        EXPECT_EQ(r.status, ExportStatus::Failed) << k;
        EXPECT_EQ(Contents(dir / "kanri.csv"), kanri) << k;
        EXPECT_EQ(Contents(dir / "album.csv"), album) << k;
        EXPECT_EQ(Contents(dir / "Detail.csv"), detail) << k;
        EXPECT_EQ(Contents(dir / WriterRecordName), writer) << k;
        EXPECT_EQ(files::listFiles(dir, "*", true),
                  (std::vector<std::string>{WriterRecordName, "album.csv", "Detail.csv", "kanri.csv"}))
            << k;
    }
}

TEST_F(Export, AWorkTheRegisterNoLongerNamesKeepsItsFormerLines)
{
    TwoWorks();
    // 現場2 now has a folder, so the first export includes its lines.
    Backup("甲/現場2");
    ASSERT_EQ(ExportBackupCsv(7).status, ExportStatus::Written);
    // After the rename the register no longer names the backed-up folder 現場2, but its former album
    // and kanri lines must still be there.
    common.PhotoDb->Execute("update 管理情報MS set 工事名フォルダ = '現場2改' where sno = 7 and kno = 2");
    ASSERT_EQ(ExportBackupCsv(7).status, ExportStatus::Written);
    const auto lines = Lines(morbeck() / "甲" / "album.csv");
    EXPECT_EQ(lines, (std::vector<std::string>{"7,1,1,'P1.jpg'", "7,2,1,'Q1.jpg'"}));
    EXPECT_EQ(Lines(morbeck() / "甲" / "kanri.csv").back(),
              "7,2,0,'甲',0,'現場2','20240101','20240101',0,''");
}

TEST_F(Export, ADetailCsvLeftByAPruningIsReplacedNotDoubled)
{
    TwoWorks();
    const auto dir = Backup("甲");
    // A lower-case detail.csv holding only headers, as a pruning can leave it.
    std::ofstream(dir / "detail.csv") << "写真詳細DT\r\nsno\r\n";
    ASSERT_EQ(ExportBackupCsv(7).status, ExportStatus::Written);
    // The export writes into the existing lower-case file instead of adding a second Detail.csv
    // beside it.
    EXPECT_EQ(files::listFiles(dir, "*.csv"),
              (std::vector<std::string>{"album.csv", "detail.csv", "kanri.csv"}));
    // The file holds the one line for P1.jpg.
    EXPECT_EQ(Lines(dir / "detail.csv").size(), 1u);
}

TEST_F(Export, WritesIntoAGivenFolder)
{
    TwoWorks();
    const auto staging = root_ / "staging" / "甲";
    std::filesystem::create_directories(staging / "現場1");
    // Given a folder, the export writes there and nothing under morbeck().
    ASSERT_EQ(ExportBackupCsv(7, staging).status, ExportStatus::Written);
    EXPECT_EQ(Lines(staging / "album.csv").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(morbeck() / "甲" / "album.csv"));
}

} // namespace
