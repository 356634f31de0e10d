// The messages of the control's error numbers, as the module's string table holds them.
#pragma once

#include <string>

namespace sheltra
{

// UTF-8 text of string-table entry `id`, or null when the table has none.
const char *StringTableEntry(int id);
// The message of an error number as CP932: empty for 0, the table's entry, or the fallback
// "存在しないエラーです(n)" for a number without one.
std::string ErrorMessageCp932(long number);

} // namespace sheltra

namespace sheltra
{
// The same message as UTF-8.
std::string ErrorMessageUtf8(long number);
} // namespace sheltra
