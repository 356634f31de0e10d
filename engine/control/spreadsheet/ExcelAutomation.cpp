/*
 * Drives a spreadsheet application through late-bound IDispatch calls in two ways. InvokeByName
 * looks a member up by name and builds each argument from a code string holding one VARTYPE byte
 * per argument. It writes the result into caller memory at that type's width. The Excel* wrappers
 * each hold one IDispatch reference through ExcelObject::Take and reach child objects by property
 * gets: a workbook attaches its sheets and styles, a sheet its shapes and page setup. InvokeTyped
 * instead finds the member in type tables and converts each argument to its declared type;
 * TypedExcelApp uses it with a per-thread application made by a process-wide starter.
 * StartRegisteredExcel picks between the engine's own application and the registered server, and
 * DetectExcelVersion caches its registry answer for every thread until ForgetExcelVersion.
 */
#include "engine/control/spreadsheet/ExcelAutomation.h"

#include "engine/control/support/ControlServices.h"
#include "engine/control/typelib/Sheltra.h"
#include "engine/excel/ExcelServer.h"
#include "platform/com/ComPtr.h"
#include "platform/registry/registry.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

namespace sheltra
{

namespace
{

// Calls with more named arguments than this are refused before the object is touched.
constexpr UINT kMaxNamedArgs = 32;

// Fills `v` from one argument as its code reads it; an error for a slot of the wrong form or an
// unknown code. A BSTR made here is freed by the caller after the call.
HRESULT ArgumentVariant(VARTYPE code, const ByNameArg &arg, VARIANT &v)
{
    using Slot = ByNameArg::Slot;
    // Each case accepts exactly one slot kind; for example, an int given for VT_R8 is a type
    // mismatch, not a conversion.
    const auto need = [&](Slot slot) { return arg.slot == slot; };
    // Zeroing first leaves no stray bytes in the union. A variant that fails here holds nothing
    // the clean-up could read as text.
    std::memset(&v, 0, sizeof v);
    v.vt = code;
    switch (code) {
    case VT_I2:
        if (!need(Slot::Int))
            return DISP_E_TYPEMISMATCH;
        // Only the low 16 bits survive: 0x12345 becomes 0x2345.
        v.iVal = static_cast<SHORT>(arg.i & 0xFFFF);
        return S_OK;
    case VT_I4:
    case VT_ERROR:
        if (!need(Slot::Int))
            return DISP_E_TYPEMISMATCH;
        v.lVal = arg.i;
        return S_OK;
    case VT_BOOL:
        if (!need(Slot::Int))
            return DISP_E_TYPEMISMATCH;
        // Any nonzero int becomes VARIANT_TRUE.
        v.boolVal = arg.i ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case VT_UI1:
        if (!need(Slot::Int))
            return DISP_E_TYPEMISMATCH;
        // Only the low byte survives: 300 becomes 44.
        v.bVal = static_cast<std::uint8_t>(arg.i & 0xFF);
        return S_OK;
    case VT_R4:
        if (!need(Slot::Double))
            return DISP_E_TYPEMISMATCH;
        v.fltVal = static_cast<float>(arg.d);
        return S_OK;
    case VT_R8:
    case VT_DATE:
        if (!need(Slot::Double))
            return DISP_E_TYPEMISMATCH;
        v.dblVal = arg.d;
        return S_OK;
    case VT_CY:
        // Currency is read from the 8 bytes `p` points to; a null `p` is a mismatch.
        if (!need(Slot::Pointer) || !arg.p)
            return DISP_E_TYPEMISMATCH;
        std::memcpy(&v.cyVal, arg.p, sizeof v.cyVal);
        return S_OK;
    case VT_BSTR:
        if (!need(Slot::Pointer))
            return DISP_E_TYPEMISMATCH;
        // The text is copied into a new BSTR that MadeArguments frees after the call. A null
        // pointer passes a null BSTR.
        v.bstrVal = arg.p ? SysAllocString(static_cast<const OLECHAR *>(arg.p)) : nullptr;
        return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (!need(Slot::Pointer))
            return DISP_E_TYPEMISMATCH;
        // The interface is passed as it is, with no AddRef, so the caller's reference must last
        // through the call.
        v.punkVal = static_cast<IUnknown *>(const_cast<void *>(arg.p));
        return S_OK;
    case VT_VARIANT:
        if (!need(Slot::Pointer) || !arg.p)
            return DISP_E_TYPEMISMATCH;
        // The caller's whole VARIANT is copied bitwise, its own vt replacing the one set above.
        // Any text inside it stays the caller's, since MadeArguments frees only arguments coded
        // VT_BSTR.
        std::memcpy(&v, arg.p, sizeof v);
        return S_OK;
    default:
        // An unknown code leaves the slot empty, so nothing later treats it as holding a resource.
        v.vt = VT_EMPTY;
        return DISP_E_BADVARTYPE;
    }
}

// Writes the variant's payload at the width of `type`: 1 byte for UI1, 2 for I2, 4 for I4, ERROR,
// R4 and BOOL, 8 for R8, CY and DATE, a pointer for BSTR, DISPATCH and UNKNOWN, and the whole
// VARIANT for VT_VARIANT. Any other type writes nothing. A text or interface written here becomes
// the caller's to free or release.
void StoreResult(VARTYPE type, const VARIANT &v, void *result)
{
    if (!result)
        return;
    switch (type) {
    case VT_I2:
        std::memcpy(result, &v.iVal, 2);
        break;
    case VT_I4:
    case VT_ERROR:
        std::memcpy(result, &v.lVal, 4);
        break;
    case VT_R4:
        std::memcpy(result, &v.fltVal, 4);
        break;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        std::memcpy(result, &v.llVal, 8);
        break;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        std::memcpy(result, &v.byref, sizeof(void *));
        break;
    case VT_BOOL: {
        // A BOOL is stored as a 32-bit 1 or 0, not as the variant's own true value.
        const std::int32_t b = v.boolVal ? 1 : 0;
        std::memcpy(result, &b, 4);
        break;
    }
    case VT_VARIANT:
        std::memcpy(result, &v, sizeof v);
        break;
    case VT_UI1:
        std::memcpy(result, &v.bVal, 1);
        break;
    default:
        break;
    }
}

} // namespace

// Calls member `name` of `object` with `args`, each built by ArgumentVariant from the matching
// byte of `codes`. `namedArgs` holds names for the trailing arguments, and a zero `resultType`
// asks for no result. The HRESULT of Invoke is returned, and a result is stored even when that
// call fails.
HRESULT InvokeByName(IDispatch *object, const char16_t *name, WORD flags, VARTYPE resultType, void *result,
                     const char16_t *const *namedArgs, UINT namedCount, const char *codes,
                     std::initializer_list<ByNameArg> args)
{
    if (namedCount > kMaxNamedArgs)
        return DISP_E_BADPARAMCOUNT;
    if (!object || !name)
        return E_POINTER;
    // Codes end at their zero byte, so strlen counts the arguments; for example, kBstrI4 needs
    // exactly two args.
    const std::size_t argCount = codes ? std::strlen(codes) : 0;
    if (argCount != args.size())
        return DISP_E_BADPARAMCOUNT;

    std::vector<LPOLESTR> names;
    // A single lookup resolves everything: ids[0] is the member and ids[1..] the named arguments.
    names.push_back(const_cast<LPOLESTR>(name));
    for (UINT i = 0; i < namedCount; ++i)
        names.push_back(const_cast<LPOLESTR>(namedArgs[i]));
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()),
                                       LOCALE_SYSTEM_DEFAULT_, ids.data());
    if (FAILED(hr))
        return hr;

    // IDispatch order: the first argument goes last. The texts of the arguments made go however
    // the call ends, memory running out on the way included.
    std::vector<VARIANT> params(argCount);
    // Frees only the texts of arguments already built. count rises after each success, so a
    // failure at argument k frees arguments 0 to k-1 and no others.
    struct MadeArguments {
        const char *codes;
        std::vector<VARIANT> &params;
        std::size_t count = 0;
        ~MadeArguments()
        {
            for (std::size_t k = 0; k < count; ++k)
                if (codes[k] == VT_BSTR)
                    SysFreeString(params[params.size() - 1 - k].bstrVal);
        }
    } made{codes, params};
    for (const ByNameArg &arg : args) {
        // Arguments are stored in reverse. With kBstrI4, the text goes to params[1] and the int to
        // params[0].
        hr = ArgumentVariant(static_cast<std::uint8_t>(codes[made.count]), arg,
                             params[argCount - 1 - made.count]);
        if (FAILED(hr))
            return hr;
        ++made.count;
    }

    // named[i] labels params[i], so the first named name goes with the last argument given.
    std::vector<DISPID> named(ids.begin() + 1, ids.end());
    // A property put must label its value DISPID_PROPERTYPUT. That label replaces any named
    // DISPIDs and marks params[0], the last argument given.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        named.assign(1, DISPID_PROPERTYPUT);
    DISPPARAMS dp{params.data(), named.empty() ? nullptr : named.data(), static_cast<UINT>(argCount),
                  static_cast<UINT>(named.size())};
    VARIANT out;
    VariantInit(&out);
    EXCEPINFO excep{};
    UINT argErr = static_cast<UINT>(-1);
    // With a zero resultType, Invoke is given no result variant to fill.
    hr = object->Invoke(ids[0], IID_NULL, 0, flags, &dp, resultType ? &out : nullptr, &excep, &argErr);
    if (FAILED(hr)) {
        VariantClear(&out);
        // The deferred fill-in runs so that the three texts exist when they are freed just below.
        if (excep.pfnDeferredFillIn)
            excep.pfnDeferredFillIn(&excep);
    }
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    if (resultType) {
        // A result of another type is converted. If the conversion fails the value becomes empty.
        if (resultType != VT_VARIANT && out.vt != resultType) {
            VARIANT converted;
            VariantInit(&converted);
            if (FAILED(VariantChangeType(&converted, &out, 0, resultType)))
                VariantClear(&converted);
            VariantClear(&out);
            out = converted;
        }
        // Setting llVal zeroes all 8 bytes, so an empty result reads as 0 at any width StoreResult
        // copies. This includes a failed call, whose result was cleared above.
        if (resultType != VT_VARIANT && out.vt == VT_EMPTY)
            out.llVal = 0;
        StoreResult(resultType, out, result);
    }
    return hr;
}

// ---- wrappers ------------------------------------------------------------------------------

ExcelObject::~ExcelObject()
{
    // Releases whatever reference is still held.
    Take(nullptr);
}

// Takes over the caller's reference without an AddRef, releasing the previous object first.
void ExcelObject::Take(IDispatch *object)
{
    if (object_)
        object_->Release();
    object_ = object;
}

// Answers a new reference that the caller must release. It answers null when nothing is held or
// the get fails.
IDispatch *ExcelObject::GetObject(const char16_t *name) const
{
    if (!object_)
        return nullptr;
    IDispatch *got = nullptr;
    if (FAILED(InvokeByName(object_, name, DISPATCH_PROPERTYGET, VT_DISPATCH, &got, nullptr, 0, nullptr)))
        return nullptr;
    return got;
}

bool ExcelObject::Call(const char16_t *name, const char *codes, std::initializer_list<ByNameArg> args) const
{
    return object_ &&
           SUCCEEDED(InvokeByName(object_, name, DISPATCH_METHOD, 0, nullptr, nullptr, 0, codes, args));
}

bool ExcelObject::Put(const char16_t *name, const char *codes, std::initializer_list<ByNameArg> args) const
{
    return object_ &&
           SUCCEEDED(InvokeByName(object_, name, DISPATCH_PROPERTYPUT, 0, nullptr, nullptr, 0, codes, args));
}

// -1 stands for no object or a failed get, so it cannot be mistaken for an empty collection's 0.
LONG ExcelObject::Count() const
{
    if (!object_)
        return -1;
    std::int32_t count = 0;
    if (FAILED(InvokeByName(object_, u"Count", DISPATCH_PROPERTYGET, VT_I4, &count, nullptr, 0, nullptr)))
        return -1;
    return count;
}

namespace
{
// InvokeByName's argument codes: one VARTYPE byte per argument, ended by a zero byte.
constexpr char kBool[] = {VT_BOOL, 0};
constexpr char kR4[] = {VT_R4, 0};
constexpr char kI4[] = {VT_I4, 0};
constexpr char kBstr[] = {VT_BSTR, 0};
constexpr char kVariant[] = {VT_VARIANT, 0};
constexpr char kTwoVariants[] = {VT_VARIANT, VT_VARIANT, 0};
constexpr char kBstrI4[] = {VT_BSTR, VT_I4, 0};
constexpr char kPrintOut[] = {VT_I4, VT_I4, VT_I4, VT_BOOL, VT_BSTR, 0};
} // namespace

bool ExcelShape::KeepAspect(bool keep) const
{
    return Put(u"LockAspectRatio", kBool, {keep ? 1 : 0});
}
bool ExcelShape::Height(double points) const
{
    // Points are passed as VT_R4, narrowed from double.
    return Put(u"Height", kR4, {points});
}
bool ExcelShape::Width(double points) const
{
    return Put(u"Width", kR4, {points});
}
bool ExcelShape::MoveLeft(double points) const
{
    return Call(u"IncrementLeft", kR4, {points});
}
bool ExcelShape::MoveTop(double points) const
{
    return Call(u"IncrementTop", kR4, {points});
}

// Passes the reference from the get straight to Take. A null sheet or a failed get leaves nothing
// held, and the result says whether Shapes came back.
bool ExcelShapes::Attach(IDispatch *sheet)
{
    IDispatch *shapes = nullptr;
    if (sheet)
        InvokeByName(sheet, u"Shapes", DISPATCH_PROPERTYGET, VT_DISPATCH, &shapes, nullptr, 0, nullptr);
    Take(shapes);
    return shapes != nullptr;
}

// The pointer returned is this collection's single shape_ cursor. The next Item call re-points it,
// so it is good only until then.
ExcelShape *ExcelShapes::Item(LONG index)
{
    if (!object_)
        return nullptr;
    VARIANT which = MakeVariant(index);
    IDispatch *shape = nullptr;
    if (FAILED(InvokeByName(object_, u"Item", DISPATCH_METHOD, VT_DISPATCH, &shape, nullptr, 0, kVariant,
                            {static_cast<const void *>(&which)})) ||
        !shape)
        return nullptr;
    // The cursor takes over the reference from the Item call.
    shape_.Attach(shape);
    return &shape_;
}

bool ExcelPageSetup::Attach(IDispatch *sheet)
{
    IDispatch *setup = nullptr;
    if (sheet)
        InvokeByName(sheet, u"PageSetup", DISPATCH_PROPERTYGET, VT_DISPATCH, &setup, nullptr, 0, nullptr);
    Take(setup);
    return setup != nullptr;
}

bool ExcelPageSetup::FirstPageNumber(LONG number) const
{
    return Put(u"FirstPageNumber", kI4, {static_cast<int>(number)});
}

bool ExcelPageSetup::PutText(const char16_t *member, const std::u16string &text) const
{
    // The text is copied into a BSTR for the call and freed after it.
    return Put(member, kBstr, {text.c_str()});
}

// Re-attaching a sheet re-attaches its shapes and page setup, so both always belong to the current
// sheet. A null sheet empties all three.
void ExcelSheet::Attach(IDispatch *sheet)
{
    Take(sheet);
    shapes_.Attach(sheet);
    pageSetup_.Attach(sheet);
}

bool ExcelSheet::Rename(const std::u16string &name) const
{
    return Put(u"Name", kBstr, {name.c_str()});
}

// The target goes as the named argument After, without an AddRef, so the caller's reference must
// last through the call.
bool ExcelSheet::CopyAfter(IDispatch *target) const
{
    if (!object_)
        return false;
    VARIANT after;
    VariantInit(&after);
    after.vt = VT_DISPATCH;
    after.pdispVal = target;
    const char16_t *named[] = {u"After"};
    return SUCCEEDED(InvokeByName(object_, u"Copy", DISPATCH_METHOD, 0, nullptr, named, 1, kVariant,
                                  {static_cast<const void *>(&after)}));
}

bool ExcelSheet::Select() const
{
    return Call(u"Select", kBool, {1});
}

// Returns the sheet's one range_ cursor, re-pointed on each call. It is null when nothing is held
// or the get fails.
ExcelRange *ExcelSheet::Cell(LONG row, LONG column)
{
    if (!object_)
        return nullptr;
    VARIANT r = MakeVariant(row), c = MakeVariant(column);
    IDispatch *range = nullptr;
    if (FAILED(InvokeByName(object_, u"Cells", DISPATCH_PROPERTYGET, VT_DISPATCH, &range, nullptr, 0,
                            kTwoVariants, {static_cast<const void *>(&r), static_cast<const void *>(&c)})) ||
        !range)
        return nullptr;
    range_.Attach(range);
    return &range_;
}

bool ExcelSheet::PrintOut(LONG from, LONG to, LONG copies, bool preview, const std::u16string &printer) const
{
    // Passed in the order from, to, copies, preview, printer; preview goes as a BOOL and the
    // printer name as a BSTR.
    return Call(u"PrintOut", kPrintOut,
                {static_cast<int>(from), static_cast<int>(to), static_cast<int>(copies), preview ? 1 : 0,
                 printer.c_str()});
}

bool ExcelSheets::Attach(IDispatch *workbook)
{
    IDispatch *sheets = nullptr;
    if (workbook)
        InvokeByName(workbook, u"Sheets", DISPATCH_PROPERTYGET, VT_DISPATCH, &sheets, nullptr, 0, nullptr);
    Take(sheets);
    return sheets != nullptr;
}

// A VT_DISPATCH selector is taken as the sheet itself, and no call is made. It is AddRef'd so that
// the cursor's later release balances.
ExcelSheet *ExcelSheets::Item(const VARIANT &which)
{
    if (which.vt == VT_DISPATCH) {
        if (which.pdispVal)
            which.pdispVal->AddRef();
        sheet_.Attach(which.pdispVal);
        return which.pdispVal ? &sheet_ : nullptr;
    }
    // Other selectors, an index or a name, go to the collection's Item get.
    if (!object_)
        return nullptr;
    IDispatch *sheet = nullptr;
    if (FAILED(InvokeByName(object_, u"Item", DISPATCH_PROPERTYGET, VT_DISPATCH, &sheet, nullptr, 0, kVariant,
                            {static_cast<const void *>(&which)})) ||
        !sheet)
        return nullptr;
    sheet_.Attach(sheet);
    return &sheet_;
}

bool ExcelStyles::Attach(IDispatch *workbook)
{
    IDispatch *styles = nullptr;
    if (workbook)
        InvokeByName(workbook, u"Styles", DISPATCH_PROPERTYGET, VT_DISPATCH, &styles, nullptr, 0, nullptr);
    Take(styles);
    return styles != nullptr;
}

bool ExcelStyles::Merge(IDispatch *workbook) const
{
    VARIANT book;
    VariantInit(&book);
    book.vt = VT_DISPATCH;
    book.pdispVal = workbook;
    return Call(u"Merge", kVariant, {static_cast<const void *>(&book)});
}

void ExcelWorkbook::Attach(IDispatch *workbook)
{
    Take(workbook);
    sheets_.Attach(workbook);
    styles_.Attach(workbook);
}

ExcelSheet *ExcelWorkbook::SheetByIndex(LONG index)
{
    if (!object_)
        return nullptr;
    return sheets_.Item(MakeVariant(index));
}

ExcelSheet *ExcelWorkbook::SheetByName(const std::u16string &name)
{
    if (!object_)
        return nullptr;
    VARIANT which;
    VariantInit(&which);
    which.vt = VT_BSTR;
    // The name is copied with its length, so embedded zeros survive. The copy is cleared after
    // Item because the cursor does not keep it.
    which.bstrVal = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    ExcelSheet *sheet = sheets_.Item(which);
    VariantClear(&which);
    return sheet;
}

ExcelSheet *ExcelWorkbook::ActiveSheet()
{
    // Adopt owns GetObject's reference for this scope. Item adds a reference of its own for the
    // cursor, so the sheet outlives this local.
    const auto sheet = ComPtr<IDispatch>::Adopt(GetObject(u"ActiveSheet"));
    if (!sheet)
        return nullptr;
    VARIANT which;
    VariantInit(&which);
    which.vt = VT_DISPATCH;
    which.pdispVal = sheet.Get();
    return sheets_.Item(which); // attached as it is: no further call
}

bool ExcelWorkbook::SaveAs(const std::u16string &fileName, LONG fileFormat) const
{
    return Call(u"SaveAs", kBstrI4, {fileName.c_str(), static_cast<int>(fileFormat)});
}

bool ExcelWorkbook::Close(bool saveChanges) const
{
    return Call(u"Close", kBool, {saveChanges ? 1 : 0});
}

bool ExcelWorkbooks::Attach(IDispatch *application)
{
    IDispatch *books = nullptr;
    if (application)
        InvokeByName(application, u"Workbooks", DISPATCH_PROPERTYGET, VT_DISPATCH, &books, nullptr, 0,
                     nullptr);
    Take(books);
    return books != nullptr;
}

bool ExcelWorkbooks::Add()
{
    if (!object_)
        return false;
    IDispatch *book = nullptr;
    if (FAILED(InvokeByName(object_, u"Add", DISPATCH_METHOD, VT_DISPATCH, &book, nullptr, 0, nullptr)) ||
        !book)
        return false;
    first_.Attach(book);
    return true;
}

// The two cursors let a caller hold two workbooks at once; `second` chooses which one is
// re-pointed.
ExcelWorkbook *ExcelWorkbooks::Item(LONG index, bool second)
{
    if (!object_)
        return nullptr;
    VARIANT which = MakeVariant(index);
    IDispatch *book = nullptr;
    if (FAILED(InvokeByName(object_, u"Item", DISPATCH_PROPERTYGET, VT_DISPATCH, &book, nullptr, 0, kVariant,
                            {static_cast<const void *>(&which)})) ||
        !book)
        return nullptr;
    ExcelWorkbook &cursor = second ? second_ : first_;
    cursor.Attach(book);
    return &cursor;
}

bool ExcelWorkbooks::Open(const std::u16string &path)
{
    if (!Call(u"Open", kBstr, {path.c_str()}))
        return false;
    // The opened book is taken as the last in the collection. A failed Count answers -1, which
    // makes Item fail and Open answer false.
    return Item(Count(), false) != nullptr;
}

namespace
{
// The library the registry names as the server of `clsid`; none when it names none.
std::optional<std::string> RegisteredLibrary(REFCLSID clsid)
{
    // The default value of the class's InprocServer32 key, read from the classes root.
    return registry::QueryString(registry::Hive::ClassesRoot,
                                 "CLSID\\" + GuidText(clsid) + "\\InprocServer32", "");
}
} // namespace

HRESULT StartRegisteredExcel(IDispatch **application)
{
    // The engine is the spreadsheet application that set-up registers under this name: a host
    // that loaded it before anything was registered saves through it, and so does one whose
    // registry names the application in the library it names for the report control, as an
    // engine's registration enters both. That library may be another copy than the one the host
    // loaded (an installed one): loaded beside it, the copy would keep tables of its own, and its
    // print-outs could not reach this engine's printing. A registry that names another
    // application has the last word, even when what it names is missing.
    if (!registry::Read().classesRoot.Find(excel::kProgId))
        return excel::CreateApplication(IID_IDispatch, reinterpret_cast<void **>(application));
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(u"Excel.Application", &clsid);
    if (FAILED(hr))
        return hr;
    // The engine is used only when the registered class is the application's own. Its library must
    // also be nonempty and the same one the report control names.
    if (clsid == excel::CLSID_ExcelApplication) {
        const std::optional<std::string> library = RegisteredLibrary(clsid);
        if (library && !library->empty() && library == RegisteredLibrary(CLSID_Sheltra))
            return excel::CreateApplication(IID_IDispatch, reinterpret_cast<void **>(application));
    }
    // Otherwise the registered server is started out of process.
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER_, IID_IDispatch,
                            reinterpret_cast<void **>(application));
}

// Each application object starts COM on its thread and ends it in its destructor, one balanced
// pair per object.
ExcelApp::ExcelApp(ExcelStarter starter) : starter_(std::move(starter))
{
    CoInitialize(nullptr);
}

ExcelApp::~ExcelApp()
{
    // Every reference goes before CoUninitialize.
    LetGo();
    CoUninitialize();
}

// Nothing more is done while an application is held. The starter's reference is taken over, and
// Start answers whether Workbooks could be got.
bool ExcelApp::Start()
{
    if (object_)
        return true;
    IDispatch *application = nullptr;
    if (!starter_ || FAILED(starter_(&application)) || !application)
        return false;
    Take(application);
    return workbooks_.Attach(object_);
}

// Everything is released only when Quit succeeds, so a failed Quit keeps the application for
// another try. A throw releases it before passing the exception on.
bool ExcelApp::Quit()
{
    if (!object_)
        return true;
    bool quit = false;
    try {
        quit = Call(u"Quit");
    } catch (...) {
        LetGo();
        throw;
    }
    if (quit)
        LetGo();
    return quit;
}

void ExcelApp::LetGo()
{
    // Cursors go first, then the collection, then the application: children before their parent.
    workbooks_.First().Attach(nullptr);
    workbooks_.Second().Attach(nullptr);
    workbooks_.Attach(nullptr);
    Take(nullptr);
}

bool ExcelApp::DisplayAlerts(bool on) const
{
    return Put(u"DisplayAlerts", kBool, {on ? 1 : 0});
}

bool ExcelApp::Version(std::u16string &version) const
{
    if (!object_)
        return false;
    BSTR text = nullptr;
    if (FAILED(InvokeByName(object_, u"Version", DISPATCH_PROPERTYGET, VT_BSTR, &text, nullptr, 0, nullptr)))
        return false;
    // The length comes from the BSTR, so embedded zeros are kept.
    version = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return true;
}

// ---- detection -----------------------------------------------------------------------------

namespace
{
// The version found, for every thread; -1 until one looks.
constexpr int kNotLooked = -1;
std::atomic<int> &VersionCache()
{
    // Shared by all threads; kNotLooked until the first detection.
    static std::atomic<int> cache{kNotLooked};
    return cache;
}
} // namespace

// Answers 97 when the name is not registered or the 97 class is. It answers 95 for the 95 class
// alone, and 0 when neither class is registered.
int DetectExcelVersion()
{
    std::atomic<int> &cache = VersionCache();
    if (const int known = cache.load(std::memory_order_relaxed); known != kNotLooked)
        return known;
    // Two threads that look at once find the same registry and store the same answer.
    int version = 0;
    const registry::Tree tree = registry::Read();
    // Nothing registered under the application's name: saving goes through the engine's own
    // application (see StartRegisteredExcel), which answers as the 97 road's version does.
    if (!tree.classesRoot.Find(excel::kProgId))
        version = 97;
    else if (const registry::Key *classes = tree.classesRoot.Find("CLSID")) {
        if (classes->Find(FormatGuidText(CLSID_ExcelApplication97)))
            version = 97;
        else if (classes->Find(FormatGuidText(CLSID_ExcelApplication95)))
            version = 95;
    }
    // Relaxed order is enough, since the int is the only thing published.
    cache.store(version, std::memory_order_relaxed);
    return version;
}

void ForgetExcelVersion()
{
    // The next DetectExcelVersion reads the registry again.
    VersionCache().store(kNotLooked, std::memory_order_relaxed);
}

// ---- typed calls ---------------------------------------------------------------------------

TypedArg TypedArg::Long(LONG v)
{
    // A number needs no freeing.
    return {MakeVariant(v)};
}

// The BSTR belongs to the argument. InvokeTyped frees the texts in its own args, and any other
// holder, AddInInstall for one, frees its own.
TypedArg TypedArg::Text(const std::u16string &v)
{
    TypedArg arg{};
    VariantInit(&arg.value);
    arg.value.vt = VT_BSTR;
    arg.value.bstrVal = SysAllocStringLen(v.data(), static_cast<UINT>(v.size()));
    return arg;
}

// No AddRef is made: the caller's reference must outlast every use of the argument.
TypedArg TypedArg::Dispatch(IDispatch *v)
{
    TypedArg arg{};
    VariantInit(&arg.value);
    arg.value.vt = VT_DISPATCH;
    arg.value.pdispVal = v;
    return arg;
}

// VT_NULL marks an argument to leave out; InvokeTyped passes it as missing.
TypedArg TypedArg::Null()
{
    TypedArg arg{};
    VariantInit(&arg.value);
    arg.value.vt = VT_NULL;
    return arg;
}

namespace
{
void FreeTypedArgs(std::vector<TypedArg> &args)
{
    for (TypedArg &arg : args)
        if (arg.value.vt == VT_BSTR)
            SysFreeString(arg.value.bstrVal);
}
} // namespace

// Finds the member's DISPID by name, then its declaration in the first candidate table that has
// that DISPID under one of `kinds`. Each declared value parameter gets the matching arg converted
// to its type, or a missing marker. `args` is taken by value, and its texts are freed on every
// return.
HRESULT InvokeTyped(const std::vector<const InterfaceInfo *> &candidates, int count, unsigned kinds,
                    IDispatch *object, VARIANT *result, const char *name, std::vector<TypedArg> args)
{
    struct Freed {
        std::vector<TypedArg> &args;
        ~Freed() { FreeTypedArgs(args); }
    } freed{args};
    if (!object || !name)
        return E_POINTER;
    std::u16string wide = WideFromUtf8(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id)))
        return DISP_E_UNKNOWNNAME;
    const MemberInfo *member = nullptr;
    for (const InterfaceInfo *table : candidates) {
        for (const MemberInfo &m : table->members)
            if (m.dispid == id && (static_cast<unsigned>(m.kind) & kinds)) {
                member = &m;
                break;
            }
        if (member)
            break;
    }
    if (!member)
        return DISP_E_MEMBERNOTFOUND;

    // The parameters that take a value: a return value is the result, not an argument.
    std::vector<const ParamInfo *> declared;
    for (const ParamInfo &p : member->params)
        if (!(p.flags & ParamRetval))
            declared.push_back(&p);
    std::size_t n = declared.size();
    // A count that is not negative caps the parameters passed. A member declaring 3 called with
    // count 1 passes only the first; count -1 passes all 3.
    if (count >= 0 && static_cast<std::size_t>(count) < n)
        n = static_cast<std::size_t>(count);
    std::vector<VARIANT> params(n);
    for (std::size_t k = 0; k < n; ++k) {
        VARIANT &slot = params[n - 1 - k];
        // Parameters beyond the args given become VT_NULL, and so are passed as missing.
        const VARIANT given = k < args.size() ? args[k].value : TypedArg::Null().value;
        const VARTYPE type = declared[k]->type;
        if (given.vt == VT_NULL || given.vt == VT_EMPTY)
            slot = MakeMissingArg();
        else if (type == VT_VARIANT || (type & VT_BYREF) || given.vt == type)
            slot = given;
        else {
            VariantInit(&slot);
            if (FAILED(VariantChangeType(&slot, &given, 0, type)))
                slot = given;
        }
    }
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = member->kind == MemberKind::Put || member->kind == MemberKind::PutRef;
    DISPPARAMS dp{params.data(), isPut ? &put : nullptr, static_cast<UINT>(n), isPut ? 1u : 0u};
    VARIANT out;
    VariantInit(&out);
    EXCEPINFO excep{};
    UINT argErr = 0;
    // The member's kind doubles as the Invoke flags.
    const HRESULT hr =
        object->Invoke(id, IID_NULL, 0, static_cast<WORD>(member->kind), &dp, &out, &excep, &argErr);
    // Values converted here are the call's own; the holders' texts are freed with the holders.
    for (std::size_t k = 0; k < n; ++k) {
        VARIANT &slot = params[n - 1 - k];
        const VARIANT &given = k < args.size() ? args[k].value : slot;
        // Only a converted text is freed here. A slot still holding the given BSTR is left for
        // Freed.
        if (slot.vt == VT_BSTR && slot.bstrVal != given.bstrVal)
            SysFreeString(slot.bstrVal);
    }
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // The caller receives the result only on success; otherwise it is cleared.
    if (FAILED(hr) || !result)
        VariantClear(&out);
    else
        *result = out;
    return hr;
}

namespace
{
// The starter is the process's; the application it starts is the calling thread's own, as the
// controls whose outputs use it are.
struct TypedState {
    TypedExcel &excel;
    TypedExcelStarter &starter;
};
// The function-static starter is shared by every thread. The thread_local record gives each thread
// its own started application, so two threads each start and quit their own.
TypedState Typed()
{
    static TypedExcelStarter starter;
    thread_local TypedExcel excel;
    return {excel, starter};
}
} // namespace

void SetTypedExcelStarter(TypedExcelStarter starter)
{
    // Applications already started keep running; only later starts use the new starter.
    Typed().starter = std::move(starter);
}

// Reuses the thread's application when there is one. Otherwise the starter's result is kept only
// if it supplies an application; if not, version_ is 0.
void TypedExcelApp::Start()
{
    const TypedState state = Typed();
    if (state.excel.application) {
        version_ = state.excel.version;
        return;
    }
    TypedExcel started;
    if (state.starter && state.starter(started) && started.application) {
        state.excel = std::move(started);
        version_ = state.excel.version;
    } else {
        version_ = 0;
    }
}

bool TypedExcelApp::IsRunning()
{
    return Typed().excel.application != nullptr;
}

HRESULT TypedExcelApp::OpenWorkbook(const std::string &path)
{
    TypedExcel &excel = Typed().excel;
    if (!excel.application)
        return E_FAIL;
    const unsigned getOrMethod = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    VARIANT books;
    VariantInit(&books);
    // On the 97 road, Workbooks is read as a get or method with all declared parameters; other
    // versions ask for a method with none.
    if (excel.version == 97)
        InvokeTyped(excel.typeInfo, -1, getOrMethod, excel.application, &books, "Workbooks", {});
    else
        InvokeTyped(excel.typeInfo, 0, DISPATCH_METHOD, excel.application, &books, "Workbooks", {});
    if (books.vt != VT_DISPATCH || !books.pdispVal) {
        VariantClear(&books);
        return E_FAIL;
    }
    std::vector<TypedArg> args{TypedArg::Text(WideFromUtf8(path))};
    if (excel.version == 97) {
        // The path is followed by 14 nulls, each passed as missing. InvokeTyped passes only as
        // many as Open declares.
        for (int k = 0; k < 14; ++k)
            args.push_back(TypedArg::Null());
        InvokeTyped(excel.typeInfo, -1, DISPATCH_METHOD, books.pdispVal, nullptr, "Open", std::move(args));
    } else {
        InvokeTyped(excel.typeInfo, 1, DISPATCH_METHOD, books.pdispVal, nullptr, "Open", std::move(args));
    }
    VariantClear(&books);
    // Answers S_OK once Workbooks was got, whatever Open returned.
    return S_OK;
}

void TypedExcelApp::RunMacro(const char *macro, const TypedArg *arg)
{
    TypedExcel &excel = Typed().excel;
    if (!excel.application)
        return;
    std::vector<TypedArg> args{TypedArg::Text(WideFromUtf8(macro))};
    if (arg) {
        TypedArg copy{};
        VariantInit(&copy.value);
        // The argument is copied, so the clean-up frees only the copy and the caller keeps its own
        // text.
        VariantCopy(&copy.value, &arg->value);
        args.push_back(copy);
    }
    if (excel.version == 97) {
        // Padded with nulls to 31 arguments: the macro name and 30 more, each passed as missing.
        while (args.size() < 31)
            args.push_back(TypedArg::Null());
        InvokeTyped(excel.typeInfo, -1, DISPATCH_METHOD, excel.application, nullptr, "_Run2",
                    std::move(args));
    } else {
        // Other versions pass exactly the arguments given.
        const int count = static_cast<int>(args.size());
        InvokeTyped(excel.typeInfo, count, DISPATCH_METHOD, excel.application, nullptr, "Run",
                    std::move(args));
    }
}

void TypedExcelApp::Quit()
{
    version_ = 0;
    // Out of the thread's state before it is asked, so that a quit that throws leaves nothing to
    // ask again.
    TypedExcel excel = std::exchange(Typed().excel, TypedExcel{});
    // The reference taken from the thread's state is released when this scope ends, a throw
    // included.
    const auto application = ComPtr<IDispatch>::Adopt(excel.application);
    if (application)
        InvokeTyped(excel.typeInfo, -1, DISPATCH_METHOD, application.Get(), nullptr, "Quit", {});
}

void TypedExcelApp::LetGo()
{
    version_ = 0;
    // Drops the thread's application without asking it to quit.
    if (IDispatch *application = std::exchange(Typed().excel, TypedExcel{}).application)
        application->Release();
}

} // namespace sheltra
