// BSTR <-> ANSI (CP932) text at the control's interfaces.
#pragma once

#include "platform/com/ComTypes.h"

#include <optional>
#include <string>

namespace sheltra
{

// A value's text: what CP932 cannot hold becomes "?", as the system's conversion wrote it.
std::string AnsiLenient(const OLECHAR *text);
// A path or a name: nothing when CP932 cannot hold every character (a "?" would name
// another file or sheet).
std::optional<std::string> AnsiStrict(const OLECHAR *text);
// A new BSTR of a CP932 text (null for null).
BSTR BstrFromAnsi(const char *text);
// A path a host gives as ANSI text, as the file system names it (UTF-8): the one conversion of a
// path, made here at the control's edge; the workbook engine takes it as it stands. Empty for
// null and for bytes that are no CP932 text, which a replacement character would turn into the
// name of another file.
std::string PathFromAnsi(const char *text);

} // namespace sheltra
