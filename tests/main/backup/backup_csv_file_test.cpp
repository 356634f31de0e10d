// The backup CSV files: the bytes of plain rows, the round trip of awkward texts (also as Python's
// csv module reads them), the older forms that still read, and the refusals.
#include "main/backup/BackupCsvFile.h"

#include "platform/RunTimeError.h"
#include "platform/text/text.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace backup;

namespace
{

// Converts a UTF-8 literal to CP932, the encoding the backup files are written and read in, so
// expected bytes can be written readably.
std::string cp(const std::string &utf8)
{
    return text::toCp932(utf8);
}

// Builds a whole file as the writer would: the table's header bytes, then one appended line per
// row; a row AppendCsvLine refuses fails the calling test, and the index it reports in bad is
// ignored.
std::string fileOf(CsvTable t, const std::vector<CsvRow> &rows)
{
    std::string bytes = CsvHeaderBytes(t);
    for (const CsvRow &r : rows) {
        int bad = -1;
        EXPECT_TRUE(AppendCsvLine(bytes, t, r, bad));
    }
    return bytes;
}

// Compares values as text, with Null read as the empty string, so a Null and an empty text count
// as equal.
std::string asText(const db::Value &v)
{
    return v.IsNull() ? std::string() : v.AsText();
}

} // namespace

TEST(BackupCsvFile, PlainRowsGiveTheLayoutsBytes)
{
    // A plain row gives the quoted table name, the column line and values with texts in single
    // quotes, each line ending in CR LF.
    const std::string kanri =
        fileOf(CsvTable::Kanri, {{7, 0, 0, "山田建設", 0, "", "20240101", "20240102", 0, "やまだ"}});
    EXPECT_EQ(
        kanri,
        cp("\"管理情報MS\"\r\n"
           "sno,kno,品管施工者コード,施工者フォルダ名,品管工事名コード,工事名フォルダ,作成日付,更新日付,"
           "連動FLG,ふりがな\r\n"
           "7,0,0,'山田建設',0,'','20240101','20240102',0,'やまだ'\r\n"));
    EXPECT_EQ(fileOf(CsvTable::Album, {{7, 1, 2, "DSC00012.jpg"}}),
              cp("\"アルバムDT\"\r\nsno,kno,pno,ファイル名\r\n7,1,2,'DSC00012.jpg'\r\n"));
    // Null texts and empty texts both give '', a Null number an empty field.
    EXPECT_EQ(
        fileOf(CsvTable::Detail, {{-1, db::Value(), "a.jpg", "基礎", "", db::Value(), "", "", "", "", ""}}),
        cp("\"写真詳細DT\"\r\nsno,kno,ファイル名,項目1,項目2,項目3,項目4,項目5,項目6,項目7,項目8\r\n"
           "-1,,'a.jpg','基礎','','','','','','',''\r\n"));
    // No rows gives the header alone.
    EXPECT_EQ(fileOf(CsvTable::Album, {}), CsvHeaderBytes(CsvTable::Album));
}

TEST(BackupCsvFile, AwkwardTextsRoundTripAndPythonReadsTheSameFields)
{
    // The texts hold the single quote used as delimiter, commas, CR LF, lone and doubled quotes,
    // and characters whose second CP932 byte is the backslash byte; each must come back unchanged.
    const std::vector<CsvRow> rows = {
        {7, 1, "O'Brien's 工事.jpg", "a,b", "line1\r\nline2", "'", "''", "x'", "'y", "ソ表\\", "end,"},
        {-1, 0, "a'b.jpg", "", "", "", "", "", "", "", ""},
    };
    const std::string bytes = fileOf(CsvTable::Detail, rows);
    const std::vector<CsvRow> back = ParseBackupCsv(CsvTable::Detail, bytes, "Detail.csv");
    ASSERT_EQ(back.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_EQ(asText(back[r][c]), asText(rows[r][c])) << r << "," << c;

    const TempFolder tmp;
    const auto file = tmp / "detail.csv";
    std::ofstream(file, std::ios::binary) << bytes;
    // The Python script reads the same bytes; the file path is single-quoted for the shell.
    const std::string cmd =
        "/usr/bin/python3 " KESMAR_SOURCE_DIR "/tests/main/backup/read_backup_csv.py '" + file.string() + "'";
    FILE *pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    // A nonzero exit from the script fails the test before its output is compared.
    ASSERT_EQ(::pclose(pipe), 0);
    // iconv must accept the whole file as CP932, so nothing written lies outside that encoding.
    EXPECT_EQ(std::system(("iconv -f CP932 -t UTF-8 '" + file.string() + "' >/dev/null").c_str()), 0);
    std::string expected;
    // The expected output joins rows with the record separator byte and fields with the unit
    // separator, so a CR LF inside a field cannot be taken for a row break.
    for (size_t r = 0; r < back.size(); ++r) {
        if (r > 0)
            expected += "\x1e";
        for (size_t c = 0; c < back[r].size(); ++c)
            expected += (c > 0 ? "\x1f" : "") + asText(back[r][c]);
    }
    EXPECT_EQ(out, expected);
}

TEST(BackupCsvFile, OlderFormsStillRead)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<std::string> fields;
    };
    // Older files name the table without double quotes; every case below builds on that form.
    const std::string head = "管理情報MS\r\nsno,kno,品管施工者コード,施工者フォルダ名,品管工事名コード,"
                             "工事名フォルダ,作成日付,更新日付,連動FLG,ふりがな\r\n";
    const Case cases[] = {
        {"bare table name, last line without CR LF",
         head + "3,0,0,'甲',0,'','20240101','20240102',0,''",
         {"3", "0", "0", "甲", "0", "", "20240101", "20240102", "0", ""}},
        {"a quote inside a value, not doubled",
         head + "3,1,0,'甲',0,'O'Brien','1','2',0,''\r\n",
         {"3", "1", "0", "甲", "0", "O'Brien", "1", "2", "0", ""}},
        {"empty number fields are Null",
         head + "3,1,,'甲',,'w','1','2',,''\r\n",
         {"3", "1", "", "甲", "", "w", "1", "2", "", ""}},
        {"only the two header lines", head, {}},
    };
    for (const Case &c : cases) {
        const auto rows = ParseBackupCsv(CsvTable::Kanri, cp(c.bytes), "kanri.csv");
        // A case with no fields expects no rows at all, as for a file of only the two header
        // lines.
        if (c.fields.empty()) {
            EXPECT_TRUE(rows.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << c.name;
        for (size_t f = 0; f < c.fields.size(); ++f)
            EXPECT_EQ(asText(rows[0][f]), c.fields[f]) << c.name << " field " << f + 1;
    }
    // Re-reading the third case checks what asText hides: an empty number field is Null, while a
    // quoted text is not.
    const auto nulls = ParseBackupCsv(CsvTable::Kanri, cp(cases[2].bytes), "kanri.csv");
    EXPECT_TRUE(nulls[0][2].IsNull());
    EXPECT_FALSE(nulls[0][5].IsNull());
}

TEST(BackupCsvFile, NumbersEditedByHandReadAsTheirValues)
{
    const std::string head = "\"アルバムDT\"\r\nsno,kno,pno,ファイル名\r\n";
    // Hand-edited forms that must read as integers: spaces around, a plus sign, a leading zero, a
    // full-width digit, a zero fraction, and the largest 32-bit signed value.
    const struct {
        const char *field;
        long value;
    } read[] = {
        {" 7", 7},  {"+7", 7}, {"7 ", 7},  {" +07 ", 7},
        {"-1", -1}, {"７", 7}, {"7.0", 7}, {"2147483647", 2147483647},
    };
    for (const auto &c : read) {
        const auto rows =
            ParseBackupCsv(CsvTable::Album, cp(head + "1,2," + c.field + ",'a.jpg'\r\n"), "album.csv");
        ASSERT_EQ(rows.size(), 1u) << c.field;
        ASSERT_TRUE(rows[0][2].IsInteger()) << c.field;
        EXPECT_EQ(rows[0][2].Integer(), c.value) << c.field;
    }
    // A value a key cannot take is still refused rather than rounded or cut.
    for (const char *field : {" ", "+", "7.5", "7x", "2147483648", "'7'"}) {
        try {
            ParseBackupCsv(CsvTable::Album, cp(head + "1,2," + field + ",'a.jpg'\r\n"), "album.csv");
            ADD_FAILURE() << field << ": read";
        } catch (const RunTimeError &e) {
            // Each refusal is error 13 naming the column, here pno; 2147483648 is one past the
            // 32-bit signed maximum.
            EXPECT_EQ(e.number, 13) << field;
            EXPECT_NE(e.description.find("pno"), std::string::npos) << field << ": " << e.description;
        }
    }
}

TEST(BackupCsvFile, RefusesBrokenLinesNamingFileAndLine)
{
    const std::string head = "\"アルバムDT\"\r\nsno,kno,pno,ファイル名\r\n";
    struct Case {
        const char *name;
        std::string bytes;
        const char *where;
    };
    const Case cases[] = {
        {"too few fields", cp(head + "1,2,'a.jpg'\r\n"), "line 3"},
        {"too many fields", cp(head + "1,2,3,'a.jpg',4\r\n"), "line 3"},
        {"a comma in an unquoted text shifts", cp(head + "1,2,3,a,b\r\n"), "line 3"},
        {"an empty data line", cp(head + "1,2,3,'a'\r\n\r\n"), "line 4"},
        {"not a number", cp(head + "1,x,3,'a'\r\n"), "line 3"},
        {"a number in quotes", cp(head + "1,'2',3,'a'\r\n"), "line 3"},
        {"a number beyond 32 bits", cp(head + "1,2,4294967296,'a'\r\n"), "line 3"},
        {"a text without quotes", cp(head + "1,2,3,a.jpg\r\n"), "line 3"},
        {"bytes that are not CP932", cp(head) + "1,2,3,'\x81\x20'\r\n", "line 3"},
        {"an unclosed text", cp(head + "1,2,3,'a.jpg\r\n"), "line 3"},
        {"a byte-order mark", "\xEF\xBB\xBF" + cp(head), "line 1"},
        {"a line break counted in the line number", cp(head + "1,2,3,'a\r\nb'\r\n1,2\r\n"), "line 5"},
    };
    for (const Case &c : cases) {
        try {
            // A path with backslashes and a non-ASCII folder checks that the name appears in the
            // message as given.
            ParseBackupCsv(CsvTable::Album, c.bytes, "E:\\Morbeck\\甲\\album.csv");
            ADD_FAILURE() << c.name << ": read";
        } catch (const RunTimeError &e) {
            EXPECT_EQ(e.number, 13) << c.name;
            EXPECT_NE(e.description.find("E:\\Morbeck\\甲\\album.csv"), std::string::npos) << c.name;
            EXPECT_NE(e.description.find(c.where), std::string::npos) << c.name << ": " << e.description;
        }
    }
}

TEST(BackupCsvFile, TextsThatCp932CannotHoldAreNamedNotWritten)
{
    // The text already in the buffer shows that a refused row leaves it untouched, with no partial
    // line.
    std::string bytes = "kept";
    int bad = -1;
    // The emoji sits at index 4, so bad reports that column.
    EXPECT_FALSE(AppendCsvLine(bytes, CsvTable::Detail, {1, 1, "a.jpg", "ok", "😀"}, bad));
    EXPECT_EQ(bad, 4);
    EXPECT_EQ(bytes, "kept");
}

TEST(BackupCsvFile, ReadFindsDetailCsvWhateverTheCase)
{
    const TempFolder tmp;
    const auto &dir = tmp.path();
    // The file is written as detail.csv in lower case, which the read must still find.
    std::ofstream(dir / "detail.csv", std::ios::binary)
        << fileOf(CsvTable::Detail, {{1, 1, "a.jpg", "", "", "", "", "", "", "", ""}});
    EXPECT_EQ(ReadBackupCsv(CsvTable::Detail, dir).size(), 1u);
    // With no album file present the read fails with error 53 rather than returning no rows.
    try {
        ReadBackupCsv(CsvTable::Album, dir);
        ADD_FAILURE() << "a missing file read";
    } catch (const RunTimeError &e) {
        EXPECT_EQ(e.number, 53);
    }
}
