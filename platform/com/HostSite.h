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

struct IControlEmbedding : IUnknown {
    virtual HRESULT SetClientSite(IHostSite *site) = 0;
    virtual HRESULT GetClientSite(IHostSite **site) = 0;
    // Shows the control inside a parent widget (a QWidget*) at the site's position.
    virtual HRESULT ActivateInPlace(void *parentWidget) = 0;
    virtual HRESULT Deactivate() = 0;
    // The extent in HIMETRIC (0.01 mm).
    virtual HRESULT SetExtent(const SIZEL *extent) = 0;
    virtual HRESULT GetExtent(SIZEL *extent) = 0;
    virtual HRESULT DoVerb(LONG verb) = 0;
    // Persistence on a byte stream: Save hands over `size` bytes from CoTaskMemAlloc (the caller
    // frees them with CoTaskMemFree); Load reads what Save wrote.
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Save(std::uint8_t **bytes, ULONG *size) = 0;
    virtual HRESULT Load(const std::uint8_t *bytes, ULONG size) = 0;
    // Persistence in a property bag: name/value pairs the host keeps as texts.
    virtual HRESULT ReadProperty(LPCOLESTR name, BSTR *value) = 0;
    virtual HRESULT WriteProperty(LPCOLESTR name, LPCOLESTR value) = 0;
};
extern const IID IID_IControlEmbedding;

// Property browsing of a control: the texts a property browser shows for a property's values
// and the property page that edits a property. Arrays come from CoTaskMemAlloc, each text too.
struct CALPOLESTR {
    ULONG cElems;
    LPOLESTR *pElems;
};
struct CADWORD {
    ULONG cElems;
    DWORD *pElems;
};
struct IPerPropertyBrowsing : IUnknown {
    virtual HRESULT GetDisplayString(DISPID id, BSTR *text) = 0;
    virtual HRESULT MapPropertyToPage(DISPID id, CLSID *page) = 0;
    virtual HRESULT GetPredefinedStrings(DISPID id, CALPOLESTR *strings, CADWORD *cookies) = 0;
    virtual HRESULT GetPredefinedValue(DISPID id, DWORD cookie, VARIANT *value) = 0;
};
extern const IID IID_IPerPropertyBrowsing;
// Storage persistence: no container here has storages, so no control answers it.
extern const IID IID_IPersistStorage;

// A property page in its frame: the frame offers the site, the page tells it when its status
// changes; the page shows itself inside a parent widget (a QWidget*) and edits the objects set.
constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
struct IPropertyPageSite : IUnknown {
    virtual HRESULT OnStatusChange(DWORD flags) = 0;
};
extern const IID IID_IPropertyPageSite;

struct IPropertyPage : IUnknown {
    virtual HRESULT SetPageSite(IPropertyPageSite *site) = 0;
    virtual HRESULT SetObjects(ULONG count, IUnknown **objects) = 0;
    virtual HRESULT Activate(void *parentWidget) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT IsPageDirty() = 0; // S_OK when dirty, S_FALSE when not
    virtual HRESULT Apply() = 0;
};
extern const IID IID_IPropertyPage;
