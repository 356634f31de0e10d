/*
 * Turns error numbers into their description text and throws them as RunTimeError, and maps a
 * failed SQLite call onto one of those numbers. ThrowFromSqlite tries the exact extended result
 * code first, then its primary code, then markers and phrases in SQLite's message text. When
 * nothing matches, it falls back to 3000 carrying the raw message. Every ThrowJet call leaves by
 * throwing, so the first match ends the mapping. Numbers missing from the table get one generic
 * description.
 */
#include "platform/db/JetErrors.h"

#include <sqlite3.h>

#include <array>
#include <string>

namespace db
{

namespace
{

// One table entry; JetMessage fills only the first "%s" of its text.
struct Message {
    int number;
    std::string_view text; // "%s" stands for the argument
};

// The descriptions of the Japanese edition of the engine, which the error boxes show.
constexpr std::array<Message, 36> kMessages{{
    {5, "プロシージャの呼び出し、または引数が不正です。"},
    {6, "オーバーフローしました。"},
    {13, "型が一致しません。"},
    {58, "既に同名のファイルが存在しています。"},
    {75, "パス名が無効です。"},
    {94, "Null の使い方が不正です。"},
    {3000, "予約されたエラー (%s) です。このエラーに対するメッセージはありません。"},
    {3001, "引数が無効です。"},
    {3021, "カレント レコードがありません。"},
    {3022, "インデックス、主キー、またはリレーションシップで値が重複しているので、テーブルを変更できませんで"
           "した。"},
    {3024, "ファイル '%s' が見つかりませんでした。"},
    {3026, "ディスクに十分な空き領域がありません。"},
    {3027, "データベースまたはオブジェクトは読み取り専用なので、更新できません。"},
    {3034, "BeginTrans を実行せずに、トランザクションをコミットまたはロールバックしようとしました。"},
    {3043, "ディスクまたはネットワークのエラーです。"},
    {3044, "'%s' は正しいパスではありません。"},
    {3045, "ファイル '%s' は使用中なので、使用できません。"},
    {3049,
     "データベース '%s' "
     "を開けません。アプリケーションで認識できないデータベースであるか、またはファイルが破損しています。"},
    {3051, "ファイル '%s' "
           "を開くことができません。ほかのユーザーが排他的に開いているか、データを表示するためのアクセス許可"
           "がありません。"},
    {3061, "パラメータが少なすぎます。%s を指定してください。"},
    {3065, "選択クエリは実行できません。"},
    {3075, "クエリ式 '%s' の構文エラー: 演算子がありません。"},
    {3078, "入力テーブルまたはクエリ '%s' が見つかりませんでした。名前が正しいかどうか確認してください。"},
    {3079, "指定したフィールド '%s' は SQL ステートメントの FROM 句にある複数のテーブルを参照しています。"},
    {3085, "式に未定義の関数 '%s' があります。"},
    {3129, "SQL ステートメントが正しくありません。'DELETE'、'INSERT'、'PROCEDURE'、'SELECT'、または 'UPDATE' "
           "を使用してください。"},
    {3134, "INSERT INTO ステートメントの構文エラーです。"},
    {3142, "SQL ステートメントの後に文字が見つかりました。"},
    {3144, "UPDATE ステートメントの構文エラーです。"},
    {3170, "インストール可能な ISAM が見つかりませんでした。"},
    {3218, "更新できません。ロックされています。"},
    {3219, "操作は無効です。"},
    {3265, "このコレクションには項目がありません。"},
    {3314, "フィールド '%s' に値を入力してください。"},
    {3343, "データベースの形式 '%s' を認識できません。"},
    {3346, "クエリの値の数と出力先のフィールド数が一致しません。"},
}};

// Extra numbers whose text has the same shape as a listed one.
constexpr std::string_view kMismatch = "抽出条件でデータ型が一致しません。";
constexpr std::string_view kClosed = "オブジェクトが正しくないか、設定されていません。";

// The marker FunctionErrorText puts before a number; ThrowFromSqlite finds it in SQLite's message
// to recover that number.
constexpr std::string_view kFunctionErrorPrefix = "jet-run-time-error:";

// SQLite's message after `prefix`, up to `stop` (or the end).
std::string Between(std::string_view message, std::string_view prefix, std::string_view stop = {})
{
    // An absent prefix and a prefix with nothing after it both give an empty string, and every
    // caller treats empty as no match. Without `stop`, or when `stop` is not found, the whole rest
    // is kept: for "no such table: main.x" and prefix "no such table: ", the result is "main.x".
    auto at = message.find(prefix);
    if (at == std::string_view::npos)
        return {};
    auto rest = message.substr(at + prefix.size());
    if (!stop.empty())
        rest = rest.substr(0, rest.find(stop));
    return std::string(rest);
}

bool Contains(std::string_view s, std::string_view part)
{
    return s.find(part) != std::string_view::npos;
}

} // namespace

// 3420 and 3464 have no entry in the table, so they are answered before the scan. Other numbers
// are searched linearly, and one not listed gets the generic text at the end.
std::string JetMessage(int number, std::string_view arg)
{
    if (number == 3420)
        return std::string(kClosed);
    if (number == 3464)
        return std::string(kMismatch);
    for (const auto &m : kMessages) {
        if (m.number != number)
            continue;
        std::string text(m.text);
        // An empty `arg` removes the placeholder and leaves the text around it as it is.
        if (auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, arg);
        return text;
    }
    return "アプリケーション定義またはオブジェクト定義のエラーです。";
}

void ThrowJet(int number, std::string_view arg)
{
    throw RunTimeError(number, JetMessage(number, arg));
}

std::string FunctionErrorText(int number)
{
    return std::string(kFunctionErrorPrefix) + std::to_string(number);
}

void ThrowFromSqlite(int extendedCode, std::string_view message, std::string_view statementKind,
                     std::string_view database)
{
    // Extended codes keep the primary code in their low byte; for example SQLITE_IOERR_READ (266)
    // masks to 10, which is SQLITE_IOERR.
    const int primary = extendedCode & 0xff;
    // The extended code is tested first so that the constraint kinds with their own numbers win
    // over the generic SQLITE_CONSTRAINT below. ThrowJet never returns, so no case falls through.
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        ThrowJet(3022);
    case SQLITE_CONSTRAINT_NOTNULL:
        // The argument is whatever follows "failed: " in SQLite's NOT NULL message, the column as
        // SQLite writes it.
        ThrowJet(3314, Between(message, "failed: "));
    case SQLITE_CONSTRAINT_CHECK:
        ThrowJet(3464);
    default:
        break;
    }
    switch (primary) {
    case SQLITE_CONSTRAINT:
        ThrowJet(3022);
    case SQLITE_READONLY:
        ThrowJet(3027);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        ThrowJet(3218);
    case SQLITE_NOTADB:
        // The errors about the file itself name `database` rather than anything in the message.
        ThrowJet(3343, database);
    case SQLITE_CORRUPT:
        ThrowJet(3049, database);
    case SQLITE_FULL:
        ThrowJet(3026);
    case SQLITE_IOERR:
        ThrowJet(3043);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        ThrowJet(3051, database);
    case SQLITE_MISMATCH:
        ThrowJet(3464);
    case SQLITE_RANGE:
        ThrowJet(3001);
    default:
        break;
    }
    // A function that failed with FunctionErrorText(5) leaves "jet-run-time-error:5" in the
    // message, which comes back as error 5. std::stoi reads the leading digits after the marker.
    if (auto fn = Between(message, kFunctionErrorPrefix); !fn.empty())
        ThrowJet(std::stoi(fn));
    if (auto table = Between(message, "no such table: "); !table.empty()) {
        // SQLite names an attached table "main.x"; the program knows only x.
        if (table.rfind("main.", 0) == 0)
            table.erase(0, 5);
        ThrowJet(3078, table);
    }
    if (Contains(message, "no such column: "))
        ThrowJet(3061, "1"); // Jet takes an unknown name for a parameter it was not given
    if (auto column = Between(message, "ambiguous column name: "); !column.empty())
        ThrowJet(3079, column);
    if (auto function = Between(message, "no such function: "); !function.empty())
        ThrowJet(3085, function);
    // SQLite words a mismatch between the count of values and the count of columns in two ways;
    // both end here.
    if ((Contains(message, " values were supplied") || Contains(message, " values for ")) &&
        Contains(message, "column"))
        ThrowJet(3346);
    // The statement kind picks the number: insert and update have their own, any kind other than
    // select or delete gets 3129, and select or delete gets 3075 naming the token SQLite quoted.
    if (Contains(message, "syntax error") || Contains(message, "incomplete input") ||
        Contains(message, "unrecognized token")) {
        if (statementKind == "insert")
            ThrowJet(3134);
        if (statementKind == "update")
            ThrowJet(3144);
        if (statementKind != "select" && statementKind != "delete")
            ThrowJet(3129);
        // From `near "FROM": syntax error` this takes FROM; a message without a near part is
        // passed whole.
        std::string near = Between(message, "near \"", "\"");
        ThrowJet(3075, near.empty() ? std::string(message) : near);
    }
    // Anything not recognised keeps SQLite's own text as the argument of 3000.
    ThrowJet(3000, message);
}

} // namespace db
