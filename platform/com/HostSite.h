// What stands in for the OLE container here: a site that the host offers a control, and the
// embedding interface through which the host places and keeps a control. The report control
// answers the embedding interface; every other container interface answers E_NOINTERFACE.
#pragma once

#include "platform/com/ComTypes.h"

struct RECT {
    LONG left, top, right, bottom;
};

struct SIZEL {
    LONG cx, cy;
};

struct IHostSite : IUnknown {
    // False while the host is being designed; true at run time (the ambient UserMode).
    virtual HRESULT GetAmbientUserMode(VARIANT_BOOL *userMode) = 0;
    // The control's place in its parent widget, in pixels.
    virtual HRESULT GetPositionRect(RECT *rect) = 0;
    virtual HRESULT OnPositionChange(const RECT *rect) = 0;
    virtual HRESULT OnPropertyChanged(DISPID id) = 0;
    virtual HRESULT OnViewChange() = 0;
};
extern const IID IID_IHostSite;

// Property browsing passes its arrays in these.
struct CALPOLESTR {
    ULONG cElems;
    LPOLESTR *pElems;
};
struct CADWORD {
    ULONG cElems;
    DWORD *pElems;
};

// IControlEmbedding and IPerPropertyBrowsing, declared from their list.
#define COM_INTERFACE_LIST "platform/com/HostInterfaces.def"
#include "platform/com/DeclareInterfaces.h"
#undef COM_INTERFACE_LIST

// Storage persistence: no container here has storages, so no control answers it.
extern const IID IID_IPersistStorage;

// A property page in its frame: the frame offers the site, the page tells it when its status
// changes.
constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
struct IPropertyPageSite : IUnknown {
    virtual HRESULT OnStatusChange(DWORD flags) = 0;
};
extern const IID IID_IPropertyPageSite;

// IPropertyPage, declared from its list.
#define COM_INTERFACE_LIST "platform/com/PageInterfaces.def"
#include "platform/com/DeclareInterfaces.h"
#undef COM_INTERFACE_LIST
