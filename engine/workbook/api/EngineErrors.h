// Result codes of the workbook engine. Every engine operation answers 0 (or an index, count or
// value) on success and one of these negative codes on failure; a code is the negative of the
// report control's error number, so the control can show it as it stands.
#pragma once

// The codes and messages are C++ constants; a C caller compares answers with the numbers.
#ifdef __cplusplus

namespace EngineCode
{

inline constexpr int errDontOpen = -1;   // file cannot be created or opened, table full
inline constexpr int errFileHandle = -2; // index outside 0..31, closing or copying back failed
inline constexpr int errNotOpen = -3;    // empty slot
inline constexpr int errSheetNo = -4;    // sheet number outside the book
inline constexpr int errWrite = -5;      // writing or releasing after the write failed
inline constexpr int errAction = -6;     // change of a read-only book, read-back of a writable one
inline constexpr int errLength = -31;    // text of wrong length
inline constexpr int errLocate = -32;    // cell position outside the sheet
inline constexpr int errParam = -34;     // bad argument
inline constexpr int errNoData = -35;    // nothing found
inline constexpr int errVerPoint = -37;  // template variable unknown to the variable table
inline constexpr int errMemory1 = -40;
inline constexpr int errMemory2 = -41;
inline constexpr int errFunction = -100; // first of the formula errors -100 .. -109
inline constexpr int errFunctionLast = -109;

// Internal answer of opening a template; OpenBookEngine turns it into errDontOpen.
inline constexpr int errTemplateOpen = -5001;

} // namespace EngineCode

// The report control's error numbers that engine codes map to, and the two it adds itself.
namespace EngineErrorNumber
{

inline constexpr int errDontOpen = 1;
inline constexpr int errFileHandle = 2;
inline constexpr int errNotOpen = 3;
inline constexpr int errSheetNo = 4;
inline constexpr int errWrite = 5;
inline constexpr int errAction = 6;
inline constexpr int errLength = 31;
inline constexpr int errLocate = 32;
inline constexpr int errAttr = 33;
inline constexpr int errParam = 34;
inline constexpr int errNoData = 35;
inline constexpr int errVerPoint = 37;
inline constexpr int errMemory1 = 40;
inline constexpr int errMemory2 = 41;
inline constexpr int errFunction = 100;
inline constexpr int errDupOpen = 200;

} // namespace EngineErrorNumber

// The control's error number for an engine code: its absolute value, every formula code
// (-100 .. -199) as errFunction. 0 stays 0.
constexpr int ErrorNumberOfEngineCode(int code)
{
    if (code <= -100 && code >= -199)
        return EngineErrorNumber::errFunction;
    return code < 0 ? -code : code;
}

// The message of an error number that the engine's codes can produce (UTF-8), or nullptr when
// the number is not one of them; the control's own table answers the others.
inline const char *EngineErrorMessage(int number)
{
    switch (number) {
    case EngineErrorNumber::errDontOpen:
        return "ファイルがオープンできない";
    case EngineErrorNumber::errFileHandle:
        return "無効なファイルハンドル";
    case EngineErrorNumber::errNotOpen:
        return "未オープンエラー";
    case EngineErrorNumber::errSheetNo:
        return "シート番号エラー";
    case EngineErrorNumber::errWrite:
        return "書き込み時のエラー";
    case EngineErrorNumber::errAction:
        return "動作モードエラー";
    case EngineErrorNumber::errLength:
        return "長さエラー";
    case EngineErrorNumber::errLocate:
        return "座標エラー";
    case EngineErrorNumber::errAttr:
        return "属性番号エラー";
    case EngineErrorNumber::errParam:
        return "パラメータエラー";
    case EngineErrorNumber::errNoData:
        return "データが無い";
    case EngineErrorNumber::errVerPoint:
        return "指定した変数が存在しない";
    case EngineErrorNumber::errMemory1:
        return "メモリー不足エラー１";
    case EngineErrorNumber::errMemory2:
        return "メモリー不足エラー２";
    case EngineErrorNumber::errFunction:
        return "計算式形式エラー";
    case EngineErrorNumber::errDupOpen:
        return "既にオープンしています";
    default:
        return nullptr;
    }
}

#endif
