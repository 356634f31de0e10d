/*
 * Asks the engine why a workbook file fails to read whole, returning its code, open flag and
 * reason.
 */
#include "tools/common/BookCause.h"

#include "engine/workbook/api/Workbook.h"

namespace tools
{

BookCause ReadBookCause(const std::string &path)
{
    std::int32_t opens = 0;
    char why[1024];
    BookCause cause;
    cause.fault = CheckBookFileEngine(path.c_str(), &opens, why, sizeof why);
    cause.opens = opens != 0;
    cause.why = why;
    return cause;
}

} // namespace tools
