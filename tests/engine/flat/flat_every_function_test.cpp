// Every plain function of the export list, one row each, driven with what a host gets wrong: null,
// released and forged handles and pointers, an error procedure that releases the control during
// the call, the value, attribute and canvas functions outside a page, and calls back in while an
// output runs. Each call comes back, and none answers success for work it did not do.
#include "engine/flat/FlatExports.h"
#include "engine/flat/FlatFunctions.h"
#include "engine/flat/sheltra_flat.h"
#include "tests/engine/control/CallingBack.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// What a call hands in besides its handle: every text, every buffer, the gdi object and the
// picture.
struct Given {
    const char *text = nullptr;
    char *buffer = nullptr;
    SHELTRA_HGDIOBJ object = nullptr;
    SHELTRA_PICTURE picture = nullptr;
};

// Acting: 1 or 0 and the error number. Code: SheltraAbout's member result. Getter: a value, no
// error number. Text: a text getter. Picture: SheltraCanvasDraw2. Free: takes no handle.
enum class Kind { Acting, Code, Getter, Text, Picture, Free };

struct Row {
    const char *name;
    Kind kind;
    std::function<std::intptr_t(SHELTRA_HANDLE, const Given &)> call;
};

std::intptr_t Value(std::int32_t v)
{
    return v;
}
std::intptr_t Value(const void *p)
{
    return reinterpret_cast<std::intptr_t>(p);
}

#define ROW(kind, Name, ...)                                                                                 \
    Row                                                                                                      \
    {                                                                                                        \
        "Sheltra" #Name, Kind::kind, [](SHELTRA_HANDLE h, const Given &g) -> std::intptr_t {                 \
            (void)h, (void)g;                                                                                \
            return Value(Sheltra##Name(__VA_ARGS__));                                                        \
        }                                                                                                    \
    }
#define OPTION(Name) ROW(Acting, OptionPut##Name, h, 1), ROW(Getter, OptionGet##Name, h)
#define PRINTER(Name) ROW(Acting, PrinterPut##Name, h, 1), ROW(Getter, PrinterGet##Name, h)
#define ATTR(Name) ROW(Acting, AttrPut##Name, h, 1)

const std::vector<Row> &Functions()
{
    static const std::vector<Row> rows = {
        ROW(Free, Create, 0, nullptr),
        ROW(Acting, Release, h),
        ROW(Free, OlePicture, g.object),
        ROW(Free, GetPicture),
        Row{"SheltraReleasePicture", Kind::Free,
            [](SHELTRA_HANDLE, const Given &g) -> std::intptr_t {
                return SheltraReleasePicture(g.picture), 0;
            }},
        ROW(Code, About, h),
        ROW(Acting, Pos, h, 1, 1, 1, 1),
        ROW(Acting, Cell, h, g.text, 0, 0),
        ROW(Acting, PutFileName, h, g.text),
        ROW(Getter, GetErrorNo, h),
        ROW(Getter, GetErrorMessage, h, g.buffer),
        ROW(Acting, StartEmbed, h, nullptr, g.text),
        ROW(Acting, SetOnErrorProc, h, nullptr, 0),
        ROW(Acting, SetOnProgressProc, h, nullptr, 0),
        ROW(Acting, StartFile, h),
        ROW(Acting, StartCreate, h, 97),
        ROW(Acting, OutCancel, h),
        ROW(Acting, OutPreView, h, -1, -1, -1, -1),
        ROW(Acting, OutFile, h, g.text, -1),
        ROW(Acting, OutDoPrint, h, g.text, g.text, -1),
        ROW(Getter, OutGetIsPrint, h),
        ROW(Acting, PageBegin, h, g.text, g.text),
        ROW(Acting, PageEnd, h),
        ROW(Acting, PageAttrPutCenter, h, 1),
        ROW(Acting, PageAttrPutPageOrder, h, 1),
        ROW(Acting, PageAttrSize, h, -1, -1, -1),
        ROW(Acting, PageAttrSizeFree, h, 100, 100),
        ROW(Acting, PageAttrSizeFree2, h, 100, 100, g.text),
        ROW(Acting, PageAttrMargin, h, 1, 1, 1, 1, 1, 1),
        ROW(Acting, PageAttrHeader, h, g.text, g.text, g.text),
        ROW(Acting, PageAttrFooter, h, g.text, g.text, g.text),
        OPTION(ExcelMode),
        OPTION(DoubleMode),
        ROW(Acting, OptionPutViewCaption, h, g.text),
        ROW(Text, OptionGetViewCaption, h, g.buffer),
        OPTION(ViewSaveEnable),
        OPTION(ViewPrintEnable),
        ROW(Acting, OptionPutSaveName, h, g.text),
        ROW(Text, OptionGetSaveName, h, g.buffer),
        OPTION(SaveVersion),
        OPTION(PrintType),
        OPTION(ViewMinimizeBox),
        OPTION(ViewZoom),
        OPTION(ViewPage),
        OPTION(CanvasScale),
        OPTION(DspInvalidArea),
        OPTION(DspMarginArea),
        OPTION(ProgressDialog),
        OPTION(OverFit),
        ROW(Acting, OptionSetPrinter, h, 0, g.text),
        PRINTER(PrintQuality),
        PRINTER(ColorMode),
        PRINTER(Duplex),
        ROW(Acting, PutValueLong, h, 1),
        ROW(Acting, PutValueDouble, h, 1.5),
        ROW(Acting, PutValueString, h, g.text),
        ROW(Acting, PutColWidth, h, 10),
        ROW(Acting, PutRowHeight, h, 10),
        ROW(Acting, PutBreak, h, 1),
        ROW(Acting, AttrPutFormat, h, g.text),
        ROW(Acting, AttrPutFontName, h, g.text),
        ROW(Acting, AttrPutFontPoint, h, 10),
        ATTR(FontColor),
        ATTR(FontStyle),
        ATTR(FontULine),
        ATTR(LineTop),
        ATTR(LineBottom),
        ATTR(LineLeft),
        ATTR(LineRight),
        ATTR(LineLeftUp),
        ATTR(LineRightUp),
        ATTR(Pattern),
        ATTR(BackColor),
        ATTR(PosHorz),
        ATTR(PosVert),
        ATTR(PosTurn),
        ATTR(OverReturn),
        ATTR(Fit),
        ATTR(Joint),
        ROW(Acting, AttrPutBox, h, 1, 1),
        ROW(Acting, CanvasDraw, h, g.object, -1, -1, -1, -1, -1, 1, 1),
        ROW(Picture, CanvasDraw2, h, g.object, -1, -1, -1, -1, -1, 1, 1),
        ROW(Acting, CanvasMoveTo, h, 1, 1, -1),
        ROW(Acting, CanvasLineTo, h, 2, 2, -1, -1, -1, -1, -1),
        ROW(Acting, CanvasFillColor, h, 1, -1),
        ROW(Acting, CanvasFillPattern, h, 1, -1, -1),
        ROW(Acting, CanvasFillTexture, h, 1),
        ROW(Acting, CanvasFillGradation, h, 1, -1, -1),
        ROW(Acting, CanvasTextOut, h, 1, 1, g.text, g.text, -1, -1, -1, -1),
        ROW(Acting, CanvasTextRect, h, 1, 1, 10, 10, -1, -1, -1, -1),
        ROW(Acting, CanvasTextOut2, h, g.text, g.text, -1, -1, -1, -1),
        ROW(Acting, CanvasShape, h, 1, 1, 10, 10, 1, -1, -1, -1, -1, -1, -1),
        ROW(Free, AddInInstall, g.text),
        ROW(Free, AddInUnInstall),
        Row{"SheltraUnInstall", Kind::Free,
            [](SHELTRA_HANDLE, const Given &) -> std::intptr_t { return SheltraUnInstall(), 0; }},
        Row{"CallWndProc", Kind::Free,
            [](SHELTRA_HANDLE, const Given &) -> std::intptr_t { return CallWndProc(0, 0, 0); }},
    };
    return rows;
}
#undef ROW
#undef OPTION
#undef PRINTER
#undef ATTR

// The plain functions as the library exports them: its export table but the COM entries.
std::set<std::string> ExportedFunctions()
{
    std::set<std::string> names;
    for (const sheltra::FlatExport &e : sheltra::FlatExportTable())
        names.insert(e.name);
    for (const char *com :
         {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
        names.erase(com);
    return names;
}

// The engine's files, and the add-in functions' settings and registry, in a folder of the test's.
class EveryFunction : public ::testing::Test
{
  protected:
    TempFolder folder_;
    ScopedEnv temp_{"SHELTRA_TEMP_DIR", folder_.path().string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (folder_.path() / "config").string()};
    ScopedEnv registry_{"KESMAR_REGISTRY", (folder_.path() / "registry").string()};
};

TEST_F(EveryFunction, TheTableHoldsEveryExport)
{
    std::set<std::string> rows;
    for (const Row &row : Functions())
        EXPECT_TRUE(rows.insert(row.name).second) << row.name;
    EXPECT_EQ(rows, ExportedFunctions());
}

// A null handle, one released, and values never given out (an address of zeros where a vtable
// would be, a small number, all ones) are answered as no control; the buffer stays as it was.
// The functions without a handle take null and forged pointers, and pictures released already.
TEST_F(EveryFunction, NullReleasedAndForgedHandlesAndPointersAreAnsweredAsNone)
{
    SHELTRA_HANDLE released = nullptr;
    ASSERT_EQ(SheltraCreate(0, &released), 1);
    ASSERT_EQ(SheltraRelease(released), 1);
    std::uint64_t zeros[16] = {};
    const SHELTRA_HANDLE handles[] = {nullptr, released, zeros, reinterpret_cast<SHELTRA_HANDLE>(0x1234),
                                      reinterpret_cast<SHELTRA_HANDLE>(~std::uintptr_t{0})};
    char buffer[SHELTRA_MAX_TEXT + 1] = "kept";
    for (SHELTRA_HANDLE h : handles)
        for (const Row &row : Functions()) {
            if (row.kind == Kind::Free)
                continue;
            EXPECT_EQ(row.call(h, Given{"A1", buffer, nullptr, nullptr}), 0) << row.name << " " << h;
            EXPECT_STREQ(buffer, "kept") << row.name;
        }

    const std::uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    SHELTRA_PICTURE given = SheltraOlePicture(SheltraGdiBitmapFromPixels(2, 2, pixels, 8));
    ASSERT_NE(given, nullptr);
    SheltraReleasePicture(given);
    const void *forged[] = {nullptr, zeros, given, reinterpret_cast<void *>(0x1234)};
    for (const void *p : forged)
        for (const Row &row : Functions()) {
            if (row.kind != Kind::Free)
                continue;
            const std::intptr_t answer =
                row.call(nullptr, Given{nullptr, nullptr, static_cast<SHELTRA_HGDIOBJ>(const_cast<void *>(p)),
                                        const_cast<void *>(p)});
            if (row.name == std::string("SheltraCreate") || row.name == std::string("SheltraOlePicture")) {
                EXPECT_EQ(answer, 0) << row.name << " " << p;
            }
        }
    EXPECT_EQ(SheltraGetPicture(), nullptr);
}

// Each function with a control of its own, null for every pointer, nothing started: an acting
// function answers 1 only when it left no error number, a drawing hands out a picture only then,
// and a text getter with no buffer to fill answers 0.
TEST_F(EveryFunction, NoCallAnswersSuccessForWorkNotDone)
{
    for (const Row &row : Functions()) {
        if (row.kind == Kind::Free || row.kind == Kind::Getter)
            continue;
        SHELTRA_HANDLE h = nullptr;
        ASSERT_EQ(SheltraCreate(0, &h), 1);
        const std::intptr_t answer = row.call(h, Given{});
        const int32_t error = SheltraGetErrorNo(h);
        if (row.kind == Kind::Acting && row.name != std::string("SheltraRelease")) {
            EXPECT_EQ(answer, error == 0 ? 1 : 0) << row.name << " error " << error;
        } else if (row.kind == Kind::Picture) {
            EXPECT_EQ(answer != 0, error == 0) << row.name << " error " << error;
        } else if (row.kind == Kind::Text) {
            EXPECT_EQ(answer, 0) << row.name << ": no buffer was filled";
        }
        SheltraRelease(h);
    }
}

// The host's error procedure releases the control the first time it hears of a failure: the call
// under way ends all the same, and the handle is dead afterwards.
struct Releasing {
    SHELTRA_HANDLE h = nullptr;
    int heard = 0;
};
void ReleaseOnError(int32_t *, SHELTRA_LPARAM lParam)
{
    auto *r = reinterpret_cast<Releasing *>(lParam);
    if (r->heard++ == 0) {
        EXPECT_EQ(SheltraRelease(r->h), 1);
    }
}

TEST_F(EveryFunction, AnErrorProcedureMayReleaseTheControlUnderAnyCall)
{
    int released = 0;
    for (const Row &row : Functions()) {
        if (row.kind != Kind::Acting && row.kind != Kind::Picture)
            continue;
        Releasing releasing;
        ASSERT_EQ(SheltraCreate(0, &releasing.h), 1);
        ASSERT_EQ(
            SheltraSetOnErrorProc(releasing.h, ReleaseOnError, reinterpret_cast<SHELTRA_LPARAM>(&releasing)),
            1);
        row.call(releasing.h, Given{});
        if (releasing.heard) {
            ++released;
            EXPECT_EQ(SheltraRelease(releasing.h), 0) << row.name << ": the released handle is dead";
        } else {
            SheltraRelease(releasing.h);
        }
    }
    EXPECT_GT(released, 50); // most calls fail with nothing started
}

// One rule for every function that writes into the page: between PageBegin and PageEnd it acts,
// outside a page it fails with 3, as a cell's value does; nothing joins the last page unasked.
TEST_F(EveryFunction, ValueAttributeAndCanvasFunctionsActOnAnOpenPageOnly)
{
    const std::vector<std::string> prefixes = {"SheltraPutValue", "SheltraPutColWidth", "SheltraPutRowHeight",
                                               "SheltraPutBreak", "SheltraAttrPut",     "SheltraCanvas",
                                               "SheltraPageAttr"};
    const auto onPage = [&](const Row &row) {
        for (const std::string &p : prefixes)
            if (std::string(row.name).rfind(p, 0) == 0)
                return true;
        return false;
    };
    const std::uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    int rows = 0;
    // A drawing takes its gdi object over: each call gets one of its own.
    const auto objectFor = [&](const Row &row) -> SHELTRA_HGDIOBJ {
        const bool draws = std::string(row.name).rfind("SheltraCanvasDraw", 0) == 0;
        return draws ? SheltraGdiBitmapFromPixels(2, 2, pixels, 8) : nullptr;
    };
    SHELTRA_HANDLE h = nullptr;
    ASSERT_EQ(SheltraCreate(0, &h), 1);
    for (const Row &row : Functions()) {
        if (!onPage(row))
            continue;
        ++rows;
        ASSERT_EQ(SheltraStartCreate(h, 97), 1);
        ASSERT_EQ(SheltraCell(h, "B2", 0, 0), 1);
        char buffer[SHELTRA_MAX_TEXT + 1] = {};
        Given given{"12", buffer, objectFor(row), nullptr};
        EXPECT_EQ(row.call(h, given), 0) << row.name << " before any page";
        EXPECT_EQ(SheltraGetErrorNo(h), 3) << row.name << " before any page";

        ASSERT_EQ(SheltraPageBegin(h, "S", "1"), 1);
        given.object = objectFor(row);
        EXPECT_NE(row.call(h, given), 0) << row.name << " on the page";
        EXPECT_EQ(SheltraGetErrorNo(h), 0) << row.name << " on the page";
        SheltraReleasePicture(SheltraGetPicture());
        ASSERT_EQ(SheltraPageEnd(h), 1);

        given.object = objectFor(row);
        EXPECT_EQ(row.call(h, given), 0) << row.name << " after PageEnd";
        EXPECT_EQ(SheltraGetErrorNo(h), 3) << row.name << " after PageEnd";
        EXPECT_EQ(SheltraGetPicture(), nullptr) << row.name << ": a failed drawing hands out no picture";
    }
    EXPECT_EQ(SheltraRelease(h), 1);
    EXPECT_EQ(rows, 47);
}

// A text drawing given no text draws nothing, but is a drawing call all the same: on a page it
// answers 1 and leaves no error; before a page and after PageEnd it fails with 3.
TEST_F(EveryFunction, ATextDrawingWithNoTextActsOnAnOpenPageOnly)
{
    std::vector<Row> rows;
    for (const Row &row : Functions())
        if (row.name == std::string("SheltraCanvasTextOut") ||
            row.name == std::string("SheltraCanvasTextOut2"))
            rows.push_back(row);
    ASSERT_EQ(rows.size(), 2u);
    SHELTRA_HANDLE h = nullptr;
    ASSERT_EQ(SheltraCreate(0, &h), 1);
    ASSERT_EQ(SheltraStartCreate(h, 97), 1);
    ASSERT_EQ(SheltraCell(h, "B2", 0, 0), 1);
    const auto expect = [&](const char *when, int32_t answer, int32_t error) {
        for (const Row &row : rows) {
            EXPECT_EQ(row.call(h, Given{}), answer) << row.name << " " << when;
            EXPECT_EQ(SheltraGetErrorNo(h), error) << row.name << " " << when;
        }
    };
    expect("before any page", 0, 3);
    ASSERT_EQ(SheltraPageBegin(h, "S", "1"), 1);
    expect("on the page", 1, 0);
    ASSERT_EQ(SheltraPageEnd(h), 1);
    expect("after PageEnd", 0, 3);
    EXPECT_EQ(SheltraRelease(h), 1);
}

// The host's code that runs while an output is made (its progress, the failures it hears, the
// viewer dialog of a preview) calls back in with each acting function. What would change the output
// is refused with 221; while the viewer dialog shows the preview, which saves, prints and changes
// the printer itself, only what the view shows is (a start, a page begun, a second preview). The
// output ends whole with its own answer, and a release ends the handle there and the control once
// the output has ended.
TEST_F(EveryFunction, CalledBackDuringAnOutputWhatWouldChangeItIsRefused)
{
    using namespace calling_back;
    const std::set<std::string> changeTheView = {"SheltraStartEmbed", "SheltraStartFile",
                                                 "SheltraStartCreate", "SheltraPageBegin",
                                                 "SheltraOutPreView"};
    const std::set<std::string> changeWhatIsMade = {"SheltraPageEnd",
                                                    "SheltraOutCancel",
                                                    "SheltraOutFile",
                                                    "SheltraOutDoPrint",
                                                    "SheltraOptionSetPrinter",
                                                    "SheltraPrinterPutPrintQuality",
                                                    "SheltraPrinterPutColorMode",
                                                    "SheltraPrinterPutDuplex"};
    const Attended attended;
    const ui::ScopedMsgBoxResponder ok([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // A save the viewer dialog makes of a bare name goes into the test's folder.
    struct InFolder {
        const std::filesystem::path before = std::filesystem::current_path();
        explicit InFolder(const std::filesystem::path &folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(before); }
    } inFolder(folder_.path());
    int runs = 0;
    for (const Row &row : Functions()) {
        if (row.kind != Kind::Acting && row.kind != Kind::Code && row.kind != Kind::Picture)
            continue;
        const bool releases = row.name == std::string("SheltraRelease");
        for (const Output output : {Output::save, Output::print, Output::preview})
            for (const HostCode from : HostCodesOf(output)) {
                SCOPED_TRACE(std::string(row.name) + " from the " + Name(from) + " of a " + Name(output));
                const std::filesystem::path book =
                    folder_.path() / ("book" + std::to_string(++runs) + ".xls");
                Seen seen;
                CallingBack run(seen);
                const SHELTRA_HANDLE h = sheltra::GiveOutHandle(run.control);
                int32_t error = -1;
                run.CallFrom(output, from, [&] {
                    char buffer[SHELTRA_MAX_TEXT + 1] = {};
                    row.call(h, Given{"1", buffer, nullptr, nullptr});
                    error = SheltraGetErrorNo(h);
                });
                const int32_t answer = output == Output::save    ? SheltraOutFile(h, book.c_str(), 97)
                                       : output == Output::print ? SheltraOutDoPrint(h, "doc", "1-2", 1)
                                                                 : SheltraOutPreView(h, -1, -1, -1, -1);
                EXPECT_TRUE(run.Called());
                const bool refused = changeTheView.count(row.name) ||
                                     (changeWhatIsMade.count(row.name) && from != HostCode::viewerDialog);
                if (!releases) {
                    EXPECT_EQ(error == 221, refused) << "error " << error;
                }
                EXPECT_EQ(answer, 1);
                if (output == Output::save) {
                    EXPECT_EQ(SheetsOf(book).size(), 2u);
                }
                const bool printsFromTheDialog =
                    from == HostCode::viewerDialog && row.name == std::string("SheltraOutDoPrint");
                EXPECT_EQ(seen.prints, output == Output::print || printsFromTheDialog ? 1 : 0);
                EXPECT_EQ(seen.dialogs, output == Output::preview ? 1 : 0);
                if (!releases) {
                    EXPECT_EQ(SheltraGetErrorNo(h), 0);
                }
                EXPECT_EQ(SheltraRelease(h), releases ? 0 : 1);
                EXPECT_TRUE(seen.viewGone);
            }
    }
    EXPECT_GT(runs, 1000);
}

} // namespace
} // namespace KESMAR_UNITY_ID
