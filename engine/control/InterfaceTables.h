// The control's type library: the table of each interface (what GetIDsOfNames and Invoke work
// from) and the list of the library's interfaces that registration enters under "Interface".
#pragma once

#include "engine/control/Sheltra.h"
#include "platform/com/DispatchTable.h"

#include <vector>

namespace sheltra
{

const InterfaceInfo &ISheltraTable();
const InterfaceInfo &SheltraEventsTable();
// The children a host reaches through ISheltra.
const InterfaceInfo &IXlsStartTable();
const InterfaceInfo &IXlsCellTable();
const InterfaceInfo &IXlsAttrTable();
const InterfaceInfo &IXlsOutTable();
const InterfaceInfo &IXlsPageTable();
const InterfaceInfo &IXlsPageAttrTable();
const InterfaceInfo &IXlsOptionTable();
const InterfaceInfo &IXlsPrinterTable();
const InterfaceInfo &IXlsSaveTable();
const InterfaceInfo &IXlsFromVBATable();
const InterfaceInfo &IXlsViewTable();
const InterfaceInfo &IXlsObjectTable();

// Every interface of the library, in the order of the control class's list and then the
// bridge's: name and identifier.
struct LibraryInterface {
    const char *name;
    IID iid;
    bool dispinterface;
};
const std::vector<LibraryInterface> &LibraryInterfaces();

} // namespace sheltra
