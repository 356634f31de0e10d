/*
 * Implements the COM control object. Its reference count is built with the shared ComModule.
 * IDispatch names and calls are served from a static ISheltra table instead of type information,
 * and two connection points carry events and property notifications. Creation goes through Create,
 * which hands out the first interface and then drops the creator's reference. FileName and
 * EmbedName keep strings and notify property sinks when set, and DoubleMode and ExcelMode keep
 * plain numbers. Most other ISheltra members return E_NOTIMPL through NotYet, with error
 * information that names the member.
 */
#include "engine/control/SheltraControl.h"

#include "engine/control/InterfaceTables.h"

#include <new>

namespace sheltra
{

// A function-local static, so the one module object is built on first use, and every control's
// counter is built with it.
ComModule &Module()
{
    static ComModule module;
    return module;
}

// Create's single Release after QueryInterface assumes the counter starts out holding one
// reference for the creator.
SheltraControl::SheltraControl() : refs_(Module()) {}

SheltraControl::~SheltraControl() = default;

// Allocates without throwing, so an allocation failure becomes E_OUTOFMEMORY with *object
// untouched. The caller's reference comes from QueryInterface, and the creator's own reference is
// dropped afterwards. When iid is not supported, that Release leaves no reference, the new object
// is deleted, and E_NOINTERFACE is passed back.
HRESULT SheltraControl::Create(REFIID iid, void **object)
{
    auto *control = new (std::nothrow) SheltraControl;
    if (!control)
        return E_OUTOFMEMORY;
    const HRESULT hr = control->QueryInterface(iid, object);
    control->Release();
    return hr;
}

HRESULT SheltraControl::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    // IUnknown and IDispatch are answered with the same ISheltra pointer, so each request for
    // either returns one address, as COM identity needs for IUnknown.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ISheltra)
        *object = static_cast<ISheltra *>(this);
    else if (iid == IID_ISupportErrorInfo)
        *object = static_cast<ISupportErrorInfo *>(this);
    else if (iid == IID_IConnectionPointContainer)
        *object = static_cast<IConnectionPointContainer *>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Every successful answer adds one reference, which is owned by the caller.
    AddRef();
    return S_OK;
}

ULONG SheltraControl::AddRef()
{
    return refs_.Add();
}

ULONG SheltraControl::Release()
{
    // The count returned by the drop decides deletion; after delete this, only the local copy is
    // read, never a member.
    const ULONG left = refs_.Drop();
    if (left == 0)
        delete this;
    return left;
}

HRESULT SheltraControl::GetTypeInfoCount(UINT *count)
{
    if (!count)
        return E_POINTER;
    *count = 0; // the interface tables stand in for type information
    return S_OK;
}

HRESULT SheltraControl::GetTypeInfo(UINT, LCID, void **typeInfo)
{
    if (typeInfo)
        *typeInfo = nullptr;
    return E_NOTIMPL;
}

// Names are mapped to DISPIDs from the ISheltra table; the interface id and locale are ignored.
HRESULT SheltraControl::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids)
{
    return TableGetIDsOfNames(ISheltraTable(), names, count, ids);
}

// Calls go through the same table with this object as ISheltra, so a DISPID from GetIDsOfNames
// reaches the matching method here; the locale is ignored.
HRESULT SheltraControl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, UINT *argErr)
{
    return TableInvoke(ISheltraTable(), static_cast<ISheltra *>(this), id, flags, params, result, excep,
                       argErr);
}

HRESULT SheltraControl::InterfaceSupportsErrorInfo(REFIID iid)
{
    // Only ISheltra reports error information, which matches NotYet's use of ReportError for
    // ISheltra members.
    return iid == IID_ISheltra ? S_OK : S_FALSE;
}

HRESULT SheltraControl::EnumConnectionPoints(IEnumConnectionPoints **points)
{
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}

// The search covers only this object's two points: the event source and the property-notify
// source.
HRESULT SheltraControl::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return FindPointIn({&events_, &propertyNotify_}, iid, point);
}

// Returns E_NOTIMPL with error information under CLSID_Sheltra and the source "Sheltra.Sheltra".
// For member u"Out" the description reads "ISheltra::Out is not available yet".
HRESULT SheltraControl::NotYet(const char16_t *member)
{
    return ReportError(E_NOTIMPL, CLSID_Sheltra, u"Sheltra.Sheltra",
                       std::u16string(u"ISheltra::") + member + u" is not available yet");
}

// Nothing is checked: an empty or missing file is accepted, at design and at run time.
HRESULT SheltraControl::StoreName(std::u16string &field, BSTR value, DISPID id)
{
    // The length comes from SysStringLen, so embedded nulls are kept; a null BSTR stores an empty
    // string.
    field = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
    // Each listed sink receives OnChanged with this property's DISPID and is then released once,
    // so the loop takes one reference per entry that Sinks() returns.
    for (IUnknown *sink : propertyNotify_.Sinks()) {
        static_cast<IPropertyNotifySink *>(sink)->OnChanged(id);
        sink->Release();
    }
    return S_OK;
}

// Hands the caller a new BSTR copy of the stored name; an empty name gives a zero-length string.
HRESULT SheltraControl::get_FileName(BSTR *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = SysAllocStringLen(templateName_.data(), static_cast<UINT>(templateName_.size()));
    return S_OK;
}

HRESULT SheltraControl::put_FileName(BSTR newVal)
{
    // 100 is the DISPID sent to property-notify sinks for FileName; EmbedName sends 101.
    return StoreName(templateName_, newVal, 100);
}

HRESULT SheltraControl::get_EmbedName(BSTR *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = SysAllocStringLen(embedName_.data(), static_cast<UINT>(embedName_.size()));
    return S_OK;
}

HRESULT SheltraControl::put_EmbedName(BSTR newVal)
{
    return StoreName(embedName_, newVal, 101);
}

HRESULT SheltraControl::GetDoubleMode(LONG *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = doubleMode_;
    return S_OK;
}

HRESULT SheltraControl::SetDoubleMode(LONG val)
{
    // Any value is stored as given: no range is checked, and unlike the two names, no sink is
    // notified.
    doubleMode_ = val;
    return S_OK;
}

HRESULT SheltraControl::SetExcelMode(LONG val)
{
    excelMode_ = val;
    return S_OK;
}

HRESULT SheltraControl::GetExcelMode(LONG *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = excelMode_;
    return S_OK;
}

// The canvas's Report passes every result through here. A stored item (0) therefore yields S_OK,
// and any error number comes back as E_NOTIMPL with error information.
HRESULT SheltraControl::SetErrorNo(ULONG err)
{
    if (err == 0)
        return S_OK;
    return NotYet(u"SetErrorNo");
}

// Takes one value of each enumeration and returns S_OK without reading any of them.
HRESULT SheltraControl::Dummy(ENUM_ZOOMMODE, ENUM_PAPERSIZE, ENUM_ORIENTATION, ENUM_BOXTYPE, ENUM_ARROWTYPE,
                              ENUM_LINESTYLE2, ENUM_FILLPATTERN, ENUM_GRADATIONTYPE, ENUM_VERSION,
                              ENUM_SHAPETYPE, ENUM_FILETYPE)
{
    return S_OK;
}

// Members that come with the control's children and outputs.

HRESULT SheltraControl::SetOnErrorProc(HANDLE_PTR, HANDLE_PTR)
{
    return NotYet(u"SetOnErrorProc");
}

HRESULT SheltraControl::SetOnProgressProc(HANDLE_PTR, HANDLE_PTR)
{
    return NotYet(u"SetOnProgressProc");
}

HRESULT SheltraControl::About()
{
    return NotYet(u"About");
}

// The get and put of ObjectMode report the same member name; Printer's get and put do the same
// below.
HRESULT SheltraControl::get_ObjectMode(ENUM_OBJECTMODE *)
{
    return NotYet(u"ObjectMode");
}

HRESULT SheltraControl::put_ObjectMode(ENUM_OBJECTMODE)
{
    return NotYet(u"ObjectMode");
}

HRESULT SheltraControl::get_Cell(BSTR, VARIANT, VARIANT, IXlsCell **)
{
    return NotYet(u"Cell");
}

HRESULT SheltraControl::get_Pos(LONG, VARIANT, VARIANT, VARIANT, IXlsCell **)
{
    return NotYet(u"Pos");
}

HRESULT SheltraControl::get_Out(IXlsOut **)
{
    return NotYet(u"Out");
}

HRESULT SheltraControl::get_Start(IXlsStart **)
{
    return NotYet(u"Start");
}

HRESULT SheltraControl::get_Page(IXlsPage **)
{
    return NotYet(u"Page");
}

HRESULT SheltraControl::get_Option(IXlsOption **)
{
    return NotYet(u"Option");
}

HRESULT SheltraControl::put_Printer(VARIANT)
{
    return NotYet(u"Printer");
}

HRESULT SheltraControl::get_Printer(IXlsPrinter **)
{
    return NotYet(u"Printer");
}

HRESULT SheltraControl::get_ErrorNo(LONG *)
{
    return NotYet(u"ErrorNo");
}

HRESULT SheltraControl::get_ErrorMessage(BSTR *)
{
    return NotYet(u"ErrorMessage");
}

HRESULT SheltraControl::put_Parent(HANDLE_PTR)
{
    return NotYet(u"Parent");
}

HRESULT SheltraControl::Resume()
{
    return NotYet(u"Resume");
}

HRESULT SheltraControl::SetProgress(HANDLE_PTR)
{
    return NotYet(u"SetProgress");
}

HRESULT SheltraControl::StartFile()
{
    return NotYet(u"StartFile");
}

HRESULT SheltraControl::StartEmbed(HANDLE_PTR, LPWSTR)
{
    return NotYet(u"StartEmbed");
}

HRESULT SheltraControl::StartCreate(LONG)
{
    return NotYet(u"StartCreate");
}

HRESULT SheltraControl::PageBegin(LPSTR, LPSTR)
{
    return NotYet(u"PageBegin");
}

HRESULT SheltraControl::PageEnd()
{
    return NotYet(u"PageEnd");
}

HRESULT SheltraControl::OutCancel()
{
    return NotYet(u"OutCancel");
}

HRESULT SheltraControl::OutFile(LPSTR, LONG)
{
    return NotYet(u"OutFile");
}

HRESULT SheltraControl::OutPreView(LONG, LONG, LONG, LONG, LONG)
{
    return NotYet(u"OutPreView");
}

HRESULT SheltraControl::OutDoPrint(LPSTR, LPSTR, LONG)
{
    return NotYet(u"OutDoPrint");
}

HRESULT SheltraControl::OutGetIsPrint(VARIANT_BOOL *)
{
    return NotYet(u"OutGetIsPrint");
}

HRESULT SheltraControl::OutCancel2()
{
    return NotYet(u"OutCancel2");
}

HRESULT SheltraControl::SetViewMinimizeBox(VARIANT_BOOL)
{
    return NotYet(u"SetViewMinimizeBox");
}

HRESULT SheltraControl::GetViewMinimizeBox(VARIANT_BOOL *)
{
    return NotYet(u"GetViewMinimizeBox");
}

HRESULT SheltraControl::GetViewSaveEnable(VARIANT_BOOL *)
{
    return NotYet(u"GetViewSaveEnable");
}

HRESULT SheltraControl::SetViewSaveEnable(VARIANT_BOOL)
{
    return NotYet(u"SetViewSaveEnable");
}

HRESULT SheltraControl::GetViewPrintEnable(VARIANT_BOOL *)
{
    return NotYet(u"GetViewPrintEnable");
}

HRESULT SheltraControl::SetViewPrintEnable(VARIANT_BOOL)
{
    return NotYet(u"SetViewPrintEnable");
}

HRESULT SheltraControl::GetSaveName(BSTR *)
{
    return NotYet(u"GetSaveName");
}

HRESULT SheltraControl::SetSaveName(BSTR)
{
    return NotYet(u"SetSaveName");
}

HRESULT SheltraControl::GetSaveVersion(ENUM_VERSION *)
{
    return NotYet(u"GetSaveVersion");
}

HRESULT SheltraControl::SetSaveVersion(ENUM_VERSION)
{
    return NotYet(u"SetSaveVersion");
}

HRESULT SheltraControl::GetPrintType(ENUM_PRINTTYPE *)
{
    return NotYet(u"GetPrintType");
}

HRESULT SheltraControl::SetPrintType(ENUM_PRINTTYPE)
{
    return NotYet(u"SetPrintType");
}

HRESULT SheltraControl::GetViewCaption(BSTR *)
{
    return NotYet(u"GetViewCaption");
}

HRESULT SheltraControl::SetViewCaption(BSTR)
{
    return NotYet(u"SetViewCaption");
}

HRESULT SheltraControl::GetViewZoom(LONG *)
{
    return NotYet(u"GetViewZoom");
}

HRESULT SheltraControl::SetViewZoom(LONG)
{
    return NotYet(u"SetViewZoom");
}

HRESULT SheltraControl::GetViewPage(LONG *)
{
    return NotYet(u"GetViewPage");
}

HRESULT SheltraControl::SetViewPage(LONG)
{
    return NotYet(u"SetViewPage");
}

HRESULT SheltraControl::SetPrinter(LONG, LPSTR)
{
    return NotYet(u"SetPrinter");
}

HRESULT SheltraControl::GetFileType(LONG *)
{
    return NotYet(u"GetFileType");
}

HRESULT SheltraControl::GetXlsView(IXlsView **)
{
    return NotYet(u"GetXlsView");
}

HRESULT SheltraControl::GetXlsObject(IXlsObject **)
{
    return NotYet(u"GetXlsObject");
}

HRESULT SheltraControl::GetXlsCell(IXlsCell **)
{
    return NotYet(u"GetXlsCell");
}

HRESULT SheltraControl::GetXlsOption(IXlsOption **)
{
    return NotYet(u"GetXlsOption");
}

HRESULT SheltraControl::GetXlsCanvas(IXlsCanvas **)
{
    return NotYet(u"GetXlsCanvas");
}

HRESULT SheltraControl::GetXlsPrinter(IXlsPrinter **)
{
    return NotYet(u"GetXlsPrinter");
}

HRESULT SheltraControl::OnProgress(LONG, LONG, LONG, LONG *)
{
    return NotYet(u"OnProgress");
}

} // namespace sheltra
