// An ANSI (CP932) text and its wide copy, made on the first request and kept.
#pragma once

#include "platform/com/ComTypes.h"

#include <optional>
#include <string>

namespace sheltra
{

class WideText
{
  public:
    // The text is not copied: it must outlive the holder. Null is allowed.
    explicit WideText(const char *ansi) : ansi_(ansi) {}
    // Null for a null text. Bytes that are not CP932 become U+FFFD.
    const OLECHAR *ToWide();

  private:
    const char *ansi_;
    std::optional<std::u16string> wide_;
};

} // namespace sheltra
