// The Jet SQL that callers write, run on SQLite: concatenation, string functions, Like and
// comparisons on Japanese text.
#include "platform/db/JetFunctions.h"
#include "platform/db/JetSql.h"
#include "tests/platform/db/TempDb.h"

using dbtest::PhotoDbTest;

namespace
{

using db_JetSql = PhotoDbTest;

// Each case runs TranslateJetSql and expects exactly the given SQLite text. The cases show these
// changes: & outside quotes becomes ||. Trim, Left, Mid and Len followed by a parenthesis get the
// jet_ prefix whatever their case. Bracketed or bare names without a call stay as they are. A
// double-quoted string becomes single-quoted with its apostrophe doubled. Quoted text is left
// alone.
TEST(db_JetSqlText, TranslationTouchesOnlyWhatSqliteReadsDifferently)
{
    struct Case {
        const char *jet;
        // With this flag set, insert and update gain "or ignore". It has no effect on delete or on
        // a statement that already has an "or replace" clause.
        bool orIgnore;
        const char *sqlite;
    };
    const Case cases[] = {
        {"select a & 'x&y' & b from t", false, "select a || 'x&y' || b from t"},
        {"select Trim(a), LEFT(a, 2), Mid(a,1,2), len(a) from t", false,
         "select jet_trim(a), jet_left(a, 2), jet_mid(a,1,2), jet_len(a) from t"},
        {"select [Left], left from t", false, "select [Left], left from t"}, // names, not calls
        {"select * from t where a = \"it's\"", false, "select * from t where a = 'it''s'"},
        {"select 'Trim(a)' from t", false, "select 'Trim(a)' from t"},
        {"insert into t values(?, ?)", true, "insert or ignore into t values(?, ?)"},
        {"Update t set a = 1", true, "Update or ignore t set a = 1"},
        {"update or replace t set a = 1", true, "update or replace t set a = 1"},
        {"delete from t where a <> ?", true, "delete from t where a <> ?"},
        {"insert into t values(1)", false, "insert into t values(1)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::TranslateJetSql(c.jet, c.orIgnore), c.sqlite) << c.jet;
}

// FromClauseAliases should give one (alias, table) pair per from-clause source, in order. An
// aliased sub-query maps to the table its own from names. A bare table maps to itself, "as" is
// optional and joined tables count. A statement without from gives none.
TEST(db_JetSqlText, FromClauseAliases)
{
    struct Case {
        const char *sql;
        std::vector<std::pair<std::string, std::string>> sources; // alias, table
    };
    const Case cases[] = {
        {"select * from (select * from 管理情報MS) kanri, (select * from アルバムDT) album where kanri.sno = "
         "1",
         {{"kanri", "管理情報MS"}, {"album", "アルバムDT"}}},
        {"select * from (select sno,kno from 管理情報MS where kno = (select max(kno) from x)) 管理情報MS "
         "order by 1",
         {{"管理情報MS", "管理情報MS"}}},
        {"select * from 管理情報MS", {{"管理情報MS", "管理情報MS"}}},
        {"select * from a as x inner join b y on x.id = y.id left join c on (c.k = y.k) where 1",
         {{"x", "a"}, {"y", "b"}, {"c", "c"}}},
        {"select 1", {}},
    };
    for (const auto &c : cases) {
        const auto got = db::FromClauseAliases(c.sql);
        // This is an ASSERT, not an EXPECT, so a size mismatch stops the case before the loop
        // below indexes past the shorter vector.
        ASSERT_EQ(got.size(), c.sources.size()) << c.sql;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].alias, c.sources[i].first) << c.sql;
            EXPECT_EQ(got[i].table, c.sources[i].second) << c.sql;
        }
    }
}

// Jet Like rules as these cases fix them: * matches any run, including an empty one, and ? matches
// exactly one character. A three-byte UTF-8 kanji counts as one character, so 山?建設 needs one
// character between the kanji. # matches one digit, [a-c] a set, [!a-c] its complement and [*] a
// literal star. % and _ are ordinary characters, letters match regardless of case, and an unclosed
// [ is literal.
TEST(db_JetSqlText, LikeFollowsJetPatterns)
{
    struct Case {
        const char *text;
        const char *pattern;
        bool match;
    };
    const Case cases[] = {
        {"あいうえお", "あ*", true},
        {"いあ", "あ*", false},
        {"山田建設", "*田*", true},
        {"山田建設", "山?建設", true},
        {"山建設", "山?建設", false},
        {"abc", "ABC", true},
        {"A1", "A#", true},
        {"AB", "A#", false},
        {"b", "[a-c]", true},
        {"d", "[!a-c]", true},
        {"*x", "[*]x", true},
        {"ax", "[*]x", false},
        {"100%", "100%", true},
        {"1000", "100%", false},
        {"a_c", "a_c", true},
        {"abc", "a_c", false},
        {"", "*", true},
        {"", "?", false},
        {"[x", "[x", true},
        {"aaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
        {"かきくけこ", "*く*", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::JetLike(c.text, c.pattern), c.match) << c.text << " Like " << c.pattern;
}

// Each expression is run through a real select with bound parameters. Positions and lengths count
// characters, not bytes: Len of 施工者フォルダ is 7 although its UTF-8 form is 21 bytes.
TEST_F(db_JetSql, StringFunctionsCountCharacters)
{
    struct Case {
        const char *expression;
        db::Params params;
        db::Value expected;
    };
    const Case cases[] = {
        {"? & ?", {"施工", "者"}, "施工者"},
        {"Trim(?)", {"  山田 建設  "}, "山田 建設"},
        {"LTrim(?) & '|'", {"  あ  "}, "あ  |"},
        {"RTrim(?) & '|'", {"  あ  "}, "  あ|"},
        {"Mid(?, 2, 2)", {"あいうえお"}, "いう"},
        {"Mid(?, 4)", {"あいうえお"}, "えお"},
        {"Mid(?, 9, 1)", {"あいう"}, ""},
        {"Len(?)", {"施工者フォルダ"}, 7},
        {"Len(?)", {""}, 0},
        {"Left(?, 2)", {"駅前工事"}, "駅前"},
        {"Right(?, 2)", {"駅前工事"}, "工事"},
        {"Left(?, 10)", {"駅前"}, "駅前"},
        {"InStr(?, ?)", {"駅前工事", "工事"}, 3},
        {"InStr(3, ?, ?)", {"ああいあ", "あ"}, 4},
        {"InStr(?, ?)", {"駅前", "x"}, 0},
        {"UCase(?)", {"abcあ"}, "ABCあ"},
        {"LCase(?)", {"ABCあ"}, "abcあ"},
        {"Trim(?)", {db::Value::Null()}, db::Value::Null()},
        {"Len(?)", {db::Value::Null()}, db::Value::Null()},
        {"Trim(?)", {12}, "12"},
        {"? Like ?", {"みせいりぼっくす", "み*"}, 1},
        {"? = ?", {"ABC", "abc"}, 0}, // plain values compare exactly; columns below do not
    };
    for (const auto &c : cases) {
        auto rs = database->OpenRecordset(std::string("select ") + c.expression + " as r", c.params);
        EXPECT_EQ(rs->Fields("r").Val, c.expected) << c.expression;
    }
    // Mid from position 0 and Left with a negative length must each raise error 5 instead of
    // returning a value; the last argument labels the failure.
    dbtest::ExpectError(
        5, [&] { database->OpenRecordset("select Mid('abc', 0) as r"); }, "Mid from 0");
    dbtest::ExpectError(
        5, [&] { database->OpenRecordset("select Left('abc', -1) as r"); }, "Left -1");
}

// + joins two texts, adds when a number is involved (text "1" plus 2 gives 3) and gives Null when
// either side is Null. * binds before + and & binds after it. Mixing integers and a decimal gives
// a decimal result.
TEST_F(db_JetSql, PlusJoinsTextsAndAddsNumbers)
{
    struct Case {
        const char *expression;
        db::Params params;
        db::Value expected;
    };
    const Case cases[] = {
        {"? + ?", {"本館", "新築工事"}, "本館新築工事"},
        {"? + ?", {"別館", db::Value::Null()}, db::Value::Null()},
        {"? + ? + ?", {"a", "b", "c"}, "abc"},
        {"? + ?", {"1", "2"}, "12"}, // two texts are joined even when they read as numbers
        {"1 + 2", {}, 3},
        {"? + 2", {"1"}, 3},
        {"2 * 3 + 1", {}, 7},
        {"1 + 2 * 3", {}, 7},
        {"10 - 2 + 1", {}, 9},
        {"-2 + 1", {}, -1},
        {"(1 + 2) * 3", {}, 9},
        {"Len(? + ?) + 1", {"ab", "c"}, 4},
        {"1.5 + 1", {}, 2.5},
        {"'x' & 1 + 2", {}, "x3"}, // & binds after +
    };
    for (const auto &c : cases) {
        auto rs = database->OpenRecordset(std::string("select ") + c.expression + " as r", c.params);
        EXPECT_EQ(rs->Fields("r").Val, c.expected) << c.expression;
    }
    // Sort keys: B+x is Bx, A+Null is Null and A+z is Az. Descending order puts Bx first and the
    // Null key last, so the names read B, A, A.
    auto ordered = database->OpenRecordset("select a.名 from (select 'B' as 名, 'x' as 二 union all select "
                                           "'A', null union all select 'A', 'z') a"
                                           " order by a.名 + a.二 desc");
    std::vector<std::string> names;
    for (; !ordered->Eof(); ordered->MoveNext())
        names.push_back(ordered->Fields(0).AsText());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "A"}));
    // Text that does not read as a number plus a number must fail with 3464 rather than being
    // joined.
    dbtest::ExpectError(
        3464, [&] { database->OpenRecordset("select 'x' + 1 as r"); }, "text plus number");
}

TEST_F(db_JetSql, SearchesOnJapaneseColumns)
{
    const char *rows[][2] = {{"山田建設", "やまだけんせつ"},
                             {"安藤組", "あんどうぐみ"},
                             {"Abc工務店", "えーびーしー"},
                             {"青木", "あおき"}};
    // sno counts up from 0 for the four rows. The second bound value fills 施工者フォルダ名 and the third
    // fills ふりがな.
    int sno = 0;
    for (const auto &r : rows)
        database->Execute("insert into 管理情報MS values(?,0,0,?,0,'','20050401','20050401',0,?)",
                          {sno++, r[0], r[1]});

    // Like works on a column with Jet patterns. Ordering by kana code point puts あおき (お) before
    // あんどうぐみ (ん). No row matches い*, so only two names are expected.
    auto kana = database->OpenRecordset(
        "select * from 管理情報MS where kno = 0 and (ふりがな like ? or ふりがな like ?) order by ふりがな",
        {"あ*", "い*"});
    std::vector<std::string> names;
    for (; !kana->Eof(); kana->MoveNext())
        names.push_back(kana->Fields("施工者フォルダ名").AsText());
    EXPECT_EQ(names, (std::vector<std::string>{"青木", "安藤組"}));

    // Count is expected to give the number of rows the statement returns. Only 山田建設 contains 建
    // after trimming.
    EXPECT_EQ(Count("select * from 管理情報MS where kno = 0 and trim(施工者フォルダ名) like ?", {"*建*"}), 1);
    // Constructor folder names compare exactly ("kato" and "KATO" are two folders here), also
    // through a sub-query.
    EXPECT_EQ(
        Count("select trim(施工者フォルダ名) from 管理情報MS where 施工者フォルダ名 = ?", {"ABC工務店"}), 0);
    // The sub-query alias keeps the exact comparison: Abc工務店 finds its row, while ABC工務店 above
    // finds none.
    EXPECT_EQ(Count("select * from (select * from 管理情報MS) kanri where kanri.施工者フォルダ名 = ?",
                    {"Abc工務店"}),
              1);
    // & works on columns inside a where: 青木 & / & あおき equals the bound text for exactly one row.
    EXPECT_EQ(Count("select * from 管理情報MS where 施工者フォルダ名 & '/' & ふりがな = ?", {"青木/あおき"}),
              1);
}

} // namespace
