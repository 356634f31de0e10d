// Element names as the directory compares and orders them, status texts and class identifiers.
#include "engine/workbook/CompoundFileParts.h"

#include <string>

using namespace wb;

using namespace cfb;

namespace
{

// Upper case as the directory compares names: ASCII, Latin-1, Greek, Cyrillic and full-width
// Latin letters.
char16_t CfbUpper(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    if (c < 0x80)
        return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A)
        return char16_t(c - 0x20);
    return c;
}

} // namespace

bool wb::CfbNameValid(std::u16string_view name)
{
    if (name.empty() || name.size() > 31)
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0)
            return false;
    return true;
}

int wb::CfbCompareNames(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = CfbUpper(a[i]), y = CfbUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

const char *wb::CfbStatusText(CfbStatus status)
{
    switch (status) {
    case CfbStatus::Ok:
        return "ok";
    case CfbStatus::FileNotFound:
        return "file not found";
    case CfbStatus::AccessDenied:
        return "access denied";
    case CfbStatus::NotCompoundFile:
        return "not a compound file";
    case CfbStatus::Corrupt:
        return "compound file damaged";
    case CfbStatus::NotFound:
        return "no such element";
    case CfbStatus::AlreadyExists:
        return "element exists";
    case CfbStatus::InvalidName:
        return "invalid element name";
    case CfbStatus::ReadOnly:
        return "opened read-only";
    case CfbStatus::InUse:
        return "element is open";
    case CfbStatus::IoError:
        return "input/output error";
    case CfbStatus::TooLarge:
        return "too large";
    case CfbStatus::Closed:
        return "closed";
    }
    return "unknown";
}

bool wb::ParseClsid(std::string_view text, CfbClsid &out)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    auto hex = [&](size_t at, int digits, uint64_t &value) {
        value = 0;
        for (int i = 0; i < digits; ++i) {
            char c = text[at + i];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0)
                return false;
            value = value * 16 + uint64_t(d);
        }
        return true;
    };
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-')
        return false;
    uint64_t d1, d2, d3, b;
    if (!hex(1, 8, d1) || !hex(10, 4, d2) || !hex(15, 4, d3))
        return false;
    wb::PutU32(out.data(), uint32_t(d1));
    wb::PutU16(out.data() + 4, uint16_t(d2));
    wb::PutU16(out.data() + 6, uint16_t(d3));
    const size_t pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!hex(pos[i], 2, b))
            return false;
        out[8 + i] = uint8_t(b);
    }
    return true;
}
