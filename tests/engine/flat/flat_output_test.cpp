// What a plain host's output holds, read back from the saved workbook: pages made after a save, a
// start made with a page open, values no cell can hold; and the progress of a save, which the
// host's procedure hears and can stop.
#include "engine/flat/sheltra_flat.h"
#include "engine/workbook/api/Shapes.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/engine/workbook/BookSheets.h"
#include "tests/support/CupsPdfPpd.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SilentPrintService.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// A control of the plain functions whose files stay in a folder of the test's.
class FlatOutput : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_EQ(SheltraCreate(0, &h_), 1); }
    void TearDown() override { EXPECT_EQ(SheltraRelease(h_), 1); }
    void Page(const char *sheet)
    {
        ASSERT_EQ(SheltraPageBegin(h_, sheet, "1"), 1) << sheet << " " << SheltraGetErrorNo(h_);
        ASSERT_EQ(SheltraPageEnd(h_), 1);
    }
    std::filesystem::path Saved(const char *name)
    {
        const std::filesystem::path book = folder_.path() / name;
        EXPECT_EQ(SheltraOutFile(h_, book.c_str(), 97), 1) << name << " " << SheltraGetErrorNo(h_);
        return book;
    }
    TempFolder folder_;
    ScopedEnv temp_{"SHELTRA_TEMP_DIR", folder_.path().string()};
    SHELTRA_HANDLE h_ = nullptr;
};

// The workbook made by a save holds the pages made so far; a page made afterwards is in the next.
TEST_F(FlatOutput, APageBegunAfterASaveJoinsTheNextSave)
{
    ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
    Page("S1");
    EXPECT_EQ(SheetsOf(Saved("first.xls")), (std::vector<std::string>{"S1"}));
    Page("S2");
    EXPECT_EQ(SheetsOf(Saved("second.xls")), (std::vector<std::string>{"S1", "S2"}));
}

// A start with a page open ends that output, the open page with it: the new output starts with
// no page open and holds only its own pages.
TEST_F(FlatOutput, AStartWithAPageOpenStartsAfresh)
{
    const std::string ledger = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
    ASSERT_EQ(SheltraPutFileName(h_, ledger.c_str()), 1);
    const std::string sheet = "\x91\xe4\x92\xa0"; // 台帳
    const std::vector<std::tuple<const char *, std::function<int32_t()>, std::string>> starts = {
        {"StartCreate", [&] { return SheltraStartCreate(h_, 97); }, "New"},
        {"StartFile", [&] { return SheltraStartFile(h_); }, sheet},
    };
    for (const auto &[name, start, page] : starts) {
        SCOPED_TRACE(name);
        ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
        Page("Old");
        ASSERT_EQ(SheltraPageBegin(h_, "Open", "1"), 1);
        EXPECT_EQ(start(), 1);
        Page(page.c_str());
        EXPECT_EQ(SheetsOf(Saved((std::string(name) + ".xls").c_str())), (std::vector<std::string>{page}));
    }
}

// A number no cell can hold is refused with 34 and leaves the cell as it was.
TEST_F(FlatOutput, AValueNoCellCanHoldIsRefused)
{
    ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
    ASSERT_EQ(SheltraPageBegin(h_, "S", "1"), 1);
    ASSERT_EQ(SheltraCell(h_, "A1", 0, 0), 1);
    ASSERT_EQ(SheltraPutValueDouble(h_, 2.5), 1);
    for (const double odd :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(SheltraPutValueDouble(h_, odd), 0) << odd;
        EXPECT_EQ(SheltraGetErrorNo(h_), 34) << odd;
    }
    ASSERT_EQ(SheltraPageEnd(h_), 1);
    EXPECT_EQ(NumbersOf(Saved("values.xls")), (std::vector<double>{2.5}));
}

struct Heard {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> reports;
    int stopAt = 0; // the report that asks for a stop; 0: none
};
void OnProgress(int32_t type, int32_t count, int32_t total, int32_t *stop, SHELTRA_LPARAM lParam)
{
    auto *heard = reinterpret_cast<Heard *>(lParam);
    heard->reports.emplace_back(type, count, total);
    if (static_cast<int>(heard->reports.size()) == heard->stopAt)
        *stop = 1;
}

// With the options as they come, where nobody can see a progress dialog the host's procedure
// hears each page of a save (type 2, count of total), and a stop it asks for ends the save with
// 214 and no file.
TEST_F(FlatOutput, TheProcedureHearsASaveAndCanStopIt)
{
    struct Unattended {
        Unattended() { ui::SetUnattended(true); }
        ~Unattended() { ui::SetUnattended(false); }
    } unattended;
    Heard heard;
    ASSERT_EQ(SheltraSetOnProgressProc(h_, OnProgress, reinterpret_cast<SHELTRA_LPARAM>(&heard)), 1);
    ASSERT_EQ(SheltraOptionGetProgressDialog(h_), 1);
    ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
    Page("S1");
    Page("S2");
    Saved("whole.xls");
    ASSERT_FALSE(heard.reports.empty());
    EXPECT_EQ(heard.reports.front(), std::make_tuple(2, 1, 2));
    EXPECT_EQ(heard.reports.back(), std::make_tuple(2, 2, 2));

    heard = Heard{{}, 1};
    const std::filesystem::path stopped = folder_.path() / "stopped.xls";
    EXPECT_EQ(SheltraOutFile(h_, stopped.c_str(), 95), 0);
    EXPECT_EQ(SheltraGetErrorNo(h_), 214);
    EXPECT_EQ(heard.reports.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(stopped));
}

// The message after a failed call, as the host reads it (UTF-8 here).
std::string ErrorMessage(SHELTRA_HANDLE h)
{
    std::string message(std::size_t(SheltraGetErrorMessage(h, nullptr)), '\0');
    SheltraGetErrorMessage(h, message.data());
    return text::fromCp932(message.c_str(), true);
}

// The pictures of each sheet of the workbook at `book`.
std::vector<int> PicturesOf(const std::filesystem::path &book)
{
    std::vector<int> pictures;
    const int b = ReadBookEngine(book.c_str());
    if (b < 0)
        return pictures;
    for (std::size_t sheet = 0; sheet < SheetsOf(book).size(); ++sheet) {
        int32_t count = -1;
        GetShapeCntEngine(b, int(sheet), &count);
        pictures.push_back(count);
    }
    FreeBook(b);
    return pictures;
}

// A page whose book the system refuses to write (a file size limit) is none of the output's pages:
// once the limit is lifted a save holds the pages made without fault, each with its own pictures
// and none of the refused page's, and a save the limit refuses names its own cause, not the page's.
TEST_F(FlatOutput, APageWhoseBookIsRefusedIsLeftOutOfTheOutput)
{
    static const std::uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const auto begin = [&](const char *sheet, bool pictured) {
        ASSERT_EQ(SheltraPageBegin(h_, sheet, "1"), 1) << sheet;
        if (pictured) {
            ASSERT_EQ(SheltraCell(h_, "B2", 0, 0), 1);
            ASSERT_EQ(
                SheltraCanvasDraw(h_, SheltraGdiBitmapFromPixels(2, 2, pixels, 8), 1, 1, 30, 20, -1, 1, 1),
                1);
            SheltraReleasePicture(SheltraGetPicture());
        }
    };
    ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
    begin("S1", true);
    ASSERT_EQ(SheltraPageEnd(h_), 1);
    begin("S2", true);
    {
        const FileSizeLimit nothing(0);
        EXPECT_EQ(SheltraPageEnd(h_), 0);
        EXPECT_EQ(SheltraGetErrorNo(h_), 5);
    }
    begin("S3", false);
    ASSERT_EQ(SheltraPageEnd(h_), 1);
    const std::filesystem::path book = Saved("saved.xls");
    EXPECT_EQ(SheetsOf(book), (std::vector<std::string>{"S1", "S3"}));
    EXPECT_EQ(PicturesOf(book), (std::vector<int>{1, 0}));

    const std::filesystem::path out = folder_.path() / "out";
    std::filesystem::create_directory(out);
    const FileSizeLimit nothing(0);
    EXPECT_EQ(SheltraOutFile(h_, (out / "limited.xls").c_str(), 97), 0);
    EXPECT_EQ(SheltraGetErrorNo(h_), 214);
    EXPECT_EQ(ErrorMessage(h_), "ファイルに保存を中止しました\r\n保存先に書き込めません: " + out.string() +
                                    " (" + std::strerror(EFBIG) + ")");
    EXPECT_EQ(TempFolder::entries(out), std::vector<std::string>{});
}

// A print in the Excel mode that its printer does not take fails with 219, and its message says
// why after the number's own, as the view's own print says it: the queue that turns jobs away, in
// its administrator's words, and a queue that was deleted after it was chosen.
TEST_F(FlatOutput, AnExcelModePrintThatNoPrinterTakesSaysWhy)
{
    OwnQueue deleted;
    if (!deleted.Made())
        GTEST_SKIP() << "no print queues can be made here";
    SilentPrintService silent;
    const std::string refusing = "PDF-REFUSING";
    if (!QueueThere("PDF") || !QueueThere(refusing))
        GTEST_SKIP() << "no queue PDF or " << refusing << " (scripts/cups-queue)";
    ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
    Page("S1");
    ASSERT_EQ(SheltraOptionPutExcelMode(h_, 1), 1);
    const struct {
        std::string queue;
        std::function<void()> before; // what happens to the queue once it was chosen
        std::string why;
    } cases[] = {
        {refusing, [] {}, "プリンタ「" + refusing + "」が印刷を受け付けません: closed for tests"},
        {deleted.Name(), [&] { deleted.Remove(); }, "プリンタ「" + deleted.Name() + "」が見つかりません"},
        // This thread's print service falls silent (the last case: it stays so).
        {"PDF", [&] { cupsSetServer(silent.Server().c_str()); },
         "印刷サービス「" + silent.Server() +
             "」が応答しません: 問い合わせに 8 秒待っても答えがありませんでした"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        ASSERT_EQ(SheltraOptionSetPrinter(h_, 0, c.queue.c_str()), 1) << ErrorMessage(h_);
        c.before();
        EXPECT_EQ(SheltraOutDoPrint(h_, "refused", nullptr, 1), 0);
        EXPECT_EQ(SheltraGetErrorNo(h_), 219);
        EXPECT_EQ(ErrorMessage(h_), "何らかの原因で印刷に失敗しました\r\n" + c.why);
    }
    cupsSetServer(nullptr);
}

// SetPrinter that takes no printer says why, by name or without one (the printer the control has),
// with its properties dialog or without: a queue deleted after it was chosen is not there, and
// where there is no print service at all the service is named, not the queue the machine has.
TEST_F(FlatOutput, ASetPrinterThatTakesNoPrinterSaysWhy)
{
    OwnQueue deleted;
    if (!deleted.Made())
        GTEST_SKIP() << "no print queues can be made here";
    ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
    Page("S1");
    ASSERT_EQ(SheltraOptionSetPrinter(h_, 0, deleted.Name().c_str()), 1);
    deleted.Remove();
    const std::string gone = "プリンタ「" + deleted.Name() + "」が見つかりません";
    for (const int dialog : {0, 1})
        for (const bool named : {true, false}) {
            SCOPED_TRACE(std::to_string(dialog) + (named ? " named" : " no name"));
            EXPECT_EQ(SheltraOptionSetPrinter(h_, dialog, named ? deleted.Name().c_str() : nullptr), 0);
            EXPECT_EQ(SheltraGetErrorNo(h_), 213);
            EXPECT_EQ(ErrorMessage(h_), "利用可能なプリンタが存在しません\r\n" + gone);
        }
    cupsSetServer("/nonexistent/sheltra-test/cups.sock");
    for (const int dialog : {0, 1}) {
        SCOPED_TRACE(dialog);
        EXPECT_EQ(SheltraOptionSetPrinter(h_, dialog, "PDF"), 0);
        EXPECT_EQ(ErrorMessage(h_), "利用可能なプリンタが存在しません\r\n印刷サービス「/nonexistent/"
                                    "sheltra-test/cups.sock」がありません");
    }
    cupsSetServer(nullptr);
}

// A free paper takes the default printer's settings: where there are none it fails with 34, and its
// message says why after the number's own: the print service that is not there, no default printer
// (the one the user names is no queue, though the control has a printer of its own that lists only
// A4 and takes the paper by name), and the default queue deleted after the control took it.
TEST_F(FlatOutput, AFreePaperWithoutTheDefaultPrintersSettingsSaysWhy)
{
    TempFolder ppds;
    OwnQueue a4(A4OnlyPpd(ppds.path())), deleted;
    if (!a4.Made() || !deleted.Made())
        GTEST_SKIP() << "no print queues can be made here";
    ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
    ASSERT_EQ(SheltraPageBegin(h_, "S1", "1"), 1);
    const std::string noDefault =
        "既定のプリンタがありません: SizeFree の用紙は既定のプリンタの設定に付けて保存します";
    const std::string noQueue = "no-such-queue-" + std::to_string(::getpid());
    const struct {
        std::string what;
        std::string lpdest;
        std::function<void()> before;
        std::string why;
    } cases[] = {
        {"no print service", "PDF", [] { cupsSetServer("/nonexistent/sheltra-test/cups.sock"); },
         "印刷サービス「/nonexistent/sheltra-test/cups.sock」がありません"},
        {"no default printer", noQueue, [] {}, noDefault},
        {"a control's printer with A4 alone", noQueue,
         [&] {
             ASSERT_EQ(SheltraOptionSetPrinter(h_, 0, a4.Name().c_str()), 1) << ErrorMessage(h_);
             EXPECT_EQ(SheltraPageAttrSizeFree2(h_, 100, 150, "A4"), 1) << ErrorMessage(h_);
         },
         noDefault},
        {"the default queue deleted", deleted.Name(),
         [&] {
             ASSERT_EQ(SheltraOptionSetPrinter(h_, 0, deleted.Name().c_str()), 1) << ErrorMessage(h_);
             ASSERT_EQ(SheltraPageAttrSizeFree(h_, 100, 150), 1) << ErrorMessage(h_);
             deleted.Remove();
         },
         noDefault},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv lpdest("LPDEST", c.lpdest);
        c.before();
        EXPECT_EQ(SheltraPageAttrSizeFree(h_, 100, 150), 0);
        EXPECT_EQ(SheltraGetErrorNo(h_), 34);
        EXPECT_EQ(ErrorMessage(h_), "パラメータエラー\r\n" + c.why);
        cupsSetServer(nullptr);
    }
}

// A host's progress procedure that makes `call` at every report, noting how each call ended.
struct CallsDuringThePrint {
    SHELTRA_HANDLE h = nullptr;
    std::function<int32_t(SHELTRA_HANDLE)> call;
    std::vector<std::pair<int32_t, int32_t>> answers; // result and error number of each call
};
void CallDuringThePrint(int32_t, int32_t, int32_t, int32_t *, SHELTRA_LPARAM lParam)
{
    auto *calls = reinterpret_cast<CallsDuringThePrint *>(lParam);
    const int32_t result = calls->call(calls->h);
    calls->answers.emplace_back(result, SheltraGetErrorNo(calls->h));
}

// A call the host's progress procedure makes while a print runs, refused with 221, is that call's
// failure alone: the print a stopped queue holds still answers as done, with 223 and the queue's
// words, in the view's own print and in the Excel mode alike.
TEST_F(FlatOutput, ACallRefusedDuringAPrintLeavesThePrintItsOwnAnswer)
{
    OwnQueue stopped;
    const std::string jam = "paper jam in tray 4";
    if (!stopped.Made() || !stopped.Stop(jam))
        GTEST_SKIP() << "no print queues can be made here";
    const std::string held = "プリンタ「" + stopped.Name() +
                             "」は停止しています。印刷はプリンタが再開されるまでそのプリンタで待機します\r\n"
                             "停止の理由: " +
                             jam;
    ASSERT_EQ(SheltraStartCreate(h_, 97), 1);
    Page("S1");
    ASSERT_EQ(SheltraOptionSetPrinter(h_, 0, stopped.Name().c_str()), 1) << ErrorMessage(h_);
    ASSERT_EQ(SheltraOptionPutProgressDialog(h_, 0), 1);
    const std::pair<const char *, std::function<int32_t(SHELTRA_HANDLE)>> refusedCalls[] = {
        {"SheltraPageBegin", [](SHELTRA_HANDLE h) { return SheltraPageBegin(h, "S2", "1"); }},
        {"SheltraOutCancel", [](SHELTRA_HANDLE h) { return SheltraOutCancel(h); }},
    };
    for (const int32_t excelMode : {0, 1})
        for (const auto &[name, call] : refusedCalls) {
            SCOPED_TRACE(std::string(name) + (excelMode ? " in the Excel mode" : ""));
            CallsDuringThePrint calls{h_, call, {}};
            ASSERT_EQ(SheltraOptionPutExcelMode(h_, excelMode), 1);
            ASSERT_EQ(
                SheltraSetOnProgressProc(h_, CallDuringThePrint, reinterpret_cast<SHELTRA_LPARAM>(&calls)),
                1);
            EXPECT_EQ(SheltraOutDoPrint(h_, "held", "1", 1), 1);
            EXPECT_EQ(SheltraGetErrorNo(h_), 223);
            EXPECT_EQ(ErrorMessage(h_), held);
            ASSERT_EQ(SheltraSetOnProgressProc(h_, nullptr, 0), 1);
            ASSERT_FALSE(calls.answers.empty());
            for (const auto &[result, error] : calls.answers)
                EXPECT_EQ(std::make_pair(result, error), std::make_pair(0, 221));
        }
}

} // namespace
} // namespace KESMAR_UNITY_ID
