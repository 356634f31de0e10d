// The control's type library: the table of each interface (what GetIDsOfNames and Invoke work
// from) and the list of the library's interfaces that registration enters under "Interface".
#pragma once

#include "engine/control/typelib/Sheltra.h"
#include "platform/com/DispatchTable.h"

#include <vector>

namespace sheltra
{

const InterfaceInfo &ISheltraTable();
const InterfaceInfo &SheltraEventsTable();
// The other interfaces of the library: the children, the template keeper and the bridge.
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
const InterfaceInfo &IXlsCanvasTable();

// Every interface of the library, in the order of the control class's list and then the
// bridge's: name and identifier.
struct LibraryInterface {
    const char *name;
    IID iid;
    bool dispinterface;
};
const std::vector<LibraryInterface> &LibraryInterfaces();

} // namespace sheltra
