#include "engine/control/support/AnsiText.h"

#include "platform/ThreadEnd.h"
#include "platform/text/text.h"

namespace sheltra
{

namespace
{

// Cell names and variables come as plain ASCII at every Cell call, and CP932 keeps ASCII as it
// is: such a text narrows unit by unit, without the conversion through UTF-8. False (and `out`
// left to the conversion) for any other text.
bool NarrowAscii(const OLECHAR *text, std::string &out)
{
    std::size_t length = 0;
    while (text[length] && text[length] < 0x80)
        ++length;
    if (text[length] != 0)
        return false;
    out.resize(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>(text[i]);
    return true;
}

} // namespace

std::string AnsiLenient(const OLECHAR *text)
{
    if (!text)
        return {};
    if (std::string ascii; NarrowAscii(text, ascii))
        return ascii;
    return text::toCp932(Utf8FromBstr(text), true);
}

std::optional<std::string> AnsiStrict(const OLECHAR *text)
{
    if (!text)
        return std::string();
    if (std::string ascii; NarrowAscii(text, ascii))
        return ascii;
    try {
        return text::toCp932(Utf8FromBstr(text), false);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

// Cell names, variables and numbers are plain ASCII, which CP932 leaves as it is: they widen
// byte by byte, without the conversion's two passes (the plain functions pass one per call).
BSTR BstrFromAnsi(const char *text)
{
    if (!text)
        return nullptr;
    std::size_t length = 0;
    while (text[length] && static_cast<unsigned char>(text[length]) < 0x80)
        ++length;
    if (text[length] == 0) {
        BSTR bstr = SysAllocStringLen(nullptr, static_cast<UINT>(length));
        if (bstr)
            for (std::size_t i = 0; i < length; ++i)
                bstr[i] = static_cast<OLECHAR>(text[i]);
        return bstr;
    }
    return BstrFromUtf8(text::fromCp932(text, true));
}

std::string PathFromAnsi(const char *text)
{
    if (!text)
        return {};
    try {
        return text::fromCp932(text, false);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return {};
    }
}

} // namespace sheltra
