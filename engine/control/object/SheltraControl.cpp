#include "engine/control/object/SheltraControl.h"

#include "engine/control/facade/XlsObject.h"
#include "engine/control/object/ChildGuard.h"
#include "engine/control/object/ChildObjects.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/support/EngineMutex.h"
#include "engine/control/typelib/ControlModule.h"
#include "engine/control/typelib/InterfaceTables.h"
#include "platform/ThreadEnd.h"
#include "platform/ui/QtTranslation.h"
#include "platform/ui/ui.h"
#include "platform/win/win.h"
#include "platform/win/winqt.h"

#include <cstring>
#include <new>

namespace sheltra
{

ControlPoint::ControlPoint(SheltraControl &owner, REFIID iid) : ConnectionPoint(owner, iid), owner_(&owner) {}

// The view and the Excel output are the control's from its first members on, so a control that
// cannot be made gives them back as it unwinds; the children are made in this order, each handed
// its owner links at once.
SheltraControl::SheltraControl(ViewService *view, ExcelOutput *excel)
    : refs_(Module()), books_(wb::ThisThreadsBooks()), view_(view),
      viewObject_(ComPtr<IXlsView>::Adopt(view->Interface())), excel_(excel),
      events_(new ChildGuard<ControlPoint, IConnectionPoint>(*this, DIID__SheltraEvents)),
      propertyNotify_(new ChildGuard<ControlPoint, IConnectionPoint>(*this, IID_IPropertyNotifySink))
{
    StartEngineUse();
    // Every window of the engine belongs to a control: its dialogs' Qt-drawn buttons speak
    // Japanese too, in a host that gave Qt no catalogue of its own.
    ui::LoadQtTranslation();
    save_.Attach(XlsSave::Create());
    object_.Attach(XlsObject::Create());
    object_->SetOwner(this);
    cell_.Attach(XlsCell::Create());
    cell_->SetOwner(this, object_.Get());
    out_.Attach(XlsOut::Create());
    out_->SetOwner(this);
    start_.Attach(XlsStart::Create());
    start_->SetOwner(this);
    view_->SetOwner(this);
    view_->SetExcelOutput(excel_.get());
    page_.Attach(XlsPage::Create());
    page_->SetOwner(this);
    option_.Attach(XlsOption::Create());
    option_->SetOwner(this);
    printer_.Attach(XlsPrinter::Create());
    printer_->SetOwner(this);
}

// The windows go first: until they are let go of, their handlers reach the control, its children
// and its view. Released on another thread (a host's worker or collector), the control leaves them
// to their own thread and goes on at once with the rest.
// A child a host still holds outlives the control: each is told that its owner has gone, so that
// it answers every call with an error instead of reaching into a freed control.
// Released on another thread, the control lets go of its own book in its own thread's table and of
// nothing else: whatever is open there is another control's.
SheltraControl::~SheltraControl()
{
    const bool onItsThread = OnItsThread();
    Deactivate();
    view_->Close();
    cell_->SetOwner(nullptr, nullptr);
    out_->SetOwner(nullptr);
    start_->SetOwner(nullptr);
    page_->SetOwner(nullptr);
    option_->SetOwner(nullptr);
    printer_->SetOwner(nullptr);
    site_.Reset();
    view_->SetOwner(nullptr);
    viewObject_.Reset();
    save_.Reset();
    // A page still open is closed before its file goes with the others.
    if (onItsThread)
        CloseOpenPage();
    else if (object_->IsBookOpen())
        wb::DropBookOf(books_, object_->TakeBookIndex());
    object_->SetOwner(nullptr);
    object_.Reset();
    cell_.Reset();
    out_.Reset();
    start_.Reset();
    page_.Reset();
    option_.Reset();
    printer_.Reset();
    RenewSaveTempName(false);
    DeleteOutputPages();
}

HRESULT SheltraControl::Create(REFIID iid, void **object)
{
    std::unique_ptr<ExcelOutput> excel(CreateExcelOutput());
    ViewService *view = CreateControlView();
    return CreateWith(view, excel.release(), iid, object);
}

HRESULT SheltraControl::CreateWith(ViewService *view, ExcelOutput *excel, REFIID iid, void **object)
{
    SheltraControl *control = new (std::nothrow) ControlGuard<SheltraControl>(view, excel);
    if (!control) {
        view->Interface()->Release();
        delete excel;
        return E_OUTOFMEMORY;
    }
    return ComPtr<SheltraControl>::Adopt(control)->QueryInterface(iid, object);
}

HRESULT SheltraControl::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ISheltra)
        *object = static_cast<ISheltra *>(this);
    else if (iid == IID_ISupportErrorInfo)
        *object = static_cast<ISupportErrorInfo *>(this);
    else if (iid == IID_IConnectionPointContainer)
        *object = static_cast<IConnectionPointContainer *>(this);
    else if (iid == IID_IControlEmbedding)
        *object = static_cast<IControlEmbedding *>(this);
    else if (iid == IID_IPerPropertyBrowsing)
        *object = static_cast<IPerPropertyBrowsing *>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG SheltraControl::AddRef()
{
    return refs_.Add();
}

// The last reference may go on any thread: no member runs on another thread than the control's,
// and a member of its own thread holds the control until it returns.
ULONG SheltraControl::Release()
{
    const ULONG left = refs_.Drop();
    if (left == 0) {
        if (OnItsThread() && memberDepth_ != 0)
            memberDepth_ |= kReleasedInMember;
        else
            delete this;
    }
    return left;
}

// A member inside another has returned, or the outermost one after the last reference went. A
// reference taken again meanwhile (a sink that queried the control) keeps it: its own Release
// deletes it.
void SheltraControl::LeftInMember()
{
    if (memberDepth_ != kReleasedInMember)
        return;
    memberDepth_ = 0;
    entered_.store(nullptr, std::memory_order_relaxed);
    if (refs_.Count() == 0)
        delete this;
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

HRESULT SheltraControl::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids)
{
    return TableGetIDsOfNames(ISheltraTable(), names, count, ids);
}

HRESULT SheltraControl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, UINT *argErr)
{
    return TableInvoke(ISheltraTable(), static_cast<ISheltra *>(this), id, flags, params, result, excep,
                       argErr);
}

HRESULT SheltraControl::InterfaceSupportsErrorInfo(REFIID iid)
{
    return iid == IID_ISheltra ? S_OK : S_FALSE;
}

HRESULT SheltraControl::EnumConnectionPoints(IEnumConnectionPoints **points)
{
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}

HRESULT SheltraControl::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return FindPointIn({events_.get(), propertyNotify_.get()}, iid, point);
}

// Nothing is checked: an empty or missing file is accepted, at design and at run time.
HRESULT SheltraControl::StoreName(std::u16string &field, BSTR value, DISPID id)
{
    field = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
    propertyNotify_->ForEachSink(
        [id](IUnknown *sink) { static_cast<IPropertyNotifySink *>(sink)->OnChanged(id); });
    return S_OK;
}

HRESULT SheltraControl::get_FileName(BSTR *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = SysAllocStringLen(templateName_.data(), static_cast<UINT>(templateName_.size()));
    return S_OK;
}

HRESULT SheltraControl::put_FileName(BSTR newVal)
{
    StoreName(templateName_, newVal, 100);
    return SetErrorNo(0);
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
    StoreName(embedName_, newVal, 101);
    return SetErrorNo(0);
}

HRESULT SheltraControl::get_ObjectMode(ENUM_OBJECTMODE *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<ENUM_OBJECTMODE>(objectMode_);
    return S_OK;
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

HRESULT SheltraControl::Dummy(ENUM_ZOOMMODE, ENUM_PAPERSIZE, ENUM_ORIENTATION, ENUM_BOXTYPE, ENUM_ARROWTYPE,
                              ENUM_LINESTYLE2, ENUM_FILLPATTERN, ENUM_GRADATIONTYPE, ENUM_VERSION,
                              ENUM_SHAPETYPE, ENUM_FILETYPE)
{
    return S_OK;
}

// ---- children ------------------------------------------------------------------------------

HRESULT SheltraControl::get_Cell(BSTR Cell, VARIANT xOff, VARIANT yOff, IXlsCell **pVal)
{
    if (pVal)
        *pVal = nullptr;
    try {
        LONG x = 0, y = 0;
        if (const int e = OptionalLongArg(xOff, x))
            return SetErrorNo(e);
        if (const int e = OptionalLongArg(yOff, y))
            return SetErrorNo(e);
        std::string name = AnsiLenient(Cell);
        const HRESULT r = object_->XlsObject::Cell(name.data(), x, y);
        if (pVal)
            cell_->QueryInterface(IID_IXlsCell, reinterpret_cast<void **>(pVal));
        return SetErrorNo(static_cast<ULONG>(r));
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return SetErrorNo(206);
}

HRESULT SheltraControl::get_Pos(LONG Sx, VARIANT Sy, VARIANT Ex, VARIANT Ey, IXlsCell **pVal)
{
    if (pVal)
        *pVal = nullptr;
    try {
        LONG sy = -1, ex = -1, ey = -1;
        for (auto [arg, out] : {std::pair{&Sy, &sy}, {&Ex, &ex}, {&Ey, &ey}})
            if (const int e = OptionalLongArg(*arg, *out))
                return SetErrorNo(e);
        object_->XlsObject::Pos(Sx, sy, ex, ey);
        if (pVal)
            cell_->QueryInterface(IID_IXlsCell, reinterpret_cast<void **>(pVal));
        return SetErrorNo(0);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return SetErrorNo(206);
}

HRESULT SheltraControl::get_Start(IXlsStart **pVal)
{
    IXlsCanvas *canvas = nullptr;
    GetXlsCanvas(&canvas);
    if (canvas)
        canvas->Initialize();
    return start_->QueryInterface(IID_IXlsStart, reinterpret_cast<void **>(pVal));
}

HRESULT SheltraControl::get_Page(IXlsPage **pVal)
{
    return page_->QueryInterface(IID_IXlsPage, reinterpret_cast<void **>(pVal));
}

HRESULT SheltraControl::get_Option(IXlsOption **pVal)
{
    return option_->QueryInterface(IID_IXlsOption, reinterpret_cast<void **>(pVal));
}

HRESULT SheltraControl::get_Printer(IXlsPrinter **pVal)
{
    return printer_->QueryInterface(IID_IXlsPrinter, reinterpret_cast<void **>(pVal));
}

HRESULT SheltraControl::GetXlsView(IXlsView **pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = viewObject_.Get();
    return S_OK;
}

HRESULT SheltraControl::GetXlsObject(IXlsObject **pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = object_.Get();
    return S_OK;
}

HRESULT SheltraControl::GetXlsCell(IXlsCell **pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = cell_.Get();
    return S_OK;
}

HRESULT SheltraControl::GetXlsOption(IXlsOption **pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = option_.Get();
    return S_OK;
}

// The cell object's canvas, without a reference for the caller.
HRESULT SheltraControl::GetXlsCanvas(IXlsCanvas **pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    ComPtr<IXlsCanvas> canvas;
    if (cell_->get_Canvas(canvas.Put()) == S_OK)
        *pVal = canvas.Get(); // the cell object keeps it alive
    return S_OK;
}

HRESULT SheltraControl::GetXlsPrinter(IXlsPrinter **pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = printer_.Get();
    return S_OK;
}

// A printer name, or a host printer object read by name; anything else is ignored. An output being
// made keeps the printer it started with: the change is refused as a whole, before the host's
// object is read, and not answered as taken.
HRESULT SheltraControl::put_Printer(VARIANT newVal)
{
    if (const ULONG refused = Refused(OutputPart::printer))
        return SetErrorNo(refused);
    if (newVal.vt == VT_BSTR) {
        std::string name = AnsiLenient(newVal.bstrVal);
        SetPrinter(0, name.data());
        return S_OK;
    }
    if ((newVal.vt != VT_DISPATCH && newVal.vt != VT_UNKNOWN) || !newVal.punkVal)
        return S_OK;
    static constexpr GUID kPrinterA = {
        0x33AD4F31, 0x6699, 0x11CF, {0xB7, 0x0C, 0x00, 0xAA, 0x00, 0x60, 0xD3, 0x93}};
    static constexpr GUID kPrinterB = {
        0xE9891679, 0x45DA, 0x101B, {0xB1, 0x76, 0x08, 0x00, 0x2B, 0x33, 0x6F, 0x60}};
    ComPtr<IUnknown> printer;
    if (newVal.punkVal->QueryInterface(kPrinterA, printer.PutVoid()) != S_OK &&
        newVal.punkVal->QueryInterface(kPrinterB, printer.PutVoid()) != S_OK)
        return S_OK;
    ComPtr<IDispatch> dispatch;
    if (newVal.punkVal->QueryInterface(IID_IDispatch, dispatch.PutVoid()) != S_OK)
        return S_OK;
    const char16_t *names[] = {u"DeviceName", u"PrintQuality", u"ColorMode", u"Duplex"};
    for (int i = 0; i < 4; ++i) {
        std::u16string name = names[i];
        LPOLESTR list[] = {name.data()};
        DISPID id = 0;
        if (dispatch->GetIDsOfNames(IID_NULL, list, 1, 0x0800, &id) != S_OK)
            continue;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VariantHolder value;
        if (dispatch->Invoke(id, IID_NULL, 0x0400, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr) !=
            S_OK)
            continue;
        if (i == 0) {
            if (value.get().vt == VT_BSTR) {
                std::string device = AnsiLenient(value.get().bstrVal);
                SetPrinter(0, device.data());
            }
            continue;
        }
        VariantHolder number;
        if (VariantChangeType(&number, &value.get(), 0, VT_I2) != S_OK)
            continue;
        const LONG v = number.get().iVal;
        if (i == 1)
            printer_->put_PrintQuality(static_cast<ENUM_PRINTQUALITY>(v));
        else if (i == 2)
            printer_->put_ColorMode(static_cast<ENUM_COLORMODE>(v));
        else
            printer_->put_Duplex(static_cast<ENUM_DUPLEX>(v));
    }
    return S_OK;
}

// ---- view settings ---------------------------------------------------------------------------

namespace
{

HRESULT BoolFromView(LONG v, VARIANT_BOOL *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<VARIANT_BOOL>(v & 0xFFFF);
    return S_OK;
}

} // namespace

HRESULT SheltraControl::SetViewMinimizeBox(VARIANT_BOOL newVal)
{
    viewObject_->SetViewMinimizeBox(newVal);
    return S_OK;
}
HRESULT SheltraControl::GetViewMinimizeBox(VARIANT_BOOL *pVal)
{
    LONG v = 0;
    viewObject_->GetViewMinimizeBox(&v);
    return BoolFromView(v, pVal);
}
HRESULT SheltraControl::GetViewSaveEnable(VARIANT_BOOL *pVal)
{
    LONG v = 0;
    viewObject_->GetSaveEnable(&v);
    return BoolFromView(v, pVal);
}
HRESULT SheltraControl::SetViewSaveEnable(VARIANT_BOOL val)
{
    viewObject_->SetSaveEnable(val);
    return S_OK;
}
HRESULT SheltraControl::GetViewPrintEnable(VARIANT_BOOL *pVal)
{
    LONG v = 0;
    viewObject_->GetPrintEnable(&v);
    return BoolFromView(v, pVal);
}
HRESULT SheltraControl::SetViewPrintEnable(VARIANT_BOOL val)
{
    viewObject_->SetPrintEnable(val);
    return S_OK;
}
HRESULT SheltraControl::GetSaveName(BSTR *pVal)
{
    viewObject_->GetSaveName(pVal);
    return S_OK;
}
HRESULT SheltraControl::SetSaveName(BSTR val)
{
    viewObject_->SetSaveName(val);
    return S_OK;
}
HRESULT SheltraControl::GetSaveVersion(ENUM_VERSION *pVal)
{
    LONG v = 0;
    viewObject_->GetSaveVersion(&v);
    if (pVal)
        *pVal = static_cast<ENUM_VERSION>(v);
    return S_OK;
}
HRESULT SheltraControl::SetSaveVersion(ENUM_VERSION val)
{
    viewObject_->SetSaveVersion(val);
    return S_OK;
}
HRESULT SheltraControl::GetPrintType(ENUM_PRINTTYPE *pVal)
{
    LONG v = 0;
    viewObject_->GetPrintType(&v);
    if (pVal)
        *pVal = static_cast<ENUM_PRINTTYPE>(v);
    return S_OK;
}
HRESULT SheltraControl::SetPrintType(ENUM_PRINTTYPE val)
{
    viewObject_->SetPrintType(val);
    return S_OK;
}
HRESULT SheltraControl::GetViewCaption(BSTR *pVal)
{
    viewObject_->GetCaption(pVal);
    return S_OK;
}
HRESULT SheltraControl::SetViewCaption(BSTR val)
{
    viewObject_->SetCaption(val);
    return S_OK;
}
HRESULT SheltraControl::GetViewZoom(LONG *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = view_->GetZoomPercent();
    return S_OK;
}
HRESULT SheltraControl::SetViewZoom(LONG newVal)
{
    if (objectMode_ == 1 && newVal < 0)
        viewObject_->SetZoom(newVal);
    viewObject_->SetZoom(newVal);
    return S_OK;
}
// No name is the printer the view has. A name longer than the view keeps (255 bytes) names no
// queue the view could print to: a bad parameter, not a missing printer. An output being made
// keeps the printer it started with.
HRESULT SheltraControl::SetPrinter(LONG DialogMode, LPSTR PrinterName)
{
    if (const ULONG refused = Refused(OutputPart::printer))
        return static_cast<HRESULT>(refused);
    char current[256] = {};
    if (!PrinterName) {
        view_->CopyPrinterName(current);
        PrinterName = current;
    } else if (std::strlen(PrinterName) >= sizeof current) {
        return errParam;
    }
    return viewObject_->SetPrinter(PrinterName, DialogMode);
}
HRESULT SheltraControl::GetFileType(LONG *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = fileType_;
    return S_OK;
}

// ---- members that need the viewer dialog ----------------------------------------------------

// The module's name and version in a modal box over the active window; OK closes it.
HRESULT SheltraControl::About()
{
    std::string text = "Report";
    if (const std::string version = GetModuleFileVersion(EngineResources()); !version.empty())
        text += "\nVersion " + version;
    ui::MsgBox(text, ui::vbOKOnly | ui::vbInformation, "Report");
    return S_OK;
}

// The preview with the geometry Vendrake.ini keeps. Afterwards the zoom and the geometry of the
// viewer dialog that closed last in this process (zeros before any did) are kept.
HRESULT SheltraControl::Resume()
{
    const std::string ini = "Vendrake.ini", section = "PreView";
    int screenWidth = 0, screenHeight = 0;
    win::ScreenSize(screenWidth, screenHeight);
    const int width = win::GetProfileInt(ini, section, "Width", 640);
    const int height = win::GetProfileInt(ini, section, "Height", 480);
    const int x = win::GetProfileInt(ini, section, "x", (screenWidth - width) / 2);
    const int y = win::GetProfileInt(ini, section, "y", (screenHeight - height) / 2);
    const int zoom = win::GetProfileInt(ini, section, "Zoom", 100);
    const HRESULT r = OutPreView(x, y, width, height, zoom);
    LONG current = 100;
    GetViewZoom(&current);
    win::WriteProfileString(ini, section, "Zoom", std::to_string(current));
    const ViewerGeometry &last = LastViewerGeometry();
    win::WriteProfileString(ini, section, "x", std::to_string(last.x));
    win::WriteProfileString(ini, section, "y", std::to_string(last.y));
    win::WriteProfileString(ini, section, "Width", std::to_string(last.width));
    win::WriteProfileString(ini, section, "Height", std::to_string(last.height));
    return r;
}

} // namespace sheltra
