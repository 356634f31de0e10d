// The report control as a host drives it: created by class identifier, top-level members by
// DISPID or through the vtable, children through their vtables. The pages it makes are read
// back by xlrd; nothing of the control's temporary files is left after its release.
#include "engine/control/Sheltra.h"
#include "platform/com/com.h"
#include "platform/win/winqt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace
{

// Owns one reference to a report control, made by class identifier the way a host makes it, and
// gives it back when the test's scope ends. ErrorNo and ErrorMessage read the number and text that
// the last member call left behind.
struct Control {
    ISheltra *p = nullptr;
    Control()
    {
        // EXPECT rather than ASSERT, because a constructor cannot return early: when creation
        // fails, p stays null, and the destructor then skips Release.
        EXPECT_EQ(CoCreateInstance(CLSID_Sheltra, nullptr, CLSCTX_INPROC_SERVER, IID_ISheltra,
                                   reinterpret_cast<void **>(&p)),
                  S_OK);
    }
    ~Control()
    {
        if (p)
            p->Release();
    }
    ISheltra *operator->() const { return p; }
    // Starts at -1, so if get_ErrorNo writes nothing, the failure shows as -1 rather than as a
    // number the control could have set.
    LONG ErrorNo() const
    {
        LONG n = -1;
        p->get_ErrorNo(&n);
        return n;
    }
    // Converts the control's message to UTF-8 so tests can compare it with literal Japanese text,
    // and frees the BSTR that get_ErrorMessage allocated.
    std::string ErrorMessage() const
    {
        BSTR text = nullptr;
        p->get_ErrorMessage(&text);
        std::string utf8 = Utf8FromBstr(text);
        SysFreeString(text);
        return utf8;
    }
};

// Holds one interface pointer filled by an out-parameter and releases it at scope end. operator&
// returns the address of p, so `&ref` can be passed straight to members such as get_Out or
// get_Option.
template <class I> struct Ref {
    I *p = nullptr;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    I *operator->() const { return p; }
    I **operator&() { return &p; }
};

// Builds the HRESULT the control returns for its own error number n: the severity and customer
// bits (0xA0000000) combined with n. For example, Failure(204) is 0xA00000CC. Facade members
// return the bare number instead, which is why later checks compare those with plain 3, 31 or 200.
constexpr HRESULT Failure(ULONG n)
{
    return static_cast<HRESULT>(0xA0000000u | n);
}

// The temporary files in the private folder; the engine's lock files stay there for good (the
// mutex's appears at its first use), so they are no leftovers.
std::set<std::string> TempFiles()
{
    // The folder comes from SHELTRA_TEMP_DIR, which the test entry point points at a private
    // folder. If that variable is unset the set stays empty; the error_code overload returns an
    // empty set for a missing folder instead of throwing.
    std::set<std::string> names;
    const char *dir = std::getenv("SHELTRA_TEMP_DIR");
    std::error_code ec;
    if (dir)
        for (const auto &entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() != ".lock")
                names.insert(entry.path().string());
    return names;
}

// A unique scratch folder for one test, removed with everything in it when the test's scope ends.
struct Work {
    fs::path dir;
    Work()
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's
        // writable buffer rather than a copy.
        std::string tmpl = (fs::temp_directory_path() / "kesmar-report-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
    }
    ~Work() { fs::remove_all(dir); }
};

// Runs a shell command and returns all of its standard output, read in 4096-byte pieces. Standard
// error is included only when the command itself redirects it with 2>&1. If popen fails, the
// result is empty.
std::string RunCommand(const std::string &command)
{
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// True only when the system Python can import xlrd. Tests that read pages back with it either skip
// or stop early without it.
bool HaveXlrd()
{
    return std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") == 0;
}

// Returns a newly allocated BSTR for a UTF-8 string. Every caller frees it with SysFreeString once
// the member call has taken its value.
BSTR B(const char *utf8)
{
    return BstrFromUtf8(utf8);
}

// A failing SetErrorNo must answer in three ways at once: the returned Failure code, the stored
// number and message, and the thread's IErrorInfo carrying the control's CLSID, help file and help
// context.
TEST(Errors, SetErrorNoStoresReportsAndReturnsTheNumber)
{
    Control c;
    // Zero is not a failure: it returns S_OK and leaves an empty message.
    EXPECT_EQ(c->SetErrorNo(0), S_OK);
    EXPECT_EQ(c.ErrorNo(), 0);
    EXPECT_EQ(c.ErrorMessage(), "");
    EXPECT_EQ(c->SetErrorNo(204), Failure(204));
    EXPECT_EQ(c.ErrorNo(), 204);
    EXPECT_EQ(c.ErrorMessage(), "BeginとEndが一致していません");
    // GetErrorInfo hands over the error information set by the last failing call and clears it
    // from the thread, so the test owns it and releases it below.
    IErrorInfo *info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    GUID guid{};
    info->GetGUID(&guid);
    EXPECT_EQ(guid, CLSID_Sheltra);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(Utf8FromBstr(text), "BeginとEndが一致していません");
    SysFreeString(text);
    info->GetHelpFile(&text);
    EXPECT_EQ(Utf8FromBstr(text), "Vendrake.HLP");
    SysFreeString(text);
    DWORD context = 0;
    info->GetHelpContext(&context);
    EXPECT_EQ(context, 100u);
    info->Release();
    // 214 and 218 are failures like any other number.
    EXPECT_EQ(c->SetErrorNo(214), Failure(214));
    EXPECT_EQ(c->SetErrorNo(218), Failure(218));
    // Messages: the table, the fallback, the string-table entry 10.
    c->SetErrorNo(150);
    EXPECT_EQ(c.ErrorMessage(), "存在しないエラーです(150)");
    c->SetErrorNo(10);
    EXPECT_EQ(c.ErrorMessage(), "Report");
    c->SetErrorNo(222);
    EXPECT_EQ(c.ErrorMessage(), " 印刷開始に失敗しました。");
    // By DISPID: the failure comes back as an exception carrying the number.
    DispatchDriver driver(c.p);
    EXPECT_EQ(driver.Call("SetErrorNo", {MakeVariant(LONG(205))}), DISP_E_EXCEPTION);
    EXPECT_EQ(driver.LastScode(), Failure(205));
    EXPECT_EQ(driver.LastDescription(), "指定したシートが存在しません");
}

// Records what the error procedure received, the number plus its lParam, so the test can check
// both arrived. With 204 and 1000 it reads 1204.
LONG g_seen = 0;
// An error procedure as a host registers it: it gets a pointer to the number and may overwrite it.
// Here it replaces any number with 205.
void ChangeTo205(LONG *err, HANDLE_PTR lParam)
{
    g_seen = *err + static_cast<LONG>(lParam);
    *err = 205;
}
// An error procedure that clears the number, turning the failure into success.
void Clear(LONG *err, HANDLE_PTR)
{
    *err = 0;
}

// Precedence of the error handlers: with only an event sink, the event may clear the number; once
// a procedure is registered, the procedure is called instead of the event, and whatever number it
// leaves is stored, reported and returned.
TEST(Errors, HandlersMayChangeOrClearTheNumberAndAllAnswersAgree)
{
    Control c;
    int events = 0;
    // The error event's first argument is the number passed by reference. Writing 0 through plVal
    // clears it, so SetErrorNo returns S_OK.
    EventSink *sink = EventSink::Create(DIID__SheltraEvents, [&](DISPID id, std::vector<VARIANT *> &args) {
        ASSERT_EQ(id, DISPID_SheltraError);
        ++events;
        *args[0]->plVal = 0; // the event clears it
    });
    IConnectionPointContainer *container = nullptr;
    c->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
    IConnectionPoint *point = nullptr;
    container->FindConnectionPoint(DIID__SheltraEvents, &point);
    DWORD cookie = 0;
    point->Advise(sink, &cookie);

    EXPECT_EQ(c->SetErrorNo(204), S_OK);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(c.ErrorNo(), 0);

    // A procedure wins over the event; the number it leaves is stored and returned.
    c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&ChangeTo205), 1000);
    // The procedure gets 204 and lParam 1000 (g_seen becomes 1204) and leaves 205, so the call
    // returns Failure(205). The events count stays at 1, showing the event was not raised.
    EXPECT_EQ(c->SetErrorNo(204), Failure(205));
    EXPECT_EQ(g_seen, 1204);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(c.ErrorNo(), 205);
    EXPECT_EQ(c.ErrorMessage(), "指定したシートが存在しません");
    c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&Clear), 0);
    EXPECT_EQ(c->SetErrorNo(204), S_OK);
    EXPECT_EQ(c.ErrorNo(), 0);
    // Passing 0 unregisters the procedure, so later errors go back to the event.
    c->SetOnErrorProc(0, 0);

    // The connection is undone before the sink's last reference is released, so the control holds
    // no pointer to a freed sink.
    point->Unadvise(cookie);
    point->Release();
    container->Release();
    sink->Release();
}

// Stands in for a host window that receives the control's progress message. lParam points at a
// record of LONGs: the first two are reported values, and the third is the reply in which the
// window asks to stop.
struct StopWriter final : win::MessageReceiver {
    LONG write = 0;
    std::vector<std::pair<WPARAM, LONG>> seen;
    win::LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        EXPECT_EQ(message, win::WM_SHELTRA_PROGRESS);
        auto *record = reinterpret_cast<LONG *>(lParam);
        // Packs the message into one number for the final check. For OnProgress(1, 2, 5), wParam
        // is 1, record[0] is 2 and record[1] is 5, giving {1, 2005}.
        seen.push_back({wParam, record[0] * 1000 + record[1]});
        // Only the low 16 bits of this reply count. 0x10000 therefore reads as 0 (carry on), and 1
        // reads as a stop request.
        record[2] = write;
        return 0;
    }
};

// A progress procedure that asks to stop by writing a nonzero value.
void ProgressStop5(LONG, LONG, LONG, LONG *stop, HANDLE_PTR)
{
    *stop = 5;
}

// Precedence of progress receivers: a window, when set, answers alone; otherwise a registered
// procedure answers; otherwise the event does. A stop request turns the call into E_FAIL.
TEST(Progress, WindowThenProcedureThenEvent)
{
    Control c;
    LONG stop = 99;
    // No receiver at all: the event with no sink, no stop.
    EXPECT_EQ(c->OnProgress(1, 1, 3, &stop), S_OK);
    EXPECT_EQ(stop, 0);

    // The event receives the three progress values in order, followed by a by-reference boolean.
    // Setting it to true is a stop request, which the control reports as stop -1 and E_FAIL.
    EventSink *sink = EventSink::Create(DIID__SheltraEvents, [&](DISPID id, std::vector<VARIANT *> &args) {
        ASSERT_EQ(id, DISPID_SheltraProgress);
        EXPECT_EQ(args[0]->lVal, 2);
        EXPECT_EQ(args[1]->lVal, 4);
        EXPECT_EQ(args[2]->lVal, 9);
        *args[3]->pboolVal = VARIANT_TRUE;
    });
    IConnectionPointContainer *container = nullptr;
    c->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
    IConnectionPoint *point = nullptr;
    container->FindConnectionPoint(DIID__SheltraEvents, &point);
    DWORD cookie = 0;
    point->Advise(sink, &cookie);
    EXPECT_EQ(c->OnProgress(2, 4, 9, &stop), E_FAIL);
    EXPECT_EQ(stop, -1);

    c->SetOnProgressProc(reinterpret_cast<HANDLE_PTR>(&ProgressStop5), 0);
    // These values differ from the 2, 4, 9 the sink checks for, so an event raised here would fail
    // the test. The procedure alone answers, and its 5 comes back as stop -1.
    EXPECT_EQ(c->OnProgress(2, 1, 2, &stop), E_FAIL);
    EXPECT_EQ(stop, -1);

    StopWriter writer;
    const win::HWND window = win::HandleOfReceiver(&writer);
    // Once a window is set, the sink's checks would again fail if the event were raised for these
    // values, so these calls exercise the window path alone.
    c->SetProgress(window);
    writer.write = 0x10000; // only the low 16 bits count
    EXPECT_EQ(c->OnProgress(1, 2, 5, &stop), S_OK);
    EXPECT_EQ(stop, 0);
    writer.write = 1;
    EXPECT_EQ(c->OnProgress(1, 3, 5, &stop), E_FAIL);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(writer.seen, (std::vector<std::pair<WPARAM, LONG>>{{1, 2005}, {1, 3005}}));
    // The control is told to forget the window before its handle is released, so no later progress
    // goes to a dead handle.
    c->SetProgress(0);
    win::ReleaseHandle(window);

    point->Unadvise(cookie);
    point->Release();
    container->Release();
    sink->Release();
}

// ---- output steps ---------------------------------------------------------------------------------

std::string TemplateCopy(const Work &work)
{
    // Each test gets its own copy of the template inside its Work folder, so no test touches the
    // source tree's file. copy_file refuses an existing target, so this works once per Work.
    const fs::path copy = work.dir / "Morlake.xls";
    fs::copy_file(fs::path(KESMAR_SOURCE_DIR) / "main/printing/template/Morlake.xls", copy);
    return copy.string();
}

// The control's state rules: which members fail before a start member, while a page is open, after
// an unknown sheet, and with outputs this build cannot make. It also checks that releasing the
// control leaves no temporary files behind.
TEST(Output, StateAndFailureTable)
{
    Work work;
    const std::set<std::string> before = TempFiles();
    {
        // The inner scope releases the control before the final check, since its temporary files
        // are expected to go only with its release.
        Control c;
        // Before any start member: nothing to open.
        EXPECT_EQ(c->PageEnd(), Failure(204));
        char sheet[] = "台帳", page[] = "1";
        EXPECT_NE(c->PageBegin(sheet, page), S_OK);
        Ref<IXlsOut> out;
        // Out with nothing started: 207, and the object all the same.
        EXPECT_EQ(c->get_Out(&out), Failure(207));
        ASSERT_NE(out.p, nullptr);
        EXPECT_EQ(c.ErrorNo(), 207);

        const std::string tmpl = TemplateCopy(work);
        BSTR name = B(tmpl.c_str());
        c->put_FileName(name);
        SysFreeString(name);
        EXPECT_EQ(c->StartFile(), S_OK);
        std::string cp932Sheet = "\x91\xe4\x92\xa0"; // 台帳
        char pages[] = "1-2";
        // PageBegin takes the sheet name as CP932 bytes, and the page list as text such as "1-2".
        ASSERT_EQ(c->PageBegin(cp932Sheet.data(), pages), S_OK);
        // A second Begin while a page is open is a Begin/End mismatch, 204.
        EXPECT_EQ(c->PageBegin(cp932Sheet.data(), pages), Failure(204));
        EXPECT_EQ(c->PageEnd(), S_OK);
        // An unknown sheet: 205, and nothing is left open.
        char unknown[] = "NoSuchSheet";
        // An unknown sheet opens nothing, so the following PageEnd has no page to end and answers
        // 204.
        EXPECT_EQ(c->PageBegin(unknown, pages), Failure(205));
        EXPECT_EQ(c->PageEnd(), Failure(204));
        // Outputs: the stand-in view has no printer; Excel output is not available.
        EXPECT_EQ(c->OutPreView(0, 0, 640, 480, 100), Failure(213));
        EXPECT_EQ(c->OutDoPrint(nullptr, nullptr, 0), Failure(213));
        const std::string target = (work.dir / "out.xls").string();
        // This failing OutFile must not leave a partial file at the target path.
        EXPECT_EQ(c->OutFile(const_cast<char *>(target.c_str()), 0), Failure(202));
        EXPECT_FALSE(fs::exists(target));
        VARIANT_BOOL printing = 1;
        EXPECT_EQ(c->OutGetIsPrint(&printing), S_OK);
        EXPECT_EQ(printing, 0);
        EXPECT_EQ(c->OutCancel(), S_OK);
        // After OutCancel nothing is started any more, so the same OutFile now answers 207 instead
        // of 202.
        EXPECT_EQ(c->OutFile(const_cast<char *>(target.c_str()), 0), Failure(207));
        // The embedded template does not exist yet.
        EXPECT_EQ(c->StartEmbed(0, nullptr), Failure(201));
        // Start.Create with a text Version reports 209.
        Ref<IXlsStart> start;
        c->get_Start(&start);
        VariantHolder text(MakeVariant("97"));
        // Version must be a number: the text "97" gives 209. A missing Version starts a book of
        // type 97, as GetFileType shows below.
        EXPECT_EQ(start->Create(text.get()), Failure(209));
        EXPECT_EQ(start->Create(MakeMissingArg()), S_OK);
        LONG type = 0;
        char newSheet[] = "New";
        // After Start.Create there is no template, so a sheet name the control has never seen is
        // accepted and made.
        ASSERT_EQ(c->PageBegin(newSheet, pages), S_OK);
        c->GetFileType(&type);
        EXPECT_EQ(type, 97);
        // Out closes the open page; StartFile was made, so it succeeds.
        Ref<IXlsOut> out2;
        // Fetching Out ends the open page itself, so the explicit PageEnd that follows has nothing
        // open: 204.
        EXPECT_EQ(c->get_Out(&out2), S_OK);
        EXPECT_EQ(c->PageEnd(), Failure(204));
    }
    // Nothing of the control's temporary files is left.
    EXPECT_EQ(TempFiles(), before);
}

// Start.Create with each version writes a page book of that type; 0 gives 2000. xlrd then reports
// BIFF 70 for the 95 book and BIFF 80 for all the others, with the sheet name and the text written
// at B2.
TEST(Output, StartCreateVersions)
{
    Work work;
    Control c;
    std::vector<std::string> copies;
    for (auto [given, made] : {std::pair{95, 95}, {97, 97}, {2000, 2000}, {2002, 2002}, {0, 2000}}) {
        // StartCreate runs again on the same control for each version; no explicit end of the
        // previous start is needed in between.
        ASSERT_EQ(c->StartCreate(given), S_OK);
        const std::set<std::string> before = TempFiles();
        char sheet[] = "S", page[] = "1";
        ASSERT_EQ(c->PageBegin(sheet, page), S_OK) << given;
        LONG type = 0;
        c->GetFileType(&type);
        EXPECT_EQ(type, made) << given;
        IXlsCell *cell = nullptr;
        BSTR b2 = B("B2");
        c->get_Cell(b2, MakeMissingArg(), MakeMissingArg(), &cell);
        SysFreeString(b2);
        VariantHolder value(MakeVariant("版"));
        EXPECT_EQ(cell->put_Value(value.get()), S_OK);
        cell->Release();
        EXPECT_EQ(c->PageEnd(), S_OK);
        // The only new file since the snapshot is the page book written at PageEnd. It is copied
        // out under the given version's number because the control may remove its own file later.
        for (const std::string &file : TempFiles())
            if (!before.count(file)) {
                copies.push_back((work.dir / (std::to_string(given) + ".xls")).string());
                fs::copy_file(file, copies.back());
            }
    }
    // Without xlrd, only the file types from GetFileType are checked.
    if (!HaveXlrd())
        return;
    std::string command = "/usr/bin/python3 -c \"import sys, xlrd\n"
                          "for p in sys.argv[1:]:\n"
                          "    b = xlrd.open_workbook(p); s = b.sheet_by_index(0)\n"
                          "    print(b.biff_version, s.name, s.cell_value(1, 1))\"";
    for (const std::string &copy : copies)
        command += " '" + copy + "'";
    EXPECT_EQ(RunCommand(command + " 2>&1"), "70 S 版\n80 S 版\n80 S 版\n80 S 版\n80 S 版\n");
}

// Texts and numbers through Cell and Value, attributes, page setup, read back by xlrd.
TEST(Output, PagesFromTheTemplateReadBackByXlrd)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "xlrd is not installed";
    Work work;
    Control c;
    const std::string tmpl = TemplateCopy(work);
    BSTR name = B(tmpl.c_str());
    c->put_FileName(name);
    SysFreeString(name);
    DispatchDriver driver(c.p);
    VariantHolder start;
    // Start is fetched as a dispatch object and its File member called by name, which starts from
    // the FileName set above, just as StartFile does.
    ASSERT_EQ(driver.Get("Start", &start), S_OK);
    DispatchDriver starter(start.get().pdispVal);
    ASSERT_EQ(starter.Call("File"), S_OK);
    VariantHolder pageObject;
    ASSERT_EQ(driver.Get("Page", &pageObject), S_OK);
    IXlsPage *page = nullptr;
    // The Page property comes back as IDispatch; querying for IXlsPage lets the test call Begin
    // and End through the vtable.
    pageObject.get().pdispVal->QueryInterface(IID_IXlsPage, reinterpret_cast<void **>(&page));
    ASSERT_NE(page, nullptr);

    const std::set<std::string> before = TempFiles();
    BSTR sheetName = B("台帳"), pages = B("1");
    ASSERT_EQ(page->Begin(sheetName, pages), S_OK);
    SysFreeString(sheetName);
    SysFreeString(pages);

    // Selects a target through Cell by DISPID and writes a value to it. The dx and dy offsets are
    // passed only when either is nonzero, to exercise the two-argument form, and the result of
    // put_Value is returned.
    auto cell = [&](const char *target, const VARIANT &value, LONG dx = 0, LONG dy = 0) {
        VariantHolder result;
        VariantHolder t(MakeVariant(target));
        std::vector<VARIANT> args{t.get()};
        if (dx || dy) {
            args.push_back(MakeVariant(dx));
            args.push_back(MakeVariant(dy));
        }
        EXPECT_EQ(driver.Get("Cell", &result, args), S_OK) << target;
        IXlsCell *object = nullptr;
        result.get().pdispVal->QueryInterface(IID_IXlsCell, reinterpret_cast<void **>(&object));
        const HRESULT hr = object->put_Value(value);
        object->Release();
        return hr;
    };
    VariantHolder sekou(MakeVariant("東京都新宿区　工事"));
    EXPECT_EQ(cell("**sekou", sekou.get()), S_OK);
    VariantHolder genba(MakeVariant("現場"));
    // The offset (0, 1) writes one row below the variable's place. The read-back finds "現場" at row
    // 2, column 1 and an empty cell at row 1, column 1.
    EXPECT_EQ(cell("**genba", genba.get(), 0, 1), S_OK); // one row down: B3
    EXPECT_EQ(cell("E5", MakeVariant(LONG(42))), S_OK);
    EXPECT_EQ(cell("e6", MakeVariant(2.5)), S_OK);
    VariantHolder formula(MakeVariant("=E5*2"));
    EXPECT_EQ(cell("$E$7", formula.get()), S_OK);
    // A range target writes the same value to every cell it covers; xlrd reads 7.0 at both F2 and
    // G3. The true written to F8 reads back as -1.0.
    EXPECT_EQ(cell("F2:G3", MakeVariant(LONG(7))), S_OK);
    EXPECT_EQ(cell("F8", MakeVariantBool(true)), S_OK);
    VariantHolder unknownName(MakeVariant("x"));
    // A name the template does not define answers 32 and writes nothing.
    EXPECT_EQ(cell("NOSUCHNAME", unknownName.get()), Failure(32));
    VariantHolder notCp932(MakeVariant("a\xF0\x9F\x98\x80z")); // an emoji: written as "?"
    EXPECT_EQ(cell("F9", notCp932.get()), S_OK);

    // Break, attributes and a merge.
    IXlsCell *cellObject = nullptr;
    BSTR target = B("C21");
    ASSERT_EQ(c->get_Cell(target, MakeMissingArg(), MakeMissingArg(), &cellObject), S_OK);
    SysFreeString(target);
    // A cell break splits both ways: C21 is row index 20 and column index 2, matching the
    // horizontal break (20, 0, 255) and the vertical break (2, 0, 65535) that xlrd reports.
    EXPECT_EQ(cellObject->put_Break(VARIANT_TRUE), S_OK);
    cellObject->Release();
    target = B("H2:I3");
    ASSERT_EQ(c->get_Cell(target, MakeMissingArg(), MakeMissingArg(), &cellObject), S_OK);
    SysFreeString(target);
    IXlsAttr *attr = nullptr;
    ASSERT_EQ(cellObject->get_Attr(&attr), S_OK);
    BSTR font = B("ＭＳ 明朝");
    EXPECT_EQ(attr->put_FontName(font), S_OK);
    SysFreeString(font);
    EXPECT_EQ(attr->put_FontPoint(14), S_OK);
    EXPECT_EQ(attr->put_FontStyle(xsBold), S_OK);
    // Joining H2:I3 makes the merge xlrd lists as (1, 3, 7, 9): rows 1 to 2 and columns 7 to 8,
    // with exclusive upper bounds.
    EXPECT_EQ(attr->put_Joint(VARIANT_TRUE), S_OK);
    EXPECT_EQ(attr->put_Box(MakeMissingArg(), static_cast<ENUM_LINESTYLE>(lsThick + lcBlue)), S_OK);
    VariantHolder badType(MakeVariant("1"));
    // A text where Box expects a number is refused with 209.
    EXPECT_EQ(attr->put_Box(badType.get(), lsNormal), Failure(209));
    attr->Release();
    cellObject->Release();

    // Page setup through Page.Attr.
    IXlsPageAttr *setup = nullptr;
    ASSERT_EQ(page->get_Attr(&setup), S_OK);
    // After this call the facade below reads back paper 8 and orientation 0.
    EXPECT_EQ(setup->Size(MakeVariant(LONG(0)), MakeMissingArg(), MakeVariant(LONG(8))), S_OK);
    // The third argument is the margin the facade later reads back as the top margin, 30.
    EXPECT_EQ(setup->Margin(MakeMissingArg(), MakeMissingArg(), MakeVariant(LONG(30)), MakeMissingArg(),
                            MakeMissingArg(), MakeMissingArg()),
              S_OK);
    VariantHolder centre(MakeVariant("写真台帳"));
    EXPECT_EQ(setup->Header(MakeMissingArg(), centre.get(), MakeMissingArg()), S_OK);
    VariantHolder right(MakeVariant("&P"));
    EXPECT_EQ(setup->Footer(MakeMissingArg(), MakeMissingArg(), right.get()), S_OK);
    // Horizontal centring reads back as LibreOffice's horizontal table centring and as the
    // facade's centred flag, 1.
    EXPECT_EQ(setup->put_Center(pcHorz), S_OK);
    setup->Release();

    // The page's workbook is written at End; read it while the control still holds it.
    ASSERT_EQ(page->End(), S_OK);
    // The template's other sheet makes a page too.
    const std::set<std::string> firstDone = TempFiles();
    // A page from the template's other sheet writes another page book. The one new file since
    // firstDone is that page, and its sheet at index 1 holds the value written at the first row.
    BSTR other = B("罫線なし"), onePage = B("1");
    ASSERT_EQ(page->Begin(other, onePage), S_OK);
    SysFreeString(other);
    SysFreeString(onePage);
    EXPECT_EQ(cell("**sekou", sekou.get()), S_OK);
    ASSERT_EQ(page->End(), S_OK);
    std::string secondPage;
    for (const std::string &file : TempFiles())
        if (!firstDone.count(file))
            secondPage = file;
    ASSERT_FALSE(secondPage.empty());
    std::vector<std::string> made;
    for (const std::string &file : firstDone)
        if (!before.count(file))
            made.push_back(file);
    // Exactly one file appeared between the first Begin and the first End; that is the page book
    // the script reads.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(
        RunCommand(
            "/usr/bin/python3 -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(1); "
            "print(s.cell_value(1, 0))\" '" +
            secondPage + "'"),
        "東京都新宿区　工事\n");
    // formatting_info is needed for xf_list and font_list, which give the font of H2. Eleven lines
    // are printed: six single values, the range and boolean line, the replaced emoji text, the
    // merges, the breaks and the font.
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "s = b.sheet_by_name(u'\\u53f0\\u5e33')\n"
        "v = lambda r, c: s.cell_value(r, c)\n"
        "print(v(1,0)); print(v(2,1)); print(v(1,1)); print(v(4,4)); print(v(5,4)); print(v(6,4))\n"
        "print(v(1,5), v(2,6), v(7,5)); print(v(8,5))\n"
        "print(sorted(s.merged_cells)); print(s.rowinfo_map and 0 or '', s.horizontal_page_breaks, "
        "s.vertical_page_breaks)\n"
        "f = b.font_list[b.xf_list[s.cell_xf_index(1,7)].font_index]\n"
        "print(f.name, f.height, f.bold)\n";
    std::ofstream(work.dir / "read.py") << script;
    const std::string text =
        RunCommand("/usr/bin/python3 '" + (work.dir / "read.py").string() + "' '" + made[0] + "' 2>&1");
    std::istringstream lines(text);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    // The script's error output is captured with 2>&1, so when it fails the streamed text shows
    // why before any line is indexed.
    ASSERT_GE(got.size(), 11u) << text;
    EXPECT_EQ(got[0], "東京都新宿区　工事");
    EXPECT_EQ(got[1], "現場");
    EXPECT_EQ(got[2], ""); // the variable's own place is cleared: the value went one row down
    EXPECT_EQ(got[3], "42.0");
    EXPECT_EQ(got[4], "2.5");
    EXPECT_EQ(got[5], "0.0"); // a formula: xlrd reads the result the engine leaves for Excel
    EXPECT_EQ(got[6], "7.0 7.0 -1.0");
    EXPECT_EQ(got[7], "a?z");
    EXPECT_NE(got[8].find("(1, 3, 7, 9)"), std::string::npos) << got[8];
    EXPECT_NE(got[9].find("[(20, 0, 255)]"), std::string::npos) << got[9];
    EXPECT_NE(got[9].find("[(2, 0, 65535)]"), std::string::npos) << got[9];
    // The font height is in twentieths of a point: 14 points gives 280. The trailing 1 is the bold
    // flag.
    EXPECT_EQ(got[10], "ＭＳ 明朝 280 1");
    page->Release();

    // LibreOffice reads the cells and the page setup (flat ODF).
    if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
        // The page is copied under a fixed name because soffice names its output after its input,
        // page.fods in the same folder. The private profile folder keeps the conversion from using
        // or changing a user profile.
        fs::copy_file(made[0], work.dir / "page.xls");
        RunCommand("cd '" + work.dir.string() + "' && soffice -env:UserInstallation=file://" +
                   (work.dir / "profile").string() +
                   " --headless --convert-to fods page.xls >/dev/null 2>&1");
        std::ifstream in(work.dir / "page.fods");
        const std::string fods((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(fods.empty()) << "LibreOffice converted nothing";
        EXPECT_NE(fods.find("東京都新宿区　工事"), std::string::npos);
        EXPECT_NE(fods.find("style:print-orientation=\"landscape\""), std::string::npos);
        EXPECT_NE(fods.find("style:table-centering=\"horizontal\""), std::string::npos);
        EXPECT_NE(fods.find("写真台帳"), std::string::npos);
        // (The margins are read back through the facade below: LibreOffice folds the header into them.)
        EXPECT_TRUE(fods.find("fo:page-width=\"42cm\"") != std::string::npos ||
                    fods.find("fo:page-width=\"16.5354in\"") != std::string::npos);
    }

    // The page setup, read back through the control's own facade.
    IXlsObject *facade = nullptr;
    // The control's own facade reads back the page book's setup. ReadBook and the other facade
    // members return 0 on success, not S_OK-style codes.
    c->GetXlsObject(&facade);
    ASSERT_EQ(facade->ReadBook(made[0].data()), 0);
    char sheetText[] = "\x91\xe4\x92\xa0";
    LONG index = -1;
    // GetSheetNo looks the sheet up by its CP932 name, and SheetNo then selects it for the Get
    // members that follow.
    ASSERT_EQ(facade->GetSheetNo(sheetText, &index), 0);
    facade->SheetNo(index);
    int paper = 0, scale = 0, orientation = 0;
    facade->GetPageMode2(&paper, &scale, &orientation);
    EXPECT_EQ(std::tuple(paper, orientation), std::tuple(8, 0));
    RECT margins{};
    SHORT header = 0, footer = 0;
    facade->GetMargin(&margins, &header, &footer);
    EXPECT_EQ(margins.top, 30);
    char head[513], foot[513];
    facade->GetHeadFoot(head, foot);
    EXPECT_EQ(std::string(head), "&C\x8e\xca\x90\x5e\x91\xe4\x92\xa0"); // 写真台帳
    EXPECT_EQ(std::string(foot), "&R&P");
    int centred = -1;
    // Only the last out-parameter, the centred flag, is wanted here; the others are passed as
    // null.
    facade->GetSheetMode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &centred);
    EXPECT_EQ(centred, 1);
    // Flag 0 closes the book that was only read. Elsewhere, flag 1 is used where a created book
    // must be on disk before it is read back.
    EXPECT_EQ(facade->CloseBook(0), 0);
}

// Child objects reached through their vtables: defaults and round-trips of options, printer
// settings held by the view, and the failure numbers of Out, Page, page setup, Cell and Canvas
// when nothing is started or open.
TEST(Children, OptionOutPageAndStandInsThroughTheirVtables)
{
    Control c;
    Ref<IXlsOption> option;
    ASSERT_EQ(c->get_Option(&option), S_OK);
    VARIANT_BOOL flag = 0;
    option->get_ProgressDialog(&flag);
    // The progress dialog defaults to on and OverFit to off.
    EXPECT_EQ(flag, VARIANT_TRUE);
    option->get_OverFit(&flag);
    EXPECT_EQ(flag, VARIANT_FALSE);
    option->put_OverFit(VARIANT_TRUE);
    option->get_OverFit(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    option->put_DoubleMode(VARIANT_TRUE);
    LONG mode = 0;
    c->GetDoubleMode(&mode);
    EXPECT_EQ(mode, -1); // widened with its sign
    // The zoom is a percentage carried in the enum type: 150 goes in and reads back unchanged.
    option->put_ViewZoom(static_cast<ENUM_ZOOMMODE>(150));
    ENUM_ZOOMMODE zoom{};
    option->get_ViewZoom(&zoom);
    EXPECT_EQ(zoom, 150);
    // No printer yet: SetPrinter gives 213 and false.
    VARIANT_BOOL accepted = VARIANT_TRUE;
    VariantHolder printerName(MakeVariant("PDF"));
    // This member returns the bare number 213, not Failure(213), and writes false to its result.
    EXPECT_EQ(option->get_SetPrinter(VARIANT_FALSE, printerName.get(), &accepted), 213);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    option->put_CanvasScale(smPoints);
    ENUM_SCALEMODE scale{};
    option->get_CanvasScale(&scale);
    EXPECT_EQ(scale, smPoints);
    ISupportErrorInfo *support = nullptr;
    option->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void **>(&support));
    // S_FALSE: the Option object does not claim error-information support for its own interface.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IXlsOption), S_FALSE);
    support->Release();

    // Printer settings are kept by the view.
    Ref<IXlsPrinter> printer;
    c->get_Printer(&printer);
    printer->put_Duplex(duVertical);
    ENUM_DUPLEX duplex{};
    printer->get_Duplex(&duplex);
    EXPECT_EQ(duplex, duVertical);

    // Out: a page list given as a number is refused; a target CP932 cannot hold fails with 1.
    Ref<IXlsOut> out;
    c->get_Out(&out);
    // A page list given as a number instead of text is refused with 211.
    EXPECT_EQ(out->DoPrint(MakeMissingArg(), MakeVariant(LONG(3)), MakeMissingArg()), Failure(211));
    VariantHolder word(MakeVariant("left"));
    // A text where PreView expects a number gives 209. With every argument missing, the call gets
    // as far as the missing printer: 213.
    EXPECT_EQ(out->PreView(word.get(), MakeMissingArg(), MakeMissingArg(), MakeMissingArg()), Failure(209));
    EXPECT_EQ(out->PreView(MakeMissingArg(), MakeMissingArg(), MakeMissingArg(), MakeMissingArg()),
              Failure(213));
    BSTR odd = B("a\xF0\x9F\x98\x80.xls");
    // A file name with a character CP932 cannot encode fails with 1 before any output is
    // attempted.
    EXPECT_EQ(out->File(odd, MakeMissingArg()), Failure(1));
    // A sheet name CP932 cannot hold names no sheet.
    Ref<IXlsPage> page;
    c->get_Page(&page);
    BSTR pages = B("1");
    EXPECT_EQ(page->Begin(odd, pages), Failure(205));
    SysFreeString(odd);
    SysFreeString(pages);
    // Page setup with no page open: errNotOpen.
    Ref<IXlsPageAttr> setup;
    page->get_Attr(&setup);
    // Page setup needs an open page: without one it answers 3. A text paper size is refused as a
    // type error, 209, instead.
    EXPECT_EQ(setup->put_Center(pcHorz), Failure(3));
    VariantHolder a4(MakeVariant("A4"));
    EXPECT_EQ(setup->Size(a4.get(), MakeMissingArg(), MakeMissingArg()), Failure(209));

    // The canvas initialises, and cannot draw yet.
    IXlsCell *cell = nullptr;
    BSTR a1 = B("A1");
    c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(a1);
    Ref<IXlsCanvas> canvas;
    ASSERT_EQ(cell->get_Canvas(&canvas), S_OK);
    // Initialize succeeds without a page, but drawing needs more, so MoveTo answers 215.
    EXPECT_EQ(canvas->Initialize(), S_OK);
    EXPECT_EQ(canvas->MoveTo(1, 1, MakeMissingArg()), Failure(215));
    // No page has begun: a value gives errNotOpen.
    EXPECT_EQ(cell->put_Value(MakeVariant(LONG(1))), Failure(3));
    cell->Release();
    // Cell with a text offset reports 209 and selects nothing.
    BSTR b2 = B("B2");
    VariantHolder textOffset(MakeVariant("1"));
    // A text offset makes Cell fail with 209 and leaves the cell pointer unset.
    EXPECT_EQ(c->get_Cell(b2, textOffset.get(), MakeMissingArg(), &cell), Failure(209));
    SysFreeString(b2);
    // The view's settings pass through the control.
    BSTR caption = B("写真台帳");
    option->put_ViewCaption(caption);
    SysFreeString(caption);
    BSTR back = nullptr;
    c->GetViewCaption(&back);
    EXPECT_EQ(Utf8FromBstr(back), "写真台帳");
    SysFreeString(back);
}

// A host site for one test, kept on the stack. AddRef and Release return fixed counts and never
// delete it. It answers the user-mode ambient, keeps the control's position, records every
// placement and counts view changes. It must be detached before it goes out of scope.
struct FakeSite final : IHostSite {
    VARIANT_BOOL userMode = VARIANT_FALSE;
    // Left 10, top 20, right 30, bottom 40: 20 by 20 pixels.
    RECT position{10, 20, 30, 40}; // a 20-pixel-wide control
    std::vector<RECT> placed;
    int viewChanges = 0;
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        if (iid == IID_IUnknown || iid == IID_IHostSite) {
            *o = this;
            return S_OK;
        }
        *o = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetAmbientUserMode(VARIANT_BOOL *mode) override { return *mode = userMode, S_OK; }
    HRESULT GetPositionRect(RECT *rect) override { return *rect = position, S_OK; }
    HRESULT OnPositionChange(const RECT *rect) override
    {
        placed.push_back(*rect);
        position = *rect;
        return S_OK;
    }
    HRESULT OnPropertyChanged(DISPID) override { return S_OK; }
    HRESULT OnViewChange() override { return ++viewChanges, S_OK; }
};

// Width and height of a rectangle, as a pair for direct comparison.
std::pair<LONG, LONG> SizeOf(const RECT &r)
{
    return {r.right - r.left, r.bottom - r.top};
}

// Object mode resizes the control through the site and keeps a remembered size for control mode.
// These numbers agree with 2540 HIMETRIC per inch at 96 pixels per inch, truncated: 28 pixels is
// about 740.8, shown as 741, and 7937 by 5291 gives 299 by 199.
TEST(Embedding, ObjectModeAndExtentTable)
{
    Control c;
    Ref<IControlEmbedding> embedding;
    ASSERT_EQ(c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding)), S_OK);
    FakeSite site;
    embedding->SetClientSite(&site);
    // A 0 x 0 extent: object mode remembers 300 x 200 pixels (a control under 30 wide) as HIMETRIC.
    ASSERT_EQ(c->put_ObjectMode(xlomObject), S_OK);
    // Switching to object mode places the control once, at 28 by 28, and keeps its top-left corner
    // at 10, 20.
    ASSERT_EQ(site.placed.size(), 1u);
    EXPECT_EQ(SizeOf(site.placed[0]), std::pair(LONG(28), LONG(28)));
    EXPECT_EQ(std::pair(site.placed[0].left, site.placed[0].top), std::pair(LONG(10), LONG(20)));
    SIZEL extent{};
    embedding->GetExtent(&extent);
    EXPECT_EQ(std::pair(extent.cx, extent.cy), std::pair(LONG(741), LONG(741)));
    // Design time: a second assignment works; back in control mode the remembered size returns.
    ASSERT_EQ(c->put_ObjectMode(static_cast<ENUM_OBJECTMODE>(1)), S_OK);
    EXPECT_EQ(SizeOf(site.placed.back()), std::pair(LONG(294), LONG(196)));
    embedding->GetExtent(&extent);
    EXPECT_EQ(std::pair(extent.cx, extent.cy), std::pair(LONG(7800), LONG(5200)));
    // 741 x 741 proposed by a container is not a size to remember.
    SIZEL object{741, 741};
    // An extent of exactly 741 by 741 from the container is ignored, so the remembered width stays
    // 7800.
    embedding->SetExtent(&object);
    embedding->GetExtent(&extent);
    EXPECT_EQ(extent.cx, 7800);
    // After InitNew: 7937 x 5291 gives 299 x 199 pixels.
    embedding->InitNew();
    ASSERT_EQ(c->put_ObjectMode(xlomObject), S_OK);
    ASSERT_EQ(c->put_ObjectMode(static_cast<ENUM_OBJECTMODE>(1)), S_OK);
    EXPECT_EQ(SizeOf(site.placed.back()), std::pair(LONG(299), LONG(199)));
    // Four mode assignments at design time, four view changes reported to the site.
    EXPECT_EQ(site.viewChanges, 4);
    // Run time: the mode is set once only.
    site.userMode = VARIANT_TRUE;
    // At run time the mode can be set only once: a further assignment answers 208 and the mode
    // stays 1.
    EXPECT_EQ(c->put_ObjectMode(xlomObject), Failure(208));
    ENUM_OBJECTMODE mode{};
    c->get_ObjectMode(&mode);
    EXPECT_EQ(mode, 1);
    // Parent with a handle that names nothing.
    EXPECT_EQ(c->put_Parent(0x12345), Failure(206));
    // Detaches the stack-held site before the test ends, so the control keeps no pointer to it.
    embedding->SetClientSite(nullptr);
}

// The control reads the Vendrake.ini found through XDG_CONFIG_HOME. Resume rewrites only ZOOM
// under [PREVIEW], even when its preview fails. The other section's Zoom, the other keys and the
// CRLF line ends are kept as they were.
TEST(Resume, ReadsVendrakeIniAndKeepsTheZoom)
{
    Work work;
    ::setenv("XDG_CONFIG_HOME", work.dir.c_str(), 1);
    fs::create_directories(work.dir / "kesmar");
    // The INI is written with CRLF line ends and a same-named key in another section, so the exact
    // text check shows what the control changed and what it left alone.
    std::ofstream(work.dir / "kesmar" / "Vendrake.ini")
        << "[other]\r\nZoom=5\r\n[PREVIEW]\r\nx=11\r\nZOOM=75\r\n"
        << "SAVEPATH=C:\\a.xls\r\n";
    Control c;
    c->SetViewZoom(150);
    // No printer yet: the preview fails, and the zoom is kept all the same.
    EXPECT_EQ(c->Resume(), Failure(213));
    std::ifstream in(work.dir / "kesmar" / "Vendrake.ini");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[other]\r\nZoom=5\r\n[PREVIEW]\r\nx=11\r\nZOOM=150\r\nSAVEPATH=C:\\a.xls\r\n");
    ::unsetenv("XDG_CONFIG_HOME");
}

// Every workbook of the corpus as template: the first sheet, a value at A1, Page.End. Each
// succeeds with A1 readable by xlrd or fails with an error number; none crashes or hangs.
TEST(Corpus, EveryWorkbookAsTemplate)
{
    // If KESMAR_CORPUS_DIR is set, it replaces the built-in corpus path.
    const char *override = std::getenv("KESMAR_CORPUS_DIR"); // a checkout outside the usual layout
    const fs::path corpus = fs::path(override ? override : KESMAR_CORPUS_DIR) / "xls";
    if (!fs::exists(corpus))
        GTEST_SKIP() << "no corpus";
    Work work;
    Control c;
    IXlsObject *facade = nullptr;
    c->GetXlsObject(&facade);
    int made = 0, refused = 0;
    std::vector<std::string> copies;
    std::map<std::string, std::string> sources;
    for (const auto &entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        std::string path = entry.path().string();
        // If the facade cannot read a workbook, the template is still tried with the sheet name
        // "Sheet1", so unreadable files get as far as PageBegin too.
        char sheet[128] = "Sheet1";
        if (facade->ReadBook(path.data()) == 0) {
            facade->GetSheetName(0, sheet, sizeof sheet);
            facade->CloseBook(0);
        }
        BSTR name = B(path.c_str());
        c->put_FileName(name);
        SysFreeString(name);
        // StartFile itself is expected to succeed for every file; bad workbooks may fail only at
        // PageBegin, in the value write or at PageEnd.
        ASSERT_EQ(c->StartFile(), S_OK);
        const std::set<std::string> before = TempFiles();
        char pages[] = "1";
        HRESULT hr = c->PageBegin(sheet, pages);
        if (hr == S_OK) {
            IXlsCell *cell = nullptr;
            BSTR a1 = B("A1");
            c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell);
            SysFreeString(a1);
            VariantHolder value(MakeVariant("x"));
            hr = cell->put_Value(value.get());
            cell->Release();
            // PageEnd runs even when the value write failed, so no page stays open for the next
            // workbook. The first failure is the one kept.
            const HRESULT end = c->PageEnd();
            if (hr == S_OK)
                hr = end;
        }
        if (hr == S_OK) {
            ++made;
            for (const std::string &file : TempFiles())
                if (!before.count(file)) {
                    const fs::path copy = work.dir / (std::to_string(made) + ".xls");
                    fs::copy_file(file, copy);
                    copies.push_back(copy.string());
                    sources[copy.string()] = path;
                }
        } else {
            ++refused;
            // A refusal must be one of the control's own codes, with top nibble 0xA as Failure
            // builds it, and must leave a positive error number.
            EXPECT_EQ(static_cast<ULONG>(hr) & 0xF0000000u, 0xA0000000u) << path;
            EXPECT_GT(c.ErrorNo(), 0) << path;
        }
    }
    std::cout << "corpus: " << made << " made, " << refused << " refused\n";
    EXPECT_GT(made, 0);
    if (!HaveXlrd())
        return;
    // The script reads its arguments as pairs of page copy and source template. Templates xlrd
    // itself cannot open are passed over, and any copy whose A1 is not "x" is printed.
    std::ofstream(work.dir / "a1.py") << "import sys, xlrd\n"
                                         "args = sys.argv[1:]\n"
                                         "for p, source in zip(args[0::2], args[1::2]):\n"
                                         "    try:\n"
                                         "        xlrd.open_workbook(source).sheet_by_index(0)\n"
                                         "    except Exception:\n"
                                         "        continue  # xlrd cannot read the template itself\n"
                                         "    try:\n"
                                         "        s = xlrd.open_workbook(p).sheet_by_index(0)\n"
                                         "        ok = s.cell_value(0, 0) == 'x'\n"
                                         "    except Exception:\n"
                                         "        ok = False\n"
                                         "    if not ok: print(p)\n";
    std::string command = "/usr/bin/python3 '" + (work.dir / "a1.py").string() + "'";
    for (const std::string &copy : copies)
        command += " '" + copy + "' '" + sources[copy] + "'";
    // Error output is discarded, and only printed lines that name a copy count as failures.
    std::istringstream failed(RunCommand(command + " 2>/dev/null"));
    for (std::string copy; std::getline(failed, copy);)
        if (sources.count(copy)) // xlrd's own remarks are passed over
            ADD_FAILURE() << "A1 not read back from the page of " << sources[copy];
}

// An automation object with a "Value" property, which may hold another such object.
struct ValueObject final : IDispatch {
    // The value Invoke returns, whatever member or flags are asked for. It may hold a VT_DISPATCH
    // pointing at another ValueObject, or at itself.
    VARIANT value{};
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *o = this;
            return S_OK;
        }
        *o = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed reference counts: the objects live on the test's stack, and the control's AddRef and
    // Release must not free them.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT *n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override
    {
        if (Utf8FromBstr(names[0]) != "Value")
            return DISP_E_UNKNOWNNAME;
        ids[0] = 0;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, UINT *) override
    {
        return VariantCopy(result, &value);
    }
};

TEST(Facade, ObjectValuesBreaksAndPrinterValues)
{
    Work work;
    Control c;
    IXlsObject *facade = nullptr;
    c->GetXlsObject(&facade);
    const std::string path = (work.dir / "book.xls").string();
    ASSERT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 0);
    IXlsCell *cell = nullptr;
    BSTR a1 = B("A1");
    c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(a1);
    // An object's value is followed; one that loops on itself writes nothing and fails as a
    // bad parameter.
    ValueObject inner, looping;
    inner.value = MakeVariant(LONG(12));
    VARIANT object{};
    object.vt = VT_DISPATCH;
    object.pdispVal = &inner;
    // The control follows the object's Value until it reaches a plain value, here 12.
    EXPECT_EQ(cell->put_Value(object), S_OK);
    looping.value.vt = VT_DISPATCH;
    looping.value.pdispVal = &looping;
    object.pdispVal = &looping;
    // Following this object's Value only leads back to itself; the write is refused with 34 and
    // nothing is written.
    EXPECT_EQ(cell->put_Value(object), Failure(34));
    // Breaks: a cell breaks both ways, a whole row only the rows.
    cell->Release();
    BSTR c5 = B("C5");
    c->get_Cell(c5, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(c5);
    EXPECT_EQ(cell->put_Break(VARIANT_TRUE), S_OK);
    cell->Release();
    BSTR row8 = B("8");
    c->get_Cell(row8, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(row8);
    EXPECT_EQ(cell->put_Break(VARIANT_TRUE), S_OK);
    cell->Release();
    // Flag 1 writes the created book to the path, so ReadBook finds the breaks.
    ASSERT_EQ(facade->CloseBook(1), 0);
    ASSERT_EQ(facade->ReadBook(const_cast<char *>(path.c_str())), 0);
    LONG columns = 0, rows = 0;
    facade->GetBreakCnt(&columns, &rows);
    // The C5 cell break counts as one column break and one row break; row 8 adds a second row
    // break. That gives 1 column and 2 rows.
    EXPECT_EQ(std::pair(columns, rows), std::pair(LONG(1), LONG(2)));
    LONG breaks[2] = {};
    facade->GetHBreak(breaks, 2);
    // Row breaks are zero-based: C5 is row index 4, and row 8 is index 7.
    EXPECT_EQ(std::pair(breaks[0], breaks[1]), std::pair(LONG(4), LONG(7)));
    facade->CloseBook(0);

    // Printer put: values that are no printer are ignored.
    EXPECT_EQ(c->put_Printer(MakeVariant(LONG(3))), S_OK);
    long target = 0;
    EXPECT_EQ(c->put_Printer(MakeVariantRef(VT_I4, &target)), S_OK);
    object.pdispVal = &inner;
    EXPECT_EQ(c->put_Printer(object), S_OK);
    // The zoom reaches the view.
    c->SetViewZoom(-1);
    LONG zoom = 0;
    c->GetViewZoom(&zoom);
    EXPECT_EQ(zoom, 100); // a fit mode reads back as 100 percent until the view lays pages out
    c->SetViewZoom(150);
    c->GetViewZoom(&zoom);
    EXPECT_EQ(zoom, 150);
    // 0x1234 marks both elements, so a write wider than one VARIANT_BOOL would change the second.
    VARIANT_BOOL flags[2] = {0x1234, 0x1234};
    c->GetViewMinimizeBox(&flags[0]);
    EXPECT_EQ(flags[1], 0x1234); // exactly 16 bits written
}

// Loading the library is enough for the engine inside it to know the printers: this process
// never installs the print layer's hooks itself.
TEST(Printer, TheLoadedLibraryFindsTheQueuesForms)
{
    // Skipped when KESMAR_NO_PRINT_SERVICE is set or when the default print queue's name does not
    // contain ": PDF" in lpstat's output.
    if (std::getenv("KESMAR_NO_PRINT_SERVICE") ||
        RunCommand("lpstat -d 2>/dev/null").find(": PDF") == std::string::npos)
        GTEST_SKIP() << "no cups-pdf queue";
    Work work;
    Control c;
    IXlsObject *facade = nullptr;
    c->GetXlsObject(&facade);
    const std::string path = (work.dir / "a4.xls").string();
    ASSERT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 0);
    char form[] = "A4", printer[] = "PDF";
    // Sets the paper size by form name on the named queue; the saved book then carries the form's
    // paper number.
    ASSERT_EQ(facade->SetPaperSize(2970, 2100, form, printer), 0);
    ASSERT_EQ(facade->CloseBook(1), 0);
    ASSERT_EQ(facade->ReadBook(const_cast<char *>(path.c_str())), 0);
    int paper = 0, scale = 0, orientation = 0;
    facade->GetPageMode2(&paper, &scale, &orientation);
    EXPECT_EQ(paper, 9) << "the form's position in the queue's form list";
    LONG length = 0, width = 0;
    char name[65] = {};
    facade->GetPaperSize(&length, &width, name);
    EXPECT_STREQ(name, "A4");
    EXPECT_EQ(facade->CloseBook(0), 0);
}

TEST(Facade, TargetTextsAndReadBackThroughTheVtable)
{
    Work work;
    Control c;
    IXlsObject *facade = nullptr;
    ASSERT_EQ(c->GetXlsObject(&facade), S_OK);
    // Without a book: errNotOpen.
    EXPECT_EQ(facade->PutValue(MakeVariant(LONG(1))), 3);
    const std::string path = (work.dir / "book.xls").string();
    ASSERT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 0);
    // A second CreateBook while a book is open answers 200.
    EXPECT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 200);
    char a1[] = "A1";
    // The two numbers offset the target: A1 (0, 0) moved by 2 and 3 puts the current cell at x 2,
    // y 3. Pos then moves it directly to 27, 9.
    EXPECT_EQ(facade->Cell(a1, 2, 3), 0);
    EXPECT_EQ(facade->PutValue(MakeVariant(LONG(5))), 0);
    LONG x = 0, y = 0;
    EXPECT_EQ(facade->GetCurrentPos(&x, &y), 0);
    EXPECT_EQ(std::pair(x, y), std::pair(LONG(2), LONG(3)));
    EXPECT_EQ(facade->Pos(27, 9, 255, 99), 0);
    EXPECT_EQ(facade->GetCurrentPos(&x, &y), 0);
    EXPECT_EQ(std::pair(x, y), std::pair(LONG(27), LONG(9)));
    // A double-byte reference is a defined name; the book has none.
    std::string kanji = "\x95\x5c"; // 表: its trail byte is "\\" in ASCII
    // A reference with a double-byte character is taken as a defined name. Cell accepts it, but
    // the book has no such name, so the position query answers 32.
    EXPECT_EQ(facade->Cell(kanji.data(), 0, 0), 0);
    EXPECT_EQ(facade->GetCurrentPos(&x, &y), 32);
    // An over-long target is refused, and nothing is written to the previous one.
    std::string huge(9000, 'A');
    // An over-long target fails with 31 and clears the current target, so the next write has none
    // and answers 32.
    EXPECT_EQ(facade->Cell(huge.data(), 0, 0), 31);
    EXPECT_EQ(facade->PutValue(MakeVariant(LONG(1))), 32);
    // Format over 64 characters: errLength.
    char b2[] = "B2";
    facade->Cell(b2, 0, 0);
    std::string longFormat(65, '0');
    // Number formats are limited to 64 characters: 65 gives 31.
    EXPECT_EQ(facade->PutFormat(longFormat.data()), 31);
    char unknown[] = "NOSUCH";
    facade->Cell(unknown, 0, 0);
    EXPECT_EQ(facade->PutFontPoint(9), 32);
    // The in-process text form is refused from a COM caller: nothing written.
    VARIANT raw{};
    raw.vt = 256;
    raw.byref = reinterpret_cast<void *>(0x1);
    // A variant type of 256 is accepted with 0 and writes nothing.
    EXPECT_EQ(facade->PutValue(raw), 0);
    // The message never runs past the buffer.
    facade->SetErrorNo(207);
    char small[9];
    std::memset(small, 'x', sizeof small);
    // The buffer is filled with 'x' and only 8 of its 9 bytes are offered. A string shorter than 8
    // shows the message was cut and terminated inside the given size.
    EXPECT_EQ(facade->GetErrorMessage(small, 8), 0);
    EXPECT_LT(std::strlen(small), 8u);
    EXPECT_EQ(facade->CloseBook(1), 0);
    // The first close wrote and closed the book; a second close has nothing open and answers 3.
    EXPECT_EQ(facade->CloseBook(1), 3);

    ASSERT_EQ(facade->ReadBook(const_cast<char *>(path.c_str())), 0);
    char sheetName[64] = {};
    EXPECT_EQ(facade->GetSheetName(0, sheetName, sizeof sheetName), 0);
    // An index past the last sheet answers E_FAIL, an HRESULT rather than one of the facade's
    // numbers.
    EXPECT_EQ(facade->GetSheetName(5, sheetName, sizeof sheetName), E_FAIL);
    LONG index = 0;
    char missing[] = "missing";
    EXPECT_EQ(facade->GetSheetNo(missing, &index), 205);
    LONG cx = 0, cy = 0;
    EXPECT_EQ(facade->GetMaxData(&cx, &cy), 0);
    // The only value was written at column 2, row 3, so the data extent is one past it: 3 columns
    // by 4 rows.
    EXPECT_EQ(std::pair(cx, cy), std::pair(LONG(3), LONG(4)));
    int cxi = 0, cyi = 0, xf = 0, type = -1;
    double number = 0;
    char cellText[64];
    LONG next = 0;
    EXPECT_EQ(
        facade->GetReadBin(&cxi, &cyi, &xf, cellText, sizeof cellText, &type, &number, nullptr, 0, &next), 0);
    // The first cell read back is the value 5 at (2, 3), type 2. The move to 27, 9 wrote nothing,
    // so no second cell exists.
    EXPECT_EQ(std::tuple(cxi, cyi, type, number), std::tuple(2, 3, 2, 5.0));
    EXPECT_EQ(facade->CloseBook(1), 0);
}

} // namespace
