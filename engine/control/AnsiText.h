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

} // namespace sheltra
