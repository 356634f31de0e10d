/*
 * Answers GetIDsOfNames and Invoke for an object from its InterfaceInfo rows instead of a type
 * library. Names match without case; Invoke picks the row by identifier and call flags, maps named
 * and positional arguments onto the declared parameters, converts each to its declared type, and
 * calls the row's binding with a return slot for a retval parameter. A member's failure becomes
 * DISP_E_EXCEPTION, and other C++ exceptions become codes in the two exported entry points.
 */
#include "platform/com/DispatchTable.h"
#include "platform/ThreadEnd.h"

#include <strings.h>

namespace
{

bool SameName(const char *name, const OLECHAR *wanted)
{
    // A null name never matches; the OLE name is converted to UTF-8 before a case-blind compare.
    return wanted && ::strcasecmp(name, Utf8FromBstr(wanted).c_str()) == 0;
}

bool IsRetval(const ParamInfo &p)
{
    return (p.flags & ParamRetval) != 0;
}

const MemberInfo *SelectMember(const InterfaceInfo &table, DISPID id, WORD flags)
{
    const MemberInfo *method = nullptr, *get = nullptr, *put = nullptr, *putRef = nullptr;
    bool known = false;
    for (const MemberInfo &m : table.members) {
        if (m.dispid != id)
            continue;
        known = true;
        switch (m.kind) {
        case MemberKind::Method:
            method = method ? method : &m;
            break;
        case MemberKind::Get:
            get = get ? get : &m;
            break;
        case MemberKind::Put:
            put = put ? put : &m;
            break;
        case MemberKind::PutRef:
            putRef = putRef ? putRef : &m;
            break;
        }
    }
    if (!known)
        return nullptr;
    // Flags choose in order put-by-reference (falling back to plain put), put, method, get: a call
    // with method and get flags on a property that has only a get row gets the get row.
    if (flags & DISPATCH_PROPERTYPUTREF)
        return putRef ? putRef : put;
    if (flags & DISPATCH_PROPERTYPUT)
        return put;
    if ((flags & DISPATCH_METHOD) && method)
        return method;
    if (flags & DISPATCH_PROPERTYGET)
        return get;
    return nullptr;
}

void FillException(EXCEPINFO *excep, HRESULT hr)
{
    *excep = EXCEPINFO{};
    excep->scode = hr;
    IErrorInfo *info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetSource(&excep->bstrSource);
        info->GetDescription(&excep->bstrDescription);
        info->GetHelpFile(&excep->bstrHelpFile);
        info->GetHelpContext(&excep->dwHelpContext);
        // The host that asked for the exception text may still ask for the error object.
        SetErrorInfo(0, info);
        info->Release();
    }
}

// The argument variants made for one call, cleared when it ends.
struct CallArgs {
    std::vector<VARIANT> values;
    // Only these are cleared: the others point into the caller's variants or the local return
    // slot.
    std::vector<bool> owned;
    explicit CallArgs(size_t n) : values(n), owned(n, false)
    {
        for (VARIANT &v : values)
            VariantInit(&v);
    }
    ~CallArgs()
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (owned[i])
                VariantClear(&values[i]);
    }
};

} // namespace

const MemberInfo *FindMember(const InterfaceInfo &table, std::string_view name)
{
    for (const MemberInfo &m : table.members)
        if (name.size() == std::strlen(m.name) && ::strncasecmp(m.name, name.data(), name.size()) == 0)
            return &m;
    return nullptr;
}

namespace
{

HRESULT GetIDsOfRow(const InterfaceInfo &table, LPOLESTR *names, UINT count, DISPID *ids)
{
    if (!names || !ids)
        return E_POINTER;
    if (count == 0)
        return S_OK;
    // Every id starts unknown, so a parameter name that is not found stays DISPID_UNKNOWN in the
    // output.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const MemberInfo *found = nullptr;
    for (const MemberInfo &m : table.members)
        if (SameName(m.name, names[0])) {
            found = &m;
            break;
        }
    if (!found)
        return DISP_E_UNKNOWNNAME;
    ids[0] = found->dispid;
    // Parameter names are looked up among every member of that identifier (a property's get
    // and put rows share it); a parameter's identifier is its position.
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        for (const MemberInfo &m : table.members) {
            if (m.dispid != found->dispid)
                continue;
            for (size_t p = 0; p < m.params.size(); ++p)
                if (!IsRetval(m.params[p]) && SameName(m.params[p].name, names[i]))
                    ids[i] = static_cast<DISPID>(p);
            if (ids[i] != DISPID_UNKNOWN)
                break;
        }
        // One unknown parameter name fails the call, yet the names found keep their ids.
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT InvokeRow(const InterfaceInfo &table, void *self, DISPID id, WORD flags, DISPPARAMS *params,
                  VARIANT *result, EXCEPINFO *excep, UINT *argErr)
{
    const MemberInfo *member = SelectMember(table, id, flags);
    // A row bound with VtableOnly has no invoke and is reported as absent.
    if (!member || !member->binding.invoke)
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    // Counts that do not fit the arrays given are refused before any element is read.
    if (params->cArgs && !params->rgvarg)
        return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;

    const std::vector<ParamInfo> &declared = member->params;
    // Only a last retval parameter is left out of the ones a caller supplies.
    const size_t inCount = declared.size() - ((!declared.empty() && IsRetval(declared.back())) ? 1 : 0);
    const bool isPut = member->kind == MemberKind::Put || member->kind == MemberKind::PutRef;

    // Where each declared parameter comes from: its index in rgvarg, or -1. Named arguments
    // lead rgvarg; the positional ones follow, last one first.
    std::vector<long> source(declared.size(), -1);
    const UINT named = params->cNamedArgs;
    UINT positional = params->cArgs - named;
    for (UINT n = 0; n < named; ++n) {
        const DISPID target = params->rgdispidNamedArgs[n];
        size_t index;
        // A put's value is its last caller-supplied parameter and is named DISPID_PROPERTYPUT;
        // other named arguments give their parameter's position.
        if (isPut && target == DISPID_PROPERTYPUT && inCount > 0)
            index = inCount - 1;
        else if (!isPut && target >= 0 && static_cast<size_t>(target) < inCount)
            index = static_cast<size_t>(target);
        else
            return DISP_E_PARAMNOTFOUND;
        if (source[index] != -1)
            return DISP_E_PARAMNOTFOUND;
        source[index] = static_cast<long>(n);
    }
    if (isPut && (inCount == 0 || (source[inCount - 1] == -1 && positional == 0)))
        return DISP_E_BADPARAMCOUNT;
    if (isPut && source[inCount - 1] == -1) {
        // The value came without its name: it is the last argument given.
        source[inCount - 1] = static_cast<long>(named);
        --positional;
    }
    if (positional > (isPut ? inCount - 1 : inCount))
        return DISP_E_BADPARAMCOUNT;
    for (UINT i = 0; i < positional; ++i) {
        if (source[i] != -1)
            return DISP_E_PARAMNOTFOUND;
        // Positional i counts from the first argument: with cArgs 3 and none named, parameter 0
        // reads rgvarg[2].
        source[i] = static_cast<long>(params->cArgs - 1 - i);
    }

    CallArgs args(declared.size());
    VARIANT ret;
    VariantInit(&ret);
    for (size_t i = 0; i < declared.size(); ++i) {
        const ParamInfo &p = declared[i];
        VARIANT &arg = args.values[i];
        if (IsRetval(p)) {
            // The return slot takes the base type, and the member writes through the by-reference
            // argument into ret's storage.
            ret.vt = static_cast<VARTYPE>(p.type & ~VT_BYREF);
            arg.vt = p.type;
            arg.byref = &ret.llVal;
            continue;
        }
        if (source[i] < 0) {
            // A missing optional parameter gets MakeMissingArg's value; a missing required one
            // fails the count.
            if (!(p.flags & ParamOptional))
                return DISP_E_BADPARAMCOUNT;
            arg = MakeMissingArg();
            continue;
        }
        VARIANT &given = params->rgvarg[source[i]];
        HRESULT hr = S_OK;
        if (p.type == VT_VARIANT) {
            arg = given; // passed as the caller made it, by value or by reference
        } else if (p.type & VT_BYREF) {
            // A by-reference parameter needs exactly its type and a pointer; no conversion is made
            // through a pointer.
            if (given.vt != p.type || !given.byref)
                hr = DISP_E_TYPEMISMATCH;
            else
                arg = given;
        } else {
            hr = VariantChangeType(&arg, &given, 0, p.type);
            // Converted values belong to args and are cleared when it ends.
            args.owned[i] = SUCCEEDED(hr);
        }
        if (FAILED(hr)) {
            if (argErr)
                *argErr = static_cast<UINT>(source[i]);
            return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
    }

    const HRESULT hr = member->binding.invoke(self, args.values.data());
    if (FAILED(hr)) {
        VariantClear(&ret);
        // Without an EXCEPINFO the member's own code is returned as is.
        if (!excep)
            return hr;
        FillException(excep, hr);
        return DISP_E_EXCEPTION;
    }
    if (result) {
        VariantClear(result);
        *result = ret;
    } else {
        VariantClear(&ret);
    }
    return hr;
}

} // namespace

// Every object's IDispatch comes here: the names' and the arguments' conversions may run out of
// memory, and a member called back in from the host's code inside another has no handler of its
// own; neither leaves through the vtable.
HRESULT TableGetIDsOfNames(const InterfaceInfo &table, LPOLESTR *names, UINT count, DISPID *ids)
{
    try {
        return GetIDsOfRow(table, names, count, ids);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

HRESULT TableInvoke(const InterfaceInfo &table, void *self, DISPID id, WORD flags, DISPPARAMS *params,
                    VARIANT *result, EXCEPINFO *excep, UINT *argErr)
{
    try {
        return InvokeRow(table, self, id, flags, params, result, excep, argErr);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return CodeOfCurrentException();
    }
}
