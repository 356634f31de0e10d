// The plain functions reach the members with the arguments the omission rules make: a scripted
// view records what the preview and the print receive.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "engine/flat/FlatFunctions.h"
#include "engine/flat/sheltra_flat.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "platform/win/winqt.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

struct RecordingView final : SettingsView {
    std::tuple<LONG, LONG, LONG, LONG> dialog{-9, -9, -9, -9};
    std::string printedPages;
    LONG printedCopies = -9;
    int sheets = 0; // the pages the view was last loaded with
    bool HasPrinter() override { return true; }
    void ClearSheets() override { sheets = 0; }
    void AddViewSheet(const std::string &, const std::string &, int, const std::string &) override
    {
        ++sheets;
    }
    int GetCopies() override { return 1; }
    HRESULT ViewDialog(LONG, LONG x, LONG y, LONG Width, LONG Height, HANDLE_PTR) override
    {
        dialog = {x, y, Width, Height};
        return S_OK;
    }
    HRESULT ViewPrint(LPSTR, LPSTR Page, LONG Copies) override
    {
        printedPages = Page ? Page : "(null)";
        printedCopies = Copies;
        return printResult;
    }
    // What the print answers: its number, why, and whether a stopped queue holds its jobs.
    HRESULT printResult = S_OK;
    std::string printReason;
    bool printHeld = false;
    std::string PrintFailureReason() override { return printReason; }
    bool PrintHeld() override { return printHeld; }
};

struct NoExcel final : ExcelOutput {
    int MakeExcelFile(const ExcelJob &, const std::string &) override { return 202; }
    int OutputThroughExcel(const ExcelJob &, const std::string &, bool) override { return 202; }
};

TEST(FlatForwarding, PreviewAndPrintGetOmittedArgumentsAsMissing)
{
    const TempFolder tmp;
    ::setenv("SHELTRA_TEMP_DIR", tmp.path().c_str(), 1);
    auto *view = new RecordingView;
    ISheltra *c = nullptr;
    ASSERT_EQ(SheltraControl::CreateWith(view, new NoExcel, IID_ISheltra, reinterpret_cast<void **>(&c)),
              S_OK);
    SHELTRA_HANDLE h = GiveOutHandle(c);
    ASSERT_EQ(SheltraStartCreate(h, 97), 1);
    ASSERT_EQ(SheltraPageBegin(h, "S0", "1-2"), 1);
    ASSERT_EQ(SheltraPageEnd(h), 1);

    int screenWidth = 0, screenHeight = 0;
    win::ScreenSize(screenWidth, screenHeight);
    struct Case {
        int32_t x, y, w, h;
        std::tuple<LONG, LONG, LONG, LONG> received;
    };
    const Case cases[] = {
        {-1, -1, -1, -1, {(screenWidth - 640) / 2, (screenHeight - 480) / 2, 640, 480}},
        {0, 0, -1, -1, {0, 0, 640, 480}},
        {5, 6, 700, 500, {5, 6, 700, 500}},
        {-2, 0, 300, -1, {-2, 0, 300, 480}},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(SheltraOutPreView(h, k.x, k.y, k.w, k.h), 1);
        EXPECT_EQ(view->dialog, k.received) << k.x << " " << k.y << " " << k.w << " " << k.h;
    }

    EXPECT_EQ(SheltraOutDoPrint(h, "doc", "2-3", 2), 1);
    EXPECT_EQ(view->printedPages, "2-3");
    EXPECT_EQ(view->printedCopies, 2);
    EXPECT_EQ(SheltraOutDoPrint(h, "doc", "1", -1), 1);
    EXPECT_EQ(view->printedPages, "1");
    EXPECT_NE(view->printedCopies, -1) << "an omitted count is the member's default, not -1";
    EXPECT_EQ(SheltraRelease(h), 1);
}

// A control of the plain functions over a recording view, with one output page of two pages.
struct RecordedControl {
    const TempFolder tmp;
    RecordingView *view = new RecordingView;
    SHELTRA_HANDLE h = nullptr;
    RecordedControl()
    {
        ::setenv("SHELTRA_TEMP_DIR", tmp.path().c_str(), 1);
        ISheltra *c = nullptr;
        EXPECT_EQ(SheltraControl::CreateWith(view, new NoExcel, IID_ISheltra, reinterpret_cast<void **>(&c)),
                  S_OK);
        h = GiveOutHandle(c);
        EXPECT_EQ(SheltraStartCreate(h, 97), 1);
        EXPECT_EQ(SheltraPageBegin(h, "S0", "1-2"), 1);
        EXPECT_EQ(SheltraPageEnd(h), 1);
    }
    ~RecordedControl() { EXPECT_EQ(SheltraRelease(h), 1); }
    std::string Message() const
    {
        char text[300] = {};
        SheltraGetErrorMessage(h, text);
        return text::fromCp932(text, true);
    }
};

// A page list no page number can be read from, or a count of no copies, would print something
// else than was asked for: refused with 34 before anything prints. -1 still leaves the count out.
// However long the list, the message says why in as many bytes as a text getter's buffer holds.
TEST(FlatForwarding, APrintOfUnreadablePagesOrNoCopiesIsRefused)
{
    RecordedControl r;
    struct Case {
        std::string pages;
        int32_t copies;
        int32_t result;
    };
    const Case cases[] = {
        {"-5--9,abc", 1, 0},
        {"abc", 1, 0},
        {"1,,3", 1, 0},
        {"3-1", 1, 0},
        {"0", 1, 0},
        {"2-x", 1, 0},
        {std::string(100000, '7') + "x", 1, 0},
        {"1-2", 0, 0},
        {"1-2", -5, 0},
        {"1-2", -1, 1},
        {"", 2, 1},
        {" 1 - 2 ,4", 3, 1},
        {"2", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages.substr(0, 12) + " x" + std::to_string(c.copies));
        r.view->printedPages = "(none)";
        EXPECT_EQ(SheltraOutDoPrint(r.h, "doc", c.pages.c_str(), c.copies), c.result);
        if (c.result == 0) {
            EXPECT_EQ(SheltraGetErrorNo(r.h), 34);
            ASSERT_LE(SheltraGetErrorMessage(r.h, nullptr), SHELTRA_MAX_TEXT + 1)
                << "more than the message is read into";
            EXPECT_EQ(r.Message().rfind("パラメータエラー\r\n", 0), 0u) << "and why: " << r.Message();
            EXPECT_EQ(r.view->printedPages, "(none)") << "nothing printed";
        } else {
            EXPECT_EQ(SheltraGetErrorNo(r.h), 0);
            EXPECT_EQ(r.view->printedPages, c.pages);
        }
    }
}

// Jobs a stopped queue holds print once it is started: the print succeeds, with 223 and the
// queue's words as its error number and message, where a job that could not end fails with them.
TEST(FlatForwarding, APrintAStoppedQueueHoldsSucceedsSayingWhy)
{
    RecordedControl r;
    const std::string held =
        "プリンタ「Q」は停止しています。印刷はプリンタが再開されるまでそのプリンタで待機します";
    struct Case {
        bool held;
        int32_t result;
        std::string message;
    };
    const Case cases[] = {
        {true, 1, held},
        {false, 0, " 印刷終了に失敗しました。\r\n" + held},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held ? "held" : "failed");
        r.view->printResult = 223;
        r.view->printReason = held;
        r.view->printHeld = c.held;
        EXPECT_EQ(SheltraOutDoPrint(r.h, "doc", "1", 1), c.result);
        EXPECT_EQ(SheltraGetErrorNo(r.h), 223);
        EXPECT_EQ(r.Message(), c.message);
    }
    r.view->printResult = S_OK;
    r.view->printHeld = false;
    EXPECT_EQ(SheltraOutDoPrint(r.h, "doc", "1", 1), 1);
    EXPECT_EQ(SheltraGetErrorNo(r.h), 0);
}

// A page made after a print is in the next print: the view is loaded again with every page.
TEST(FlatForwarding, APageBegunAfterAPrintJoinsTheNextPrint)
{
    RecordedControl r;
    EXPECT_EQ(SheltraOutDoPrint(r.h, "doc", "1", 1), 1);
    EXPECT_EQ(r.view->sheets, 1);
    EXPECT_EQ(SheltraPageBegin(r.h, "S1", "1"), 1);
    EXPECT_EQ(SheltraPageEnd(r.h), 1);
    EXPECT_EQ(SheltraOutDoPrint(r.h, "doc", "1", 1), 1);
    EXPECT_EQ(r.view->sheets, 2);
}

// Where nobody can answer a window (a host without a display) the viewer dialog is not shown and
// answered as closed: the preview, and Resume through it, fail with 206 and say why.
TEST(FlatForwarding, APreviewNobodyCanSeeIsRefused)
{
    RecordedControl r;
    struct Unattended {
        Unattended() { ui::SetUnattended(true); }
        ~Unattended() { ui::SetUnattended(false); }
    } unattended;
    EXPECT_EQ(SheltraOutPreView(r.h, -1, -1, -1, -1), 0);
    EXPECT_EQ(SheltraGetErrorNo(r.h), 206);
    EXPECT_EQ(r.Message(), "画面がないため、プレビューを表示できません");
    EXPECT_EQ(r.view->dialog, std::make_tuple(-9, -9, -9, -9)) << "no dialog";
    const TempFolder config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    EXPECT_EQ(ControlOfHandle(r.h)->Resume(), static_cast<HRESULT>(0xA0000000u | 206));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(r.view->dialog, std::make_tuple(-9, -9, -9, -9));
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
