// The COM vocabulary of this system: result codes, identifiers, length-prefixed UTF-16 strings
// and the standard interfaces, laid out as COM lays them out. An interface is an abstract struct
// whose pure virtual members are its vtable slots in declaration order (IUnknown 0-2, IDispatch
// 3-6, then the interface's own), so a host that only has an interface's declaration can call
// an object made by another library. No interface has a virtual destructor: that would shift
// every slot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR *;
using LPCOLESTR = const OLECHAR *;
// Length-prefixed UTF-16: a 32-bit byte count precedes the characters, which end with a NUL.
using BSTR = OLECHAR *;
// Window handles, procedure addresses and message parameters hold pointers here, so they are
// pointer-sized (the 32-bit originals passed them as long).
using HANDLE_PTR = std::intptr_t;
using LPARAM = std::intptr_t;
using WPARAM = std::uintptr_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}
constexpr HRESULT HResult(std::uint32_t code)
{
    return static_cast<HRESULT>(code);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = HResult(0x80004002);
constexpr HRESULT E_POINTER = HResult(0x80004003);
constexpr HRESULT E_ABORT = HResult(0x80004004);
constexpr HRESULT E_FAIL = HResult(0x80004005);
constexpr HRESULT E_UNEXPECTED = HResult(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = HResult(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = HResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = HResult(0x80070057);
// An object called on another thread than the one it belongs to.
constexpr HRESULT RPC_E_WRONG_THREAD = HResult(0x8001010E);
constexpr HRESULT HRESULT_MOD_NOT_FOUND = HResult(0x8007007E);
constexpr HRESULT HRESULT_PROC_NOT_FOUND = HResult(0x8007007F);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HResult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HResult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = HResult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = HResult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = HResult(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = HResult(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = HResult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = HResult(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = HResult(0x8002000A);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HResult(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = HResult(0x8002000F);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = HResult(0x8002802B);
constexpr HRESULT CLASS_E_NOAGGREGATION = HResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HResult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = HResult(0x80040154);
constexpr HRESULT REGDB_E_WRITEREGDB = HResult(0x80040151);
constexpr HRESULT CO_E_CLASSSTRING = HResult(0x800401F3);
constexpr HRESULT CO_E_BAD_PATH = HResult(0x80080004);
constexpr HRESULT CONNECT_E_NOCONNECTION = HResult(0x80040200);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = HResult(0x80040202);
constexpr HRESULT SELFREG_E_TYPELIB = HResult(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = HResult(0x80040201);

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_ABOUTBOX = -552;

constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

constexpr DWORD CLSCTX_INPROC_SERVER = 1;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID &;
using REFCLSID = const CLSID &;
using REFGUID = const GUID &;

bool operator==(const GUID &a, const GUID &b);
inline bool operator!=(const GUID &a, const GUID &b)
{
    return !(a == b);
}
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return a == b;
}

extern const GUID GUID_NULL;
#define IID_NULL GUID_NULL

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", capitals, as the registry spells class ids.
std::string GuidText(REFGUID guid);
// Reads that form (letters of either case, braces required); false on anything else.
bool GuidFromText(std::string_view text, GUID &guid);
HRESULT CLSIDFromString(LPCOLESTR text, CLSID *clsid);
int StringFromGUID2(REFGUID guid, LPOLESTR out, int max);

// ---- strings --------------------------------------------------------------------------------

BSTR SysAllocString(const OLECHAR *text);
BSTR SysAllocStringLen(const OLECHAR *text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
int SysReAllocString(BSTR *target, const OLECHAR *text);
BSTR BstrFromUtf8(std::string_view utf8);
std::string Utf8FromBstr(const OLECHAR *text); // up to the first NUL, or the stored length
std::string Utf8FromWide(std::u16string_view text);
std::u16string WideFromUtf8(std::string_view utf8);

// The task allocator: memory one side hands the other, which frees it (a null pointer is fine).
void *CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void *memory);

// ---- standard interfaces ---------------------------------------------------------------------

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};
extern const IID IID_IUnknown;

struct VARIANT;
struct DISPPARAMS;
struct EXCEPINFO;

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT *count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, void **typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                           EXCEPINFO *excep, UINT *argErr) = 0;
};
extern const IID IID_IDispatch;

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown *outer, REFIID iid, void **object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};
extern const IID IID_IClassFactory;

struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID *guid) = 0;
    virtual HRESULT GetSource(BSTR *source) = 0;
    virtual HRESULT GetDescription(BSTR *description) = 0;
    virtual HRESULT GetHelpFile(BSTR *helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD *helpContext) = 0;
};
extern const IID IID_IErrorInfo;

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};
extern const IID IID_ICreateErrorInfo;

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};
extern const IID IID_ISupportErrorInfo;

struct CONNECTDATA {
    IUnknown *pUnk;
    DWORD dwCookie;
};

struct IConnectionPoint;
struct IConnectionPointContainer;

struct IEnumConnections : IUnknown {
    virtual HRESULT Next(ULONG count, CONNECTDATA *items, ULONG *fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections **copy) = 0;
};
extern const IID IID_IEnumConnections;

struct IEnumConnectionPoints : IUnknown {
    virtual HRESULT Next(ULONG count, IConnectionPoint **points, ULONG *fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints **copy) = 0;
};
extern const IID IID_IEnumConnectionPoints;

// IConnectionPoint and IConnectionPointContainer, declared from their list.
#define COM_INTERFACE_LIST "platform/com/ConnectionInterfaces.def"
#include "platform/com/DeclareInterfaces.h"
#undef COM_INTERFACE_LIST

struct IPropertyNotifySink : IUnknown {
    virtual HRESULT OnChanged(DISPID id) = 0;
    virtual HRESULT OnRequestEdit(DISPID id) = 0;
};
extern const IID IID_IPropertyNotifySink;

// ---- error information (per thread) -----------------------------------------------------------

HRESULT CreateErrorInfo(ICreateErrorInfo **info);
// Installs (or, with null, clears) the calling thread's error information; takes a reference.
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo *info);
// Hands the thread's error information to the caller and clears it; S_FALSE when there is none.
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo **info);
// The description of the thread's error information (UTF-8), taken as GetErrorInfo takes it, so
// that no later failure is read with it; empty when there is none.
std::string TakeErrorDescription();
// Builds and installs error information in one step; returns `hr` so that members can
// `return ReportError(E_NOTIMPL, ...)`.
HRESULT ReportError(HRESULT hr, REFGUID guid, std::u16string_view source, std::u16string_view description,
                    std::u16string_view helpFile = {}, DWORD helpContext = 0);
// Called inside a handler: what a member answers for the exception being handled, which must
// not leave through its vtable: E_OUTOFMEMORY when memory ran out, E_UNEXPECTED for any other.
// A thread's end goes on (platform/ThreadEnd.h).
HRESULT CodeOfCurrentException();

// ---- activation --------------------------------------------------------------------------------

HRESULT CoInitialize(void *reserved);
void CoUninitialize();
// The class's library comes from HKCR\CLSID\{clsid}\InprocServer32 of the per-user registry; it
// is loaded once and kept. Only an absolute path read from a registry file trusted as
// files::TrustOfPath says is loaded, and only when the library is trusted the same way (it and
// every folder above it this user's or root's, writable by no one else); anything
// else counts as a class not registered, with the reason in the error information when the
// class was registered but its library or the registry is not trusted. CO_E_BAD_PATH, with the
// registry file and the path in the error information, when the registry names the library by
// a relative path (which would load whatever the current folder holds under that name).
// HRESULT_MOD_NOT_FOUND, with the registry entry and the library in the error information, when
// the library is missing or is not a COM library.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void *reserved, REFIID iid, void **object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid, void **object);
// HKCR\<progid>\CLSID, or, when the identifier has none, the one its CurVer names.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID *clsid);

// Enters a library's classes in the per-user registry through its own DllRegisterServer, or
// removes them through its DllUnregisterServer (`remove`): what regsvr does at the command line
// and the set-up does for the engine it installs. A library registers the path it was loaded
// from, so it is loaded by its resolved full path; it stays loaded. HRESULT_MOD_NOT_FOUND when
// it is missing or cannot be loaded, REGDB_E_CLASSNOTREG when it is not trusted (as
// CoGetClassObject; the reason is also in the error information), HRESULT_PROC_NOT_FOUND when
// it has no such entry, else the entry's own result; on a failure `why` (when given) says what
// failed, naming the library.
HRESULT RegisterServerLibrary(const std::string &library, bool remove, std::string *why = nullptr);
