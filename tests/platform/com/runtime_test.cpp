/*
 * Tests the COM runtime layer from the host's side: variant conversion, BSTR and GUID text,
 * connection points, class factories with the module's unload count, the Caught wrapper that turns
 * exceptions into HRESULTs, and activation through the registry. Each activation test points the
 * registry at a file in its own temporary folder, so it starts from an empty registry. The loading
 * cases use the probe library built from probe_server.cpp, whose entries answer
 * CLASS_E_CLASSNOTAVAILABLE and S_FALSE. A refusal never gives those codes, so they show that the
 * library was really loaded and asked.
 */
#include "platform/com/ComPtr.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"

#include "tests/support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <pthread.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

// The layers of the property page's list (platform/com/Caught.h).
#define COM_INTERFACE_LIST "platform/com/PageInterfaces.def"
#include "platform/com/CatchMembers.h"
#undef COM_INTERFACE_LIST

namespace
{

// Each case goes through VariantChangeType; for a success, the result is read back from the member
// that matches the target type.
TEST(Variants, ConversionTable)
{
    struct Case {
        const char *what;
        VARIANT from;
        VARTYPE to;
        HRESULT hr;
        double number; // the result read as a number, for numeric targets
    };
    // A local, because the "through a reference" case points at it; that conversion must read -7
    // through the pointer.
    SHORT i2 = -7;
    // Rounding is half to even: 2.5 gives 2 and 3.5 gives 4, while -2.6 goes to the nearest, -3.
    // True converts to -1. Currency is kept scaled by 10000, so 1.25 reads as 12500. 3e9 is above
    // the LONG range, and 40000 is above 32767, the SHORT maximum.
    const std::vector<Case> cases = {
        {"double to long, half to even", MakeVariant(2.5), VT_I4, S_OK, 2},
        {"double to long, other half", MakeVariant(3.5), VT_I4, S_OK, 4},
        {"negative to long", MakeVariant(-2.6), VT_I4, S_OK, -3},
        {"long overflow", MakeVariant(3e9), VT_I4, DISP_E_OVERFLOW, 0},
        {"short overflow", MakeVariant(LONG(40000)), VT_I2, DISP_E_OVERFLOW, 0},
        {"true to long", MakeVariantBool(true), VT_I4, S_OK, -1},
        {"text to double", MakeVariant("1.5"), VT_R8, S_OK, 1.5},
        {"text True to Boolean", MakeVariant("true"), VT_BOOL, S_OK, -1},
        {"not a number", MakeVariant("1x"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"missing argument", MakeMissingArg(), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"through a reference", MakeVariantRef(VT_I2, &i2), VT_I4, S_OK, -7},
        {"currency from double", MakeVariant(1.25), VT_CY, S_OK, 12500},
        {"a text reference to nothing", MakeVariantRef(VT_BSTR, nullptr), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"an object reference to nothing", MakeVariantRef(VT_DISPATCH, nullptr), VT_DISPATCH,
         DISP_E_TYPEMISMATCH, 0},
    };
    // Each case is taken by value, and its source variant is cleared once at the end of its own
    // turn.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        VariantHolder out;
        EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), c.hr);
        if (c.hr == S_OK) {
            const VARIANT &v = out.get();
            EXPECT_EQ(v.vt, c.to);
            // Each result is widened to double, so one column of expectations serves every target:
            // dblVal, boolVal, the raw int64 of currency, or lVal for the rest.
            const double got = c.to == VT_R8     ? v.dblVal
                               : c.to == VT_BOOL ? v.boolVal
                               : c.to == VT_CY   ? double(v.cyVal.int64)
                                                 : v.lVal;
            EXPECT_EQ(got, c.number);
        }
        VariantClear(&c.from);
    }
    // Conversion to text: 0.25 must print as "0.25".
    VARIANT number = MakeVariant(0.25);
    VariantHolder text;
    ASSERT_EQ(VariantChangeType(&text, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Utf8FromBstr(text.get().bstrVal), "0.25");
}

// a and b refer to each other, so following VT_VARIANT references never reaches a value; the
// conversion has to stop and report a type mismatch.
TEST(Variants, AReferenceChainThatLoopsEndsInAnError)
{
    VARIANT a, b;
    a = MakeVariantRef(VT_VARIANT, &b);
    b = MakeVariantRef(VT_VARIANT, &a);
    VariantHolder out;
    EXPECT_EQ(VariantChangeType(&out, &a, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// 台帳 is two UTF-16 units and the emoji is a surrogate pair, so the length is 4 units and not a
// count of characters.
TEST(Strings, BstrKeepsLengthEmbeddedNulsAndJapanese)
{
    BSTR s = BstrFromUtf8("台帳😀");
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(Utf8FromBstr(s), "台帳😀");
    SysFreeString(s);
    const OLECHAR withNul[] = {u'a', 0, u'b'};
    // All three units are kept, including the embedded NUL, and s[3] is the terminator just past
    // the length.
    s = SysAllocStringLen(withNul, 3);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);
    // A null source gives a null BSTR, and a null BSTR has length 0.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(Guids, TextFormRoundTripsAndRejectsNearMisses)
{
    GUID g;
    // Lower-case text is accepted; GuidText writes upper-case hex inside braces.
    ASSERT_TRUE(GuidFromText("{1cf2b120-547d-101b-8e65-08002b2bd119}", g));
    EXPECT_EQ(g, IID_IErrorInfo);
    EXPECT_EQ(GuidText(g), "{1CF2B120-547D-101B-8E65-08002B2BD119}");
    // The near misses are: no braces, one digit short, a non-hex digit, and an underscore in place
    // of a hyphen.
    for (const char *bad :
         {"1CF2B120-547D-101B-8E65-08002B2BD119", "{1CF2B120-547D-101B-8E65-08002B2BD11}",
          "{1CF2B120-547D-101B-8E65-08002B2BD11G}", "{1CF2B120_547D-101B-8E65-08002B2BD119}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(GuidFromText(bad, g));
    }
    // 38 characters plus the terminator need 39 units; the call returns that count, and with a
    // buffer of 38 it returns 0.
    OLECHAR text[39];
    EXPECT_EQ(StringFromGUID2(IID_IDispatch, text, 39), 39);
    CLSID back;
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, IID_IDispatch);
    EXPECT_EQ(StringFromGUID2(IID_IDispatch, text, 38), 0);
}

// A container with one connection point, for the point's own behaviour.
class Container final : public IConnectionPointContainer
{
  public:
    // An interface id made up for this test; it is the only one FindConnectionPoint answers.
    const IID events{0xABCDEF01, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    ConnectionPoint point{*this, events};
    // The container lives on the stack, so Release only counts down and never deletes.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints **) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **p) override
    {
        // FindPointIn picks the listed point whose IID matches; any other IID gives
        // CONNECT_E_NOCONNECTION.
        return FindPointIn({&point}, iid, p);
    }
};

TEST(ConnectionPoints, SinksReceiveEventsInOrderAndWriteThroughReferences)
{
    Container container;
    std::vector<std::string> calls;
    // The first sink reads args[0] and writes VARIANT_TRUE through the by-reference bool in
    // args[1].
    EventSink *first = EventSink::Create(container.events, [&](DISPID id, std::vector<VARIANT *> &args) {
        calls.push_back("first " + std::to_string(id) + " " + std::to_string(args[0]->lVal));
        *args[1]->pboolVal = VARIANT_TRUE;
    });
    EventSink *second = EventSink::Create(container.events, [&](DISPID id, std::vector<VARIANT *> &) {
        calls.push_back("second " + std::to_string(id));
    });
    IConnectionPoint *point = nullptr;
    ASSERT_EQ(container.FindConnectionPoint(container.events, &point), S_OK);
    EXPECT_EQ(container.FindConnectionPoint(IID_IPropertyNotifySink, &point), CONNECT_E_NOCONNECTION);
    // The lookup is asked again after the failed one. The two successful lookups are matched by
    // the two Release calls at the end.
    ASSERT_EQ(container.FindConnectionPoint(container.events, &point), S_OK);
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(point->Advise(first, &c1), S_OK);
    ASSERT_EQ(point->Advise(second, &c2), S_OK);
    // Each Advise gets its own cookie, and Unadvise later removes exactly that sink.
    EXPECT_NE(c1, c2);

    VARIANT_BOOL stop = VARIANT_FALSE;
    // Sinks are called in the order they were advised. The first one writes through the reference
    // into stop, so the caller sees the change.
    container.point.FireEvent(151, {MakeVariant(LONG(5)), MakeVariantRef(VT_BOOL, &stop)});
    EXPECT_EQ(stop, VARIANT_TRUE);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 151 5", "second 151"}));

    EXPECT_EQ(point->Unadvise(c1), S_OK);
    // A cookie works only once; a second Unadvise finds no connection.
    EXPECT_EQ(point->Unadvise(c1), CONNECT_E_NOCONNECTION);
    calls.clear();
    container.point.FireEvent(150, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"second 150"}));

    // A sink that does not answer the events' interface cannot connect.
    EventSink *other = EventSink::Create(IID_IPropertyNotifySink, nullptr);
    DWORD c3 = 0;
    // This sink was made for IPropertyNotifySink rather than the events interface, so Advise
    // refuses it.
    EXPECT_EQ(point->Advise(other, &c3), CONNECT_E_CANNOTCONNECT);
    other->Release();
    point->Release();
    point->Release();
    first->Release();
    second->Release();
}

// Shared by every factory test. CanUnloadNow answers S_OK only when no object is alive and no
// server lock is held.
ComModule testModule;
struct Plain final : IUnknown {
    // Ties Plain's count to testModule, so while a Plain is alive the module reports S_FALSE.
    ObjectRefCount refs{testModule};
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        if (iid != IID_IUnknown)
            return *o = nullptr, E_NOINTERFACE;
        *o = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs.Add(); }
    ULONG Release() override
    {
        const ULONG left = refs.Drop();
        if (!left)
            delete this;
        return left;
    }
};
// The Release right after QueryInterface gives up the creation's reference. After the caller's one
// Release, the module can unload again.
HRESULT MakePlain(REFIID iid, void **object)
{
    auto *p = new Plain;
    const HRESULT hr = p->QueryInterface(iid, object);
    p->Release();
    return hr;
}

TEST(ClassFactories, CountOnTheModuleAndRefuseAggregation)
{
    ClassFactory factory(testModule, &MakePlain);
    EXPECT_EQ(testModule.CanUnloadNow(), S_OK);
    IUnknown *object = nullptr;
    ASSERT_EQ(factory.CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&object)), S_OK);
    EXPECT_EQ(testModule.CanUnloadNow(), S_FALSE);
    object->Release();
    EXPECT_EQ(testModule.CanUnloadNow(), S_OK);
    // LockServer(1) holds the module even with no object alive; LockServer(0) gives the hold back.
    factory.LockServer(1);
    EXPECT_EQ(testModule.CanUnloadNow(), S_FALSE);
    factory.LockServer(0);
    // The outer object only serves as a non-null outer. The factory must refuse aggregation and
    // null the out pointer.
    Plain outer;
    EXPECT_EQ(factory.CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void **>(&object)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // Plain answers only IID_IUnknown, so MakePlain's QueryInterface refusal reaches the caller.
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void **>(&object)),
              E_NOINTERFACE);
}

// Classes that cannot be made: a part is made, then the making throws.
HRESULT MakeButRunOutOfMemory(REFIID, void **)
{
    // The part is owned by a ComPtr, so unwinding releases it. That is why the module's count is
    // back to zero afterwards.
    const auto part = ComPtr<Plain>::Adopt(new Plain);
    throw std::bad_alloc();
}
HRESULT MakeButFail(REFIID, void **)
{
    const auto part = ComPtr<Plain>::Adopt(new Plain);
    throw std::runtime_error("the making failed");
}

// No exception leaves CreateInstance through its vtable: the host gets a code and no object, and
// what the making had made is given back.
TEST(ClassFactories, AClassThatCannotBeMadeAnswersACodeAndLeavesNothing)
{
    // bad_alloc must map to E_OUTOFMEMORY, and any other exception to E_UNEXPECTED.
    for (const auto &[create, answer] :
         {std::pair{&MakeButRunOutOfMemory, E_OUTOFMEMORY}, std::pair{&MakeButFail, E_UNEXPECTED}}) {
        ClassFactory factory(testModule, create);
        // object starts non-null, so the test can see CreateInstance clear it.
        IUnknown *object = reinterpret_cast<IUnknown *>(&factory);
        HRESULT r = S_OK;
        EXPECT_NO_THROW(
            r = factory.CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&object)));
        EXPECT_EQ(r, answer);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(testModule.CanUnloadNow(), S_OK);
    }
}

// A page whose members fail each its own way; a class may say what its members answer then.
class FailingPage : public IPropertyPage
{
  public:
    HRESULT QueryInterface(REFIID, void **o) override { return *o = nullptr, E_NOINTERFACE; }
    // The counts are fixed; the page's lifetime is its scope.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SetPageSite(IPropertyPageSite *) override { throw std::bad_alloc(); }
    HRESULT SetObjects(ULONG, IUnknown **) override { throw std::runtime_error("the member's own fault"); }
    // pthread_exit ends the calling thread from inside the member, for the last part of the test.
    HRESULT Activate(void *) override { pthread_exit(nullptr); }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return E_FAIL; }
};
struct SayingPage : FailingPage {
    // A class may give this hook. SayingPage turns E_UNEXPECTED into its own code and lets every
    // other code pass unchanged.
    HRESULT Thrown(HRESULT code) { return code == E_UNEXPECTED ? HRESULT(0xA00000CE) : code; }
};

// Every member of a listed interface answers what its class says of an exception, or the code of
// a standard face; a member that did not throw answers its own; a thread that ends in a member ends.
TEST(Caught, AMemberThatThrowsAnswersACodeAndAThreadThatEndsInOneEnds)
{
    // The wrapper makes each IPropertyPage member answer a code when the member throws. Members
    // that return normally keep their own results, as IsPageDirty and Apply show.
    Caught<FailingPage, IPropertyPage> page;
    IPropertyPage *face = &page;
    HRESULT r = S_OK;
    EXPECT_NO_THROW(r = face->SetPageSite(nullptr));
    EXPECT_EQ(r, E_OUTOFMEMORY);
    EXPECT_NO_THROW(r = face->SetObjects(0, nullptr));
    EXPECT_EQ(r, E_UNEXPECTED);
    EXPECT_EQ(face->IsPageDirty(), S_FALSE);
    EXPECT_EQ(face->Apply(), E_FAIL);
    Caught<SayingPage, IPropertyPage> saying;
    EXPECT_EQ(static_cast<IPropertyPage &>(saying).SetObjects(0, nullptr), HRESULT(0xA00000CE));
    // Thrown changes only E_UNEXPECTED, so bad_alloc still gives E_OUTOFMEMORY.
    EXPECT_EQ(static_cast<IPropertyPage &>(saying).SetPageSite(nullptr), E_OUTOFMEMORY);

    // unwound proves the thread's stack was unwound through the wrapper, because mark's destructor
    // ran. returned proves the call never came back.
    bool unwound = false, returned = false;
    std::thread ending([&] {
        const struct Unwound {
            bool &flag;
            ~Unwound() { flag = true; }
        } mark{unwound};
        face->Activate(nullptr);
        returned = true;
    });
    ending.join();
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(returned);
}

class Activation : public ::testing::Test
{
  protected:
    // The registry file lives in this test's temporary folder.
    void SetUp() override { ::setenv("KESMAR_REGISTRY", (dir_ / "registry").c_str(), 1); }
    void TearDown() override { ::unsetenv("KESMAR_REGISTRY"); }
    TempFolder tmp_;
    // Declared after tmp_, so the folder already exists when dir_ is set.
    std::filesystem::path dir_ = tmp_.path();
    const CLSID clsid{0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
};

TEST_F(Activation, ProgIdsFollowCurVerAndEndOnLoops)
{
    registry::Update([&](registry::Tree &t) {
        t.classesRoot.Make("Thing.Thing\\CLSID").values[""] = GuidText(clsid);
        t.classesRoot.Make("Thing.Thing.1\\CurVer").values[""] = std::string("Thing.Thing");
        t.classesRoot.Make("Loop.A\\CurVer").values[""] = std::string("Loop.B");
        t.classesRoot.Make("Loop.B\\CurVer").values[""] = std::string("Loop.A");
        return true;
    });
    CLSID got;
    // ProgIDs match without regard to case. Thing.Thing.1 follows its CurVer to Thing.Thing, which
    // gives the clsid.
    EXPECT_EQ(CLSIDFromProgID(u"thing.thing", &got), S_OK);
    EXPECT_EQ(got, clsid);
    // Reset, so the second success is shown to write the result.
    got = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(u"Thing.Thing.1", &got), S_OK);
    EXPECT_EQ(got, clsid);
    // Loop.A and Loop.B name each other through CurVer; resolving them must end with
    // CO_E_CLASSSTRING instead of looping.
    EXPECT_EQ(CLSIDFromProgID(u"Loop.A", &got), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"Nothing", &got), CO_E_CLASSSTRING);
}

TEST_F(Activation, OnlyAnAbsolutePathFromATrustedFileIsLoaded)
{
    auto setPath = [&](const std::string &path) {
        registry::SetValue(registry::Hive::ClassesRoot, "CLSID\\" + GuidText(clsid) + "\\InprocServer32", "",
                           path);
    };
    // With nothing registered, creation answers REGDB_E_CLASSNOTREG.
    IUnknown *object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              REGDB_E_CLASSNOTREG);
    // A relative path is refused as a bad path, the registry and the path it holds named.
    setPath("libm.so.6");
    // Cleared, so the description read next comes from this call alone.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              CO_E_BAD_PATH);
    const std::string described = TakeErrorDescription();
    EXPECT_EQ(described, "the registry " + (dir_ / "registry").string() + " names the library of class " +
                             GuidText(clsid) +
                             " as \"libm.so.6\", not by its full path, so it is not loaded: register the "
                             "library again by its full path");
    // A library that is not there is named with the entry that names it.
    const std::string missing = (dir_ / "missing.so").string();
    setPath(missing);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              HRESULT_MOD_NOT_FOUND);
    // The description names the registry file, the key path and the system's own message for the
    // missing file.
    EXPECT_EQ(TakeErrorDescription(), "the registry " + (dir_ / "registry").string() + ", at CLSID\\" +
                                          GuidText(clsid) + "\\InprocServer32, names the library \"" +
                                          missing + "\", which is not there (" + missing +
                                          ": No such file or directory): install it again, or register the "
                                          "library where it is");
    ::chmod((dir_ / "registry").c_str(), 0666);
    // Once the registry file can be written by everyone, its entries are ignored, so the class
    // counts as not registered.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

// The registry's path is loaded only when no one but this user and root could have put the
// library there or could swap it; a refusal is "class not registered", with the reason in the
// error information. The probe library answers CLASS_E_CLASSNOTAVAILABLE (and S_FALSE to
// registration) once loaded, which no refusal gives.
TEST_F(Activation, ALibraryIsLoadedOnlyFromWhereNoOneElseCanChangeIt)
{
    struct Case {
        const char *what;
        mode_t folderMode, fileMode;
        bool othersFile; // the file belongs to the "nobody" user (only root can do that)
        bool loaded;
        // The path asked for is the nobody user's link in the folder, to a library of the user's
        // in a closed folder beside it.
        bool othersLink = false;
    };
    // A sticky folder (01777) is accepted only when the library belongs to the user; a non-sticky
    // 0777 folder, a 0666 file or another owner are refused.
    const Case cases[] = {
        {"a closed folder", 0755, 0755, false, true},
        {"a folder everyone may write", 0777, 0755, false, false},
        {"a sticky folder everyone may write, the file the user's", 01777, 0755, false, true},
        {"a sticky folder everyone may write, the file another user's", 01777, 0755, true, false},
        {"a file everyone may write", 0755, 0666, false, false},
        {"another user's file in a closed folder", 0755, 0755, true, false},
        {"another user's link in a sticky folder to the user's library", 01777, 0755, false, false, true},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a file or link to user 65534 needs root, so those cases are skipped otherwise.
        if ((c.othersFile || c.othersLink) && ::geteuid() != 0) {
            std::printf("skipped (only root can give a file away): %s\n", c.what);
            continue;
        }
        // A new path each time: a library once loaded stays loaded under its path.
        const std::filesystem::path folder = dir_ / ("place" + std::to_string(index++));
        // For the link case the library itself sits in a separate "-target" folder that stays at
        // 0755. Only the link lies in the sticky folder.
        const std::filesystem::path copyFolder =
            c.othersLink ? std::filesystem::path(folder.string() + "-target") : folder;
        const std::filesystem::path copy = copyFolder / "probe.so";
        std::filesystem::create_directory(folder);
        std::filesystem::create_directory(copyFolder);
        // PROBE_SERVER is the path of the built probe library.
        std::filesystem::copy_file(PROBE_SERVER, copy);
        ASSERT_EQ(::chmod(copy.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        if (c.othersFile) {
            ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
        }
        const std::filesystem::path library = c.othersLink ? folder / "link.so" : copy;
        if (c.othersLink) {
            std::filesystem::create_symlink(copy, library);
            // lchown changes the owner of the link itself, not of the library it points to.
            ASSERT_EQ(::lchown(library.c_str(), 65534, 65534), 0);
        }
        registry::SetValue(registry::Hive::ClassesRoot, "CLSID\\" + GuidText(clsid) + "\\InprocServer32", "",
                           library.string());

        SetErrorInfo(0, nullptr);
        IUnknown *object = nullptr;
        const HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                 reinterpret_cast<void **>(&object));
        EXPECT_EQ(object, nullptr);
        const std::string described = TakeErrorDescription();
        std::string why;
        // Registration must apply the same checks as creation; the reason for a refusal comes back
        // in why.
        const HRESULT registered = RegisterServerLibrary(library.string(), false, &why);
        if (c.loaded) {
            // Only a loaded probe answers these codes, and a success leaves no error description.
            EXPECT_EQ(created, CLASS_E_CLASSNOTAVAILABLE);
            EXPECT_EQ(described, "");
            EXPECT_EQ(registered, S_FALSE) << why;
            continue;
        }
        EXPECT_EQ(created, REGDB_E_CLASSNOTREG);
        EXPECT_EQ(registered, REGDB_E_CLASSNOTREG);
        // The reason is chosen case by case. A file or link of user 65534 names its owner. A 0777
        // folder names the folder. The remaining refusal, a 0666 file, names the library.
        const std::string reason = c.othersFile || c.othersLink ? library.string() + " belongs to user 65534"
                                   : c.folderMode == 0777 ? folder.string() + " may be written by others"
                                                          : library.string() + " may be written by others";
        EXPECT_NE(described.find(reason), std::string::npos) << described;
        EXPECT_NE(why.find(reason), std::string::npos) << why;
    }
}

} // namespace
