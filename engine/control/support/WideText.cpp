/*
 * Converts the CP932 text to UTF-16 on the first ToWide, then returns the kept copy.
 */
#include "engine/control/support/WideText.h"

#include "platform/text/text.h"

namespace sheltra
{

const OLECHAR *WideText::ToWide()
{
    if (!ansi_)
        return nullptr;
    if (!wide_)
        wide_ = text::toUtf16(text::fromCp932(ansi_, true), true);
    return wide_->c_str();
}

} // namespace sheltra
