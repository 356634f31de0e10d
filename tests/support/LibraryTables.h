// The control library's interface tables as its interface lists make them, a new interface
// included, each with its identifier: for tests that drive every member of every interface.
#pragma once

#include "engine/control/typelib/InterfaceTables.h"
#include "engine/control/typelib/SheltraChildren.h"

#include <vector>

struct LibraryTable {
    const InterfaceInfo &info;
    IID iid;
};

inline std::vector<LibraryTable> LibraryTables()
{
    std::vector<LibraryTable> tables;
#define SHELTRA_INTERFACE(I) tables.push_back({sheltra::I##Table(), IID_##I});
#define SHELTRA_MEMBER(...)
#define SHELTRA_INTERFACE_END(I)
#include "engine/control/typelib/ISheltra.def"
#include "engine/control/typelib/SheltraChildren.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END
    return tables;
}
