// The COM plumbing every child object of the control shares: the table object of platform/com,
// holding the control's module and answering for its errors.
#pragma once

#include "engine/control/typelib/ControlModule.h"
#include "engine/control/typelib/InterfaceTables.h"
#include "platform/com/TableObject.h"

namespace sheltra
{

template <class Interface, const InterfaceInfo &(*Table)(), HRESULT SupportsErrorInfo = S_OK>
using DispatchObject = TableObject<Interface, Table, Module, SupportsErrorInfo>;

} // namespace sheltra
