// The report control as a host sees it: the identifiers of its library, classes and interfaces
// (fixed once; the registration, the error information and every host use the same values),
// and `ISheltra` in slot order. A host needs only this header and platform/com: it creates the
// control by class identifier or program identifier and calls it through the vtable or by name.
//
// Window handles, module handles, procedure addresses and their lParam are pointer-sized
// (HANDLE_PTR): the 32-bit originals passed them as long, which cannot hold a 64-bit pointer.
// ANSI texts (LPSTR) are CP932.
#pragma once

#include "engine/control/typelib/SheltraChildren.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "platform/com/ComTypes.h"

inline constexpr GUID LIBID_Report = {
    0xB93927C5, 0x37D9, 0x4F8E, {0xA6, 0xE5, 0x85, 0x2C, 0xA9, 0x93, 0x39, 0xD0}};
inline constexpr GUID CLSID_Sheltra = {
    0x55D76AE2, 0xB192, 0x4A8A, {0xA1, 0x7D, 0x13, 0xB4, 0x9B, 0xDC, 0x33, 0x4E}};
inline constexpr GUID CLSID_PropXlsName = {
    0x925C1044, 0xACC6, 0x4134, {0xA3, 0x1E, 0xE1, 0xBC, 0x2D, 0xD5, 0xB3, 0xAA}};
inline constexpr GUID CLSID_XlsFromVBA = {
    0x9A18B0A0, 0x84AF, 0x4B01, {0xB8, 0x81, 0xB7, 0xFD, 0x3C, 0x64, 0x79, 0xBC}};
inline constexpr GUID IID_ISheltra = {
    0x526164FB, 0x1F42, 0x438C, {0xBE, 0x8D, 0xA7, 0xE9, 0x4B, 0xC7, 0x01, 0x98}};
inline constexpr GUID DIID__SheltraEvents = {
    0xC83A573C, 0xBD0B, 0x42DF, {0xA1, 0xE9, 0x57, 0x6C, 0x71, 0x93, 0x12, 0xF5}};
inline constexpr GUID IID_IXlsCell = {
    0x4DF8FFAB, 0x0F99, 0x4CDD, {0xA7, 0x42, 0xF1, 0xB9, 0x63, 0xF1, 0xAF, 0xE6}};
inline constexpr GUID IID_IXlsAttr = {
    0xC8F3ACD6, 0xC627, 0x4720, {0x88, 0x41, 0xE7, 0x56, 0x81, 0xAC, 0x84, 0x84}};
inline constexpr GUID IID_IXlsCanvas = {
    0x95961A09, 0x4174, 0x44EE, {0xB5, 0xA2, 0x82, 0x0C, 0x71, 0x26, 0x32, 0xA2}};
inline constexpr GUID IID_IXlsOut = {
    0xDF885A55, 0xEC94, 0x43F4, {0x9A, 0x0B, 0xD6, 0xE4, 0x9A, 0x9E, 0x02, 0xB2}};
inline constexpr GUID IID_IXlsStart = {
    0x218359FF, 0x9097, 0x433C, {0x9A, 0x4A, 0x32, 0x50, 0x68, 0x5D, 0x7E, 0x68}};
inline constexpr GUID IID_IXlsPage = {
    0x0C5505BB, 0x3D0F, 0x484D, {0xB6, 0x13, 0x55, 0xA7, 0xC4, 0x8F, 0xB2, 0x4B}};
inline constexpr GUID IID_IXlsPageAttr = {
    0x6A8AFC02, 0x2597, 0x48C3, {0xA4, 0xB9, 0xB0, 0xA4, 0xA9, 0xC2, 0x8D, 0x0C}};
inline constexpr GUID IID_IXlsOption = {
    0xAD9B9C31, 0xF5AF, 0x401E, {0xA6, 0x7E, 0xF4, 0x36, 0x8D, 0x74, 0xC9, 0x71}};
inline constexpr GUID IID_IXlsPrinter = {
    0x7A1A44B4, 0xA9CE, 0x44F0, {0x87, 0xAA, 0x98, 0x9D, 0x26, 0xE0, 0x29, 0x7C}};
inline constexpr GUID IID_IXlsView = {
    0x29E36B71, 0xF3D0, 0x46DF, {0x9B, 0xF1, 0x6E, 0xEE, 0x6F, 0x9A, 0x67, 0x9D}};
inline constexpr GUID IID_IXlsObject = {
    0xF36FF5B3, 0x567E, 0x4602, {0x9E, 0x73, 0xD9, 0xC2, 0x34, 0xAE, 0xE9, 0xDA}};
inline constexpr GUID IID_IXlsSave = {
    0x380322ED, 0x009D, 0x4489, {0xBB, 0x11, 0xFE, 0x55, 0x68, 0xD6, 0x83, 0xF4}};
inline constexpr GUID IID_IXlsFromVBA = {
    0x4DDB5236, 0x3607, 0x4867, {0x93, 0x07, 0x5D, 0x6A, 0xAD, 0x2B, 0xBD, 0x9A}};

// Dispatch identifiers of the events of `_SheltraEvents`.
inline constexpr DISPID DISPID_SheltraError = 150;
inline constexpr DISPID DISPID_SheltraProgress = 151;

struct ISheltra : IDispatch {
    virtual HRESULT SetOnErrorProc(HANDLE_PTR proc, HANDLE_PTR lParam) = 0;               // 7
    virtual HRESULT SetOnProgressProc(HANDLE_PTR proc, HANDLE_PTR lParam) = 0;            // 8
    virtual HRESULT About() = 0;                                                          // 9
    virtual HRESULT get_FileName(BSTR *pVal) = 0;                                         // 10
    virtual HRESULT put_FileName(BSTR newVal) = 0;                                        // 11
    virtual HRESULT get_EmbedName(BSTR *pVal) = 0;                                        // 12
    virtual HRESULT put_EmbedName(BSTR newVal) = 0;                                       // 13
    virtual HRESULT get_ObjectMode(ENUM_OBJECTMODE *pVal) = 0;                            // 14
    virtual HRESULT put_ObjectMode(ENUM_OBJECTMODE newVal) = 0;                           // 15
    virtual HRESULT get_Cell(BSTR Cell, VARIANT xOff, VARIANT yOff, IXlsCell **pVal) = 0; // 16
    virtual HRESULT get_Pos(LONG Sx, VARIANT Sy, VARIANT Ex, VARIANT Ey, IXlsCell **pVal) = 0;
    virtual HRESULT get_Out(IXlsOut **pVal) = 0; // 18
    virtual HRESULT get_Start(IXlsStart **pVal) = 0;
    virtual HRESULT get_Page(IXlsPage **pVal) = 0; // 20
    virtual HRESULT get_Option(IXlsOption **pVal) = 0;
    virtual HRESULT put_Printer(VARIANT newVal) = 0; // 22
    virtual HRESULT get_Printer(IXlsPrinter **pVal) = 0;
    virtual HRESULT get_ErrorNo(LONG *pVal) = 0; // 24
    virtual HRESULT get_ErrorMessage(BSTR *pVal) = 0;
    virtual HRESULT put_Parent(HANDLE_PTR newVal) = 0; // 26
    virtual HRESULT Resume() = 0;
    virtual HRESULT SetErrorNo(ULONG err) = 0; // 28
    virtual HRESULT SetProgress(HANDLE_PTR window) = 0;
    virtual HRESULT StartFile() = 0; // 30
    virtual HRESULT StartEmbed(HANDLE_PTR hInst, LPWSTR prid) = 0;
    virtual HRESULT StartCreate(LONG Version) = 0; // 32
    virtual HRESULT PageBegin(LPSTR SheetName, LPSTR Page) = 0;
    virtual HRESULT PageEnd() = 0; // 34
    virtual HRESULT OutCancel() = 0;
    virtual HRESULT OutFile(LPSTR FileName, LONG FileType) = 0; // 36
    virtual HRESULT OutPreView(LONG x, LONG y, LONG Width, LONG Height, LONG Zoom) = 0;
    virtual HRESULT OutDoPrint(LPSTR DocumentName, LPSTR Page, LONG Copies) = 0; // 38
    virtual HRESULT OutGetIsPrint(VARIANT_BOOL *pVal) = 0;
    virtual HRESULT OutCancel2() = 0; // 40
    virtual HRESULT SetViewMinimizeBox(VARIANT_BOOL newVal) = 0;
    virtual HRESULT GetViewMinimizeBox(VARIANT_BOOL *pVal) = 0; // 42
    virtual HRESULT GetViewSaveEnable(VARIANT_BOOL *pVal) = 0;
    virtual HRESULT SetViewSaveEnable(VARIANT_BOOL val) = 0; // 44
    virtual HRESULT GetViewPrintEnable(VARIANT_BOOL *pVal) = 0;
    virtual HRESULT SetViewPrintEnable(VARIANT_BOOL val) = 0; // 46
    virtual HRESULT GetSaveName(BSTR *pVal) = 0;
    virtual HRESULT SetSaveName(BSTR val) = 0; // 48
    virtual HRESULT GetSaveVersion(ENUM_VERSION *pVal) = 0;
    virtual HRESULT SetSaveVersion(ENUM_VERSION val) = 0; // 50
    virtual HRESULT GetPrintType(ENUM_PRINTTYPE *pVal) = 0;
    virtual HRESULT SetPrintType(ENUM_PRINTTYPE val) = 0; // 52
    virtual HRESULT GetViewCaption(BSTR *pVal) = 0;
    virtual HRESULT SetViewCaption(BSTR val) = 0; // 54
    virtual HRESULT GetDoubleMode(LONG *pVal) = 0;
    virtual HRESULT SetDoubleMode(LONG val) = 0; // 56
    virtual HRESULT SetExcelMode(LONG val) = 0;
    virtual HRESULT GetExcelMode(LONG *pVal) = 0; // 58
    virtual HRESULT GetViewZoom(LONG *pVal) = 0;
    virtual HRESULT SetViewZoom(LONG newVal) = 0; // 60
    virtual HRESULT GetViewPage(LONG *pVal) = 0;
    virtual HRESULT SetViewPage(LONG newVal) = 0; // 62
    virtual HRESULT SetPrinter(LONG DialogMode, LPSTR PrinterName) = 0;
    virtual HRESULT GetFileType(LONG *pVal) = 0; // 64
    virtual HRESULT GetXlsView(IXlsView **pVal) = 0;
    virtual HRESULT GetXlsObject(IXlsObject **pVal) = 0; // 66
    virtual HRESULT GetXlsCell(IXlsCell **pVal) = 0;
    virtual HRESULT GetXlsOption(IXlsOption **pVal) = 0; // 68
    virtual HRESULT GetXlsCanvas(IXlsCanvas **pVal) = 0;
    virtual HRESULT GetXlsPrinter(IXlsPrinter **pVal) = 0; // 70
    virtual HRESULT OnProgress(LONG Type, LONG cnt, LONG Total, LONG *pStop) = 0;
    virtual HRESULT Dummy(ENUM_ZOOMMODE val1, ENUM_PAPERSIZE val2, ENUM_ORIENTATION val3, // 72
                          ENUM_BOXTYPE val4, ENUM_ARROWTYPE val5, ENUM_LINESTYLE2 val6, ENUM_FILLPATTERN val7,
                          ENUM_GRADATIONTYPE val8, ENUM_VERSION val9, ENUM_SHAPETYPE val10,
                          ENUM_FILETYPE val11) = 0;
};
