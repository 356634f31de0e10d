// Every member of the control, of its other faces (embedding, property browsing, connections) and
// of its children, as the interface lists name them, called back in by the host's code while an
// output runs: what would change the output is refused, the output ends whole with its own answer,
// and a release of the control lets the output end first.
#include "engine/control/typelib/ControlModule.h"
#include "engine/control/typelib/InterfaceTables.h"
#include "tests/engine/control/CallingBack.h"
#include "tests/engine/control/EveryMember.h"
#include "tests/engine/control/HostPrinter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using namespace calling_back;

constexpr HRESULT Failure(ULONG n)
{
    return static_cast<HRESULT>(0xA0000000u | n);
}

// The control, the children and the other faces a host holds.
using Held = std::tuple<ISheltra *, IXlsStart *, IXlsCell *, IXlsAttr *, IXlsCanvas *, IXlsOut *, IXlsPage *,
                        IXlsPageAttr *, IXlsOption *, IXlsPrinter *, IControlEmbedding *,
                        IPerPropertyBrowsing *, IConnectionPointContainer *, IConnectionPoint *>;
template <class I, class Tuple> struct HeldIn;
template <class I, class... P>
struct HeldIn<I, std::tuple<P...>> : std::bool_constant<(std::is_same_v<I *, P> || ...)> {
};
template <class I> constexpr bool kHeld = HeldIn<I, Held>::value;

// One reference to each child; the control's other faces and its connection point are the
// control's, borrowed through the host's reference to it.
struct Members {
    template <class I> static constexpr bool kHolds = kHeld<I>;
    Held held;
    explicit Members(ISheltra *c)
    {
        const auto borrow = [c](REFIID iid, auto *&face) {
            c->QueryInterface(iid, reinterpret_cast<void **>(&face));
            face->Release();
        };
        borrow(IID_IControlEmbedding, std::get<IControlEmbedding *>(held));
        borrow(IID_IPerPropertyBrowsing, std::get<IPerPropertyBrowsing *>(held));
        borrow(IID_IConnectionPointContainer, std::get<IConnectionPointContainer *>(held));
        Of<IConnectionPointContainer>()->FindConnectionPoint(IID_IPropertyNotifySink,
                                                             &std::get<IConnectionPoint *>(held));
        Of<IConnectionPoint>()->Release();
        std::get<ISheltra *>(held) = c;
        c->get_Start(&std::get<IXlsStart *>(held));
        BSTR a1 = SysAllocString(u"A1");
        c->get_Cell(a1, MakeMissingArg(), MakeMissingArg(), &std::get<IXlsCell *>(held));
        SysFreeString(a1);
        Of<IXlsCell>()->get_Attr(&std::get<IXlsAttr *>(held));
        Of<IXlsCell>()->get_Canvas(&std::get<IXlsCanvas *>(held));
        c->get_Out(&std::get<IXlsOut *>(held));
        c->get_Page(&std::get<IXlsPage *>(held));
        Of<IXlsPage>()->get_Attr(&std::get<IXlsPageAttr *>(held));
        c->get_Option(&std::get<IXlsOption *>(held));
        c->get_Printer(&std::get<IXlsPrinter *>(held));
    }
    // The children's references; the control's is the caller's to give back.
    void ReleaseChildren()
    {
        std::apply(
            [](ISheltra *, IXlsStart *start, IXlsCell *cell, IXlsAttr *attr, IXlsCanvas *canvas, IXlsOut *out,
               IXlsPage *page, IXlsPageAttr *pageAttr, IXlsOption *option, IXlsPrinter *printer, auto *...) {
                for (IUnknown *child : std::initializer_list<IUnknown *>{start, cell, attr, canvas, out, page,
                                                                         pageAttr, option, printer})
                    child->Release();
            },
            held);
    }
    // The held interface I; none for the library's other interfaces.
    template <class I> I *Of()
    {
        if constexpr (kHeld<I>)
            return std::get<I *>(held);
        else
            return nullptr;
    }
};

// Every member of the interfaces a host holds, in the order of the lists, and the release of the
// host's reference to the control.
using MemberRow = every_member::MemberRow<Members>;
std::vector<MemberRow> MemberRows()
{
    std::vector<MemberRow> rows = every_member::EveryMemberOf<Members>();
    // A printer handed as the host's printer object, which the control reads.
    for (MemberRow &row : rows)
        if (row.name == "ISheltra.put_Printer")
            row.call = [](Members &m, every_member::Arguments &) {
                static HostPrinter printer;
                return m.Of<ISheltra>()->put_Printer(printer.AsArgument());
            };
    rows.push_back({"IUnknown.Release", [](Members &m, every_member::Arguments &) {
                        m.Of<ISheltra>()->Release();
                        return S_OK;
                    }});
    return rows;
}

class EveryMember : public ::testing::Test
{
  protected:
    TempFolder folder_;
    ScopedEnv temp_{"SHELTRA_TEMP_DIR", folder_.path().string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (folder_.path() / "config").string()};
    ScopedEnv registry_{"KESMAR_REGISTRY", (folder_.path() / "registry").string()};
};

// The host's code that runs while an output is made (its progress, the failures it hears, the
// viewer dialog of a preview) calls each member back in. What would change the output is refused
// with 221; while the viewer dialog shows the preview, which saves, prints and changes the printer
// itself (and which OutCancel2 closes), only what the view shows is: a start, a page begun, a second
// preview, another window. The output ends whole with its own answer; a release lets it end first,
// and the control goes after it.
TEST_F(EveryMember, CalledBackDuringAnOutputWhatWouldChangeItIsRefused)
{
    const std::set<std::string> changeTheView = {
        "ISheltra.StartFile",  "ISheltra.StartEmbed", "ISheltra.StartCreate", "ISheltra.PageBegin",
        "ISheltra.OutPreView", "ISheltra.Resume",     "ISheltra.put_Parent",  "IXlsStart.File",
        "IXlsStart.Embed",     "IXlsStart.Create",    "IXlsOut.PreView",      "IXlsPage.Begin"};
    const std::set<std::string> changeWhatIsMade = {
        "ISheltra.PageEnd",          "ISheltra.OutCancel",
        "ISheltra.OutCancel2",       "ISheltra.OutFile",
        "ISheltra.OutDoPrint",       "ISheltra.SetPrinter",
        "ISheltra.put_Printer",      "IXlsOut.Cancel",
        "IXlsOut.Cancel2",           "IXlsOut.File",
        "IXlsOut.DoPrint",           "IXlsPage.End",
        "IXlsOption.get_SetPrinter", "IXlsPrinter.put_PrintQuality",
        "IXlsPrinter.put_ColorMode", "IXlsPrinter.put_Duplex"};
    const Attended attended;
    const ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    std::set<std::string> driven;
    int runs = 0;
    for (const MemberRow &row : MemberRows()) {
        driven.insert(row.name.substr(0, row.name.find('.')));
        const bool releases = row.name == "IUnknown.Release";
        for (const Output output : {Output::save, Output::print, Output::preview})
            for (const HostCode from : HostCodesOf(output)) {
                SCOPED_TRACE(row.name + " from the " + Name(from) + " of a " + Name(output));
                const std::filesystem::path book =
                    folder_.path() / ("book" + std::to_string(++runs) + ".xls");
                Seen seen;
                CallingBack run(seen);
                ISheltra *c = run.control;
                Members members(c);
                HRESULT inner = S_OK;
                run.CallFrom(output, from, [&] {
                    every_member::Arguments arguments;
                    inner = row.call(members, arguments);
                });
                std::string path = book.string(), document = "doc", pages = "1-2";
                const HRESULT answer = output == Output::save ? c->OutFile(path.data(), 97)
                                       : output == Output::print
                                           ? c->OutDoPrint(document.data(), pages.data(), 1)
                                           : c->OutPreView(0, 0, 640, 480, 100);
                EXPECT_TRUE(run.Called());
                const bool refused = changeTheView.count(row.name) ||
                                     (changeWhatIsMade.count(row.name) && from != HostCode::viewerDialog);
                EXPECT_EQ(inner == Failure(221) || inner == 221, refused) << std::hex << inner;
                EXPECT_EQ(answer, S_OK) << std::hex << answer;
                if (output == Output::save) {
                    EXPECT_EQ(SheetsOf(book).size(), 2u);
                }
                const bool printsFromTheDialog =
                    from == HostCode::viewerDialog &&
                    (row.name == "ISheltra.OutDoPrint" || row.name == "IXlsOut.DoPrint");
                EXPECT_EQ(seen.prints, output == Output::print || printsFromTheDialog ? 1 : 0);
                EXPECT_EQ(seen.dialogs, output == Output::preview ? 1 : 0);
                if (!releases) {
                    LONG error = -1;
                    c->get_ErrorNo(&error);
                    EXPECT_EQ(error, 0);
                }
                EXPECT_EQ(seen.viewGone, releases);
                members.ReleaseChildren();
                if (!releases)
                    c->Release();
                EXPECT_TRUE(seen.viewGone);
            }
    }
    EXPECT_EQ(driven, (std::set<std::string>{"ISheltra", "IXlsStart", "IXlsCell", "IXlsAttr", "IXlsOut",
                                             "IXlsPage", "IXlsPageAttr", "IXlsOption", "IXlsPrinter",
                                             "IXlsCanvas", "IControlEmbedding", "IPerPropertyBrowsing",
                                             "IConnectionPointContainer", "IConnectionPoint", "IUnknown"}));
    EXPECT_GT(runs, 2000);
}

// A view that cannot take its owner, and an output through Excel, each telling when it goes.
struct UnownableView final : sheltra::SettingsView {
    bool &gone;
    explicit UnownableView(bool &g) : gone(g) {}
    ~UnownableView() override { gone = true; }
    void SetOwner(ISheltra *) override { throw std::bad_alloc(); }
};
struct GoingExcel final : sheltra::ExcelOutput {
    bool &gone;
    explicit GoingExcel(bool &g) : gone(g) {}
    ~GoingExcel() override { gone = true; }
    int MakeExcelFile(const sheltra::ExcelJob &, const std::string &) override { return 202; }
    int OutputThroughExcel(const sheltra::ExcelJob &, const std::string &, bool) override { return 202; }
};
bool viewGone = false, excelGone = false;
HRESULT MakeWithUnownableView(REFIID iid, void **object)
{
    return sheltra::SheltraControl::CreateWith(new UnownableView(viewGone), new GoingExcel(excelGone), iid,
                                               object);
}

// A control that cannot be made answers the host through the class factory as any member does,
// with a code and no exception; what it had made and taken over (its children, the view, the
// output through Excel) is given back.
TEST_F(EveryMember, AControlThatCannotBeMadeAnswersACodeAndLeavesNothing)
{
    const long locks = sheltra::Module().LockCount();
    ClassFactory factory(sheltra::Module(), &MakeWithUnownableView);
    ISheltra *c = nullptr;
    HRESULT r = S_OK;
    EXPECT_NO_THROW(r = factory.CreateInstance(nullptr, IID_ISheltra, reinterpret_cast<void **>(&c)));
    EXPECT_EQ(r, E_OUTOFMEMORY);
    EXPECT_EQ(c, nullptr);
    EXPECT_TRUE(viewGone);
    EXPECT_TRUE(excelGone);
    EXPECT_EQ(sheltra::Module().LockCount(), locks);
}

} // namespace
} // namespace KESMAR_UNITY_ID
