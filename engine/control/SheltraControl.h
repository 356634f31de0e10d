// The control object: answers ISheltra, IDispatch, ISupportErrorInfo and
// IConnectionPointContainer (its events and property notifications). This stage carries the
// properties that need nothing else (FileName, EmbedName, DoubleMode, ExcelMode) and Dummy;
// every other member answers E_NOTIMPL with error information that names it.
#pragma once

#include "engine/control/Sheltra.h"
#include "platform/com/ComObject.h"
#include "platform/com/ConnectionPoint.h"

#include <string>

namespace sheltra
{

// The module object every control's reference counter is built with; it is defined in
// SheltraControl.cpp as a function-local static.
ComModule &Module();

// Final, so the private destructor and the delete this in Release cover every object. The three
// bases supply the pointers that QueryInterface hands out.
class SheltraControl final : public ISheltra, public ISupportErrorInfo, public IConnectionPointContainer
{
  public:
    // The only way to make a control, since the constructor is private. It returns the interface
    // iid with one reference for the caller, or E_OUTOFMEMORY with *object untouched, or
    // QueryInterface's error.
    static HRESULT Create(REFIID iid, void **object);

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void **object) override;
    // AddRef and Release forward to refs_; Release deletes the object when the count it returns is
    // zero.
    ULONG AddRef() override;
    ULONG Release() override;
    // IDispatch
    HRESULT GetTypeInfoCount(UINT *count) override;
    // Always returns E_NOTIMPL, matching the zero type-info count that GetTypeInfoCount reports.
    HRESULT GetTypeInfo(UINT index, LCID lcid, void **typeInfo) override;
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excep, UINT *argErr) override;
    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;
    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints **points) override;
    // Finds the event or property-notify point by interface id; EnumConnectionPoints returns
    // E_NOTIMPL and a null enumerator.
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    // ISheltra
    HRESULT SetOnErrorProc(HANDLE_PTR proc, HANDLE_PTR lParam) override;
    HRESULT SetOnProgressProc(HANDLE_PTR proc, HANDLE_PTR lParam) override;
    HRESULT About() override;
    // FileName and EmbedName keep UTF-16 copies in templateName_ and embedName_, and no content is
    // checked.
    HRESULT get_FileName(BSTR *pVal) override;
    HRESULT put_FileName(BSTR newVal) override;
    HRESULT get_EmbedName(BSTR *pVal) override;
    HRESULT put_EmbedName(BSTR newVal) override;
    HRESULT get_ObjectMode(ENUM_OBJECTMODE *pVal) override;
    HRESULT put_ObjectMode(ENUM_OBJECTMODE newVal) override;
    HRESULT get_Cell(BSTR Cell, VARIANT xOff, VARIANT yOff, IXlsCell **pVal) override;
    HRESULT get_Pos(LONG Sx, VARIANT Sy, VARIANT Ex, VARIANT Ey, IXlsCell **pVal) override;
    HRESULT get_Out(IXlsOut **pVal) override;
    HRESULT get_Start(IXlsStart **pVal) override;
    HRESULT get_Page(IXlsPage **pVal) override;
    HRESULT get_Option(IXlsOption **pVal) override;
    HRESULT put_Printer(VARIANT newVal) override;
    HRESULT get_Printer(IXlsPrinter **pVal) override;
    HRESULT get_ErrorNo(LONG *pVal) override;
    HRESULT get_ErrorMessage(BSTR *pVal) override;
    HRESULT put_Parent(HANDLE_PTR newVal) override;
    HRESULT Resume() override;
    // Succeeds only for zero; any other number returns E_NOTIMPL through NotYet.
    HRESULT SetErrorNo(ULONG err) override;
    HRESULT SetProgress(HANDLE_PTR window) override;
    HRESULT StartFile() override;
    HRESULT StartEmbed(HANDLE_PTR hInst, LPWSTR prid) override;
    HRESULT StartCreate(LONG Version) override;
    HRESULT PageBegin(LPSTR SheetName, LPSTR Page) override;
    HRESULT PageEnd() override;
    HRESULT OutCancel() override;
    HRESULT OutFile(LPSTR FileName, LONG FileType) override;
    HRESULT OutPreView(LONG x, LONG y, LONG Width, LONG Height, LONG Zoom) override;
    HRESULT OutDoPrint(LPSTR DocumentName, LPSTR Page, LONG Copies) override;
    HRESULT OutGetIsPrint(VARIANT_BOOL *pVal) override;
    HRESULT OutCancel2() override;
    HRESULT SetViewMinimizeBox(VARIANT_BOOL newVal) override;
    HRESULT GetViewMinimizeBox(VARIANT_BOOL *pVal) override;
    HRESULT GetViewSaveEnable(VARIANT_BOOL *pVal) override;
    HRESULT SetViewSaveEnable(VARIANT_BOOL val) override;
    HRESULT GetViewPrintEnable(VARIANT_BOOL *pVal) override;
    HRESULT SetViewPrintEnable(VARIANT_BOOL val) override;
    HRESULT GetSaveName(BSTR *pVal) override;
    HRESULT SetSaveName(BSTR val) override;
    HRESULT GetSaveVersion(ENUM_VERSION *pVal) override;
    HRESULT SetSaveVersion(ENUM_VERSION val) override;
    HRESULT GetPrintType(ENUM_PRINTTYPE *pVal) override;
    HRESULT SetPrintType(ENUM_PRINTTYPE val) override;
    HRESULT GetViewCaption(BSTR *pVal) override;
    HRESULT SetViewCaption(BSTR val) override;
    // DoubleMode and ExcelMode are plain stored numbers, 0 until set.
    HRESULT GetDoubleMode(LONG *pVal) override;
    HRESULT SetDoubleMode(LONG val) override;
    HRESULT SetExcelMode(LONG val) override;
    HRESULT GetExcelMode(LONG *pVal) override;
    HRESULT GetViewZoom(LONG *pVal) override;
    HRESULT SetViewZoom(LONG newVal) override;
    HRESULT GetViewPage(LONG *pVal) override;
    HRESULT SetViewPage(LONG newVal) override;
    HRESULT SetPrinter(LONG DialogMode, LPSTR PrinterName) override;
    HRESULT GetFileType(LONG *pVal) override;
    HRESULT GetXlsView(IXlsView **pVal) override;
    HRESULT GetXlsObject(IXlsObject **pVal) override;
    HRESULT GetXlsCell(IXlsCell **pVal) override;
    HRESULT GetXlsOption(IXlsOption **pVal) override;
    HRESULT GetXlsCanvas(IXlsCanvas **pVal) override;
    HRESULT GetXlsPrinter(IXlsPrinter **pVal) override;
    HRESULT OnProgress(LONG Type, LONG cnt, LONG Total, LONG *pStop) override;
    // The parameters are unnamed because their values are never read.
    HRESULT Dummy(ENUM_ZOOMMODE, ENUM_PAPERSIZE, ENUM_ORIENTATION, ENUM_BOXTYPE, ENUM_ARROWTYPE,
                  ENUM_LINESTYLE2, ENUM_FILLPATTERN, ENUM_GRADATIONTYPE, ENUM_VERSION, ENUM_SHAPETYPE,
                  ENUM_FILETYPE) override;

  private:
    // Construction and destruction are private: objects come only from Create and end only in
    // Release.
    SheltraControl();
    ~SheltraControl();

    // Returns E_NOTIMPL with error information naming ISheltra::member.
    HRESULT NotYet(const char16_t *member);
    // Copies a BSTR into a name field and notifies the property sinks with the given DISPID.
    HRESULT StoreName(std::u16string &field, BSTR value, DISPID id);

    // Built with Module(); holds this object's COM reference count.
    ObjectRefCount refs_;
    // The FileName property; empty until set, and empty again after a null BSTR.
    std::u16string templateName_;
    std::u16string embedName_;
    LONG excelMode_ = 0;
    LONG doubleMode_ = 0;
    // Both points are given *this as their container. Because they are declared last, they are
    // destroyed before the names and modes.
    ConnectionPoint events_{*this, DIID__SheltraEvents};
    ConnectionPoint propertyNotify_{*this, IID_IPropertyNotifySink};
};

} // namespace sheltra
