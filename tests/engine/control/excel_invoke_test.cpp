// Calls by name into the spreadsheet application: what reaches IDispatch for each argument code,
// the property-put convention, result conversion, and the wrappers' failures; the detection of
// an installed application class.
#include "engine/control/spreadsheet/ExcelAutomation.h"
#include "platform/registry/registry.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

// Records what one Invoke received and answers as scripted.
struct Probe final : IDispatch {
    // This fake IDispatch keeps the last call's flags, arguments and named ids, and counts its
    // name lookups and invokes. It answers with answer and invokeResult.
    int nameCalls = 0, invokes = 0;
    std::vector<std::u16string> names;
    WORD flags = 0;
    std::vector<VARIANT> args; // as received: last argument first
    std::vector<DISPID> named;
    std::vector<std::string> texts; // the text arguments, read while they live
    bool resultAsked = false;
    VARIANT answer{};
    HRESULT invokeResult = S_OK;
    bool deferred = false, filled = false;
    ULONG refs = 1;

    // Any interface asked for is answered with this object. Release only counts references and
    // never deletes, because every Probe lives on the stack.
    HRESULT QueryInterface(REFIID, void **o) override { return *o = this, AddRef(), S_OK; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT *c) override { return *c = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *n, UINT count, LCID, DISPID *ids) override
    {
        ++nameCalls;
        for (UINT i = 0; i < count; ++i) {
            names.push_back(n[i]);
            // Ids are handed out by position: the member name gets 10 and the first named argument
            // 11, which is where the expected {11} comes from.
            ids[i] = 10 + static_cast<DISPID>(i);
        }
        return S_OK;
    }
    // Serves as the deferred filler for EXCEPINFO. When the caller runs it, it sets scode to
    // E_ABORT.
    static HRESULT FillIn(EXCEPINFO *e)
    {
        e->scode = E_ABORT;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD f, DISPPARAMS *p, VARIANT *r, EXCEPINFO *e,
                   UINT *argErr) override
    {
        ++invokes;
        flags = f;
        args.assign(p->rgvarg, p->rgvarg + p->cArgs);
        named.assign(p->rgdispidNamedArgs, p->rgdispidNamedArgs + p->cNamedArgs);
        for (const VARIANT &a : args)
            if (a.vt == VT_BSTR)
                texts.push_back(Utf8FromBstr(a.bstrVal));
        resultAsked = r != nullptr;
        // Each call must hand in an argument-error index that is already set to -1.
        EXPECT_EQ(*argErr, static_cast<UINT>(-1));
        if (r)
            VariantCopy(r, &answer);
        if (deferred)
            e->pfnDeferredFillIn = &FillIn;
        return invokeResult;
    }
};

TEST(InvokeByName, ArgumentsReachTheObjectAsTheirCodesSay)
{
    Probe p;
    const CY money{15000};
    VARIANT whole = MakeVariant(LONG(77));
    const char codes[] = {VT_I2, VT_I4,      VT_R4,  VT_R8,    VT_BOOL, VT_BSTR,
                          VT_CY, VT_VARIANT, VT_UI1, VT_ERROR, 0};
    // The argument codes end at the 0 terminator, ten in all. The value 0x12345 sent as VT_I2
    // keeps only its low 16 bits (0x2345), and 0x1FF sent as VT_UI1 keeps 0xFF. The value 5 sent
    // as VT_BOOL becomes VARIANT_TRUE. VT_CY and VT_VARIANT take pointers to the value.
    ASSERT_EQ(InvokeByName(&p, u"M", DISPATCH_METHOD, 0, nullptr, nullptr, 0, codes,
                           {0x12345, 7, 2.5, 0.125, 5, u"テキスト", static_cast<const void *>(&money),
                            static_cast<const void *>(&whole), 0x1FF, int(DISP_E_PARAMNOTFOUND)}),
              S_OK);
    ASSERT_EQ(p.args.size(), 10u);
    // IDispatch order: the first argument comes last.
    const VARIANT *a = &p.args.back();
    EXPECT_EQ(a[0].vt, VT_I2);
    EXPECT_EQ(a[0].iVal, 0x2345);
    EXPECT_EQ(a[-1].lVal, 7);
    EXPECT_EQ(a[-2].vt, VT_R4);
    EXPECT_EQ(a[-2].fltVal, 2.5f);
    EXPECT_EQ(a[-3].dblVal, 0.125);
    EXPECT_EQ(a[-4].vt, VT_BOOL);
    EXPECT_EQ(a[-4].boolVal, VARIANT_TRUE);
    EXPECT_EQ(p.texts, std::vector<std::string>{"テキスト"});
    EXPECT_EQ(a[-6].cyVal.int64, 15000);
    EXPECT_EQ(a[-7].vt, VT_I4);
    // A VT_VARIANT argument arrives as the variant it pointed to, here the VT_I4 77, rather than
    // as a reference to it.
    EXPECT_EQ(a[-7].lVal, 77);
    EXPECT_EQ(a[-8].bVal, 0xFF);
    EXPECT_EQ(a[-9].scode, DISP_E_PARAMNOTFOUND);
    EXPECT_FALSE(p.resultAsked);
    EXPECT_EQ(p.flags, DISPATCH_METHOD);
}

TEST(InvokeByName, RefusalsAndNamedArguments)
{
    struct Case {
        const char *what;
        UINT namedCount;
        WORD flags;
        const char *codes;
        std::vector<ByNameArg> args;
        HRESULT expected;
        int invokes;
        std::vector<DISPID> named;
    };
    // Only two of the 33 name slots are set. The first case shows that a count over 32 is refused
    // before any name is looked up.
    static const char16_t *const names[33] = {u"After", u"Before"};
    const char i4[] = {VT_I4, 0};
    const char r4[] = {VT_R4, 0};
    const char bad[] = {99, 0};
    // Every refused case fails before Invoke is reached. A property put sends DISPID_PROPERTYPUT
    // as its only named id, whatever namedCount is given.
    const Case cases[] = {
        {"33 named arguments", 33, DISPATCH_METHOD, nullptr, {}, DISP_E_BADPARAMCOUNT, 0, {}},
        {"a method's named argument", 1, DISPATCH_METHOD, i4, {1}, S_OK, 1, {11}},
        {"a put sends only the put id", 2, DISPATCH_PROPERTYPUT, i4, {1}, S_OK, 1, {DISPID_PROPERTYPUT}},
        {"an integer where a float is read", 0, DISPATCH_METHOD, r4, {1}, DISP_E_TYPEMISMATCH, 0, {}},
        {"an unknown code", 0, DISPATCH_METHOD, bad, {1}, DISP_E_BADVARTYPE, 0, {}},
        {"fewer values than codes", 0, DISPATCH_METHOD, i4, {}, DISP_E_BADPARAMCOUNT, 0, {}},
    };
    for (const Case &c : cases) {
        Probe p;
        const std::size_t n = c.args.size();
        HRESULT hr = S_OK;
        // A case with no values calls without an argument list, and the rest pass their single
        // value.
        if (n == 0)
            hr = InvokeByName(&p, u"M", c.flags, 0, nullptr, names, c.namedCount, c.codes);
        else
            hr = InvokeByName(&p, u"M", c.flags, 0, nullptr, names, c.namedCount, c.codes, {c.args[0]});
        EXPECT_EQ(hr, c.expected) << c.what;
        EXPECT_EQ(p.invokes, c.invokes) << c.what;
        if (c.invokes) {
            EXPECT_EQ(p.named, c.named) << c.what;
        }
        if (c.namedCount > 32) {
            EXPECT_EQ(p.nameCalls, 0) << c.what;
        }
    }
}

TEST(InvokeByName, ResultsAreConvertedToTheTypeAsked)
{
    struct Case {
        const char *what;
        VARIANT answer;
        VARTYPE type;
        HRESULT invokeResult;
        std::int64_t expected;
    };
    // The text "abc" converts to 0 while the call still succeeds. A Boolean true becomes 1, not
    // VARIANT_TRUE. After a failed call the output is cleared, even though the probe had copied 9
    // into it. A VT_I2 result of -2 is written as 0xFFFE.
    const Case cases[] = {
        {"text 3 as a long", MakeVariant(std::string_view("3")), VT_I4, S_OK, 3},
        {"text that is no number", MakeVariant(std::string_view("abc")), VT_I4, S_OK, 0},
        {"a Boolean as 1", MakeVariantBool(true), VT_BOOL, S_OK, 1},
        {"a failed call clears", MakeVariant(LONG(9)), VT_I4, E_FAIL, 0},
        {"a 16-bit result", MakeVariant(LONG(-2)), VT_I2, S_OK, 0xFFFE},
    };
    for (const Case &c : cases) {
        Probe p;
        p.answer = c.answer;
        p.invokeResult = c.invokeResult;
        std::int64_t out = 0;
        // The pattern 0x55555555, and 0x5555 for the 16-bit case, shows whether the output was
        // written at all.
        std::int32_t sentinel = 0x55555555;
        if (c.type == VT_I2) {
            std::uint16_t small = 0x5555;
            EXPECT_EQ(InvokeByName(&p, u"M", DISPATCH_PROPERTYGET, c.type, &small, nullptr, 0, nullptr),
                      c.invokeResult);
            out = small;
        } else {
            EXPECT_EQ(InvokeByName(&p, u"M", DISPATCH_PROPERTYGET, c.type, &sentinel, nullptr, 0, nullptr),
                      c.invokeResult)
                << c.what;
            out = sentinel;
        }
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_TRUE(p.resultAsked) << c.what;
        // This frees the answer variant once its case is done; p.answer holds the case's own
        // variant, not a copy.
        VariantClear(&p.answer);
    }
    // A failure whose exception information defers its filling has it filled.
    Probe p;
    p.invokeResult = DISP_E_EXCEPTION;
    p.deferred = true;
    VARIANT whole;
    VariantInit(&whole);
    EXPECT_EQ(InvokeByName(&p, u"M", DISPATCH_METHOD, VT_VARIANT, &whole, nullptr, 0, nullptr),
              DISP_E_EXCEPTION);
    // The result variant stays empty after the failure.
    EXPECT_EQ(whole.vt, VT_EMPTY);
}

TEST(ExcelWrappers, AnEmptyWrapperFailsWithoutCallingAndADispatchSheetIsTakenAsItIs)
{
    ExcelWorkbook book;
    // Wrappers holding nothing fail without making a call: null objects, false, and a count of -1.
    EXPECT_EQ(book.SheetByIndex(1), nullptr);
    EXPECT_FALSE(book.SaveAs(u"x", 39));
    EXPECT_EQ(book.Sheets().Count(), -1);
    ExcelSheet sheet;
    EXPECT_EQ(sheet.Cell(1, 1), nullptr);
    EXPECT_FALSE(sheet.Paste());

    Probe p;
    ExcelSheets sheets;
    VARIANT which;
    VariantInit(&which);
    which.vt = VT_DISPATCH;
    which.pdispVal = &p;
    // A VT_DISPATCH argument is taken as the sheet itself. The lookups the probe saw come only
    // from attaching to it.
    ASSERT_NE(sheets.Item(which), nullptr);
    // Attaching fetched Shapes and PageSetup from the sheet; "Item" was never asked.
    for (const std::u16string &name : p.names)
        EXPECT_NE(name, u"Item");
}

TEST(ExcelWrappers, AQuitThatIsRefusedKeepsTheApplicationForTheNextAttempt)
{
    struct Refusing final : IDispatch {
        int quits = 0;
        bool refuse = true;
        ULONG refs = 1;
        HRESULT QueryInterface(REFIID, void **o) override { return *o = this, AddRef(), S_OK; }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
        HRESULT GetTypeInfoCount(UINT *c) override { return *c = 0, S_OK; }
        HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
        // "Quit" gets id 1 and every other name id 2. Id 2 returns the object itself with an added
        // reference, so every property read gives the same object.
        HRESULT GetIDsOfNames(REFIID, LPOLESTR *n, UINT, LCID, DISPID *ids) override
        {
            *ids = std::u16string(n[0]) == u"Quit" ? 1 : 2;
            return S_OK;
        }
        HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *r, EXCEPINFO *, UINT *) override
        {
            if (id == 1)
                return ++quits, refuse ? E_FAIL : S_OK;
            if (r) {
                VariantInit(r);
                r->vt = VT_DISPATCH;
                r->pdispVal = this;
                AddRef();
            }
            return S_OK;
        }
    } app;
    // The starter hands out app with an added reference for the wrapper to give back.
    const ExcelStarter starter = [&](IDispatch **out) { return app.AddRef(), *out = &app, S_OK; };
    {
        ExcelApp excel(starter);
        ASSERT_TRUE(excel.Start());
        EXPECT_FALSE(excel.Quit());
        // After a refused Quit the wrapper still holds the application, so the second Quit can
        // reach it.
        EXPECT_TRUE(excel.Held());
        app.refuse = false;
        EXPECT_TRUE(excel.Quit());
        EXPECT_FALSE(excel.Held());
    }
    EXPECT_EQ(app.quits, 2);
    EXPECT_EQ(app.refs, 1u); // every reference taken was given back
    // The destructor asks nothing: one still held after a refusal is only let go of.
    app.refuse = true;
    {
        ExcelApp excel(starter);
        ASSERT_TRUE(excel.Start());
        EXPECT_FALSE(excel.Quit());
    }
    EXPECT_EQ(app.quits, 3);
    EXPECT_EQ(app.refs, 1u);
}

TEST(DetectExcelVersion, ReadsTheRegisteredClassesOnce)
{
    const TempFolder tmp;
    ::setenv("KESMAR_REGISTRY", (tmp.path() / "registry").c_str(), 1);
    const std::string key97 = "CLSID\\" + GuidText(CLSID_ExcelApplication97);
    const std::string key95 = "CLSID\\" + GuidText(CLSID_ExcelApplication95);
    struct Case {
        bool named, with97, with95;
        int expected;
    };
    // Nothing registered at all is the engine's own application; a name whose classes are
    // missing is no application.
    for (const Case c : {Case{true, true, true, 97}, Case{true, false, true, 95}, Case{true, false, false, 0},
                         Case{false, false, false, 97}}) {
        // Each case starts with no CLSID tree and no Excel.Application key. ForgetExcelVersion
        // then drops the kept answer, so the case is read afresh.
        registry::DeleteTree(registry::Hive::ClassesRoot, "CLSID");
        registry::DeleteTree(registry::Hive::ClassesRoot, "Excel.Application");
        if (c.named)
            registry::SetValue(registry::Hive::ClassesRoot, "Excel.Application", "", std::string("app"));
        if (c.with97)
            registry::SetValue(registry::Hive::ClassesRoot, key97, "", std::string("app"));
        if (c.with95)
            registry::SetValue(registry::Hive::ClassesRoot, key95, "", std::string("app"));
        ForgetExcelVersion();
        EXPECT_EQ(DetectExcelVersion(), c.expected);
    }
    // Kept for the process: a class registered later is not seen.
    registry::SetValue(registry::Hive::ClassesRoot, "Excel.Application", "", std::string("app"));
    ForgetExcelVersion();
    ASSERT_EQ(DetectExcelVersion(), 0);
    registry::SetValue(registry::Hive::ClassesRoot, key97, "", std::string("app"));
    // The answer 0 was kept from the line above, so the class registered in between is not seen
    // until the answer is forgotten.
    EXPECT_EQ(DetectExcelVersion(), 0);
    ForgetExcelVersion();
    ::unsetenv("KESMAR_REGISTRY");
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
