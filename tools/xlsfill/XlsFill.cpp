#include "tools/xlsfill/XlsFill.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"

namespace
{

constexpr int kErrParam = -34;
constexpr int kErrNoSheet = -34; // the variable is known but lies on no sheet of the book

XlsFillResult Failure(int code, std::string message)
{
    return XlsFillResult{code, std::move(message) + " (engine code " + std::to_string(code) + ")"};
}

// The first sheet that holds a place of the variable, or a negative code.
int FirstSheetWith(int book, const std::string &name)
{
    for (int sheet = 0; SelectSheetEngine(book, sheet) == 0; ++sheet) {
        CellPosition position{};
        const int found = FindVariableCell(book, sheet, name.c_str(), &position);
        if (found == 0)
            return sheet;
        if (found != -1)
            return found; // -37: the book has no such variable at all
    }
    return kErrNoSheet;
}

bool SameFile(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// The engine takes texts in CP932; a character it cannot hold is refused rather than replaced.
bool ToEngineText(const std::string &utf8, std::string &cp932)
{
    if (!text::isValidUtf8(utf8) || !text::fitsCp932(utf8))
        return false;
    cp932 = text::toCp932(utf8);
    return true;
}

} // namespace

XlsFillResult RunXlsFill(const XlsFillRequest &request)
{
    if (SameFile(request.input, request.output))
        return Failure(kErrParam, "the output " + request.output + " is the input itself");

    std::vector<std::pair<std::string, std::string>> values;
    for (const auto &[name, value] : request.values) {
        std::string engineName, engineValue;
        if (!ToEngineText(name, engineName) || !ToEngineText(value, engineValue))
            return Failure(kErrParam,
                           "the variable " + name + " or its value holds a character outside code page 932");
        values.emplace_back(std::move(engineName), std::move(engineValue));
    }

    const int book = OpenBookEngine(request.input.c_str(), request.output.c_str());
    if (book < 0)
        return Failure(book, "cannot open " + request.input + " as a template");

    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto &[name, value] = values[i];
        int result = FirstSheetWith(book, name);
        if (result >= 0) {
            const int sheet = result;
            result = value.starts_with('=')
                         ? PutVariableFormula(book, sheet, name.c_str(), 0, 0, value.c_str())
                         : PutVariableString(book, sheet, name.c_str(), 0, 0, value.c_str());
        }
        if (result < 0) {
            AbandonBook(book);
            std::error_code ec;
            std::filesystem::remove(request.output, ec);
            return Failure(result, "cannot put " + request.values[i].first + "=" + request.values[i].second);
        }
    }

    const int closed = CloseBookEngine(book);
    if (closed != 0) {
        // A failed write leaves a file that no reader should take for the workbook.
        std::error_code ec;
        std::filesystem::remove(request.output, ec);
        return Failure(closed, "cannot write " + request.output);
    }
    return {};
}

int XlsFillExitStatus(int code)
{
    if (code == 0)
        return 0;
    const long magnitude = code < 0 ? -static_cast<long>(code) : code;
    return magnitude > 125 ? 125 : static_cast<int>(magnitude);
}
