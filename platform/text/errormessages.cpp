// The standard texts of the run-time errors that the platform layers raise, as the Japanese
// VB run-time showed them.
#include "platform/text/text.h"

namespace text
{

std::string vbErrorMessage(int number)
{
    switch (number) {
    case 5:
        return "プロシージャの呼び出し、または引数が不正です。";
    case 6:
        return "オーバーフローしました。";
    case 7:
        return "メモリが不足しています。";
    case 13:
        return "型が一致しません。";
    case 52:
        return "ファイル名または番号が不正です。";
    case 53:
        return "ファイルが見つかりません。";
    case 57:
        return "デバイス I/O エラーです。";
    case 58:
        return "既に同名のファイルが存在しています。";
    case 61:
        return "ディスクの空き容量が不足しています。";
    case 68:
        return "デバイスが準備されていません。";
    case 70:
        return "書き込みできません。";
    case 71:
        return "ディスクが準備されていません。";
    case 75:
        return "パス名が無効です。";
    case 76:
        return "パスが見つかりません。";
    default:
        return "アプリケーション定義またはオブジェクト定義のエラーです。";
    }
}

} // namespace text
