// What the control's persistence shares with its property page.
#pragma once

#include "platform/com/ComTypes.h"

namespace sheltra
{

// The property a host's browser last asked the page to edit: 100 (FileName), 101 (EmbedName), or
// 0 for none. One for the process, as browsers open one page at a time.
DISPID &PropertyToEdit();

} // namespace sheltra
