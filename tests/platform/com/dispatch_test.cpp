/*
 * Tests an IDispatch built from a member table. TestTable lists each member of ITestThing with its
 * vtable slot, DISPID, name, kind, parameters and a binding, and Thing answers GetIDsOfNames and
 * Invoke by handing that table to TableGetIDsOfNames and TableInvoke. DispatchDriver stands in for
 * an automation client and calls members by name or DISPID, taking arguments in declaration order.
 * The tests cover name lookup, argument order, property get and put, optional, by-reference and
 * coerced arguments, the standard error codes, and error information, which belongs to one thread
 * and can be taken only once.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{

// This identifier is only compared: Thing's QueryInterface accepts it, and the error information
// from Fail carries it.
const IID IID_ITestThing = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// It is declared after IDispatch's seven methods, so get_Name sits in slot 7 and put_Item in slot
// 15; the table's first column must follow this order.
struct ITestThing : IDispatch {
    virtual HRESULT get_Name(BSTR *name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT Add(LONG a, LONG b, LONG *sum) = 0;
    virtual HRESULT Pick(LONG first, VARIANT second, LONG *which) = 0;
    virtual HRESULT Twice(LONG *value) = 0;
    virtual HRESULT SetWindow(HANDLE_PTR window) = 0;
    virtual HRESULT Fail() = 0;
    virtual HRESULT get_Item(LONG index, VARIANT_BOOL flag, double *value) = 0;
    virtual HRESULT put_Item(LONG index, VARIANT_BOOL flag, double value) = 0;
};

const InterfaceInfo &TestTable()
{
    // Each row holds the vtable slot, the DISPID, the name, the kind, a flag, the parameters with
    // their VARTYPEs and Param flags, and the binding. A get and a put share a DISPID, as Name's
    // 100 and Item's 6 do. VtableOnly binds SetWindow without an automation invoker, so calling it
    // through Invoke gives DISP_E_MEMBERNOTFOUND.
    static const InterfaceInfo table{
        "ITestThing",
        IID_ITestThing,
        false,
        {
            {7,
             100,
             "Name",
             MemberKind::Get,
             false,
             {{"pVal", VT_BSTR | VT_BYREF, ParamOut | ParamRetval}},
             Invoke<&ITestThing::get_Name>()},
            {8, 100, "Name", MemberKind::Put, false, {{"newVal", VT_BSTR}}, Invoke<&ITestThing::put_Name>()},
            {9,
             1,
             "Add",
             MemberKind::Method,
             false,
             {{"a", VT_I4}, {"b", VT_I4}, {"sum", VT_I4 | VT_BYREF, ParamOut | ParamRetval}},
             Invoke<&ITestThing::Add>()},
            {10,
             2,
             "Pick",
             MemberKind::Method,
             false,
             {{"first", VT_I4},
              {"second", VT_VARIANT, ParamOptional},
              {"which", VT_I4 | VT_BYREF, ParamOut | ParamRetval}},
             Invoke<&ITestThing::Pick>()},
            {11,
             3,
             "Twice",
             MemberKind::Method,
             true,
             {{"value", VT_I4 | VT_BYREF, ParamIn | ParamOut}},
             Invoke<&ITestThing::Twice>()},
            {12,
             4,
             "SetWindow",
             MemberKind::Method,
             true,
             {{"window", VT_NOAUTOMATION}},
             VtableOnly(&ITestThing::SetWindow)},
            {13, 5, "Fail", MemberKind::Method, false, {}, Invoke<&ITestThing::Fail>()},
            {14,
             6,
             "Item",
             MemberKind::Get,
             false,
             {{"index", VT_I4}, {"flag", VT_BOOL}, {"value", VT_R8 | VT_BYREF, ParamOut | ParamRetval}},
             Invoke<&ITestThing::get_Item>()},
            {15,
             6,
             "Item",
             MemberKind::Put,
             false,
             {{"index", VT_I4}, {"flag", VT_BOOL}, {"value", VT_R8}},
             Invoke<&ITestThing::put_Item>()},
        }};
    return table;
}

// AddRef and Release always return 1: each Thing lives on a test's stack, so no count decides its
// life.
class Thing final : public ITestThing
{
  public:
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        // All three identifiers return the same ITestThing pointer.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ITestThing) {
            *object = static_cast<ITestThing *>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT *count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        return TableGetIDsOfNames(TestTable(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   UINT *argErr) override
    {
        return TableInvoke(TestTable(), static_cast<ITestThing *>(this), id, flags, params, result, excep,
                           argErr);
    }
    HRESULT get_Name(BSTR *name) override { return *name = BstrFromUtf8(name_), S_OK; }
    HRESULT put_Name(BSTR name) override { return name_ = Utf8FromBstr(name), S_OK; }
    // b is scaled so argument order shows: 3 and 4 give 4003, and swapped they would give 3004.
    HRESULT Add(LONG a, LONG b, LONG *sum) override { return *sum = a - 0 + b * 1000, S_OK; }
    HRESULT Pick(LONG first, VARIANT second, LONG *which) override
    {
        // The type is recorded so a test can see how a missing optional arrived.
        secondType = second.vt;
        *which = first;
        return S_OK;
    }
    HRESULT Twice(LONG *value) override { return *value *= 2, S_OK; }
    HRESULT SetWindow(HANDLE_PTR window) override { return window_ = window, S_OK; }
    HRESULT Fail() override
    {
        // Returns E_NOTIMPL and leaves error information for this thread naming IID_ITestThing.
        // Through Invoke the caller gets DISP_E_EXCEPTION, carrying that code and text.
        return ReportError(E_NOTIMPL, IID_ITestThing, u"Thing", u"Fail はまだありません");
    }
    HRESULT get_Item(LONG index, VARIANT_BOOL flag, double *value) override
    {
        *value = index + (flag ? 0.5 : 0);
        return S_OK;
    }
    HRESULT put_Item(LONG index, VARIANT_BOOL flag, double value) override
    {
        // Each argument lands in its own digits: index 2, flag true and value 1.25 give 200 + 10 +
        // 1.25 = 211.25.
        lastPut = index * 100 + (flag ? 10 : 0) + value;
        return S_OK;
    }

    std::string name_;
    HANDLE_PTR window_ = 0;
    // It starts at a value no tested call passes, so a check can tell whether Pick ran.
    VARTYPE secondType = 0xffff;
    double lastPut = 0;
};

TEST(DispatchTable, RowsSitInTheSlotsOfTheDeclaration)
{
    for (const MemberInfo &m : TestTable().members) {
        SCOPED_TRACE(m.name);
        // The row's slot must equal the binding's slot; a row out of step would call a different
        // method.
        EXPECT_EQ(m.binding.vtableSlot, m.slot);
        if (m.binding.invoke) {
            EXPECT_EQ(static_cast<size_t>(m.binding.arity), m.params.size());
        }
    }
}

TEST(DispatchTable, NamesAreFoundWithoutCaseParametersByPosition)
{
    Thing thing;
    std::u16string member = u"aDD", p1 = u"B", p2 = u"nope";
    LPOLESTR names[] = {member.data(), p1.data(), p2.data()};
    DISPID ids[3];
    // Lookup ignores case, so aDD finds Add's DISPID 1. The names after it are parameters and get
    // their positions, so B, Add's second parameter, gets 1.
    EXPECT_EQ(thing.GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);
    // One unknown parameter name fails the whole lookup, yet its entry is still written as
    // DISPID_UNKNOWN.
    EXPECT_EQ(thing.GetIDsOfNames(IID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    std::u16string unknown = u"Subtract";
    LPOLESTR one[] = {unknown.data()};
    EXPECT_EQ(thing.GetIDsOfNames(IID_NULL, one, 1, 0, ids), DISP_E_UNKNOWNNAME);
}

TEST(DispatchTable, ArgumentsArriveInDeclarationOrderAndPropertiesRoundTrip)
{
    Thing thing;
    DispatchDriver driver(&thing);
    VariantHolder sum;
    // The arguments are given in declaration order, so a is 3 and b is 4, which gives 4003.
    ASSERT_EQ(driver.Call("Add", {MakeVariant(LONG(3)), MakeVariant(LONG(4))}, &sum), S_OK);
    EXPECT_EQ(sum.get().vt, VT_I4);
    EXPECT_EQ(sum.get().lVal, 4003);

    VariantHolder name(MakeVariant("写真台帳.xls"));
    ASSERT_EQ(driver.Put("name", name.get()), S_OK);
    VariantHolder back;
    ASSERT_EQ(driver.Get("Name", &back), S_OK);
    ASSERT_EQ(back.get().vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(back.get().bstrVal), "写真台帳.xls");

    // A property with arguments: the put value is the named argument, the rest come reversed.
    ASSERT_EQ(driver.Put("Item", MakeVariant(1.25)), DISP_E_BADPARAMCOUNT);
    DISPID item;
    ASSERT_EQ(driver.IdOf("Item", item), S_OK);
    ASSERT_EQ(driver.InvokeId(item, DISPATCH_PROPERTYPUT,
                              {MakeVariant(LONG(2)), MakeVariantBool(true), MakeVariant(1.25)}, nullptr),
              S_OK);
    EXPECT_DOUBLE_EQ(thing.lastPut, 211.25);
    VariantHolder value;
    ASSERT_EQ(driver.Get("Item", &value, {MakeVariant(LONG(7)), MakeVariantBool(true)}), S_OK);
    // 7 plus 0.5 for flag true.
    EXPECT_DOUBLE_EQ(value.get().dblVal, 7.5);
}

TEST(DispatchTable, OptionalsAreMissingByReferenceWritesBackCoercionApplies)
{
    Thing thing;
    DispatchDriver driver(&thing);
    VariantHolder which;
    ASSERT_EQ(driver.Call("Pick", {MakeVariant(LONG(9))}, &which), S_OK);
    // A missing optional arrives as VT_ERROR, the automation mark for an argument that was not
    // given.
    EXPECT_EQ(thing.secondType, VT_ERROR);
    EXPECT_EQ(which.get().lVal, 9);
    // Texts and floats become longs as automation converts them (half to even).
    VariantHolder text(MakeVariant(" 12"));
    // The text with a leading space converts to 12 for first. The second argument keeps its VT_I4
    // because that parameter is VT_VARIANT.
    ASSERT_EQ(driver.Call("Pick", {text.get(), MakeVariant(LONG(1))}, &which), S_OK);
    EXPECT_EQ(which.get().lVal, 12);
    EXPECT_EQ(thing.secondType, VT_I4);
    ASSERT_EQ(driver.Call("Pick", {MakeVariant(2.5)}, &which), S_OK);
    EXPECT_EQ(which.get().lVal, 2);

    LONG n = 21;
    // The by-reference argument points at n, so Twice doubles n itself: 21 becomes 42.
    ASSERT_EQ(driver.Call("Twice", {MakeVariantRef(VT_I4, &n)}), S_OK);
    EXPECT_EQ(n, 42);
}

TEST(DispatchTable, StandardCodesForBadCalls)
{
    Thing thing;
    DispatchDriver driver(&thing);
    VariantHolder text(MakeVariant("abc"));
    struct Case {
        const char *what;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    LONG n = 0;
    // A by-reference parameter takes only a reference of its exact type: neither a plain value nor
    // a VT_I2 reference is converted. 1e12 lies beyond the LONG range, so it overflows.
    const std::vector<Case> cases = {
        {"too few", [&] { return driver.Call("Add", {MakeVariant(LONG(1))}); }, DISP_E_BADPARAMCOUNT},
        {"too many",
         [&] {
             return driver.Call("Add", {MakeVariant(LONG(1)), MakeVariant(LONG(1)), MakeVariant(LONG(1))});
         },
         DISP_E_BADPARAMCOUNT},
        {"text for a number",
         [&] {
             return driver.Call("Add", {MakeVariant(LONG(1)), text.get()});
         },
         DISP_E_TYPEMISMATCH},
        {"out of range",
         [&] {
             return driver.Call("Add", {MakeVariant(1e12), MakeVariant(LONG(1))});
         },
         DISP_E_OVERFLOW},
        {"by value for by reference", [&] { return driver.Call("Twice", {MakeVariant(LONG(1))}); },
         DISP_E_TYPEMISMATCH},
        {"wrong reference type", [&] { return driver.Call("Twice", {MakeVariantRef(VT_I2, &n)}); },
         DISP_E_TYPEMISMATCH},
        {"vtable only", [&] { return driver.Call("SetWindow", {MakeVariant(LONG(1))}); },
         DISP_E_MEMBERNOTFOUND},
        {"put of a method", [&] { return driver.Put("Add", MakeVariant(LONG(1))); }, DISP_E_MEMBERNOTFOUND},
        {"unknown identifier", [&] { return driver.InvokeId(999, DISPATCH_METHOD, {}, nullptr); },
         DISP_E_MEMBERNOTFOUND},
        {"unknown name", [&] { return driver.Call("Nothing"); }, DISP_E_UNKNOWNNAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
    }
    // The position reported is the argument's index in the reversed block.
    driver.Call("Add", {text.get(), MakeVariant(LONG(1))});
    // "abc" is the first of two arguments, so in the reversed block it sits at 1.
    EXPECT_EQ(driver.LastArgError(), 1u);
}

TEST(DispatchTable, AFailingMemberReportsItsErrorInformation)
{
    Thing thing;
    DispatchDriver driver(&thing);
    // Invoke turns the member's failure into DISP_E_EXCEPTION, and the driver keeps the code and
    // description from the error information.
    EXPECT_EQ(driver.Call("Fail"), DISP_E_EXCEPTION);
    EXPECT_EQ(driver.LastScode(), E_NOTIMPL);
    EXPECT_EQ(driver.LastDescription(), "Fail はまだありません");
    // Through the vtable the member's own code comes back and the error object is there.
    EXPECT_EQ(thing.Fail(), E_NOTIMPL);
    IErrorInfo *info = nullptr;
    // GetErrorInfo hands the object over and clears it, so the second call below finds none.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    GUID guid;
    info->GetGUID(&guid);
    EXPECT_EQ(guid, IID_ITestThing);
    info->Release();
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE); // taken once
}

TEST(ErrorInformation, BelongsToTheThreadThatSetIt)
{
    ReportError(E_FAIL, GUID_NULL, u"", u"here");
    std::thread([] {
        IErrorInfo *info = nullptr;
        // Another thread finds no error information.
        EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    }).join();
    IErrorInfo *info = nullptr;
    // The thread that set the error information still has it, and taking it here leaves this
    // thread with none for later tests.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    info->Release();
}

} // namespace
