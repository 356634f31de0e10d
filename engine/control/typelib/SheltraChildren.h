// The other interfaces of the control's library (its children and the bridge), declared from
// SheltraChildren.def (slots 0-6 are IUnknown and IDispatch). Sheltra.h includes it: a host
// includes that one.
//
// ANSI texts (LPSTR) are CP932.
#pragma once

#include "engine/control/typelib/SheltraEnums.h"
#include "platform/com/ComTypes.h"
#include "platform/com/HostSite.h"

using LPSTR = char *;
using LPWSTR = OLECHAR *;

struct IXlsAttr;
struct IXlsPageAttr;
struct IXlsCanvas;
struct CanvasItem;
struct IStorage;

#define SHELTRA_INTERFACE(I) struct I : IDispatch {
#define SHELTRA_MEMBER(member, params, ...) virtual HRESULT member params = 0;
#define SHELTRA_INTERFACE_END(I)                                                                             \
    }                                                                                                        \
    ;
#include "engine/control/typelib/SheltraChildren.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END
