// The dispatch tables of the library's interfaces, made from the same lists that declare them:
// a member's slot is its position after IUnknown's and IDispatch's seven.
#include "engine/control/typelib/InterfaceTables.h"

namespace sheltra
{

namespace
{

// An out parameter that is also the member's return value.
constexpr unsigned RetOut = ParamOut | ParamRetval;
// A by-reference variant type, e.g. Ref(VT_I4) for a long passed by pointer.
constexpr VARTYPE Ref(VARTYPE vt)
{
    return static_cast<VARTYPE>(vt | VT_BYREF);
}
// Short names for the kind column of the .def lists: a method, a property getter or a property
// setter.
constexpr MemberKind M = MemberKind::Method, G = MemberKind::Get, P = MemberKind::Put;
// Named values for the hidden column of the lists.
constexpr bool Hidden = true, Shown = false;

} // namespace

// Strips the parentheses a list puts around a member's arguments, so their commas travel as one
// macro argument.
#define SHELTRA_UNPAREN(...) __VA_ARGS__
// A member's binding column picks one of these two by pasting its word onto SHELTRA_BIND_, each
// taking the member pointer of the interface being built.
#define SHELTRA_BIND_Invoke(member) Invoke<&Self::member>()
#define SHELTRA_BIND_VtableOnly(member) VtableOnly(&Self::member)
// Opens a function ITable per interface and a lambda that builds its table, so every member line
// that follows in a list lands inside it and appends to t. The false stands where the events table
// puts true, as in the dispinterface column of LibraryInterfaces.
#define SHELTRA_INTERFACE(I)                                                                                 \
    const InterfaceInfo &I##Table()                                                                          \
    {                                                                                                        \
        using Self = I;                                                                                      \
        static const InterfaceInfo table = [] {                                                              \
            InterfaceInfo t{#I, IID_##I, false, {}};                                                         \
            int slot = 7;
// Each member takes the next slot in list order, so reordering a .def list changes the slots; the
// params column is not used here.
#define SHELTRA_MEMBER(member, params, dispid, name, kind, hidden, binding, args)                            \
    t.members.push_back(                                                                                     \
        {slot++, dispid, name, kind, hidden, {SHELTRA_UNPAREN args}, SHELTRA_BIND_##binding(member)});
// Closes the lambda and calls it once, when the static is first initialised, so the table is built
// a single time.
#define SHELTRA_INTERFACE_END(I)                                                                             \
    return t;                                                                                                \
    }                                                                                                        \
    ();                                                                                                      \
    return table;                                                                                            \
    }
#include "engine/control/typelib/ISheltra.def"
#include "engine/control/typelib/SheltraChildren.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END
#undef SHELTRA_BIND_VtableOnly
#undef SHELTRA_BIND_Invoke
#undef SHELTRA_UNPAREN

// Written by hand rather than from a list: every slot is -1 and every binding empty, as this
// dispinterface gives no slots of its own.
const InterfaceInfo &SheltraEventsTable()
{
    // Error's err is a long by reference, passed in and out, so a handler can change it;
    // Progress's bStop is an out VARIANT_BOOL by reference.
    static const InterfaceInfo table{
        "_SheltraEvents",
        DIID__SheltraEvents,
        true,
        {
            {-1, DISPID_SheltraError, "Error", M, Shown, {{"err", Ref(VT_I4), ParamIn | ParamOut}}, {}},
            {-1,
             DISPID_SheltraProgress,
             "Progress",
             M,
             Shown,
             {{"pgType", VT_I4}, {"Count", VT_I4}, {"Total", VT_I4}, {"bStop", Ref(VT_BOOL), ParamOut}},
             {}},
        }};
    return table;
}

// Only _SheltraEvents is marked a dispinterface, which decides the ProxyStubClsid32 that
// RegisterTypeLibrary writes for it.
const std::vector<LibraryInterface> &LibraryInterfaces()
{
    static const std::vector<LibraryInterface> list = {
        {"ISheltra", IID_ISheltra, false},         {"_SheltraEvents", DIID__SheltraEvents, true},
        {"IXlsSave", IID_IXlsSave, false},         {"IXlsOut", IID_IXlsOut, false},
        {"IXlsOption", IID_IXlsOption, false},     {"IXlsCell", IID_IXlsCell, false},
        {"IXlsStart", IID_IXlsStart, false},       {"IXlsAttr", IID_IXlsAttr, false},
        {"IXlsObject", IID_IXlsObject, false},     {"IXlsView", IID_IXlsView, false},
        {"IXlsPage", IID_IXlsPage, false},         {"IXlsCanvas", IID_IXlsCanvas, false},
        {"IXlsPageAttr", IID_IXlsPageAttr, false}, {"IXlsPrinter", IID_IXlsPrinter, false},
        {"IXlsFromVBA", IID_IXlsFromVBA, false},
    };
    return list;
}

} // namespace sheltra
