// The picture object a plain function makes of a gdi object handle (a bitmap or a recording):
// it owns the gdi object, so its last release destroys it.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/gdi/sheltra_gdi.h"

namespace sheltra
{

// Null for a null handle, a handle that names no gdi object, or a kind no picture holds.
IDispatch *FlatPictureFromGdiObject(SHELTRA_HGDIOBJ object);

} // namespace sheltra
