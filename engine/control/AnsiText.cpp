/*
 * Converts text between OLE strings and CP932 bytes by way of UTF-8; null input gives an empty
 * result or null BSTR.
 */
#include "engine/control/AnsiText.h"

#include "platform/text/text.h"

namespace sheltra
{

std::string AnsiLenient(const OLECHAR *text)
{
    if (!text)
        return {};
    return text::toCp932(Utf8FromBstr(text), true);
}

std::optional<std::string> AnsiStrict(const OLECHAR *text)
{
    // A null text succeeds as an empty string, while a failed conversion gives nullopt.
    if (!text)
        return std::string();
    try {
        return text::toCp932(Utf8FromBstr(text), false);
    } catch (...) {
        return std::nullopt;
    }
}

BSTR BstrFromAnsi(const char *text)
{
    if (!text)
        return nullptr;
    return BstrFromUtf8(text::fromCp932(text, true));
}

std::string PathFromAnsi(const char *text)
{
    if (!text)
        return {};
    try {
        return text::fromCp932(text, false);
    } catch (...) {
        // A failed conversion gives an empty path, the same as a null input.
        return {};
    }
}

} // namespace sheltra
