// The control's children through their vtables, its embedding in a host site, and the preview
// settings it resumes from Vendrake.ini.
#include "tests/engine/control/report/ReportTesting.h"
#include "tests/support/ScopedEnv.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{

using namespace reporttest;

TEST(Children, OptionOutPageAndPrinterThroughTheirVtables)
{
    // No print service answers, so the view has no printer whatever this machine has.
    const ScopedEnv noPrintService("CUPS_SERVER", "/nonexistent/cups.sock");
    Control c;
    Ref<IXlsOption> option;
    ASSERT_EQ(c->get_Option(&option), S_OK);
    VARIANT_BOOL flag = 0;
    option->get_ProgressDialog(&flag);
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
    option->put_ViewZoom(static_cast<ENUM_ZOOMMODE>(150));
    ENUM_ZOOMMODE zoom{};
    option->get_ViewZoom(&zoom);
    EXPECT_EQ(zoom, 150);
    // No print service: SetPrinter gives 213 and false, and says the service is not there (not that
    // the machine has no such queue).
    VARIANT_BOOL accepted = VARIANT_TRUE;
    VariantHolder printerName(MakeVariant("PDF"));
    EXPECT_EQ(option->get_SetPrinter(VARIANT_FALSE, printerName.get(), &accepted), 213);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    EXPECT_EQ(TakeErrorDescription(),
              "利用可能なプリンタが存在しません\r\n印刷サービス「/nonexistent/cups.sock」がありません");
    // A name CP932 cannot hold is no queue's: a "?" in its place would name another.
    VariantHolder unwritable(MakeVariant("プリンタ😀"));
    EXPECT_EQ(option->get_SetPrinter(VARIANT_FALSE, unwritable.get(), &accepted), 34);
    EXPECT_EQ(TakeErrorDescription(),
              "パラメータエラー\r\nプリンタ名 (PrinterName)「プリンタ😀」に CP932 で表せない文字があります");
    option->put_CanvasScale(smPoints);
    ENUM_SCALEMODE scale{};
    option->get_CanvasScale(&scale);
    EXPECT_EQ(scale, smPoints);
    ISupportErrorInfo *support = nullptr;
    option->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void **>(&support));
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
    EXPECT_EQ(out->DoPrint(MakeMissingArg(), MakeVariant(LONG(3)), MakeMissingArg()), Failure(211));
    VariantHolder word(MakeVariant("left"));
    EXPECT_EQ(out->PreView(word.get(), MakeMissingArg(), MakeMissingArg(), MakeMissingArg()), Failure(209));
    EXPECT_EQ(out->PreView(MakeMissingArg(), MakeMissingArg(), MakeMissingArg(), MakeMissingArg()),
              Failure(213));
    BSTR odd = B("a\xF0\x9F\x98\x80.xls");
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
    EXPECT_EQ(setup->put_Center(pcHorz), Failure(3));
    VariantHolder a4(MakeVariant("A4"));
    EXPECT_EQ(setup->Size(a4.get(), MakeMissingArg(), MakeMissingArg()), Failure(209));

    // The canvas initialises; before any output its items have nowhere to go.
    IXlsCell *cell = nullptr;
    BSTR a1 = B("A1");
    c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(a1);
    Ref<IXlsCanvas> canvas;
    ASSERT_EQ(cell->get_Canvas(&canvas), S_OK);
    EXPECT_EQ(canvas->Initialize(), S_OK);
    EXPECT_EQ(canvas->MoveTo(1, 1, MakeMissingArg()), Failure(3));
    // No page has begun: a value gives errNotOpen.
    EXPECT_EQ(cell->put_Value(MakeVariant(LONG(1))), Failure(3));
    cell->Release();
    // Cell with a text offset reports 209 and selects nothing.
    BSTR b2 = B("B2");
    VariantHolder textOffset(MakeVariant("1"));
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

// Each argument of a member as a host that gets it wrong might pass it: numbers 0, VARIANTs
// empty, every pointer into a zeroed block with zeroes before it (a text's length included), so
// that whatever a member wrote through one shows.
struct ZeroedArguments {
    alignas(16) unsigned char bytes[1024] = {};
    template <class T> T Make()
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(bytes + 512);
        else
            return T{};
    }
    bool Untouched() const
    {
        return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0; });
    }
};

template <class I, class... A>
HRESULT CallWithZeroes(I *child, HRESULT (I::*member)(A...), ZeroedArguments &args)
{
    return (child->*member)(args.Make<A>()...);
}

// The interface `iid` of the first of `children` that answers it, a reference the caller
// releases; null when none does.
template <class I> I *HeldChild(const std::vector<IUnknown *> &children, REFIID iid)
{
    for (IUnknown *child : children)
        if (void *object = nullptr; child->QueryInterface(iid, &object) == S_OK)
            return static_cast<I *>(object);
    return nullptr;
}

// A host that keeps a child after releasing the control is answered with an error by every
// member of every child, as the interface lists name them (215, its message in the error
// information), never a crash, and nothing is written through its arguments.
TEST(Children, KeptPastTheControlTheyAnswerEveryMemberWithAnError)
{
    const ScopedEnv noPrintService("CUPS_SERVER", "/nonexistent/cups.sock");
    Ref<IXlsOption> option;
    Ref<IXlsOut> out;
    Ref<IXlsStart> start;
    Ref<IXlsPage> page;
    Ref<IXlsPageAttr> setup;
    Ref<IXlsPrinter> printer;
    Ref<IXlsCell> cell;
    Ref<IXlsAttr> attr;
    Ref<IXlsCanvas> canvas;
    {
        Control c;
        c->get_Option(&option);
        c->get_Out(&out);
        c->get_Start(&start);
        c->get_Page(&page);
        page->get_Attr(&setup);
        c->get_Printer(&printer);
        ENUM_DUPLEX duplex{};
        ASSERT_EQ(printer->get_Duplex(&duplex), S_OK); // the printer keeps the view it asked once
        BSTR a1 = B("A1");
        c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &cell);
        SysFreeString(a1);
        ASSERT_NE(cell.p, nullptr);
        cell->get_Attr(&attr);
        cell->get_Canvas(&canvas);
    }
    const std::vector<IUnknown *> children = {option.p,  out.p,  start.p, page.p,  setup.p,
                                              printer.p, cell.p, attr.p,  canvas.p};
    std::set<std::string> driven;
    std::vector<std::string> answeredOtherwise, wroteThroughAnArgument;
#define SHELTRA_INTERFACE(I)                                                                                 \
    if (I *self = HeldChild<I>(children, IID_##I)) {                                                         \
        using Self = I;                                                                                      \
        const std::string interface = #I;                                                                    \
        driven.insert(interface);
#define SHELTRA_MEMBER(member, ...)                                                                          \
    {                                                                                                        \
        ZeroedArguments args;                                                                                \
        if (CallWithZeroes(self, &Self::member, args) != Failure(215))                                       \
            answeredOtherwise.push_back(interface + "." #member);                                            \
        if (!args.Untouched())                                                                               \
            wroteThroughAnArgument.push_back(interface + "." #member);                                       \
    }
#define SHELTRA_INTERFACE_END(I)                                                                             \
    self->Release();                                                                                         \
    }
#include "engine/control/typelib/SheltraChildren.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END
    EXPECT_EQ(driven, (std::set<std::string>{"IXlsStart", "IXlsCell", "IXlsAttr", "IXlsOut", "IXlsPage",
                                             "IXlsPageAttr", "IXlsOption", "IXlsPrinter", "IXlsCanvas"}));
    EXPECT_EQ(answeredOtherwise, std::vector<std::string>{});
    EXPECT_EQ(wroteThroughAnArgument, std::vector<std::string>{});
    IErrorInfo *info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(Utf8FromBstr(description), "指定したオブジェクトは利用できません");
    SysFreeString(description);
    info->Release();
}

struct FakeSite final : IHostSite {
    VARIANT_BOOL userMode = VARIANT_FALSE;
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

std::pair<LONG, LONG> SizeOf(const RECT &r)
{
    return {r.right - r.left, r.bottom - r.top};
}

TEST(Embedding, ObjectModeAndExtentTable)
{
    Control c;
    Ref<IControlEmbedding> embedding;
    ASSERT_EQ(c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding)), S_OK);
    FakeSite site;
    embedding->SetClientSite(&site);
    // A 0 x 0 extent: object mode remembers 300 x 200 pixels (a control under 30 wide) as HIMETRIC.
    ASSERT_EQ(c->put_ObjectMode(xlomObject), S_OK);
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
    embedding->SetExtent(&object);
    embedding->GetExtent(&extent);
    EXPECT_EQ(extent.cx, 7800);
    // After InitNew: 7937 x 5291 gives 299 x 199 pixels.
    embedding->InitNew();
    ASSERT_EQ(c->put_ObjectMode(xlomObject), S_OK);
    ASSERT_EQ(c->put_ObjectMode(static_cast<ENUM_OBJECTMODE>(1)), S_OK);
    EXPECT_EQ(SizeOf(site.placed.back()), std::pair(LONG(299), LONG(199)));
    EXPECT_EQ(site.viewChanges, 4);
    // Run time: the mode is set once only.
    site.userMode = VARIANT_TRUE;
    EXPECT_EQ(c->put_ObjectMode(xlomObject), Failure(208));
    ENUM_OBJECTMODE mode{};
    c->get_ObjectMode(&mode);
    EXPECT_EQ(mode, 1);
    // Parent with a handle that names nothing.
    EXPECT_EQ(c->put_Parent(0x12345), Failure(206));
    embedding->SetClientSite(nullptr);
}

TEST(Resume, ReadsVendrakeIniAndKeepsTheZoomAndTheViewerGeometry)
{
    const ScopedEnv noPrintService("CUPS_SERVER", "/nonexistent/cups.sock");
    const TempFolder work;
    ::setenv("XDG_CONFIG_HOME", work.path().c_str(), 1);
    fs::create_directories(work.path() / "kesmar");
    std::ofstream(work.path() / "kesmar" / "Vendrake.ini")
        << "[other]\r\nZoom=5\r\n[PREVIEW]\r\nx=11\r\nZOOM=75\r\n"
        << "SAVEPATH=C:\\a.xls\r\n";
    Control c;
    c->SetViewZoom(150);
    // No printer yet: the preview fails, and the zoom is kept all the same.
    EXPECT_EQ(c->Resume(), Failure(213));
    std::ifstream in(work.path() / "kesmar" / "Vendrake.ini");
    std::stringstream text;
    text << in.rdbuf();
    // No viewer dialog closed in this process: its geometry is written as zeros.
    EXPECT_EQ(text.str(), "[other]\r\nZoom=5\r\n[PREVIEW]\r\nx=0\r\nZOOM=150\r\nSAVEPATH=C:\\a.xls\r\n"
                          "y=0\r\nWidth=0\r\nHeight=0\r\n");
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
