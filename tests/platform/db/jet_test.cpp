// The quality-management database read as a real Jet file (Jet 4 and Jet 3) through libmdb and
// as SQLite: the same rows, Null kept, every change refused, the file never touched, damaged
// copies refused cleanly. mdb-export serves as the outside oracle for the generated files.
#include "tests/platform/db/QualityFiles.h"
#include "tests/platform/db/TempDb.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>

using dbtest::ExpectError;
using dbtest::QualityKind;

namespace
{

class db_Jet : public dbtest::TempDir
{
  protected:
    std::filesystem::path Make(QualityKind kind)
    {
        const auto path = dir / (std::string(dbtest::KindName(kind)) + "-品質管理.mdb");
        dbtest::MakeQualityDb(kind, path);
        return path;
    }

    std::shared_ptr<db::Database> Open(const std::filesystem::path &path)
    {
        return ws->OpenDatabase(path.string(), false, false);
    }

    std::shared_ptr<db::Workspace> ws = db::CreateWorkspace("", "admin", "");
};

constexpr std::array kKinds{QualityKind::Jet4, QualityKind::Jet4Large, QualityKind::Jet3,
                            QualityKind::Sqlite};

// Every row of a query as text, Null as "<Null>", fields joined by "|".
std::vector<std::string> Rows(db::Database &d, const std::string &sql, const db::Params &params = {})
{
    std::vector<std::string> out;
    auto rs = d.OpenRecordset(sql, params);
    for (; !rs->Eof(); rs->MoveNext()) {
        std::string line;
        for (int i = 0; i < rs->FieldCount(); ++i)
            line +=
                (i ? "|" : "") + (rs->Fields(i).IsNull() ? std::string("<Null>") : rs->Fields(i).AsText());
        out.push_back(line);
    }
    return out;
}

// The table as mdb-export writes it: a header line, numbers bare, texts quoted, Null empty.
std::string AsExport(db::Database &d, const std::string &table)
{
    auto rs = d.OpenRecordset("select * from " + table);
    std::string out;
    for (int i = 0; i < rs->FieldCount(); ++i)
        out += (i ? "," : "") + rs->FieldName(i);
    out += "\n";
    for (; !rs->Eof(); rs->MoveNext()) {
        for (int i = 0; i < rs->FieldCount(); ++i) {
            const auto f = rs->Fields(i);
            out += i ? "," : "";
            if (!f.IsNull())
                out += f.Type == db::FieldType::Text ? "\"" + f.AsText() + "\"" : f.AsText();
        }
        out += "\n";
    }
    return out;
}

std::string RunTool(const std::string &command)
{
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buffer{};
    for (size_t n; pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        out.append(buffer.data(), n);
    return out;
}

TEST_F(db_Jet, AllThreeFormsAnswerTheTakeOverQueriesAlike)
{
    const std::string list = "select 品管施工者コード,品管施工者1,品管施工者2,品管読み仮名 from M得意先"
                             " order by 品管読み仮名 asc";
    const std::string works =
        "select * from "
        "(select 品管施工者コード,品管施工者1,品管施工者2,品管読み仮名 from M得意先) sekou, "
        "(select 品管施工者コード,品管工事名コード,品管工事名1,品管工事名2 from M現場) genba"
        " where sekou.品管施工者コード = genba.品管施工者コード"
        " and sekou.品管施工者コード = ? order by 品管工事名1 + 品管工事名2 desc";
    std::vector<std::string> first[kKinds.size()];
    for (size_t k = 0; k < kKinds.size(); ++k) {
        SCOPED_TRACE(dbtest::KindName(kKinds[k]));
        auto d = Open(Make(kKinds[k]));
        auto &got = first[k];
        got = Rows(*d, list);
        for (auto &line : Rows(*d, works, {1}))
            got.push_back(line);
        for (auto &line : Rows(*d, "select * from M得意先 where 品管読み仮名 like ? order by 1", {"た*"}))
            got.push_back(line);
        // Readings compared in their comparison form: the half-width ﾄﾞｯﾄ is found by "ど".
        const auto dot =
            Rows(*d, "select 品管施工者コード from M得意先 where ReadingKey(品管読み仮名) like ?", {"ど*"});
        EXPECT_EQ(dot, std::vector<std::string>{"5"});
        for (auto &line :
             Rows(*d, "select 品管施工者1 + 品管施工者2 as 名前 from M得意先 order by 品管施工者コード"))
            got.push_back(line);

        // The values a reader must get right, Null kept apart from text.
        auto rs = d->OpenRecordset("select * from M得意先 where 品管施工者コード = ?", {2});
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(rs->Fields("品管施工者1").AsText(), "髙橋工務店");
        EXPECT_TRUE(rs->Fields("品管施工者2").IsNull());
        EXPECT_EQ(rs->Fields("品管施工者2").Type, db::FieldType::Text);
        EXPECT_EQ(rs->Fields("区分").Type, db::FieldType::Long);
        EXPECT_EQ(rs->Fields("品管施工者コード").Val, db::Value(2));
        auto wave =
            d->OpenRecordset("select 品管施工者1, 品管施工者2 from M得意先 where 品管施工者コード = 4");
        EXPECT_EQ(wave->Fields(1).AsText(), "～支店"); // U+FF5E, as Windows wrote it
        EXPECT_EQ(wave->Fields(0).AsText(), "東/西建設");
        auto joined =
            d->OpenRecordset("select * from (select * from M得意先) sekou, (select * from M現場) genba"
                             " where sekou.品管施工者コード = genba.品管施工者コード"
                             " and genba.品管施工者コード = ? and 品管工事名コード = ?",
                             {3, 30});
        ASSERT_FALSE(joined->Eof());
        EXPECT_EQ(joined->Fields("genba.品管施工者コード").AsLong(), 3);
        EXPECT_EQ(joined->Fields("品管工事名1").AsText(), "O'Brien邸");
    }
    for (size_t k = 0; k + 1 < kKinds.size(); ++k)
        EXPECT_EQ(first[k], first[kKinds.size() - 1]) << dbtest::KindName(kKinds[k]);
    // Jet's + joins texts and gives Null when either is Null: the works of constructor 1 in
    // descending name order, 別館 (no second part) last.
    const std::vector<std::string> expectedWorks = {
        "1|①建設|本社|いちけんせつ|1|10|本館|新築工事",
        "1|①建設|本社|いちけんせつ|1|12|A棟|改修～外構",
        "1|①建設|本社|いちけんせつ|1|11|別館|<Null>",
    };
    std::vector<std::string> gotWorks(first[3].begin() + 7, first[3].begin() + 10);
    EXPECT_EQ(gotWorks, expectedWorks);
}

// mdbtools is the outside oracle; without it the comparisons have nothing to compare with.
bool HaveMdbExport()
{
    return std::system("command -v mdb-export >/dev/null 2>&1") == 0;
}

TEST_F(db_Jet, TheGeneratedFilesReadTheSameThroughMdbExport)
{
    if (!HaveMdbExport())
        GTEST_SKIP() << "mdb-export (package mdbtools) is not installed";
    for (auto kind : {QualityKind::Jet4, QualityKind::Jet4Large, QualityKind::Jet3}) {
        SCOPED_TRACE(dbtest::KindName(kind));
        const auto path = Make(kind);
        EXPECT_EQ(RunTool("mdb-tables -1 " + dbtest::ShellQuoted(path.string())), "M得意先\nM現場\n");
        auto d = Open(path);
        for (const std::string table : {"M得意先", "M現場"}) {
            const std::string exported = RunTool("MDB_JET3_CHARSET=CP932 mdb-export " +
                                                 dbtest::ShellQuoted(path.string()) + " " + table);
            EXPECT_EQ(AsExport(*d, table), exported) << table;
        }
    }
}

TEST_F(db_Jet, TheFileIsOnlyRead)
{
    for (auto kind : {QualityKind::Jet4, QualityKind::Jet3}) {
        SCOPED_TRACE(dbtest::KindName(kind));
        const auto path = Make(kind);
        const std::string before = dbtest::ReadFile(path);
        // The other system's file may be read-only to us.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        {
            auto d = Open(path);
            for (const char *change : {"delete from M得意先", "update M得意先 set 区分 = 0",
                                       "insert into M現場 values(1, 2, 'a', 'b')", "drop table M得意先"})
                ExpectError(
                    3027, [&] { d->Execute(change); }, change);
            EXPECT_EQ(d->OpenRecordset("select count(*) as n from M得意先")->Fields("n").AsLong(), 7);
            ExpectError(
                3078, [&] { d->OpenRecordset("select * from M工事"); }, "no such table");
        }
        EXPECT_EQ(dbtest::ReadFile(path), before);
        size_t files = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir))
            ++files;
        EXPECT_EQ(files, 1u) << "a lock or work file was left beside the database";
        std::filesystem::remove(path);
    }
}

TEST_F(db_Jet, DamagedCopiesFailWithAJetError)
{
    for (auto kind : {QualityKind::Jet4, QualityKind::Jet4Large, QualityKind::Jet3}) {
        SCOPED_TRACE(dbtest::KindName(kind));
        const std::string good = dbtest::ReadFile(Make(kind));
        const size_t page = kind == QualityKind::Jet3 ? 2048 : 4096;
        std::vector<std::pair<std::string, std::string>> copies;
        for (size_t cut : {size_t(0x20), page / 2, page, 3 * page, 3 * page + 100, 5 * page, good.size() - 1})
            copies.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
        copies.emplace_back("all zero", std::string(good.size(), '\0'));
        for (size_t p = 0; p < good.size() / page; ++p) {
            std::string zeroed = good;
            std::fill(zeroed.begin() + static_cast<long>(p * page),
                      zeroed.begin() + static_cast<long>((p + 1) * page), '\0');
            copies.emplace_back("page " + std::to_string(p) + " zeroed", zeroed);
            std::string scrambled = good;
            for (size_t i = p * page + 1; i < (p + 1) * page; i += 7)
                scrambled[i] = static_cast<char>(0xff);
            copies.emplace_back("page " + std::to_string(p) + " scrambled", scrambled);
        }
        // Bytes changed here and there, the same ones at every run.
        std::mt19937 random(12);
        for (int n = 0; n < 60; ++n) {
            std::string flipped = good;
            for (int i = 0; i < 6; ++i)
                flipped[random() % flipped.size()] = static_cast<char>(random());
            copies.emplace_back("flipped " + std::to_string(n), flipped);
        }
        // Scrambled pages may still read; these may not, and must say why.
        const std::map<std::string, int> mustFail = {
            {"cut at 32", 3049},     {"cut at " + std::to_string(3 * page + 100), 3049},
            {"all zero", 3343},      {"page 0 zeroed", 3343},
            {"page 2 zeroed", 3049}, {"page 5 zeroed", 3049},
            {"page 9 zeroed", 3049}, // 9: a page map of the large form
            {"page 1 zeroed", 3049}, {"cut at " + std::to_string(good.size() - 1), 3049},
        };
        for (const auto &[what, bytes] : copies) {
            const auto path = dir / "damaged.mdb";
            dbtest::WriteFile(path, bytes);
            int number = 0;
            try {
                auto d = Open(path);
                Rows(*d, "select * from M得意先");
                Rows(*d, "select * from M現場");
            } catch (const RunTimeError &e) {
                number = e.number;
                EXPECT_TRUE(e.number == 3049 || e.number == 3343 || e.number == 3078)
                    << what << ": " << e.number;
            }
            if (auto it = mustFail.find(what); it != mustFail.end()) {
                EXPECT_EQ(number, it->second) << what;
            }
        }
    }
}

TEST_F(db_Jet, AMovedRowPointingAstrayIsADamagedFile)
{
    for (const std::string format : {"jet3", "jet4"}) {
        const auto made = dir / "moved.mdb";
        dbtest::MakeJetFile("moved-" + format, made);
        const std::string good = dbtest::ReadFile(made);
        // Page 5 holds the table's first rows, its row 1 the pointer to where row 2 lives now
        // (page 6, row 0); page 3 holds the catalog's rows.
        const size_t page = format == "jet3" ? 2048 : 4096, rowsAt = format == "jet3" ? 8 : 12;
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(good[at]); };
        const size_t pointer =
            5 * page + ((byte(5 * page + rowsAt + 4) | byte(5 * page + rowsAt + 5) << 8) & 0x1fff);
        ASSERT_EQ(good.substr(pointer, 4), std::string("\0\6\0\0", 4)) << format;
        const struct {
            const char *what;
            std::uint32_t page, row;
        } astray[] = {
            {"past the end of the file", 99, 0},
            {"at a row the page does not have", 6, 5},
            {"at another pointer (itself)", 5, 1},
            {"at a row of another table", 3, 0},
        };
        for (const auto &c : astray) {
            std::string bytes = good;
            const std::uint32_t value = c.page << 8 | c.row;
            for (size_t i = 0; i < 4; ++i)
                bytes[pointer + i] = static_cast<char>(value >> (8 * i));
            const auto path = dir / "astray.mdb";
            dbtest::WriteFile(path, bytes);
            ExpectError(
                3049, [&] { Rows(*Open(path), "select * from T移動"); }, format + " " + c.what);
        }
    }
}

TEST_F(db_Jet, DamagedCopiesOfTheOtherFormsFailCleanly)
{
    for (const std::string kind : {"moved-jet3", "moved-jet4", "catalog-jet3", "catalog-jet4", "fixed-jet3",
                                   "added-jet4", "decimal-jet4"}) {
        SCOPED_TRACE(kind);
        const auto made = dir / "made.mdb";
        dbtest::MakeJetFile(kind, made);
        const std::string good = dbtest::ReadFile(made);
        std::mt19937 random(23);
        for (int n = 0; n < 80; ++n) {
            std::string flipped = good;
            for (int i = 0; i < 4; ++i)
                flipped[random() % flipped.size()] = static_cast<char>(random());
            const auto path = dir / "damaged.mdb";
            dbtest::WriteFile(path, flipped);
            try {
                auto d = Open(path);
                for (const char *table : {"T移動", "T一", "T二", "T固定", "T追加", "T数値"})
                    try {
                        Rows(*d, std::string("select * from ") + table);
                    } catch (const RunTimeError &e) {
                        if (e.number != 3078)
                            throw;
                    }
            } catch (const RunTimeError &e) {
                EXPECT_TRUE(e.number == 3049 || e.number == 3343) << n << ": " << e.number;
            }
        }
    }
}

// The forms real files take beyond the quality tables: per generator kind, the table and the
// rows a reader must give, in the order of the table's scan.
struct JetForm {
    std::string kind;
    std::string table;
    std::vector<std::string> rows;
};

std::vector<JetForm> JetForms()
{
    std::vector<JetForm> forms;
    for (const std::string format : {"jet3", "jet4"}) {
        // Every column of fixed length: the rows hold no table of variable columns.
        forms.push_back({"fixed-" + format,
                         "T固定",
                         {"1|10|1|0.5", "2|<Null>|2|-1.25", "3|-3|<Null>|0.001", "<Null>|4|255|<Null>"}});
        // Rows written before the last columns were added hold fewer columns: those are Null.
        forms.push_back({"added-" + format,
                         "T追加",
                         {"1|旧行|<Null>|<Null>", "2|<Null>|<Null>|<Null>", "3|中間|30|<Null>",
                          "4|新行|40|追加済", "5|<Null>|<Null>|末尾"}});
        // Row 2 was moved to the second page by an update and is read where the scan meets its
        // first place, once; row 3 is deleted, its bytes still on the page.
        forms.push_back(
            {"moved-" + format, "T移動", {"1|一行目", "2|二行目は長くなって移った", "4|四行目", "5|五行目"}});
        // The catalog's rows alike: the second table's row was moved, a deleted table's row
        // names a page that no longer holds its definition.
        forms.push_back({"catalog-" + format, "T二", {"2|二", "3|三"}});
    }
    // Decimal(18,4), Decimal(10,0) and Decimal(28,10), as doubles.
    forms.push_back({"decimal-jet4",
                     "T数値",
                     {"1|12.3456|3|1E-10|円", "2|-0.05|-7|-123.456789|<Null>", "3|0|0|0|零",
                      "4|98765432109.8765|4294967296|12345678.9012346|大", "5|<Null>|2147483647|<Null>|末"}});
    return forms;
}

TEST_F(db_Jet, TheFormsOfRealFilesGiveTheirRows)
{
    for (const auto &form : JetForms()) {
        SCOPED_TRACE(form.kind);
        const auto path = dir / (form.kind + ".mdb");
        dbtest::MakeJetFile(form.kind, path);
        try {
            auto d = Open(path);
            EXPECT_EQ(Rows(*d, "select * from " + form.table), form.rows);
        } catch (const RunTimeError &e) {
            ADD_FAILURE() << e.number << ": " << e.description;
        }
    }
    for (const char *format : {"jet3", "jet4"}) {
        auto d = Open(dir / ("catalog-" + std::string(format) + ".mdb"));
        EXPECT_EQ(Rows(*d, "select * from T一"), std::vector<std::string>{"1|一"}) << format;
        ExpectError(
            3078, [&] { d->OpenRecordset("select * from T削除"); }, format);
    }
    auto d = Open(dir / "decimal-jet4.mdb");
    auto rs = d->OpenRecordset("select * from T数値 where 整数 = ?", {-7});
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("金額").Type, db::FieldType::Double);
    EXPECT_EQ(rs->Fields("金額").AsDouble(), -0.05);
}

// A field of mdb-export's CSV or of our row, in one spelling: Null, a text, or a number as the
// double it reads as (mdb-export writes a Decimal with all its scale's digits, we keep a double).
std::string Canonical(bool isNull, bool isText, const std::string &value)
{
    if (isNull)
        return "<Null>";
    if (isText)
        return "\"" + value + "\"";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", std::strtod(value.c_str(), nullptr));
    return buf;
}

// mdb-export's lines as canonical fields joined by "|"; texts quoted, quotes doubled.
std::vector<std::string> ExportedRows(const std::string &csv)
{
    std::vector<std::string> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::string row;
        for (size_t at = 0, n = 0;; ++n) {
            std::string value;
            bool quoted = at < line.size() && line[at] == '"';
            if (quoted) {
                for (++at; at < line.size(); ++at) {
                    if (line[at] == '"' && at + 1 < line.size() && line[at + 1] == '"')
                        value += line[++at];
                    else if (line[at] == '"')
                        break;
                    else
                        value += line[at];
                }
                ++at;
            } else {
                const size_t end = std::min(line.find(',', at), line.size());
                value = line.substr(at, end - at);
                at = end;
            }
            row += (n ? "|" : "") + Canonical(!quoted && value.empty(), quoted, value);
            if (at >= line.size())
                break;
            ++at; // the comma
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> OurRows(db::Database &d, const std::string &table)
{
    std::vector<std::string> rows;
    auto rs = d.OpenRecordset("select * from " + table);
    for (; !rs->Eof(); rs->MoveNext()) {
        std::string row;
        for (int i = 0; i < rs->FieldCount(); ++i) {
            const auto f = rs->Fields(i);
            const bool isText = f.Type == db::FieldType::Text;
            std::string value = isText || f.IsNull() ? f.AsText() : "";
            if (!isText && !f.IsNull()) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%.17g", f.AsDouble());
                value = buf;
            }
            row += (i ? "|" : "") + Canonical(f.IsNull(), isText, value);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(db_Jet, TheFormsOfRealFilesReadTheSameThroughMdbExport)
{
    if (!HaveMdbExport())
        GTEST_SKIP() << "mdb-export (package mdbtools) is not installed";
    for (const auto &form : JetForms()) {
        SCOPED_TRACE(form.kind);
        const auto path = dir / (form.kind + ".mdb");
        dbtest::MakeJetFile(form.kind, path);
        auto exported = ExportedRows(RunTool("MDB_JET3_CHARSET=CP932 mdb-export " +
                                             dbtest::ShellQuoted(path.string()) + " " + form.table));
        // mdbtools 1.0 reads the deleted flag of a row as its moved flag and the reverse
        // (mdbtools#462, mended after 1.0): it gives the deleted row, and the moved row where
        // it lives now instead of where the scan meets it. Its deleted row is left out here,
        // and the rows are compared without their order.
        std::erase_if(exported, [](const std::string &row) { return row.find("削除") != std::string::npos; });
        std::vector<std::string> ours;
        try {
            auto d = Open(path);
            ours = OurRows(*d, form.table);
        } catch (const RunTimeError &e) {
            ADD_FAILURE() << e.number << ": " << e.description;
        }
        std::sort(exported.begin(), exported.end());
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours, exported);
        EXPECT_EQ(ours.size(), form.rows.size());
    }
}

} // namespace
