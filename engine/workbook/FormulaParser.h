// Reads the text of a formula into tokens in reverse Polish order, with Excel's operator
// precedence: reference operators, sign, %, ^, * and /, + and -, &, then the comparisons.
#pragma once

#include <string_view>

#include "engine/workbook/FormulaToken.h"

namespace wb
{

class FormulaBookContext;

// Answers 0 and fills `program`, or a failure code of the formula compiler. The text is CP932
// without its leading "=". Sheet-qualified references and defined names need `book`; they are
// looked up but no EXTERNSHEET entry is added here.
int ParseFormula(std::string_view text, bool biff8, const FormulaBookContext *book, FormulaProgram &program);

// Reads one corner of a reference ("A1", "$B$2", "C", "$7"); false when the text is none.
bool ParseFormulaCorner(std::string_view text, bool biff8, FormulaCorner &corner);

} // namespace wb
