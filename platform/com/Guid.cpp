/*
 * Defines the shared interface identifiers, byte-wise GUID equality and conversion between a GUID
 * and its 38-character brace text. GuidText writes the form that GuidFromText reads back.
 * CLSIDFromString and StringFromGUID2 wrap these two for OLE strings: one narrows the text to
 * UTF-8 and parses it, the other widens the formatted text into the caller's buffer.
 */
#include "platform/com/ComTypes.h"

#include <cstdio>
#include <cstring>

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IPropertyNotifySink = {
    0x9BFBBC02, 0xEFF1, 0x101A, {0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

bool operator==(const GUID &a, const GUID &b)
{
    // Compares all sizeof(GUID) bytes at once rather than field by field.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

std::string GuidText(REFGUID g)
{
    // The text takes 38 characters: two braces, 32 hex digits and four dashes; with the NUL that
    // makes 39, which fits in 40.
    char text[40];
    // Uppercase digits; the first two bytes of Data4 sit before the last dash and the other six
    // after it.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Accepts upper- and lowercase digits but no surrounding spaces, and writes guid only once every
// field has parsed.
bool GuidFromText(std::string_view text, GUID &guid)
{
    // Positions of the hex digits in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    // After '{' and 8 digits the first dash is at index 9; each following group of 4 digits moves
    // the next dash 5 further, giving 14, 19 and 24.
    for (size_t dash : {9, 14, 19, 24})
        if (text[dash] != '-')
            return false;
    // Reads count hex digits starting at from, most significant first, and stops with false at the
    // first character that is not a hex digit.
    auto hex = [&](size_t from, size_t count, std::uint64_t &out) {
        out = 0;
        for (size_t i = from; i < from + count; ++i) {
            const char c = text[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            // The longest field has 12 digits, 48 bits, which fits in the 64-bit accumulator.
            out = out * 16 + d;
        }
        return true;
    };
    std::uint64_t a, b, c, d, e;
    // Digit groups: indexes 1 to 8, 10 to 13, 15 to 18, 20 to 23 and 25 to 36.
    if (!hex(1, 8, a) || !hex(10, 4, b) || !hex(15, 4, c) || !hex(20, 4, d) || !hex(25, 12, e))
        return false;
    guid.Data1 = static_cast<std::uint32_t>(a);
    guid.Data2 = static_cast<std::uint16_t>(b);
    guid.Data3 = static_cast<std::uint16_t>(c);
    // The fourth group holds two bytes, high byte first: d = 0x1234 gives Data4[0] = 0x12 and
    // Data4[1] = 0x34.
    guid.Data4[0] = static_cast<std::uint8_t>(d >> 8);
    guid.Data4[1] = static_cast<std::uint8_t>(d);
    // The last group holds six bytes, most significant first: i = 0 shifts by 40 bits, i = 5 by
    // none.
    for (int i = 0; i < 6; ++i)
        guid.Data4[2 + i] = static_cast<std::uint8_t>(e >> (8 * (5 - i)));
    return true;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID *clsid)
{
    if (!text || !clsid)
        return E_INVALIDARG;
    // The text is read up to its NUL; malformed text gives CO_E_CLASSSTRING, while a null pointer
    // gives E_INVALIDARG.
    return GuidFromText(Utf8FromBstr(text), *clsid) ? S_OK : CO_E_CLASSSTRING;
}

// Needs room for 39 characters. It returns the count written including the NUL, or 0 with out
// untouched when out is null or too small.
int StringFromGUID2(REFGUID guid, LPOLESTR out, int max)
{
    const std::string text = GuidText(guid);
    if (!out || max < static_cast<int>(text.size()) + 1)
        return 0;
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<OLECHAR>(text[i]);
    out[text.size()] = 0;
    return static_cast<int>(text.size()) + 1;
}

#include "platform/com/HostSite.h"

// Our own interfaces: identifiers fixed once for this system.
const IID IID_IHostSite = {0x5C1D6E20, 0x8B3A, 0x4F61, {0x9E, 0x27, 0x31, 0xA4, 0x0C, 0x55, 0x72, 0x01}};
const IID IID_IControlEmbedding = {
    0x5C1D6E21, 0x8B3A, 0x4F61, {0x9E, 0x27, 0x31, 0xA4, 0x0C, 0x55, 0x72, 0x01}};
const IID IID_IPropertyPageSite = {
    0x5C1D6E22, 0x8B3A, 0x4F61, {0x9E, 0x27, 0x31, 0xA4, 0x0C, 0x55, 0x72, 0x01}};
const IID IID_IPropertyPage = {0x5C1D6E23, 0x8B3A, 0x4F61, {0x9E, 0x27, 0x31, 0xA4, 0x0C, 0x55, 0x72, 0x01}};

// The system's own identifiers of the standard interfaces.
const IID IID_IPerPropertyBrowsing = {
    0x376BD3AA, 0x3845, 0x101B, {0x84, 0xED, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
const IID IID_IPersistStorage = {
    0x0000010A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
