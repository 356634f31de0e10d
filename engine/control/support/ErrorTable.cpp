/*
 * Maps error numbers to their messages. StringTableEntry asks the workbook engine's table first
 * and this file's list second, so an id both know gets the engine's text. ErrorMessageUtf8 adds
 * the empty answer for 0 and a fallback for unknown numbers, and ErrorMessageCp932 converts that
 * result.
 */
#include "engine/control/support/ErrorTable.h"

#include "engine/workbook/api/EngineErrors.h"
#include "platform/text/text.h"

namespace sheltra
{

namespace
{

struct Entry {
    int id;
    const char *text;
};

// The control's own numbers; those of the workbook engine come from the engine's table.
constexpr Entry kEntries[] = {
    {7, "データ種別エラー"},
    {10, "Report"},
    {36, "データの終わり"},
    {50, "内部エラー"},
    {201, "埋め込みされていません"},
    {202, "Excelオブジェクトが見つかりません"},
    {203, "Excelがオープンできません"},
    {204, "BeginとEndが一致していません"},
    {205, "指定したシートが存在しません"},
    {206, "アプリケーションエラー"},
    {207, "StartとOutが対になっていないか、または、BeginとEndが指定されていません"},
    {208, "このプロパティはデザイン時のみ設定可能です"},
    {209, "引数の型が違います(long型を指定して下さい)"},
    {210, "引数の型が違います(boolean型を指定して下さい)"},
    {211, "引数の型が違います(string型を指定して下さい)"},
    {212, "引数の型が違います(double型を指定して下さい)"},
    {213, "利用可能なプリンタが存在しません"},
    {214, "ファイルに保存を中止しました"},
    {215, "指定したオブジェクトは利用できません"},
    {216, "何らかの原因で保存に失敗しました"},
    {217, "変数文字列が見つかりません"},
    {218, "印刷を中止しました"},
    {219, "何らかの原因で印刷に失敗しました"},
    {220, "インストールされているＥｘｃｅｌのバージョンでは処理できません"},
    {221, "印刷中なのでこの操作は行えません"},
    {222, " 印刷開始に失敗しました。"},
    {223, " 印刷終了に失敗しました。"},
    {224, "このコントロールは作られたスレッドでだけ使えます(ほかのスレッドでは解放だけができます)"},
};

} // namespace

const char *StringTableEntry(int id)
{
    if (const char *engine = EngineErrorMessage(id))
        return engine;
    for (const Entry &entry : kEntries)
        if (entry.id == id)
            return entry.text;
    return nullptr;
}

std::string ErrorMessageUtf8(long number)
{
    if (number == 0)
        return {};
    // Only 1 to 99999 are looked up, which also keeps the cast to int in range. A number outside
    // that range, or without an entry such as 999, gets the fallback with the number appended,
    // ending "(999)".
    const char *entry = number > 0 && number < 100000 ? StringTableEntry(static_cast<int>(number)) : nullptr;
    return entry ? std::string(entry) : "存在しないエラーです(" + std::to_string(number) + ")";
}

std::string ErrorMessageCp932(long number)
{
    // Converted with the flag AnsiLenient also passes, so a character CP932 cannot hold becomes
    // "?" rather than failing the message.
    return text::toCp932(ErrorMessageUtf8(number), true);
}

} // namespace sheltra
