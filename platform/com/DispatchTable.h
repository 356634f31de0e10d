// The description of an interface that stands in for its type library: one row per member
// (slot, dispatch identifier, name, kind, hidden flag, parameters) drives GetIDsOfNames and
// Invoke. A row is bound to its vtable member by `Invoke<&I::Member>()`, which also records
// the member's real slot so that a test can hold the table against the declaration. Members
// whose parameters automation cannot carry (ANSI strings, window handles, procedure addresses,
// rectangles, storages, interface out-pointers on methods) are bound with `VtableOnly`: they
// keep their identifier and name, but Invoke answers DISP_E_MEMBERNOTFOUND.
#pragma once

#include "platform/com/Variant.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

enum class MemberKind : WORD {
    Method = DISPATCH_METHOD,
    Get = DISPATCH_PROPERTYGET,
    Put = DISPATCH_PROPERTYPUT,
    PutRef = DISPATCH_PROPERTYPUTREF,
};

// Marks a parameter type that automation cannot carry.
constexpr VARTYPE VT_NOAUTOMATION = 0x0ffe;

enum ParamFlag : unsigned {
    ParamIn = 0,
    ParamOut = 1,
    ParamRetval = 2,
    ParamOptional = 4,
};

struct ParamInfo {
    const char *name;
    VARTYPE type; // VT_I4, VT_BSTR, VT_VARIANT ...; with VT_BYREF for a pointer parameter
    unsigned flags = ParamIn;
};

// Calls the member on `self` (the interface pointer) with `args` in declaration order, each
// already of its parameter's type (pointer parameters as VT_BYREF variants).
using MemberInvoker = HRESULT (*)(void *self, VARIANT *args);

struct MemberBinding {
    MemberInvoker invoke = nullptr;
    int vtableSlot = -1;
    int arity = 0;
};

struct MemberInfo {
    int slot; // -1 for the events of a dispinterface
    DISPID dispid;
    const char *name;
    MemberKind kind;
    bool hidden;
    std::vector<ParamInfo> params;
    MemberBinding binding;
};

struct InterfaceInfo {
    const char *name;
    IID iid;
    bool dispinterface; // events: no vtable of its own, members called through Invoke only
    std::vector<MemberInfo> members;
};

HRESULT TableGetIDsOfNames(const InterfaceInfo &table, LPOLESTR *names, UINT count, DISPID *ids);
HRESULT TableInvoke(const InterfaceInfo &table, void *self, DISPID id, WORD flags, DISPPARAMS *params,
                    VARIANT *result, EXCEPINFO *excep, UINT *argErr);

namespace com_detail
{

template <typename M> int VtableSlot(M method)
{
    // The Itanium C++ ABI stores a virtual member pointer as its vtable offset; x86 marks it
    // with 1 in the offset, ARM with 1 in the adjustment.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    static_assert(sizeof(M) == sizeof(rep));
    std::memcpy(&rep, &method, sizeof rep);
#if defined(__aarch64__) || defined(__arm__)
    return (rep.adj & 1) ? static_cast<int>(rep.ptr / sizeof(void *)) : -1;
#else
    return (rep.ptr & 1) ? static_cast<int>((rep.ptr - 1) / sizeof(void *)) : -1;
#endif
}

template <typename T> T FromArg(VARIANT &v)
{
    if constexpr (std::is_same_v<T, VARIANT>)
        return v;
    else if constexpr (std::is_same_v<T, BSTR>)
        return v.bstrVal;
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<T>(v.byref);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(v.lVal);
    else if constexpr (std::is_same_v<T, SHORT>)
        return v.vt == VT_BOOL ? v.boolVal : v.iVal;
    else if constexpr (std::is_same_v<T, LONG>)
        return v.lVal;
    else if constexpr (std::is_same_v<T, ULONG>)
        return v.ulVal;
    else if constexpr (std::is_same_v<T, double>)
        return v.dblVal;
    else if constexpr (std::is_same_v<T, float>)
        return v.fltVal;
    else
        static_assert(sizeof(T) == 0, "this parameter type has no automation form: bind with VtableOnly");
}

template <auto Method> struct Binder;

template <typename I, typename... A, HRESULT (I::*Method)(A...)> struct Binder<Method> {
    template <std::size_t... N> static HRESULT CallWith(I *self, VARIANT *args, std::index_sequence<N...>)
    {
        return (self->*Method)(FromArg<std::remove_cv_t<A>>(args[N])...);
    }
    static HRESULT Call(void *self, VARIANT *args)
    {
        return CallWith(static_cast<I *>(self), args, std::index_sequence_for<A...>{});
    }
    static constexpr int arity = sizeof...(A);
};

} // namespace com_detail

template <auto Method> MemberBinding Invoke()
{
    using B = com_detail::Binder<Method>;
    return {&B::Call, com_detail::VtableSlot(Method), B::arity};
}

template <typename M> MemberBinding VtableOnly(M method)
{
    return {nullptr, com_detail::VtableSlot(method), 0};
}

// A dispatch identifier of a name, for hosts that hold a table (no case).
const MemberInfo *FindMember(const InterfaceInfo &table, std::string_view name);
