// The road of an application that reports "7.0": the add-in workbook opened in a typed
// application whose macro works through the add-in's object and the bridge, as the add-in would;
// and the add-in's install, removal and the engine's removal from the registry.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/spreadsheet/ExcelAddIn.h"
#include "engine/control/spreadsheet/ExcelRoad.h"
#include "platform/registry/registry.h"
#include "platform/win/win.h"
#include "tests/engine/control/FakeExcel.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <new>

namespace fs = std::filesystem;

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

// Tests the output road where the spreadsheet application that reports "7.0" hands the work to a
// second, typed application described by a static table. The control's save and print, and the
// add-in's install and removal, open a copy of the add-in workbook in the typed double and run a
// named macro through _Run2. The macro answers the host through the bridge object, using the
// handle it is passed. The fixture routes temp, config and registry paths into a temporary folder
// and builds a road over the fake application. Its typed starter hands out the one TypedDouble
// while offered_ is set. Tests check both applications' call logs, the codes returned, the
// reference count, how many "SHR" files are left, and which registry entries the engine's removal
// empties.
constexpr HRESULT Failure(ULONG n)
{
    // Sets the top bits 0xA0000000 and keeps n in the low bits, so Failure(203) is 0xA00000CB.
    return static_cast<HRESULT>(0xA0000000u | n);
}

// Builds n optional VARIANT parameters all named "arg". The table uses it for the 31 parameters of
// _Run2, the 3 of Run and the 15 of Open.
std::vector<ParamInfo> Optional(int n)
{
    return std::vector<ParamInfo>(static_cast<std::size_t>(n), ParamInfo{"arg", VT_VARIANT, ParamOptional});
}

// The typed application's description, as its type library would give it.
const InterfaceInfo &TypedTable()
{
    // Built once on first use and shared by every test. GetIDsOfNames answers with each member's
    // dispid. Invoke's cases 1 to 6 follow the second numbers of the entries, so Open is case 4
    // and Run is case 6.
    static const InterfaceInfo table{"TypedApplication",
                                     GUID_NULL,
                                     false,
                                     {
                                         {7, 1, "Workbooks", MemberKind::Get, false, {}, {}},
                                         {8, 2, "_Run2", MemberKind::Method, false, Optional(31), {}},
                                         {9, 3, "Quit", MemberKind::Method, false, {}, {}},
                                         {11, 5, "Visible", MemberKind::Put, false, {{"v", VT_BOOL}}, {}},
                                         {12, 6, "Run", MemberKind::Method, false, Optional(3), {}},
                                         {10,
                                          4,
                                          "Open",
                                          MemberKind::Method,
                                          false,
                                          [] {
                                              // Only Open's first parameter is a required BSTR
                                              // file name. The other 14 stay optional, so a full
                                              // typed call passes 15 arguments and logs "Open 15".
                                              auto p = Optional(15);
                                              p[0] = {"Filename", VT_BSTR, ParamIn};
                                              return p;
                                          }(),
                                          {}},
                                     }};
    return table;
}

// The typed application and its workbooks in one object: it logs what it is asked and runs the
// macro the test gives.
struct TypedDouble final : IDispatch {
    // Every call is appended in the order it is asked. Tests compare the whole list, so an extra
    // or missing call fails them.
    std::vector<std::string> log;
    // Run from _Run2 with the macro's name and either the second argument or a missing argument.
    // Left empty, _Run2 only logs.
    std::function<void(const std::string &macro, const VARIANT &arg)> macro;
    bool quitThrows = false; // memory running out, each time it is asked
    // Starts at 1 for the fixture's own hold, and Release never deletes. A count back at 1 after
    // an output shows the road released every reference it took.
    ULONG refs = 1;
    // Every interface request answers with this same object and a new reference.
    HRESULT QueryInterface(REFIID, void **o) override { return *o = this, AddRef(), S_OK; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // Offers no type information, so callers must rely on the table the starter supplies.
    HRESULT GetTypeInfoCount(UINT *c) override { return *c = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *n, UINT, LCID, DISPID *ids) override
    {
        // Only the first name is looked up, so ids for named arguments are never filled in.
        const MemberInfo *m = FindMember(TypedTable(), Utf8FromBstr(n[0]));
        if (!m)
            return DISP_E_UNKNOWNNAME;
        *ids = m->dispid;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *p, VARIANT *r, EXCEPINFO *, UINT *) override
    {
        // DISPPARAMS stores arguments last first. Reversing them puts args[0] at the first
        // declared parameter.
        std::vector<VARIANT> args(p->rgvarg, p->rgvarg + p->cArgs);
        std::reverse(args.begin(), args.end());
        switch (id) {
        // The workbooks collection is this same object. The AddRef it takes must be released by
        // the caller for refs to return to 1.
        case 1:
            log.push_back("Workbooks");
            if (r) {
                VariantInit(r);
                r->vt = VT_DISPATCH;
                r->pdispVal = this;
                AddRef();
            }
            return S_OK;
        case 2: {
            const std::string name = Utf8FromBstr(args[0].bstrVal);
            // A VT_ERROR argument is how a missing optional arrives, so only a real second
            // argument counts as "with". For example, 31 arguments with a handle in the second
            // give "_Run2 SaveFile 31 with".
            const bool withArg = args.size() > 1 && args[1].vt != VT_ERROR;
            log.push_back("_Run2 " + name + " " + std::to_string(args.size()) + (withArg ? " with" : ""));
            if (macro)
                macro(name, withArg ? args[1] : MakeMissingArg());
            return S_OK;
        }
        case 3:
            log.push_back("Quit");
            // The exception leaves Invoke as a C++ throw rather than an HRESULT, so the road has
            // to catch it itself.
            if (quitThrows)
                throw std::bad_alloc();
            return S_OK;
        case 4:
            log.push_back("Open " + std::to_string(args.size()) +
                          (fs::exists(Utf8FromBstr(args[0].bstrVal)) ? "" : "!"));
            return S_OK;
        case 5:
            // Logs the value's variant type and the first named dispid. A correct put shows
            // VT_BOOL as 11 and DISPID_PROPERTYPUT as -3.
            log.push_back("Visible " + std::to_string(args[0].vt) + " named " +
                          std::to_string(p->cNamedArgs) + " " +
                          std::to_string(p->cNamedArgs ? p->rgdispidNamedArgs[0] : 0));
            return S_OK;
        case 6:
            log.push_back("Run " + std::to_string(args.size()));
            if (r)
                *r = MakeVariant(LONG(42));
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

// A settings view whose only override answers that a printer exists.
struct PrinterView final : SettingsView {
    bool HasPrinter() override { return true; }
};

class TypedRoad : public ::testing::Test
{
  protected:
    // The three variables send the engine's temp files, profile files and registry into the
    // temporary folder. They are set before the control is made.
    void SetUp() override
    {
        ::setenv("SHELTRA_TEMP_DIR", (tmp_.path() / "temp").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", tmp_.path().c_str(), 1);
        ::setenv("KESMAR_REGISTRY", (tmp_.path() / "registry").c_str(), 1);
        excel_.version = "7.0";
        // The fixture keeps the raw road pointer so a test can swap the add-in source after the
        // control exists.
        road_ = new ExcelRoad(fake_excel::Starter(excel_));
        // The add-in source yields three bytes, enough for a copy to be written and opened.
        road_->SetAddInSource([] { return std::optional<std::vector<std::uint8_t>>({1, 2, 3}); });
        ASSERT_EQ(
            SheltraControl::CreateWith(new PrinterView, road_, IID_ISheltra, reinterpret_cast<void **>(&c_)),
            S_OK);
        // When offered_ is false, the starter reports no typed application. Otherwise it lends
        // typed_ with an added reference, version 97 and the typed table.
        SetTypedExcelStarter([this](TypedExcel &t) {
            if (!offered_)
                return false;
            typed_.AddRef();
            t.application = &typed_;
            t.version = 97;
            t.typeInfo = {&TypedTable()};
            return true;
        });
    }
    // The control is released before the starter is cleared, so anything it shuts down can still
    // reach the typed double.
    void TearDown() override
    {
        c_->Release();
        SetTypedExcelStarter({});
        ::unsetenv("SHELTRA_TEMP_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("KESMAR_REGISTRY");
    }
    // Counts files in the temp folder whose names begin with "SHR"; rfind at position 0 is a
    // prefix test. A missing folder counts as 0.
    std::size_t TempFiles() const
    {
        std::size_t n = 0;
        if (fs::exists(tmp_.path() / "temp"))
            for (const auto &e : fs::directory_iterator(tmp_.path() / "temp"))
                n += e.path().filename().string().rfind("SHR", 0) == 0;
        return n;
    }

    TempFolder tmp_;
    fake_excel::State excel_;
    TypedDouble typed_;
    // Read by the starter on every start, so a test can switch the typed application off between
    // outputs.
    bool offered_ = true;
    ExcelRoad *road_ = nullptr;
    ISheltra *c_ = nullptr;
};

TEST_F(TypedRoad, TheSaveMacroWorksThroughTheBridgeOfTheControlsWindow)
{
    // One page named "Ledger" is built first so the outputs have something to save.
    ASSERT_EQ(c_->StartCreate(97), S_OK);
    char sheet[] = "Ledger", pages[] = "1";
    ASSERT_EQ(c_->PageBegin(sheet, pages), S_OK);
    ASSERT_EQ(c_->PageEnd(), S_OK);
    std::vector<std::string> answers;
    // Runs inside the typed application's _Run2, as the add-in's macro would.
    typed_.macro = [&](const std::string &, const VARIANT &handle) {
        // What the add-in's macro does: ask the host through the object of the bridge.
        IXlsFromVBA *addIn = nullptr;
        ASSERT_EQ(CreateXlsFromVBA(IID_IXlsFromVBA, reinterpret_cast<void **>(&addIn)), S_OK);
        ASSERT_EQ(handle.vt, VT_I4);
        // The handle ties this bridge object to the output that is running. It is set back to 0
        // before release.
        addIn->put_Handle(handle.lVal);
        BSTR text = nullptr;
        addIn->get_SheetName(0, &text);
        answers.push_back(Utf8FromBstr(text));
        SysFreeString(text);
        // Index 1 answers an empty name, shown as "[]".
        addIn->get_FileName(1, &text);
        answers.push_back("[" + Utf8FromBstr(text) + "]");
        SysFreeString(text);
        ENUM_FILETYPE type{};
        addIn->get_SaveType(&type);
        answers.push_back(std::to_string(static_cast<int>(type)));
        // The macro writes the book itself at the save name it is given. The road then leaves the
        // target in place, as the check below shows.
        addIn->get_SaveName(&text);
        std::ofstream(Utf8FromBstr(text)) << "book";
        SysFreeString(text);
        addIn->put_Handle(0);
        addIn->Release();
    };
    const std::string target = (tmp_.path() / "out.xls").string();
    // The save type passed here, 95, is what get_SaveType answers back to the macro.
    ASSERT_EQ(c_->OutFile(const_cast<char *>(target.c_str()), 95), S_OK);
    EXPECT_EQ(answers, (std::vector<std::string>{"Ledger", "[]", "95"}));
    // The application reporting "7.0" is asked only its version and to quit; the rest goes to the
    // typed application.
    EXPECT_EQ(excel_.log, (std::vector<std::string>{"App.Version()", "App.Quit()"}));
    EXPECT_EQ(typed_.log,
              (std::vector<std::string>{"Workbooks", "Open 15", "_Run2 SaveFile 31 with", "Quit"}));
    EXPECT_TRUE(fs::exists(target));
    // Two SHR files remain after the output; the add-in copy is removed.
    EXPECT_EQ(TempFiles(), 2u); // the page book and the save copy; the add-in's copy is gone
}

TEST_F(TypedRoad, OutcomesOfTheAddInRoad)
{
    struct Case {
        const char *what;
        bool offered, withAddIn;
        std::function<void(IXlsFromVBA *)> macro;
        // The expected codes for the save and for the print of the same case.
        HRESULT save, print;
    };
    const Case cases[] = {
        {"an error number reported", true, true,
         [](IXlsFromVBA *a) { a->put_Error(static_cast<ENUM_ERRORTYPE>(203)); }, Failure(203), Failure(203)},
        {"an abort", true, true, [](IXlsFromVBA *a) { a->Abort(); }, Failure(216), Failure(219)},
        {"no typed application", false, true, nullptr, Failure(203), Failure(203)},
        // After a stop the pages are no longer handed out.
        {"a stop asked for", true, true,
         [](IXlsFromVBA *a) {
             a->put_FileCnt(1);
             BSTR name = nullptr;
             a->get_FileName(0, &name);
             EXPECT_EQ(Utf8FromBstr(name), "");
             SysFreeString(name);
         },
         Failure(214), Failure(218)},
        {"no add-in workbook", true, false, nullptr, Failure(216), Failure(219)},
    };
    // Every progress report is answered with a stop. The stop case's macro reports a file count
    // and then finds its page name empty.
    c_->SetOnProgressProc(
        reinterpret_cast<HANDLE_PTR>(+[](LONG, LONG, LONG, LONG *stop, HANDLE_PTR) { *stop = 1; }), 0);
    ASSERT_EQ(c_->StartCreate(97), S_OK);
    char sheet[] = "Ledger", pages[] = "1";
    ASSERT_EQ(c_->PageBegin(sheet, pages), S_OK);
    ASSERT_EQ(c_->PageEnd(), S_OK);
    for (const Case &c : cases) {
        offered_ = c.offered;
        // Once emptied, the add-in source stays empty for later cases, so this case must stay
        // last.
        if (!c.withAddIn)
            road_->SetAddInSource([] { return std::optional<std::vector<std::uint8_t>>(); });
        // Captures c by reference, so each round's macro runs the current case.
        typed_.macro = [&](const std::string &, const VARIANT &handle) {
            IXlsFromVBA *addIn = nullptr;
            CreateXlsFromVBA(IID_IXlsFromVBA, reinterpret_cast<void **>(&addIn));
            addIn->put_Handle(handle.lVal);
            if (c.macro)
                c.macro(addIn);
            addIn->put_Handle(0);
            addIn->Release();
        };
        const std::string target = (tmp_.path() / "out.xls").string();
        EXPECT_EQ(c_->OutFile(const_cast<char *>(target.c_str()), 97), c.save) << c.what;
        // Mode 1 is set around the print and 0 restored, so the next round's save runs in mode 0.
        c_->SetExcelMode(1);
        EXPECT_EQ(c_->OutDoPrint(nullptr, nullptr, 1), c.print) << c.what;
        c_->SetExcelMode(0);
        // No failing case leaves the target, and only the page book remains in temp.
        EXPECT_FALSE(fs::exists(target)) << c.what;
        EXPECT_EQ(TempFiles(), 1u) << c.what;
    }
}

// An application whose quit throws each time it is asked (memory running out), the one that
// reports "7.0" or the typed one, after a macro that threw too or not: it is asked once and let go
// of, the output answers one throw and the next output finds a new application.
TEST_F(TypedRoad, AQuitThatThrowsIsAskedOnceAndTheNextOutputWorks)
{
    struct Case {
        const char *what;
        bool appQuitThrows, typedQuitThrows, macroThrows;
    };
    const Case cases[] = {
        {"the application's quit", true, false, false},
        {"the typed application's quit", false, true, false},
        {"the macro and the typed application's quit", false, true, true},
    };
    ASSERT_EQ(c_->StartCreate(97), S_OK);
    char sheet[] = "Ledger", pages[] = "1";
    ASSERT_EQ(c_->PageBegin(sheet, pages), S_OK);
    ASSERT_EQ(c_->PageEnd(), S_OK);
    // Counts exact matches of one call in a log.
    const auto count = [](const std::vector<std::string> &log, const std::string &call) {
        return std::count(log.begin(), log.end(), call);
    };
    const std::string target = (tmp_.path() / "out.xls").string();
    for (const Case &c : cases) {
        for (const bool print : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (print ? " print" : " save"));
            // Fresh fake state each round, so its log and its set of throwing calls start empty.
            excel_ = fake_excel::State{};
            excel_.version = "7.0";
            // Makes the fake application's App.Quit throw whenever it is asked.
            if (c.appQuitThrows)
                excel_.throwing.insert("App.Quit");
            typed_.log.clear();
            typed_.quitThrows = c.typedQuitThrows;
            typed_.macro = [&](const std::string &, const VARIANT &) {
                if (c.macroThrows)
                    throw std::bad_alloc();
            };
            c_->SetExcelMode(print ? 1 : 0);
            // Every throwing case, saved or printed, answers with the same Failure(206).
            EXPECT_EQ(print ? c_->OutDoPrint(nullptr, nullptr, 1)
                            : c_->OutFile(const_cast<char *>(target.c_str()), 97),
                      Failure(206));
            // The fake's quit is asked exactly once, even when it throws.
            EXPECT_EQ(count(excel_.log, "App.Quit()"), 1);
            // When the fake's quit throws, the typed application's quit is never asked.
            EXPECT_EQ(count(typed_.log, "Quit"), c.appQuitThrows ? 0 : 1);
            // Even after a throw, no typed application is left running and its reference is back
            // to 1.
            EXPECT_FALSE(TypedExcelApp::IsRunning());
            EXPECT_EQ(typed_.refs, 1u);
            EXPECT_EQ(TempFiles(), 1u); // the page book; the add-in's copy is gone

            // With the throws removed, a print must succeed and run the typed application's whole
            // sequence, so a new application was started.
            excel_.throwing.clear();
            typed_.quitThrows = false;
            typed_.macro = nullptr;
            typed_.log.clear();
            c_->SetExcelMode(1);
            EXPECT_EQ(c_->OutDoPrint(nullptr, nullptr, 1), S_OK);
            EXPECT_EQ(typed_.log,
                      (std::vector<std::string>{"Workbooks", "Open 15", "_Run2 DoPrint 31 with", "Quit"}));
        }
    }
    // The add-in's install answers the throw to the plain function, which reports it.
    typed_.log.clear();
    // Unlike the control's outputs, which return Failure(206), the install lets the std::bad_alloc
    // escape.
    typed_.quitThrows = true;
    const auto some = [] { return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1}); };
    EXPECT_THROW(AddInInstall("C:\\Vendrake", some), std::bad_alloc);
    EXPECT_EQ(typed_.log,
              (std::vector<std::string>{"Workbooks", "Open 15", "_Run2 AddIN_Install 31 with", "Quit"}));
    EXPECT_FALSE(TypedExcelApp::IsRunning());
    EXPECT_EQ(typed_.refs, 1u);
    EXPECT_EQ(TempFiles(), 1u);
}

// An add-in copy that cannot be written whole (a full disk; here the process may write no file
// past 1 KB) is handed to no application: the save, the print and the install fail, saying which
// file and why, and leave no cut copy behind.
TEST_F(TypedRoad, AnAddInCopyThatCannotBeWrittenWholeIsOpenedNowhere)
{
    ASSERT_EQ(c_->StartCreate(97), S_OK);
    char sheet[] = "Ledger", pages[] = "1";
    ASSERT_EQ(c_->PageBegin(sheet, pages), S_OK);
    ASSERT_EQ(c_->PageEnd(), S_OK);
    // 4096 bytes cannot fit under the 1 KB write limit set below.
    const auto large = [] {
        return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(4096, 7));
    };
    road_->SetAddInSource(large);
    const std::string target = (tmp_.path() / "out.xls").string();
    const struct {
        const char *what;
        std::function<long()> run;
        long result;
        std::string message;
    } cases[] = {
        {"save", [&] { return long(c_->OutFile(const_cast<char *>(target.c_str()), 97)); },
         long(Failure(216)), "何らかの原因で保存に失敗しました"},
        {"print",
         [&] {
             c_->SetExcelMode(1);
             const HRESULT r = c_->OutDoPrint(nullptr, nullptr, 1);
             c_->SetExcelMode(0);
             return long(r);
         },
         long(Failure(219)), "何らかの原因で印刷に失敗しました"},
        {"install", [&] { return long(AddInInstall("C:\\Vendrake", large)); }, 50, "内部エラー"},
    };
    // Every expected description starts with the case's message, then CRLF, then this text and the
    // temp path of the SHR copy.
    const std::string cut =
        "\r\nアドインのブックを書き込めません: " + (tmp_.path() / "temp" / "SHR").string();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        typed_.log.clear();
        // Clears any earlier error info, so the description read below comes from this run.
        SetErrorInfo(0, nullptr);
        long result = 0;
        {
            // The limit holds only inside this block and is lifted before the checks read or count
            // files.
            const FileSizeLimit full(1024);
            result = c.run();
        }
        EXPECT_EQ(result, c.result);
        const std::string why = TakeErrorDescription();
        // Prefix test: the description must begin with the message and the cut copy's text.
        EXPECT_EQ(why.rfind(c.message + cut, 0), 0u) << why;
        // The description ends with the copy's .tmp suffix and the system's reason.
        EXPECT_TRUE(why.ends_with(".tmp (File too large)")) << why;
        // The copy that could not be written whole is never opened.
        EXPECT_EQ(std::count(typed_.log.begin(), typed_.log.end(), "Open 15"), 0);
        EXPECT_EQ(TempFiles(), 1u); // the page book
    }
}

TEST(InvokeTyped, TypesAndCountsComeFromTheDescription)
{
    TypedDouble app;
    const std::vector<const InterfaceInfo *> info{&TypedTable()};
    // Preset to 7 so a call that does nothing leaves a visible value.
    VARIANT result = MakeVariant(LONG(7));
    // No member of that kind: nothing is called and the result is left as it was.
    EXPECT_EQ(InvokeTyped(info, -1, DISPATCH_PROPERTYGET, &app, &result, "Run", {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(result.lVal, 7);
    EXPECT_TRUE(app.log.empty());
    // A count beyond the declared one is cut; the declared count is used for -1.
    EXPECT_EQ(InvokeTyped(info, 9, DISPATCH_METHOD, &app, &result, "Run",
                          {TypedArg::Long(1), TypedArg::Long(2), TypedArg::Long(3), TypedArg::Long(4)}),
              S_OK);
    EXPECT_EQ(result.lVal, 42);
    EXPECT_EQ(InvokeTyped(info, 2, DISPATCH_METHOD, &app, nullptr, "Run", {TypedArg::Long(1)}), S_OK);
    // A put converts the value to the declared type and names the put.
    EXPECT_EQ(InvokeTyped(info, -1, DISPATCH_PROPERTYPUT, &app, nullptr, "Visible", {TypedArg::Long(1)}),
              S_OK);
    EXPECT_EQ(app.log, (std::vector<std::string>{"Run 3", "Run 2", "Visible 11 named 1 -3"}));
}

TEST_F(TypedRoad, AddInInstallAndRemoval)
{
    const auto none = [] { return std::optional<std::vector<std::uint8_t>>(); };
    const auto some = [] { return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1}); };
    // Without a typed application: 0, nothing run, no file left.
    offered_ = false;
    // Without a typed application, both calls answer 0 and run nothing.
    EXPECT_EQ(AddInInstall("C:\\Vendrake", some), 0);
    EXPECT_EQ(AddInUnInstall(some), 0);
    EXPECT_TRUE(typed_.log.empty());
    EXPECT_EQ(TempFiles(), 0u);
    offered_ = true;
    // No add-in workbook (this engine carries none): 50, and no application is started for it.
    EXPECT_EQ(AddInInstall("C:\\Vendrake"), 50);
    EXPECT_EQ(AddInUnInstall(), 50);
    EXPECT_EQ(AddInInstall("C:\\Vendrake", none), 50);
    EXPECT_TRUE(typed_.log.empty());
    EXPECT_EQ(AddInInstall("C:\\Vendrake", some), 0);
    EXPECT_EQ(AddInUnInstall(some), 0);
    // The removal's _Run2 carries no handle argument, so its entry lacks "with".
    EXPECT_EQ(typed_.log,
              (std::vector<std::string>{"Workbooks", "Open 15", "_Run2 AddIN_Install 31 with", "Quit",
                                        "Workbooks", "Open 15", "_Run2 AddIN_UnInstall 31", "Quit"}));
    // Both copies of the add-in are removed after use.
    EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(TypedRoad, UnInstallEmptiesTheFirstEntryThatNamesTheProduct)
{
    using registry::Hive;
    const std::string excel95 = "Software\\Microsoft\\Excel\\7.0\\Microsoft Excel";
    const std::string excel97 = "Software\\Microsoft\\Office\\8.0\\Excel\\Microsoft Excel";
    const std::string delphi3 = "Software\\Borland\\Delphi\\3.0\\Known Packages";
    const std::string delphi4 = "Software\\Borland\\Delphi\\4.0\\Known Packages";
    struct Case {
        const char *what;
        bool withIni;
        std::vector<std::pair<std::string, std::string>> entries; // of both versions
        std::vector<std::string> expected;
    };
    // The walk reads OPEN, OPEN1, OPEN2 and so on, and empties only the first entry naming the
    // product. It stops at the first missing name, and empties nothing without the install folder.
    const Case cases[] = {
        {"the first of two",
         true,
         {{"OPEN", "/other/addin.xla"}, {"OPEN1", "/q/Vendrake.xla"}, {"OPEN2", "/r/Vendrake2.xla"}},
         {"/other/addin.xla", "", "/r/Vendrake2.xla"}},
        {"a gap ends the walk",
         true,
         {{"OPEN", "/other"}, {"OPEN2", "/q/Vendrake.xla"}},
         {"/other", "/q/Vendrake.xla"}},
        {"no install folder", false, {{"OPEN", "/q/Vendrake.xla"}}, {"/q/Vendrake.xla"}},
    };
    for (const Case &c : cases) {
        // Each round starts with no registry file and no profile, so cases do not mix.
        fs::remove(tmp_.path() / "registry");
        fs::remove(tmp_.path() / "kesmar" / "Vendrake.ini");
        if (c.withIni) {
            // Records the install folder. The package entries under it are removed only when this
            // is present.
            ASSERT_TRUE(win::WriteProfileString("Vendrake.ini", "UserInfo", "INSTALL", "C:\\Quillon"));
        }
        for (const std::string &key : {excel95, excel97})
            for (const auto &[name, value] : c.entries)
                registry::SetValue(Hive::CurrentUser, key, name, value);
        // Both package keys get one entry under the install folder and one elsewhere; the one
        // elsewhere must survive.
        for (const std::string &key : {delphi3, delphi4}) {
            registry::SetValue(Hive::CurrentUser, key, "C:\\Quillon\\Lib\\Delphi3\\Sheltra.dpl",
                               std::string("x"));
            registry::SetValue(Hive::CurrentUser, key, "C:\\Other\\Lib\\Delphi3\\Sheltra.dpl",
                               std::string("y"));
        }
        UnInstall();
        for (const std::string &key : {excel95, excel97})
            for (std::size_t k = 0; k < c.entries.size(); ++k)
                EXPECT_EQ(registry::QueryString(Hive::CurrentUser, key, c.entries[k].first), c.expected[k])
                    << c.what << " " << key;
        for (const std::string &key : {delphi3, delphi4}) {
            EXPECT_EQ(registry::QueryString(Hive::CurrentUser, key, "C:\\Quillon\\Lib\\Delphi3\\Sheltra.dpl")
                          .has_value(),
                      !c.withIni)
                << c.what;
            EXPECT_TRUE(registry::QueryString(Hive::CurrentUser, key, "C:\\Other\\Lib\\Delphi3\\Sheltra.dpl"))
                << c.what;
        }
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
