/*
 * Implements BSTR strings as a malloc block: a 32-bit byte count, then the characters, then a
 * terminating NUL, with the handed-out pointer aimed at the characters. Header steps back from
 * that pointer to the block start for length and freeing. The rest converts between UTF-8, UTF-16
 * and BSTR, and provides task memory over malloc and free.
 */
#include "platform/com/ComTypes.h"
#include "platform/text/text.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// The block: a 32-bit byte count, then the characters, then a NUL character.
std::uint32_t *Header(BSTR text)
{
    return reinterpret_cast<std::uint32_t *>(text) - 1;
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR *text, UINT length)
{
    // The stored count is in bytes: a length of 5 gives 10.
    const size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    // Larger requests return null, like a failed allocation.
    if (bytes > 0x7fff0000u)
        return nullptr;
    // Count, characters and terminator: a length of 5 needs 4 + 10 + 2 = 16 bytes.
    auto *block = static_cast<std::uint32_t *>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    block[0] = static_cast<std::uint32_t>(bytes);
    auto *chars = reinterpret_cast<OLECHAR *>(block + 1);
    // A null text gives a zero-filled string of the requested length.
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    // The terminator goes after length characters, even if text holds embedded NULs.
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR *text)
{
    if (!text)
        return nullptr;
    UINT length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(Header(text));
}

UINT SysStringLen(BSTR text)
{
    // Bytes divided by character size, so embedded NULs count toward the length.
    return text ? *Header(text) / sizeof(OLECHAR) : 0;
}

// A null text frees *target, sets it to null and returns 1; only a failed copy returns 0, leaving
// *target as it was.
int SysReAllocString(BSTR *target, const OLECHAR *text)
{
    BSTR copy = SysAllocString(text);
    if (text && !copy)
        return 0;
    SysFreeString(*target);
    *target = copy;
    return 1;
}

std::u16string WideFromUtf8(std::string_view utf8)
{
    return text::toUtf16(utf8, true);
}

std::string Utf8FromWide(std::u16string_view wide)
{
    return text::fromUtf16(wide, true);
}

BSTR BstrFromUtf8(std::string_view utf8)
{
    const std::u16string wide = WideFromUtf8(utf8);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Utf8FromBstr(const OLECHAR *text)
{
    if (!text)
        return {};
    size_t n = 0;
    // Scans to the first NUL instead of using the stored length, so any NUL-terminated OLE string
    // is accepted, but embedded NULs cut it short.
    while (text[n])
        ++n;
    return Utf8FromWide(std::u16string_view(text, n));
}

void *CoTaskMemAlloc(std::size_t size)
{
    // A zero size still asks for one byte, so success always means a non-null pointer.
    return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void *memory)
{
    std::free(memory);
}
