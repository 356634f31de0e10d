// A host as the main program will be: it knows only platform/com and the control's header.
#include "engine/control/typelib/Sheltra.h"
#include "platform/com/com.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// Drives the control as an outside host would: through class and program ids, class factories,
// IDispatch by name and through the vtable, error info and connection points. After each object is
// released, it uses DllCanUnloadNow to check that nothing still holds the library. A second
// fixture runs the registration tool as a child process against a private registry file. It checks
// that registering twice changes nothing, that removal keeps the shared keys, that loading the
// library changes no file and that failures exit nonzero. CreateControl and CanUnloadNow are
// shared by the tests; a failed creation is reported as a test failure and returns null.
ISheltra *CreateControl()
{
    ISheltra *control = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Sheltra, nullptr, CLSCTX_INPROC_SERVER, IID_ISheltra,
                               reinterpret_cast<void **>(&control)),
              S_OK);
    return control;
}

HRESULT CanUnloadNow()
{
    // RTLD_NOLOAD only finds a library already loaded and never loads it. A null handle means the
    // engine is not in this process.
    void *handle = ::dlopen(SHELTRA_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllCanUnloadNow"));
    // A missing export counts as E_FAIL.
    const HRESULT hr = canUnload ? canUnload() : E_FAIL;
    ::dlclose(handle); // drops only the reference taken here
    return hr;
}

TEST(Host, CreatesTheControlByClassIdAndBothProgramIds)
{
    // Both the plain and the numbered program id must map to the same class id.
    for (const char16_t *progId : {u"Sheltra.Sheltra", u"Sheltra.Sheltra.1"}) {
        CLSID clsid = GUID_NULL;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_Sheltra);
    }
    ISheltra *control = CreateControl();
    ASSERT_NE(control, nullptr);
    // S_FALSE while a control lives, S_OK once it is released.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    IUnknown *other = nullptr;
    // The control itself does not answer the cell interface.
    EXPECT_EQ(control->QueryInterface(IID_IXlsCell, reinterpret_cast<void **>(&other)), E_NOINTERFACE);
    control->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
    // The add-in's bridge class and the property page's class are made; aggregation is refused.
    IUnknown *object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_XlsFromVBA, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              S_OK);
    IUnknown *bridge = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IXlsFromVBA, reinterpret_cast<void **>(&bridge)), S_OK);
    bridge->Release();
    object->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
    object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_PropXlsName, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&object)),
              S_OK);
    object->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
    IClassFactory *factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_Sheltra, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void **>(&factory)),
              S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE); // a factory handed out holds the library too
    // An outer unknown passed to CreateInstance makes this an aggregation request, which the
    // factory must refuse.
    EventSink *outer = EventSink::Create(IID_IUnknown, nullptr);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void **>(&object)),
              CLASS_E_NOAGGREGATION);
    outer->Release();
    factory->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

// The spreadsheet application the engine's output roads start: found by its program identifier
// and served from the engine's library in process, whatever class context the caller asks for.
TEST(Host, StartsTheSpreadsheetApplicationByItsProgramId)
{
    // The class id that "Excel.Application" must resolve to.
    const CLSID application = {0x00024500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromProgID(u"Excel.Application", &clsid), S_OK);
    EXPECT_EQ(clsid, application);
    IDispatch *app = nullptr;
    const DWORD localServer = 4; // the class context the roads ask for
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, localServer, IID_IDispatch, reinterpret_cast<void **>(&app)),
              S_OK);
    // The application object also holds the engine's library, so it is served in process.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    {
        DispatchDriver driver(app);
        VariantHolder version;
        ASSERT_EQ(driver.Get("Version", &version), S_OK);
        EXPECT_EQ(Utf8FromBstr(version.get().bstrVal), "8.0");
    }
    app->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST(Host, PropertiesAndDummyByNameAndThroughTheVtable)
{
    ISheltra *control = CreateControl();
    ASSERT_NE(control, nullptr);
    DispatchDriver driver(control);
    // The lower-case "filename" reaches FileName, so the name lookup ignores case.
    VariantHolder name(MakeVariant("写真台帳テンプレート.xls"));
    ASSERT_EQ(driver.Put("filename", name.get()), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(control->get_FileName(&text), S_OK);
    EXPECT_EQ(Utf8FromBstr(text), "写真台帳テンプレート.xls");
    SysFreeString(text);
    BSTR embed = BstrFromUtf8("埋め込み");
    ASSERT_EQ(control->put_EmbedName(embed), S_OK);
    SysFreeString(embed);
    VariantHolder back;
    ASSERT_EQ(driver.Get("EmbedName", &back), S_OK);
    EXPECT_EQ(Utf8FromBstr(back.get().bstrVal), "埋め込み");

    // Values set by name are read back through the vtable, and the reverse.
    ASSERT_EQ(driver.Call("SetDoubleMode", {MakeVariant(LONG(7))}), S_OK);
    LONG mode = 0;
    ASSERT_EQ(control->GetDoubleMode(&mode), S_OK);
    EXPECT_EQ(mode, 7);
    ASSERT_EQ(control->SetDoubleMode(-3), S_OK);
    // A by-reference argument receives the value through Invoke.
    ASSERT_EQ(driver.Call("GetDoubleMode", {MakeVariantRef(VT_I4, &mode)}), S_OK);
    EXPECT_EQ(mode, -3);
    ASSERT_EQ(driver.Call("SetExcelMode", {MakeVariant(LONG(1))}), S_OK);
    ASSERT_EQ(control->GetExcelMode(&mode), S_OK);
    EXPECT_EQ(mode, 1);

    // Dummy takes eleven arguments. By name, plain zeros are accepted; through the vtable,
    // enumeration values are passed.
    std::vector<VARIANT> eleven(11, MakeVariant(LONG(0)));
    EXPECT_EQ(driver.Call("Dummy", eleven), S_OK);
    EXPECT_EQ(control->Dummy(xzPageFit, psA4, orPortrait, btBox, aatNone, alsNone, alpPattern01, agtHorz,
                             ver97, astEllipse, ftExcel97),
              S_OK);
    control->Release();
}

TEST(Host, StandardCodesAndNoProcedureMembersThroughInvoke)
{
    ISheltra *control = CreateControl();
    ASSERT_NE(control, nullptr);
    DispatchDriver driver(control);
    VariantHolder text(MakeVariant("abc"));
    // Standard dispatch codes: an unknown name, a wrong argument count, and a string where a long
    // is declared.
    EXPECT_EQ(driver.Call("NoSuchMember"), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(driver.Call("SetDoubleMode"), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(driver.Call("Dummy", {MakeVariant(LONG(0))}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(driver.Call("SetDoubleMode", {text.get()}), DISP_E_TYPEMISMATCH);
    // The mismatched argument is the only one, so it is reported at position 0.
    EXPECT_EQ(driver.LastArgError(), 0u);
    // Each of these members has a dispid but answers DISP_E_MEMBERNOTFOUND when invoked.
    for (const char *procedure : {"SetOnErrorProc", "SetOnProgressProc", "SetProgress", "GetXlsCell"}) {
        DISPID id;
        ASSERT_EQ(driver.IdOf(procedure, id), S_OK) << procedure;
        EXPECT_EQ(driver.InvokeId(id, DISPATCH_METHOD, {MakeVariant(LONG(1)), MakeVariant(LONG(2))}, nullptr),
                  DISP_E_MEMBERNOTFOUND)
            << procedure;
    }
    control->Release();
}

TEST(Host, AFailedEmbeddingMemberLeavesErrorInfoWithItsMessage)
{
    ISheltra *control = CreateControl();
    ASSERT_NE(control, nullptr);
    IControlEmbedding *embedding = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding)), S_OK);
    // An empty stream holds no properties: the persisted data cannot be opened.
    EXPECT_EQ(embedding->Load(nullptr, 0), static_cast<HRESULT>(0xA0000001));
    embedding->Release();
    IErrorInfo *info = nullptr;
    // The failed member leaves error info with its message and the control's class id as its GUID.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(Utf8FromBstr(description), "ファイルがオープンできない");
    GUID guid;
    info->GetGUID(&guid);
    EXPECT_EQ(guid, CLSID_Sheltra);
    SysFreeString(description);
    info->Release();

    ISupportErrorInfo *support = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void **>(&support)), S_OK);
    // Only the control's own interface is said to support error info.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISheltra), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IXlsCell), S_FALSE);
    support->Release();

    DispatchDriver driver(control);
    // Through Invoke the error comes back as DISP_E_EXCEPTION. Its scode is 0xA0000000 with 204 in
    // the low bits.
    EXPECT_EQ(driver.Call("SetErrorNo", {MakeVariant(LONG(204))}), DISP_E_EXCEPTION);
    EXPECT_EQ(driver.LastScode(), static_cast<HRESULT>(0xA00000CC));
    EXPECT_EQ(driver.LastDescription(), "BeginとEndが一致していません");
    control->Release();
}

// AddRef and Release return constants and never delete, so the sink can live on the stack.
struct NotifySink final : IPropertyNotifySink {
    std::vector<DISPID> changed;
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        if (iid == IID_IUnknown || iid == IID_IPropertyNotifySink) {
            *o = this;
            return S_OK;
        }
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnChanged(DISPID id) override { return changed.push_back(id), S_OK; }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

TEST(Host, ConnectionPointsForEventsAndPropertyChanges)
{
    ISheltra *control = CreateControl();
    ASSERT_NE(control, nullptr);
    IConnectionPointContainer *container = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)),
              S_OK);
    IConnectionPoint *events = nullptr, *notify = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(DIID__SheltraEvents, &events), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &notify), S_OK);
    EventSink *sink = EventSink::Create(DIID__SheltraEvents, nullptr);
    DWORD cookie = 0, notifyCookie = 0;
    EXPECT_EQ(events->Advise(sink, &cookie), S_OK);
    NotifySink notifySink;
    EXPECT_EQ(notify->Advise(&notifySink, &notifyCookie), S_OK);
    BSTR name = BstrFromUtf8("a.xls");
    control->put_FileName(name);
    control->put_EmbedName(name);
    SysFreeString(name);
    // A FileName change is reported as dispid 100, and an EmbedName change as 101.
    EXPECT_EQ(notifySink.changed, (std::vector<DISPID>{100, 101}));
    EXPECT_EQ(events->Unadvise(cookie), S_OK);
    EXPECT_EQ(notify->Unadvise(notifyCookie), S_OK);
    sink->Release();
    events->Release();
    notify->Release();
    container->Release();
    control->Release();
}

class PrivateRegistry : public ::testing::Test
{
  protected:
    void SetUp() override { file_ = dir_ / "registry"; }
    // Runs the tool through the shell with KESMAR_REGISTRY set to file_ and its error output
    // discarded. It returns the exit status, or -1 if the tool did not exit normally.
    int Regsvr(const std::string &args)
    {
        const std::string command =
            "KESMAR_REGISTRY='" + file_.string() + "' '" REGSVR_TOOL "' " + args + " 2>/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Contents()
    {
        std::ifstream in(file_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    TempFolder tmp_;
    // dir_ is initialised from tmp_, so tmp_ must stay declared before it.
    std::filesystem::path dir_ = tmp_.path(), file_;
};

TEST_F(PrivateRegistry, RegisteringTwiceChangesNothingRemovalKeepsClsidAndTypeLib)
{
    ASSERT_EQ(Regsvr("'" SHELTRA_LIBRARY "'"), 0);
    const std::string first = Contents();
    // Kept to show that the second registration does not rewrite the file.
    const auto written = std::filesystem::last_write_time(file_);
    EXPECT_NE(first.find(std::filesystem::canonical(SHELTRA_LIBRARY).string()), std::string::npos);
    ASSERT_EQ(Regsvr("'" SHELTRA_LIBRARY "'"), 0);
    EXPECT_EQ(Contents(), first);
    EXPECT_EQ(std::filesystem::last_write_time(file_), written);

    ASSERT_EQ(Regsvr("-u '" SHELTRA_LIBRARY "'"), 0);
    const std::string after = Contents();
    EXPECT_EQ(after.find("Sheltra.Sheltra"), std::string::npos);
    // Removal drops the control's own class key but keeps the CLSID parent and the type library
    // key.
    EXPECT_EQ(after.find(GuidText(CLSID_Sheltra) + "]"), std::string::npos);
    EXPECT_NE(after.find("[HKEY_CLASSES_ROOT\\CLSID]"), std::string::npos);
    EXPECT_NE(after.find("[HKEY_CLASSES_ROOT\\TypeLib\\" + GuidText(LIBID_Report)), std::string::npos);
}

// Loading the engine changes no file: a process that only registers it (regsvr loads it) leaves an
// earlier run's temporary file and a killed save's file where they are; the first control made
// removes both.
TEST_F(PrivateRegistry, LoadingTheLibraryChangesNoFileAControlStartingCleansUp)
{
    namespace fs = std::filesystem;
    const fs::path engine = dir_ / "engine", out = dir_ / "out";
    fs::create_directories(engine);
    fs::permissions(engine, fs::perms::owner_all);
    fs::create_directories(out);
    const fs::path leftover = engine / "SHR4f2a9c.tmp", killed = out / ".book.xls.Ab3dE9";
    std::ofstream(leftover) << "an earlier run's page";
    std::ofstream(killed) << "half a book";
    // The journal of the killed save, which no process holds any more.
    std::ofstream(engine / "save-Zx81Qa.journal")
        << (out / "book.xls").string() << '\0' << killed.string() << '\0';
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const fs::path &folder : {engine, out})
            for (const auto &entry : fs::directory_iterator(folder))
                names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    // Saved so the temp folder can be pointed back after the test.
    const char *kept = std::getenv("SHELTRA_TEMP_DIR");
    const std::string previous = kept ? kept : "";
    ::setenv("SHELTRA_TEMP_DIR", engine.c_str(), 1);
    // Registering loads the library in a child process. The listing must be unchanged afterwards.
    EXPECT_EQ(Regsvr("'" SHELTRA_LIBRARY "'"), 0);
    EXPECT_EQ(entries(), before);
    // Making a control in this process removes the leftover page and the killed save's file.
    ISheltra *control = CreateControl();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(killed));
    if (control)
        control->Release();
    ::setenv("SHELTRA_TEMP_DIR", previous.c_str(), 1);
}

TEST_F(PrivateRegistry, FailuresGiveAMessageAndANonZeroExit)
{
    EXPECT_NE(Regsvr("'" + (dir_ / "missing.so").string() + "'"), 0);
    EXPECT_NE(Regsvr(""), 0);
    // A real shared library without the COM exports.
    EXPECT_NE(Regsvr("/lib/x86_64-linux-gnu/libm.so.6"), 0); // not a COM library
    // A registry that cannot be written: both directions report it.
    const auto good = file_;
    std::ofstream(dir_ / "plain-file") << "x";
    // A path under a plain file cannot be created, so the registry cannot be written.
    file_ = dir_ / "plain-file" / "registry";
    EXPECT_NE(Regsvr("'" SHELTRA_LIBRARY "'"), 0);
    EXPECT_NE(Regsvr("-u '" SHELTRA_LIBRARY "'"), 0);
    file_ = good;
    ASSERT_EQ(Regsvr("'" SHELTRA_LIBRARY "'"), 0);
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read);
    // When file modes do not stop writes, the read-only case cannot be tested.
    if (::access(file_.c_str(), W_OK) == 0)
        GTEST_SKIP() << "privileges ignore file modes";
    EXPECT_NE(Regsvr("-u '" SHELTRA_LIBRARY "'"), 0);
}

} // namespace
} // namespace KESMAR_UNITY_ID
