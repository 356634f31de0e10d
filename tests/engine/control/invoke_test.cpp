// Every row of every interface table that Invoke serves, called as a script host calls it with a
// by-reference argument whose pointer is null, of every by-reference type, in each parameter's
// place in turn (the other arguments given as the member takes them): each call comes back. A
// typed parameter refuses it before the member runs; a VARIANT parameter hands it to the member,
// which answers for it itself.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/spreadsheet/ExcelBridge.h"
#include "tests/support/LibraryTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

// Every type a VARIANT may hold by reference, the two the engine has no name for (a decimal, 14,
// and an array of VARIANTs, 0x2000 | 12) included: a host may send them all the same.
const VARTYPE kReferredTypes[] = {VT_I2,      VT_I4,
                                  VT_R4,      VT_R8,
                                  VT_CY,      VT_DATE,
                                  VT_BSTR,    VT_DISPATCH,
                                  VT_ERROR,   VT_BOOL,
                                  VT_VARIANT, VT_UNKNOWN,
                                  14,         VT_I1,
                                  VT_UI1,     VT_UI2,
                                  VT_UI4,     VT_I8,
                                  VT_UI8,     VT_INT,
                                  VT_UINT,    0x2000 | VT_VARIANT};

// An argument of the parameter's own type that the member takes as given; a reference points at
// storage of the call's.
VARIANT Given(const ParamInfo &p, std::vector<std::int64_t> &storage)
{
    if (p.type == VT_VARIANT)
        return MakeMissingArg();
    if (p.type & VT_BYREF)
        return MakeVariantRef(static_cast<VARTYPE>(p.type & ~VT_BYREF), &storage.emplace_back(0));
    VARIANT v;
    VariantInit(&v);
    v.vt = p.type; // zero or null of its type; a null BSTR is the empty text
    return v;
}

TEST(InvokeWithANullReference, EveryRowOfEveryInterfaceComesBack)
{
    ISheltra *c = nullptr;
    ASSERT_EQ(SheltraControl::Create(IID_ISheltra, reinterpret_cast<void **>(&c)), S_OK);
    IXlsStart *start = nullptr;
    IXlsOut *out = nullptr;
    IXlsPage *page = nullptr;
    IXlsPageAttr *setup = nullptr;
    IXlsOption *option = nullptr;
    IXlsPrinter *printer = nullptr;
    IXlsCell *cell = nullptr;
    IXlsAttr *attr = nullptr;
    IXlsCanvas *canvas = nullptr;
    IXlsView *view = nullptr;
    IXlsObject *facade = nullptr;
    IXlsFromVBA *addIn = nullptr;
    c->get_Start(&start);
    c->get_Out(&out);
    c->get_Page(&page);
    ASSERT_NE(page, nullptr);
    page->get_Attr(&setup);
    c->get_Option(&option);
    c->get_Printer(&printer);
    BSTR a1 = BstrFromUtf8("A1");
    c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(a1);
    ASSERT_NE(cell, nullptr);
    cell->get_Attr(&attr);
    cell->get_Canvas(&canvas);
    ASSERT_EQ(c->GetXlsView(&view), S_OK);
    view->AddRef();
    ASSERT_EQ(c->GetXlsObject(&facade), S_OK);
    facade->AddRef();
    ASSERT_EQ(CreateXlsFromVBA(IID_IXlsFromVBA, reinterpret_cast<void **>(&addIn)), S_OK);
    // The objects a host reaches: the control, its children, the view and the facade it names,
    // and the add-in's object. Each holds a reference of ours.
    const std::vector<IUnknown *> objects = {c,    start, out,    page, setup,  option, printer,
                                             cell, attr,  canvas, view, facade, addIn};
    for (IUnknown *o : objects)
        ASSERT_NE(o, nullptr);

    size_t rows = 0, expectedRows = 0, refusedByType = 0, answeredByMember = 0;
    std::vector<std::string> withoutObject, answeredOtherwise;
    for (const LibraryTable &t : LibraryTables()) {
        IDispatch *self = nullptr;
        for (IUnknown *o : objects)
            if (o->QueryInterface(t.iid, reinterpret_cast<void **>(&self)) == S_OK)
                break;
        for (const MemberInfo &m : t.info.members) {
            if (!m.binding.invoke)
                continue;
            ++expectedRows;
            if (!self) {
                withoutObject.push_back(std::string(t.info.name) + "." + m.name);
                continue;
            }
            ++rows;
            std::vector<const ParamInfo *> in;
            for (const ParamInfo &p : m.params)
                if (!(p.flags & ParamRetval))
                    in.push_back(&p);
            // A member without parameters is given the one argument all the same.
            const size_t places = in.empty() ? 1 : in.size();
            for (const VARTYPE referred : kReferredTypes)
                for (size_t k = 0; k < places; ++k) {
                    const std::string what = std::string(t.info.name) + "." + m.name + " argument " +
                                             std::to_string(k) + " type " + std::to_string(referred);
                    std::vector<std::int64_t> storage;
                    storage.reserve(in.size());
                    std::vector<VARIANT> args(std::max<size_t>(in.size(), 1));
                    // Arguments go last one first.
                    for (size_t i = 0; i < args.size(); ++i) {
                        VARIANT &arg = args[args.size() - 1 - i];
                        if (i == k)
                            arg = MakeVariantRef(referred, nullptr);
                        else
                            arg = Given(*in[i], storage);
                    }
                    DISPID put = DISPID_PROPERTYPUT;
                    const bool isPut = m.kind == MemberKind::Put || m.kind == MemberKind::PutRef;
                    DISPPARAMS params{args.data(), isPut ? &put : nullptr, static_cast<UINT>(args.size()),
                                      isPut ? 1u : 0u};
                    VARIANT result;
                    VariantInit(&result);
                    UINT argErr = ~0u;
                    const HRESULT hr = self->Invoke(m.dispid, IID_NULL, 0, static_cast<WORD>(m.kind), &params,
                                                    &result, nullptr, &argErr);
                    VariantClear(&result);
                    if (in.empty()) {
                        EXPECT_EQ(hr, DISP_E_BADPARAMCOUNT) << what;
                    } else if (in[k]->type != VT_VARIANT) {
                        ++refusedByType;
                        if (hr != DISP_E_TYPEMISMATCH || argErr != args.size() - 1 - k)
                            answeredOtherwise.push_back(what);
                    } else {
                        ++answeredByMember;
                    }
                }
        }
        if (self)
            self->Release();
    }
    EXPECT_EQ(withoutObject, std::vector<std::string>{});
    EXPECT_EQ(answeredOtherwise, std::vector<std::string>{});
    EXPECT_EQ(rows, expectedRows);
    EXPECT_GE(rows, 239u);
    EXPECT_GT(refusedByType, 0u);
    EXPECT_GT(answeredByMember, 0u);
    for (IUnknown *o : objects)
        o->Release();
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
