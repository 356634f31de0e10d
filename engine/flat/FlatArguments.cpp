#include "engine/flat/FlatArguments.h"

#include "engine/control/support/AnsiText.h"
#include "platform/text/text.h"

#include <cstring>
#include <string>

namespace sheltra
{

ArgVariant::ArgVariant() : v_{}
{
    v_.vt = VT_NULL;
}

ArgVariant::ArgVariant(ArgVariant &&other) noexcept : v_(other.v_)
{
    other.v_.vt = VT_NULL;
}

// The text is a real BSTR even though the members read only up to the NUL: a member that
// asks for the stored length then reads the right one.
ArgVariant::~ArgVariant()
{
    if (v_.vt == VT_BSTR)
        SysFreeString(v_.bstrVal);
}

ArgVariant ArgVariant::Omitted()
{
    return ArgVariant();
}

ArgVariant ArgVariant::LongOmit(LONG value)
{
    return value == -1 ? Omitted() : Long(value);
}

ArgVariant ArgVariant::DoubleOmit(double value)
{
    return value == -1.0 ? Omitted() : Double(value);
}

ArgVariant ArgVariant::Long(LONG value)
{
    ArgVariant a;
    a.v_.vt = VT_I4;
    a.v_.lVal = value;
    return a;
}

ArgVariant ArgVariant::Double(double value)
{
    ArgVariant a;
    a.v_.vt = VT_R8;
    a.v_.dblVal = value;
    return a;
}

ArgVariant ArgVariant::Text(const char *ansi)
{
    ArgVariant a;
    a.v_.vt = VT_BSTR;
    a.v_.bstrVal = BstrFromAnsi(ansi);
    return a;
}

AnsiBstr::AnsiBstr(const char *ansi) : bstr_(BstrFromAnsi(ansi)) {}

AnsiBstr::~AnsiBstr()
{
    SysFreeString(bstr_);
}

void CopyTextOut(BSTR text, char *buffer, std::size_t room)
{
    if (!text || !buffer)
        return;
    const std::string ansi = AnsiLenient(text);
    const std::size_t keep = text::cp932Prefix(ansi, room);
    std::memcpy(buffer, ansi.data(), keep);
    buffer[keep] = 0;
}

} // namespace sheltra
