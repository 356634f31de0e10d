// The layers of platform/com/Caught.h over the library's own interfaces (SheltraChildren.def),
// for the objects a host reaches past the control's door: the view and the workbook facade,
// which the getters GetXlsView and GetXlsObject lend, and the add-in's object. Each is made only
// as `Caught<Class, Interface>`, saying through its Thrown what a member that threw answers.
#pragma once

#include "engine/control/typelib/SheltraChildren.h"

#define SHELTRA_INTERFACE(I) COM_INTERFACE(I)
#define SHELTRA_MEMBER(member, ...) COM_MEMBER(member)
#define SHELTRA_INTERFACE_END(I) COM_INTERFACE_END(I)
#define COM_INTERFACE_LIST "engine/control/typelib/SheltraChildren.def"
#include "platform/com/CatchMembers.h"
#undef COM_INTERFACE_LIST
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END
