// The control's error numbers and progress as a host sees them: stored, reported through error
// information, by DISPID, and to the handlers (window, procedure, event) in their order.
#include "tests/engine/control/HeldHostObject.h"
#include "tests/engine/control/HostPrinter.h"
#include "tests/engine/control/report/ReportTesting.h"

#include <QEvent>
#include <QWidget>

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using namespace reporttest;

TEST(Errors, SetErrorNoStoresReportsAndReturnsTheNumber)
{
    Control c;
    EXPECT_EQ(c->SetErrorNo(0), S_OK);
    EXPECT_EQ(c.ErrorNo(), 0);
    EXPECT_EQ(c.ErrorMessage(), "");
    EXPECT_EQ(c->SetErrorNo(204), Failure(204));
    EXPECT_EQ(c.ErrorNo(), 204);
    EXPECT_EQ(c.ErrorMessage(), "BeginとEndが一致していません");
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

LONG g_seen = 0;
void ChangeTo205(LONG *err, HANDLE_PTR lParam)
{
    g_seen = *err + static_cast<LONG>(lParam);
    *err = 205;
}
void Clear(LONG *err, HANDLE_PTR)
{
    *err = 0;
}

TEST(Errors, HandlersMayChangeOrClearTheNumberAndAllAnswersAgree)
{
    Control c;
    int events = 0;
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
    EXPECT_EQ(c->SetErrorNo(204), Failure(205));
    EXPECT_EQ(g_seen, 1204);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(c.ErrorNo(), 205);
    EXPECT_EQ(c.ErrorMessage(), "指定したシートが存在しません");
    c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&Clear), 0);
    EXPECT_EQ(c->SetErrorNo(204), S_OK);
    EXPECT_EQ(c.ErrorNo(), 0);
    c->SetOnErrorProc(0, 0);

    point->Unadvise(cookie);
    point->Release();
    container->Release();
    sink->Release();
}

struct StopWriter final : win::MessageReceiver {
    LONG write = 0;
    std::vector<std::pair<WPARAM, LONG>> seen;
    win::LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        EXPECT_EQ(message, win::WM_SHELTRA_PROGRESS);
        auto *record = reinterpret_cast<LONG *>(lParam);
        seen.push_back({wParam, record[0] * 1000 + record[1]});
        record[2] = write;
        return 0;
    }
};

void ProgressStop5(LONG, LONG, LONG, LONG *stop, HANDLE_PTR)
{
    *stop = 5;
}

TEST(Progress, WindowThenProcedureThenEvent)
{
    Control c;
    LONG stop = 99;
    // No receiver at all: the event with no sink, no stop.
    EXPECT_EQ(c->OnProgress(1, 1, 3, &stop), S_OK);
    EXPECT_EQ(stop, 0);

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
    EXPECT_EQ(c->OnProgress(2, 1, 2, &stop), E_FAIL);
    EXPECT_EQ(stop, -1);

    StopWriter writer;
    const win::HWND window = win::HandleOfReceiver(&writer);
    c->SetProgress(window);
    writer.write = 0x10000; // only the low 16 bits count
    EXPECT_EQ(c->OnProgress(1, 2, 5, &stop), S_OK);
    EXPECT_EQ(stop, 0);
    writer.write = 1;
    EXPECT_EQ(c->OnProgress(1, 3, 5, &stop), E_FAIL);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(writer.seen, (std::vector<std::pair<WPARAM, LONG>>{{1, 2005}, {1, 3005}}));
    c->SetProgress(0);
    win::ReleaseHandle(window);

    point->Unadvise(cookie);
    point->Release();
    container->Release();
    sink->Release();
}

// A handler that releases the control, the host's last reference, the first time it is called.
struct Releaser {
    ISheltra *control = nullptr;
    int heard = 0;
    void Heard()
    {
        if (heard++ == 0)
            control->Release();
    }
};
void ReleaseOnError(LONG *, HANDLE_PTR lParam)
{
    reinterpret_cast<Releaser *>(lParam)->Heard();
}
void ReleaseOnProgress(LONG, LONG, LONG, LONG *, HANDLE_PTR lParam)
{
    reinterpret_cast<Releaser *>(lParam)->Heard();
}
// A property sink that hears of its connection step by step: the point queries it as it
// connects, the control tells it of a changed property, and the point lets it go as it
// disconnects. It releases the control at the step `at`, and with it the host's reference to the
// point it connected through, when it holds one.
struct ReleasingNotifySink final : IPropertyNotifySink {
    enum class Step { queried, changed, letGo };
    Releaser *releaser = nullptr;
    Step at = Step::changed;
    IUnknown *point = nullptr;
    void Hear(Step step)
    {
        if (!releaser || step != at)
            return;
        if (point)
            std::exchange(point, nullptr)->Release();
        releaser->Heard();
    }
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        Hear(Step::queried);
        *o = iid == IID_IUnknown || iid == IID_IPropertyNotifySink ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return Hear(Step::letGo), 1; }
    HRESULT OnChanged(DISPID) override { return Hear(Step::changed), S_OK; }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

// A container's site that hears of the control's place and view, and is let go when the control
// takes another site.
struct ReleasingSite final : IHostSite {
    Releaser *releaser = nullptr;
    bool atRelease = false;
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        *o = iid == IID_IUnknown || iid == IID_IHostSite ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override
    {
        if (atRelease && releaser)
            releaser->Heard();
        return 1;
    }
    HRESULT GetAmbientUserMode(VARIANT_BOOL *mode) override { return *mode = VARIANT_FALSE, S_OK; }
    HRESULT GetPositionRect(RECT *rect) override
    {
        if (!atRelease)
            releaser->Heard();
        return *rect = RECT{0, 0, 40, 40}, S_OK;
    }
    HRESULT OnPositionChange(const RECT *) override { return S_OK; }
    HRESULT OnPropertyChanged(DISPID) override { return S_OK; }
    HRESULT OnViewChange() override
    {
        if (!atRelease)
            releaser->Heard();
        return S_OK;
    }
};

// A host's window that progress reports go to.
struct ReleasingWindow final : win::MessageReceiver {
    Releaser *releaser = nullptr;
    win::LRESULT OnMessage(UINT, WPARAM, LPARAM) override { return releaser->Heard(), 0; }
};

// The connection point of `iid`, with a reference for the caller.
IConnectionPoint *PointOf(ISheltra *c, REFIID iid)
{
    Ref<IConnectionPointContainer> container;
    EXPECT_EQ(c->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)), S_OK);
    IConnectionPoint *point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
    return point;
}

DWORD Advise(ISheltra *c, REFIID iid, IUnknown *sink)
{
    Ref<IConnectionPoint> point;
    point.p = PointOf(c, iid);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
}

// Another face of the control, borrowed for a call: the host's reference to the control keeps it.
template <class I> I *Face(ISheltra *c, REFIID iid)
{
    I *face = nullptr;
    EXPECT_EQ(c->QueryInterface(iid, reinterpret_cast<void **>(&face)), S_OK);
    if (face)
        face->Release();
    return face;
}

// What a control saved with the FileName "a.xls" leaves.
std::vector<std::uint8_t> SavedControl()
{
    Control c;
    BSTR name = B("a.xls");
    c->put_FileName(name);
    SysFreeString(name);
    std::uint8_t *bytes = nullptr;
    ULONG size = 0;
    EXPECT_EQ(Face<IControlEmbedding>(c.p, IID_IControlEmbedding)->Save(&bytes, &size), S_OK);
    std::vector<std::uint8_t> saved(bytes, bytes + size);
    CoTaskMemFree(bytes);
    return saved;
}

// Every handler a host registers may release the control while the control reports to it (a
// failure to the error procedure or the Error event, progress to the progress procedure, the
// Progress event or the progress window, a changed property to a sink, a new place to the site),
// and so may a printer object it reads, a site the control lets go, and a sink a connection point
// queries or lets go, whichever face of the control the member belongs to: the member under way
// ends with its own answer, and the control goes once it has.
TEST(Errors, AHandlerMayReleaseTheControlWhileItIsReportedTo)
{
    const TempFolder work;
    ReleasingNotifySink notify, loaded, written, queried, letGo;
    ReleasingSite site, activated, replaced;
    HostPrinter printer; // it names a printer no queue answers to
    const std::vector<std::uint8_t> saved = SavedControl();
    DWORD cookieToDrop = 0;
    ReleasingWindow window;
    const win::HWND windowHandle = win::HandleOfReceiver(&window);
    const auto twoPages = [](ISheltra *c) {
        IXlsOption *option = nullptr;
        c->GetXlsOption(&option);
        option->put_ProgressDialog(VARIANT_FALSE);
        ASSERT_EQ(c->StartCreate(97), S_OK);
        for (char sheet[] = "S1"; sheet[1] <= '2'; ++sheet[1]) {
            ASSERT_EQ(c->PageBegin(sheet, const_cast<char *>("1")), S_OK);
            ASSERT_EQ(c->PageEnd(), S_OK);
        }
    };
    const auto save = [&](const char *name) {
        return
            [&work, name](ISheltra *c) { return c->OutFile(const_cast<char *>((work / name).c_str()), 97); };
    };
    struct Case {
        const char *name;
        std::function<void(ISheltra *, Releaser &)> listen;
        std::function<HRESULT(ISheltra *)> call;
        bool succeeds;
    };
    const auto byProcedure = [](ISheltra *c, Releaser &r) {
        c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&ReleaseOnError), reinterpret_cast<HANDLE_PTR>(&r));
    };
    const Case cases[] = {
        {"PageEnd with no page", byProcedure, [](ISheltra *c) { return c->PageEnd(); }, false},
        {"Out of an output never started", byProcedure,
         [](ISheltra *c) {
             Ref<IXlsOut> out;
             const HRESULT r = c->get_Out(&out);
             EXPECT_NE(out.p, nullptr);
             return r;
         },
         false},
        {"End of the page object the host holds", byProcedure,
         [](ISheltra *c) {
             Ref<IXlsPage> page;
             c->get_Page(&page);
             return page->End();
         },
         false},
        {"Resume with no page", byProcedure, [](ISheltra *c) { return c->Resume(); }, false},
        {"PageEnd with no page, to the event",
         [&](ISheltra *c, Releaser &r) {
             EventSink *sink = EventSink::Create(DIID__SheltraEvents,
                                                 [&r](DISPID, std::vector<VARIANT *> &) { r.Heard(); });
             Advise(c, DIID__SheltraEvents, sink);
             sink->Release();
         },
         [](ISheltra *c) { return c->PageEnd(); }, false},
        {"FileName, to a property sink",
         [&](ISheltra *c, Releaser &r) {
             notify.releaser = &r;
             Advise(c, IID_IPropertyNotifySink, &notify);
         },
         [](ISheltra *c) {
             BSTR name = B("a.xls");
             const HRESULT r = c->put_FileName(name);
             SysFreeString(name);
             return r;
         },
         true},
        {"a save, to the progress procedure",
         [](ISheltra *c, Releaser &r) {
             c->SetOnProgressProc(reinterpret_cast<HANDLE_PTR>(&ReleaseOnProgress),
                                  reinterpret_cast<HANDLE_PTR>(&r));
             IXlsOption *option = nullptr;
             c->GetXlsOption(&option);
             option->put_ProgressDialog(VARIANT_FALSE);
             ASSERT_EQ(c->StartCreate(97), S_OK);
             ASSERT_EQ(c->PageBegin(const_cast<char *>("S"), const_cast<char *>("1")), S_OK);
             ASSERT_EQ(c->PageEnd(), S_OK);
         },
         [&](ISheltra *c) { return c->OutFile(const_cast<char *>((work / "saved.xls").c_str()), 97); }, true},
        {"a save, to the Progress event",
         [&](ISheltra *c, Releaser &r) {
             EventSink *sink =
                 EventSink::Create(DIID__SheltraEvents, [&r](DISPID id, std::vector<VARIANT *> &) {
                     if (id == DISPID_SheltraProgress)
                         r.Heard();
                 });
             Advise(c, DIID__SheltraEvents, sink);
             sink->Release();
             twoPages(c);
         },
         save("event.xls"), true},
        {"a save, to the progress window",
         [&](ISheltra *c, Releaser &r) {
             window.releaser = &r;
             c->SetProgress(windowHandle);
             twoPages(c);
         },
         save("window.xls"), true},
        {"ObjectMode, to the site",
         [&](ISheltra *c, Releaser &r) {
             site.releaser = &r;
             Ref<IControlEmbedding> embedding;
             ASSERT_EQ(c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding)), S_OK);
             embedding->SetClientSite(&site);
         },
         [](ISheltra *c) { return c->put_ObjectMode(xlomObject); }, true},
        {"Printer, to the printer object it reads",
         [&](ISheltra *, Releaser &r) { printer.whenRead = [&r] { r.Heard(); }; },
         [&](ISheltra *c) { return c->put_Printer(printer.AsArgument()); }, true},
        {"Load, to a property sink",
         [&](ISheltra *c, Releaser &r) {
             loaded.releaser = &r;
             Advise(c, IID_IPropertyNotifySink, &loaded);
         },
         [&](ISheltra *c) {
             return Face<IControlEmbedding>(c, IID_IControlEmbedding)
                 ->Load(saved.data(), static_cast<ULONG>(saved.size()));
         },
         true},
        {"WriteProperty, to a property sink",
         [&](ISheltra *c, Releaser &r) {
             written.releaser = &r;
             Advise(c, IID_IPropertyNotifySink, &written);
         },
         [](ISheltra *c) {
             return Face<IControlEmbedding>(c, IID_IControlEmbedding)->WriteProperty(u"FileName", u"b.xls");
         },
         true},
        {"ActivateInPlace, to the site",
         [&](ISheltra *c, Releaser &r) {
             activated.releaser = &r;
             Face<IControlEmbedding>(c, IID_IControlEmbedding)->SetClientSite(&activated);
         },
         [](ISheltra *c) {
             QWidget form;
             return Face<IControlEmbedding>(c, IID_IControlEmbedding)->ActivateInPlace(&form);
         },
         true},
        {"SetClientSite, to the site it lets go",
         [&](ISheltra *c, Releaser &r) {
             replaced.releaser = &r;
             replaced.atRelease = true;
             Face<IControlEmbedding>(c, IID_IControlEmbedding)->SetClientSite(&replaced);
         },
         [](ISheltra *c) {
             return Face<IControlEmbedding>(c, IID_IControlEmbedding)->SetClientSite(nullptr);
         },
         true},
        {"Advise, to the sink it queries",
         [&](ISheltra *c, Releaser &r) {
             queried.releaser = &r;
             queried.at = ReleasingNotifySink::Step::queried;
             queried.point = PointOf(c, IID_IPropertyNotifySink);
         },
         [&](ISheltra *) {
             DWORD cookie = 0;
             return static_cast<IConnectionPoint *>(queried.point)->Advise(&queried, &cookie);
         },
         true},
        {"Unadvise, to the sink it lets go",
         [&](ISheltra *c, Releaser &r) {
             letGo.releaser = &r;
             letGo.at = ReleasingNotifySink::Step::letGo;
             cookieToDrop = Advise(c, IID_IPropertyNotifySink, &letGo);
             letGo.point = PointOf(c, IID_IPropertyNotifySink);
         },
         [&](ISheltra *) { return static_cast<IConnectionPoint *>(letGo.point)->Unadvise(cookieToDrop); },
         true},
    };
    for (const Case &k : cases) {
        Releaser releaser;
        ASSERT_EQ(CoCreateInstance(CLSID_Sheltra, nullptr, CLSCTX_INPROC_SERVER, IID_ISheltra,
                                   reinterpret_cast<void **>(&releaser.control)),
                  S_OK);
        k.listen(releaser.control, releaser);
        const HRESULT r = k.call(releaser.control);
        EXPECT_EQ(SUCCEEDED(r), k.succeeds) << k.name << " " << std::hex << r;
        EXPECT_GT(releaser.heard, 0) << k.name;
        if (!releaser.heard)
            releaser.control->Release();
    }
    EXPECT_TRUE(fs::exists(work / "saved.xls"));
    EXPECT_TRUE(fs::exists(work / "event.xls"));
    EXPECT_TRUE(fs::exists(work / "window.xls"));
    win::ReleaseHandle(windowHandle);
}

// A property sink that the point's reference alone keeps, and that calls `heard` when it is told
// of a changed property.
struct HearingNotifySink final : HeldHostObject<IPropertyNotifySink, IID_IPropertyNotifySink> {
    explicit HearingNotifySink(bool &gone) : HeldHostObject(gone) {}
    std::function<void()> heard;
    HRESULT OnChanged(DISPID) override { return heard(), S_OK; }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

// A sink may disconnect itself or other sinks while it hears an event or a changed property: the
// sinks still connected hear it in their order, a sink disconnected before its turn does not, and
// the next time only the sinks still connected hear it.
TEST(Events, ASinkMayDisconnectItselfOrOthersWhileItHears)
{
    struct Kind {
        const char *name;
        const IID &iid;
        std::function<void(ISheltra *)> fire;
    };
    const Kind kinds[] = {
        {"Error", DIID__SheltraEvents, [](ISheltra *c) { c->SetErrorNo(204); }},
        {"Progress", DIID__SheltraEvents,
         [](ISheltra *c) {
             LONG stop = 0;
             c->OnProgress(pgPrint, 1, 2, &stop);
         }},
        {"a changed property", IID_IPropertyNotifySink,
         [](ISheltra *c) {
             BSTR name = B("a.xls");
             c->put_FileName(name);
             SysFreeString(name);
         }},
    };
    // Three sinks, connected in this order; as it first hears, sink `actor` disconnects the sinks
    // `drops` names, one after the other.
    struct Case {
        const char *name;
        int actor;
        std::vector<int> drops, first, second;
    };
    const Case cases[] = {
        {"itself", 0, {0}, {0, 1, 2}, {1, 2}},
        {"the sink after it", 0, {1}, {0, 2}, {0, 2}},
        {"the sink before it", 1, {0}, {0, 1, 2}, {1, 2}},
        {"every sink", 1, {2, 0, 1}, {0, 1}, {}},
    };
    bool gone = false; // set by the property sinks as they go
    for (const Kind &kind : kinds) {
        Control c;
        Ref<IConnectionPoint> point;
        point.p = PointOf(c.p, kind.iid);
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + k.name);
            std::vector<DWORD> cookies;
            std::vector<int> heard;
            bool acted = false;
            for (int i = 0; i < 3; ++i) {
                const auto hear = [&, i] {
                    heard.push_back(i);
                    if (i != k.actor || std::exchange(acted, true))
                        return;
                    for (const int d : k.drops)
                        EXPECT_EQ(point->Unadvise(cookies[static_cast<std::size_t>(d)]), S_OK);
                };
                IUnknown *sink = nullptr;
                if (kind.iid == IID_IPropertyNotifySink) {
                    auto *notify = new HearingNotifySink(gone);
                    notify->heard = hear;
                    sink = notify;
                } else {
                    sink = EventSink::Create(kind.iid, [hear](DISPID, std::vector<VARIANT *> &) { hear(); });
                }
                DWORD cookie = 0;
                EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
                sink->Release(); // the point's reference is the only one
                cookies.push_back(cookie);
            }
            kind.fire(c.p);
            EXPECT_EQ(heard, k.first);
            heard.clear();
            kind.fire(c.p);
            EXPECT_EQ(heard, k.second);
            // The sinks still connected go before the next case's connect.
            for (const int i : k.second)
                point->Unadvise(cookies[static_cast<std::size_t>(i)]);
        }
    }
}

// Host code that throws a C++ exception (a property sink, an error procedure, the sink a point
// queries) throws it through the member that runs it: the member answers instead of letting it out
// through its vtable, a member of the control's library with 206 through SetErrorNo, a member of
// a standard face with E_UNEXPECTED, or E_OUTOFMEMORY when memory ran out.
struct ThrowingNotifySink final : IPropertyNotifySink {
    bool whenQueried = false;
    bool outOfMemory = false;
    void Throw() const
    {
        if (outOfMemory)
            throw std::bad_alloc();
        throw std::runtime_error("the host's own fault");
    }
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        if (whenQueried)
            Throw();
        *o = iid == IID_IUnknown || iid == IID_IPropertyNotifySink ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnChanged(DISPID) override { return Throw(), S_OK; }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
};

void ThrowOnError(LONG *, HANDLE_PTR)
{
    throw std::runtime_error("the host's own fault");
}

// A host's object whose names, and whose interfaces, are asked for in vain.
struct ThrowingObject final : IDispatch {
    HRESULT QueryInterface(REFIID, void **) override { throw std::runtime_error("the host's own fault"); }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override
    {
        throw std::runtime_error("the host's own fault");
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
};

// A host's window that throws when a child shown in it is made ready.
struct ThrowingWindow final : QWidget {
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ChildPolished)
            throw std::runtime_error("the host's own fault");
        return QWidget::event(e);
    }
};

// A host's stream that cannot be written to.
struct ThrowingStream final : IStream {
    HRESULT QueryInterface(REFIID, void **o) override { return *o = nullptr, E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
    HRESULT Write(const void *, ULONG, ULONG *) override { throw std::runtime_error("the host's own fault"); }
    HRESULT Seek(std::int64_t, DWORD, std::uint64_t *) override { return E_NOTIMPL; }
    HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream *, std::uint64_t, std::uint64_t *, std::uint64_t *) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(void *, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream **) override { return E_NOTIMPL; }
};

// The control with one page begun, of a book made for it.
void BeginAPage(ISheltra *c)
{
    char sheet[] = "S1", pages[] = "1";
    ASSERT_EQ(c->StartCreate(97), S_OK);
    ASSERT_EQ(c->PageBegin(sheet, pages), S_OK);
}

TEST(Errors, AnExceptionOfTheHostsCodeNeverLeavesThroughTheVtable)
{
    ThrowingNotifySink changed, queried;
    queried.whenQueried = queried.outOfMemory = true;
    ThrowingObject object;
    ThrowingStream stream;
    struct Case {
        const char *name;
        std::function<HRESULT(ISheltra *)> call;
        HRESULT answer;
        LONG errorNo; // -1: the member stores none
    };
    const Case cases[] = {
        {"FileName, from a property sink",
         [&](ISheltra *c) {
             Advise(c, IID_IPropertyNotifySink, &changed);
             BSTR name = B("a.xls");
             const HRESULT r = c->put_FileName(name);
             SysFreeString(name);
             return r;
         },
         Failure(206), 206},
        {"End of the page object, from the error procedure",
         [](ISheltra *c) {
             c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&ThrowOnError), 0);
             Ref<IXlsPage> page;
             c->get_Page(&page);
             return page->End();
         },
         Failure(206), 206},
        {"WriteProperty, from a property sink",
         [&](ISheltra *c) {
             Advise(c, IID_IPropertyNotifySink, &changed);
             return Face<IControlEmbedding>(c, IID_IControlEmbedding)->WriteProperty(u"FileName", u"b.xls");
         },
         E_UNEXPECTED, -1},
        {"Advise, from the sink it queries, out of memory",
         [&](ISheltra *c) {
             Ref<IConnectionPoint> point;
             point.p = PointOf(c, IID_IPropertyNotifySink);
             DWORD cookie = 0;
             return point->Advise(&queried, &cookie);
         },
         E_OUTOFMEMORY, -1},
        // The faces a host reaches past the control's own: the facade and the view answer their
        // error number, the property page and a picture the code of a standard face.
        {"PutValue of the facade GetXlsObject lends, from the host's object",
         [&](ISheltra *c) {
             BeginAPage(c);
             IXlsObject *facade = nullptr;
             c->GetXlsObject(&facade);
             VARIANT value{};
             value.vt = VT_DISPATCH;
             value.pdispVal = &object;
             return facade->PutValue(value);
         },
         206, 206},
        {"ViewWindow of the view GetXlsView lends, from the host's window",
         [](ISheltra *c) {
             BeginAPage(c);
             EXPECT_EQ(c->PageEnd(), S_OK);
             c->OutPreView(0, 0, 640, 480, 100); // the view takes the pages; nobody sees a dialog
             IXlsView *view = nullptr;
             c->GetXlsView(&view);
             ThrowingWindow window;
             const HRESULT r = view->ViewWindow(100, win::HandleOfWidget(&window));
             EXPECT_NE(window.findChild<QWidget *>(), nullptr) << "the preview was made in it";
             return r;
         },
         206, -1},
        {"Activate of the property page, from the object it edits",
         [&](ISheltra *) {
             Ref<IPropertyPage> page;
             EXPECT_EQ(CoCreateInstance(CLSID_PropXlsName, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                        reinterpret_cast<void **>(&page)),
                       S_OK);
             IUnknown *edited = &object;
             page->SetObjects(1, &edited);
             const HRESULT r = page->Activate(nullptr);
             page->Deactivate();
             page->SetObjects(0, nullptr);
             return r;
         },
         E_UNEXPECTED, -1},
        {"SaveAsFile of a picture, to the host's stream",
         [&](ISheltra *) {
             const std::uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
             PICTDESC desc{};
             desc.cbSizeofstruct = sizeof desc;
             desc.picType = PICTYPE_BITMAP;
             desc.bmp.hbitmap = SheltraGdiBitmapFromPixels(2, 2, pixels, 8);
             Ref<IPicture> picture;
             EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, 1, reinterpret_cast<void **>(&picture)),
                       S_OK);
             LONG size = 0;
             return picture->SaveAsFile(&stream, 1, &size);
         },
         E_UNEXPECTED, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Control c;
        HRESULT r = S_OK;
        EXPECT_NO_THROW(r = k.call(c.p));
        EXPECT_EQ(r, k.answer) << std::hex << r;
        if (k.errorNo != -1) {
            EXPECT_EQ(c.ErrorNo(), k.errorNo);
        }
        c->SetOnErrorProc(0, 0);
    }
}

void EndThread(LONG *, HANDLE_PTR)
{
    pthread_exit(nullptr);
}

// A control saved with the template embedded, its workbook cut short: loading it fails while the
// control holds the engine mutex.
std::vector<std::uint8_t> SavedControlCutShort(const TempFolder &work)
{
    Control c;
    BSTR name = B(TemplateCopy(work).c_str());
    c->put_EmbedName(name);
    SysFreeString(name);
    std::uint8_t *bytes = nullptr;
    ULONG size = 0;
    EXPECT_EQ(Face<IControlEmbedding>(c.p, IID_IControlEmbedding)->Save(&bytes, &size), S_OK);
    std::vector<std::uint8_t> saved(bytes, bytes + size / 2);
    CoTaskMemFree(bytes);
    return saved;
}

// An error procedure, or an Error event's sink, that ends its thread (pthread_exit) in whichever
// road the member took, its door through the vtable or Invoke, or a load that holds the engine
// mutex: the thread ends, and the member lets its hold on the control and the mutex go on the way.
// The process goes on: the control is released afterwards, another control on another thread and
// one on the main thread each take the mutex within its wait and save.
TEST(Errors, AHandlerThatEndsItsThreadEndsItAndTheProcessGoesOn)
{
    const TempFolder work;
    const std::vector<std::uint8_t> cutShort = SavedControlCutShort(work);
    const struct {
        const char *name;
        std::function<void(ISheltra *)> call;
    } cases[] = {
        {"End of the page object, through its vtable",
         [](ISheltra *c) {
             c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&EndThread), 0);
             Ref<IXlsPage> page;
             c->get_Page(&page);
             page->End(); // no page is open: 204
         }},
        {"PageEnd through Invoke",
         [](ISheltra *c) {
             c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&EndThread), 0);
             DispatchDriver(c).Call("PageEnd");
         }},
        {"PageEnd, to the Error event's sink",
         [](ISheltra *c) {
             EventSink *sink = EventSink::Create(
                 DIID__SheltraEvents, [](DISPID, std::vector<VARIANT *> &) { pthread_exit(nullptr); });
             Advise(c, DIID__SheltraEvents, sink);
             sink->Release();
             c->PageEnd();
         }},
        {"Load of a workbook cut short, holding the engine mutex",
         [&](ISheltra *c) {
             c->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&EndThread), 0);
             Face<IControlEmbedding>(c, IID_IControlEmbedding)
                 ->Load(cutShort.data(), static_cast<ULONG>(cutShort.size()));
         }},
    };
    int saves = 0;
    const auto fillAndSave = [&](const std::string &book) {
        Control c;
        BeginAPage(c.p);
        EXPECT_EQ(c->PageEnd(), S_OK);
        std::string path = (work / book).string();
        EXPECT_EQ(c->OutFile(path.data(), 97), S_OK) << c.ErrorNo();
        EXPECT_TRUE(fs::exists(path)) << path;
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ISheltra *c = nullptr;
        bool returned = false;
        std::thread ending([&] {
            EXPECT_EQ(CoCreateInstance(CLSID_Sheltra, nullptr, CLSCTX_INPROC_SERVER, IID_ISheltra,
                                       reinterpret_cast<void **>(&c)),
                      S_OK);
            k.call(c);
            returned = true;
        });
        ending.join();
        EXPECT_FALSE(returned);
        c->Release();
        std::thread later(fillAndSave, "later" + std::to_string(saves) + ".xls");
        later.join();
        fillAndSave("main" + std::to_string(saves++) + ".xls");
    }
}

} // namespace
