// How a plain function's arguments become a member's COM arguments, and its results plain
// values again: the holder of a VARIANT argument with the omission rules, the BSTR made of an
// ANSI text, the 16-bit Boolean of a 32-bit argument and the copy of a text into a host's buffer.
#pragma once

#include "platform/com/Variant.h"

#include <cstddef>

namespace sheltra
{

// One argument travelling to a member's VARIANT parameter. The VARIANT is handed over by value;
// the holder owns the text it points to and frees it when it goes, after the call.
class ArgVariant
{
  public:
    static ArgVariant Omitted();
    static ArgVariant LongOmit(LONG value);     // -1 is omitted
    static ArgVariant DoubleOmit(double value); // exactly -1.0 is omitted
    static ArgVariant Long(LONG value);
    static ArgVariant Double(double value);
    static ArgVariant Text(const char *ansi); // a null text gives VT_BSTR with a null string

    ArgVariant(ArgVariant &&other) noexcept;
    ArgVariant(const ArgVariant &) = delete;
    ArgVariant &operator=(const ArgVariant &) = delete;
    ArgVariant &operator=(ArgVariant &&) = delete;
    ~ArgVariant();

    const VARIANT &get() const { return v_; }
    operator VARIANT() const { return v_; }

  private:
    ArgVariant();
    VARIANT v_;
};

// An ANSI text as a BSTR for the length of one call (null for null).
class AnsiBstr
{
  public:
    explicit AnsiBstr(const char *ansi);
    ~AnsiBstr();
    AnsiBstr(const AnsiBstr &) = delete;
    AnsiBstr &operator=(const AnsiBstr &) = delete;
    operator BSTR() const { return bstr_; }

  private:
    BSTR bstr_;
};

// Only the low 16 bits of a Boolean argument count.
inline VARIANT_BOOL BooleanArg(LONG value)
{
    return static_cast<VARIANT_BOOL>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}

// The most a text getter writes before its NUL.
inline constexpr std::size_t kFlatTextMax = 255;

// A member's BSTR as CP932 in the host's buffer, at most `room` bytes and a NUL, cut on a
// character boundary. A null BSTR leaves the buffer as it was.
void CopyTextOut(BSTR text, char *buffer, std::size_t room = kFlatTextMax);

} // namespace sheltra
