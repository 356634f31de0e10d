// The ledger builds and saves, heard through the report control's recording double.
#include "tests/main/printing/PrintingFixture.h"

#include "main/core/CurrentWork.h"

#include "platform/fs/FaultPlan.h"
#include "tests/support/NodesInPlace.h"

#include <QImage>

#include <fstream>
#include <functional>
#include <sstream>

namespace
{

using Pages = std::vector<ControlScript::Page>;

// The record RecordingControl makes when a preview build draws a photograph into the given slot of
// a page. The box is the one the preview uses, and it differs from SavedBox's. The closing " jpeg"
// means the picture was handed over as JPEG with bytes present.
std::string Box(int slot)
{
    return "**gazou" + std::to_string(slot) + " 0.5,0.5,107.95,83.3 jpeg";
}

// The saved workbook's photograph box.
std::string SavedBox(int slot)
{
    return "**gazou" + std::to_string(slot) + " 0.5,0.5,130.4,101 jpeg";
}

// Returns a file's bytes unchanged, so the tests can tell the "old" target from the "workbook"
// that OutFile writes.
std::string ReadAll(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty subclass so the build tests are grouped under their own name; each one starts from
// PrintingTest's work with P01.jpg to P09.jpg on disk.
class LedgerBuild : public PrintingTest
{
};

// Page p holds pnos 3p-2 to 3p in slots 1 to 3. Only pages with a ledger row are begun. For
// example, {2, 9} gives page 1 slot 2 and page 3 slot 3, so 2 output pages. {300} gives a single
// page, (300+2)/3 = 100, drawn in slot 3.
TEST_F(LedgerBuild, PagesAndSlotsFollowThePageNumbers)
{
    struct Case {
        std::vector<long> pnos;
        long pages;
        // per output page: the slots drawn
        std::vector<std::vector<int>> drawn;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, 3, {{1, 2, 3}, {1, 2, 3}, {1}}},
        {{4, 5, 6}, 1, {{1, 2, 3}}},
        {{300}, 1, {{3}}},
        {{2, 9}, 2, {{2}, {3}}},
    };
    for (const Case &c : cases) {
        // Both tables are emptied so each case prints only its own pnos; Ledger's detail insert
        // ignores duplicates and would otherwise keep earlier rows.
        common.PhotoDb->Execute("delete from アルバムDT");
        common.PhotoDb->Execute("delete from 写真詳細DT");
        Ledger(c.pnos);
        // Pages() already starts over at StartFile, but the checks on the last two calls need a
        // list holding only this build's calls.
        script_->calls.clear();
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        RecordingControl control = MakeControl();
        LedgerState state;
        BuildLedgerPreview(control, SiteTarget(), state);
        const Pages pages = script_->Pages();
        // The case's last pno is streamed so a failure shows which case broke.
        ASSERT_EQ(static_cast<long>(pages.size()), c.pages) << c.pnos.back();
        EXPECT_EQ(state.LedgerPageCount, c.pages);
        // GetPageCount is taken from the highest pno, not from the pages begun. {2, 9} gives
        // (9+2)/3 = 3 here, while only 2 pages are built.
        EXPECT_EQ(GetPageCount(1, 1), (c.pnos.back() + 2) / 3);
        for (size_t p = 0; p < pages.size(); ++p) {
            std::vector<std::string> expected;
            for (int slot : c.drawn[p])
                expected.push_back(Box(slot));
            EXPECT_EQ(pages[p].draws, expected) << "page " << p + 1;
            EXPECT_EQ(pages[p].range, "1-100");
            // A slot without a photograph is left alone: its variables come out empty.
            for (int slot = 1; slot <= 3; ++slot) {
                const bool drawn = std::find(c.drawn[p].begin(), c.drawn[p].end(), slot) != c.drawn[p].end();
                // The slot's third value carries the detail row's "pno<n>" text, so the cell is
                // written exactly for slots that hold a photograph.
                EXPECT_EQ(pages[p].cells.count("**shousai" + std::to_string(slot) + "3"), drawn ? 1u : 0u);
            }
        }
        EXPECT_TRUE(Texts().empty());
        // Every successful build ends by setting zoom -1 and then opening the preview, in that
        // order.
        EXPECT_EQ(script_->calls.back(), "PreView");
        EXPECT_EQ(script_->calls[script_->calls.size() - 2], "Zoom -1");
    }
}

// Six cases cover the three roads. PrintNoRules picks the sheet ("罫線なし" against "台帳").
// PrintHeaderNames decides whether the constructor and site lines are filled or left empty.
TEST_F(LedgerBuild, HeaderLinesSheetAndItemsOnEveryRoad)
{
    Ledger({1});
    enum Road { Site, Editor, Quick };
    struct Case {
        long headerNames, noRules;
        Road road;
        std::string sheet, sekou, genba;
    };
    const Case cases[] = {
        {1, 0, Site, "台帳", "施工者名:山田建設", "現場名:A工事"},
        {1, 1, Editor, "罫線なし", "施工者名:山田建設", "現場名:A工事"},
        {1, 1, Quick, "罫線なし", "施工者名:山田建設", "現場名:A工事"},
        {0, 0, Editor, "台帳", "", ""},
        {0, 1, Site, "罫線なし", "", ""},
        {0, 0, Quick, "台帳", "", ""},
    };
    for (const Case &c : cases) {
        common.PrintHeaderNames = c.headerNames;
        common.PrintNoRules = c.noRules;
        script_->calls.clear();
        RecordingControl control = MakeControl();
        LedgerState state;
        PrintTarget target = c.road == Site ? SiteTarget() : EditorTarget();
        // Given on every road; the quick road puts P01.jpg in slot 1, the same slot pno 1 takes on
        // the ledger roads, so one set of cell checks fits all three.
        target.QuickPrintFiles = {"P01.jpg", "", ""};
        if (c.road == Quick)
            BuildQuickPrintPreview(control, target, state);
        else
            BuildLedgerPreview(control, target, state);
        const Pages pages = script_->Pages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].sheet, c.sheet);
        EXPECT_EQ(pages[0].cells.at("**sekou"), c.sekou);
        EXPECT_EQ(pages[0].cells.at("**genba"), c.genba);
        // The work item answers the printed work although no editor is open.
        EXPECT_EQ(pages[0].cells.at("**koumoku11"), "工事名");
        EXPECT_EQ(pages[0].cells.at("**shousai11"), "A工事");
        EXPECT_EQ(pages[0].cells.at("**shousai13"), "pno1");
        EXPECT_EQ(pages[0].cells.at("**koumoku17"), ""); // hidden when empty
        // None of the builds makes the work current; the work item above comes from the target
        // alone.
        EXPECT_EQ(CurrentWork(), nullptr);
        // The template is Morlake.xls in the program folder, and naming it is the first call the
        // control hears.
        EXPECT_EQ(state.TemplatePath, (std::filesystem::path(common.AppDir) / "Morlake.xls").string());
        EXPECT_EQ(script_->calls[0], "FileName " + state.TemplatePath);
    }
}

// Four guarded builds share one control and one state, and each adds one message in order. The
// first sees an empty ledger, the next two an emptied display-item table (ledger and quick roads),
// and the last a work number that is not a number.
TEST_F(LedgerBuild, GuardsEndTheBuildWithTheirMessageAndNoPreview)
{
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    RecordingControl control = MakeControl();
    LedgerState state;
    state.LedgerPageCount = 4;
    BuildLedgerPreview(control, SiteTarget(), state); // no ledger rows
    Ledger({1});
    common.PhotoDb->Execute("delete from 表示項目MS");
    BuildLedgerPreview(control, SiteTarget(), state);
    BuildQuickPrintPreview(control, EditorTarget(), state);
    BuildLedgerPreview(control, SiteTarget("x1"), state); // a number that is none
    EXPECT_EQ(Texts(), (std::vector<std::string>{"台帳が登録されていません。", "表示項目MSエラー",
                                                 "表示項目MSエラー", "もう一度画面を開き直してください"}));
    // No guard reaches the preview or begins a page, and the hourglass is not left on after any of
    // them.
    EXPECT_EQ(script_->Count("PreView"), 0);
    EXPECT_TRUE(script_->Pages().empty());
    EXPECT_FALSE(ui::IsHourglass());
}

// A constructor and work whose names hold single quotes, sno 2 and kno 1, printed by names, by
// numbers and on the quick road. Each road must find both photographs and the detail rows.
TEST_F(LedgerBuild, QuotedNamesPrintOnEveryRoad)
{
    AddConstructorRow(2, "O'Brien's 建設", "おぶらいえん");
    AddWorkRow(2, 1, "O'Brien's 建設", "O'Brien's 工事");
    MakePhotos("O'Brien's 建設/O'Brien's 工事", 2);
    Ledger({1, 2}, 2, 1);
    common.PrintHeaderNames = 1;
    PrintTarget byNames = EditorTarget("O'Brien's 建設", "O'Brien's 工事");
    PrintTarget byNumbers = byNames;
    byNumbers.ByNumbers = true;
    byNumbers.SnoText = "2";
    byNumbers.KnoText = "1";
    PrintTarget quick = byNames;
    quick.QuickPrintFiles = {"P01.jpg", "P02.jpg", ""};
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // Road 0 is by names, road 1 by numbers, road 2 quick print with P01 and P02 in slots 1 and 2.
    for (int road = 0; road < 3; ++road) {
        script_->calls.clear();
        RecordingControl control = MakeControl();
        LedgerState state;
        if (road == 2)
            BuildQuickPrintPreview(control, quick, state);
        else
            BuildLedgerPreview(control, road == 0 ? byNames : byNumbers, state);
        const Pages pages = script_->Pages();
        ASSERT_EQ(pages.size(), 1u) << road;
        EXPECT_EQ(pages[0].draws, (std::vector<std::string>{Box(1), Box(2)})) << road;
        EXPECT_EQ(pages[0].cells.at("**genba"), "現場名:O'Brien's 工事");
        EXPECT_EQ(pages[0].cells.at("**shousai11"), "O'Brien's 工事");
        EXPECT_EQ(pages[0].cells.at("**shousai23"), "pno2");
        EXPECT_EQ(script_->calls.back(), "PreView") << road;
    }
    EXPECT_TRUE(Texts().empty());
}

// The SQL literal '''quoted' stores 'quoted with one leading apostrophe. A value beginning with
// "=" and one beginning with an apostrophe both reach the cells exactly as stored.
TEST_F(LedgerBuild, ItemsAreHandedOverAsTheTextsTheyAre)
{
    Ledger({1});
    common.PhotoDb->Execute("update 写真詳細DT set 項目3 = '=HYPERLINK(\"x\")', 項目4 = '''quoted'");
    RecordingControl control = MakeControl();
    LedgerState state;
    BuildLedgerPreview(control, SiteTarget(), state);
    const Pages pages = script_->Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].cells.at("**shousai13"), "=HYPERLINK(\"x\")");
    EXPECT_EQ(pages[0].cells.at("**shousai14"), "'quoted");
}

// pnos 1, 2 and 4 fill page 1 slots 1 and 2 and page 2 slot 1. The detail rows of P02 and P04 are
// removed, yet both photographs are still drawn.
TEST_F(LedgerBuild, APhotographWithoutDetailRowPrintsWithEmptyItems)
{
    Ledger({1, 2, 4});
    common.PhotoDb->Execute("delete from 写真詳細DT where ファイル名 in ('P02.jpg', 'P04.jpg')");
    RecordingControl control = MakeControl();
    LedgerState state;
    BuildLedgerPreview(control, SiteTarget(), state);
    const Pages pages = script_->Pages();
    ASSERT_EQ(pages.size(), 2u); // page 2's only photograph has no detail row, and is printed
    EXPECT_EQ(pages[0].draws, (std::vector<std::string>{Box(1), Box(2)}));
    EXPECT_EQ(pages[1].draws, (std::vector<std::string>{Box(1)}));
    // All eight captions and values of slot 2 are empty, the work-name item included, which slot 1
    // gets from its detail row.
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(pages[0].cells.at("**koumoku2" + std::to_string(n)), "");
        EXPECT_EQ(pages[0].cells.at("**shousai2" + std::to_string(n)), "");
    }
    EXPECT_EQ(pages[0].cells.at("**shousai13"), "pno1");
    EXPECT_EQ(state.LedgerPageCount, 2);
}

// Ledger 1 to 6 makes two pages. A missing P05 (pno 5, page 2) stops after page 1 ended. Failures
// at slot 2's drawing or slot 3's first value stop within page 1. Error 213 at PreView comes after
// both pages ended, so the output is kept, not cancelled.
TEST_F(LedgerBuild, AStoppedBuildNamesWhatStoppedItAndDiscardsItsOutput)
{
    struct Case {
        std::string failAt; // control call that fails, or "" for a photograph gone from disk
        int number;
        std::string message;
        bool discarded;
        long ended;                   // pages ended before the stop
        std::string said = "failure"; // the control's words for the failure
    };
    // Where the control says why it has no printer, the user is told too.
    const std::string silent =
        "利用可能なプリンタが存在しません\r\n印刷サービス「/run/cups/cups.sock」が応答しません";
    const Case cases[] = {
        // Named as the user knows it, not by a path of this system's.
        {"", 53, "台帳を作成できませんでした。\r\n現場「A工事」の写真「P05.jpg」が見つかりません。", true, 1},
        {"Draw **gazou2", 215, "台帳を作成できませんでした。\r\nno picture", true, 0, "no picture"},
        {"Cell **shousai31", 13, "もう一度画面を開き直してください", true, 0},
        {"PreView", 213, "利用可能なプリンタが存在しません", false, 2},
        {"PreView", 213, silent, false, 2, silent},
    };
    Ledger({1, 2, 3, 4, 5, 6});
    for (const Case &c : cases) {
        // The photograph is moved aside rather than deleted, so it can be put back for the next
        // case.
        const auto photo = photoRoot() / "山田建設" / "A工事" / "P05.jpg";
        const auto kept = photoRoot() / "P05.kept";
        if (c.failAt.empty())
            std::filesystem::rename(photo, kept);
        script_->calls.clear();
        // An empty failAt makes Hear throw at no call, so only the missing file can stop that
        // case.
        script_->failAt = c.failAt;
        script_->failure = RunTimeError(c.number, c.said);
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        RecordingControl control = MakeControl();
        LedgerState state;
        BuildLedgerPreview(control, SiteTarget(), state);
        ASSERT_EQ(Texts().size(), 1u) << c.number;
        // Only the start of the message is fixed for control failures, since it may go on with
        // more text; the missing-file message is checked whole below.
        EXPECT_EQ(Texts()[0].rfind(c.message, 0), 0u) << Texts()[0];
        if (c.failAt.empty()) {
            EXPECT_EQ(Texts()[0], c.message);
            std::filesystem::rename(kept, photo);
        }
        EXPECT_EQ(script_->Count("Cancel"), c.discarded ? 1 : 0) << c.number;
        EXPECT_EQ(state.Stopped, c.discarded) << c.number;
        EXPECT_EQ(state.LedgerPageCount, c.ended) << c.number;
        // Hear records a call before throwing, so PreView is counted once in the two cases where
        // it fails and never where the build stopped earlier.
        EXPECT_EQ(script_->Count("PreView"), c.number == 213 ? 1 : 0);
    }
}

// P01.jpg is replaced in turn by a short broken file and by a PNG under the same name. Both must
// stop the build before slot 1 is drawn in either form, and must cancel the output once.
TEST_F(LedgerBuild, APictureFileThatIsNoPictureOrNoJpegStopsTheBuild)
{
    Ledger({1});
    const auto photo = photoRoot() / "山田建設" / "A工事" / "P01.jpg";
    QImage png(64, 48, QImage::Format_RGB32);
    png.fill(Qt::red);
    struct Case {
        std::function<void()> make;
        std::string message;
    };
    const Case cases[] = {
        {[&] { std::ofstream(photo, std::ios::trunc) << "\xFF\xD8\xFF\xE0 broken"; }, "写真を読み込めません"},
        // A picture of another kind under a photograph's name: paper carries JPEG bytes only.
        {[&] { ASSERT_TRUE(png.save(QString::fromStdString(photo.string()), "PNG")); },
         "写真がJPEGではありません"},
    };
    for (const Case &c : cases) {
        c.make();
        script_->calls.clear();
        // Earlier messages are cleared so Texts() holds only this case's one message.
        ui::ClearMsgBoxCalls();
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        RecordingControl control = MakeControl();
        LedgerState state;
        BuildLedgerPreview(control, SiteTarget(), state);
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_NE(Texts()[0].find(c.message), std::string::npos) << Texts()[0];
        EXPECT_EQ(script_->Count("Draw **gazou1 0.5,0.5,107.95,83.3 jpeg"), 0);
        EXPECT_EQ(script_->Count("Draw **gazou1 0.5,0.5,107.95,83.3 other"), 0);
        EXPECT_EQ(script_->Count("Cancel"), 1);
    }
}

// "../outside.jpg" climbs from the work folder into the constructor's folder, where a file of that
// name exists. The build stops because of the path itself, not because the file is missing, and
// the message quotes the name as stored.
TEST_F(LedgerBuild, AFileNameThatLeadsOutOfItsWorkFolderStopsTheBuild)
{
    std::ofstream(photoRoot() / "山田建設" / "outside.jpg") << "x";
    AddLedgerSlot(1, 1, 1, "../outside.jpg");
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    RecordingControl control = MakeControl();
    LedgerState state;
    BuildLedgerPreview(control, SiteTarget(), state);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("../outside.jpg"), std::string::npos);
    EXPECT_EQ(script_->Count("PreView"), 0);
    EXPECT_TRUE(script_->Pages().empty() || script_->Pages()[0].draws.empty());
}

// Quick print fills a single page from the three file names. An empty name leaves its slot
// undrawn. P02.jpg's detail row in B工事 must not be taken for A工事's P02.jpg.
TEST_F(LedgerBuild, QuickPrintIsOnePageAndAnEmptySlotDrawsNothing)
{
    Ledger({1, 2});
    common.PhotoDb->Execute("delete from 写真詳細DT where ファイル名 = 'P02.jpg'");
    // The same file name in another work of the constructor has details of its own.
    AddWorkRow(1, 2, "山田建設", "B工事");
    AddDetail(1, 2, "P02.jpg", "other work");
    common.PrintHeaderNames = 1;
    struct Case {
        std::string work;
        std::array<std::string, 3> files;
        std::vector<std::string> draws;
        std::string genba;
    };
    const Case cases[] = {
        {"A工事", {"P01.jpg", "P02.jpg", ""}, {Box(1), Box(2)}, "現場名:A工事"},
        {"A工事", {"", "", ""}, {}, "現場名:A工事"},
        {"", {"", "", ""}, {}, ""}, // no work selected in the editor
    };
    for (const Case &c : cases) {
        script_->calls.clear();
        PrintTarget target = EditorTarget("山田建設", c.work);
        target.QuickPrintFiles = c.files;
        RecordingControl control = MakeControl();
        LedgerState state;
        // Counters from an earlier multi-page preview; the quick build must reset both to 1.
        state.LedgerPageCount = 7;
        state.CurViewPage = 3;
        BuildQuickPrintPreview(control, target, state);
        const Pages pages = script_->Pages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].range, "1");
        EXPECT_EQ(pages[0].draws, c.draws);
        EXPECT_EQ(pages[0].cells.at("**sekou"), "施工者名:山田建設");
        EXPECT_EQ(pages[0].cells.at("**genba"), c.genba);
        // Two header lines plus 3 slots × 8 items × caption and value, so 48 cells, are written
        // even when every slot is empty.
        EXPECT_EQ(pages[0].cells.size(), 2u + 48u); // every caption and value written
        EXPECT_EQ(pages[0].cells.at("**shousai23"), "");
        EXPECT_EQ(pages[0].cells.at("**shousai13"), c.files[0].empty() ? "" : "pno1");
        EXPECT_EQ(std::make_pair(state.LedgerPageCount, state.CurViewPage), std::make_pair(1L, 1L));
        EXPECT_EQ(script_->calls.back(), "PreView");
        EXPECT_FALSE(ui::IsHourglass());
    }
    // Slots run 1 to 3, so asking for slot 4 throws.
    EXPECT_THROW(SlotDetail(EditorTarget(), 4), RunTimeError);
}

// Save tests: the target holds "old" before each test, and the ledger 1 to 4 makes two pages.
class LedgerSave : public PrintingTest
{
  protected:
    std::filesystem::path Target() const { return root_ / "out" / "台帳.xls"; }
    void SetUp() override
    {
        PrintingTest::SetUp();
        std::filesystem::create_directories(root_ / "out");
        std::ofstream(Target()) << "old";
        Ledger({1, 2, 3, 4});
    }
    // Saves by the editor road, with quick files in slots 1 and 3 and slot 2 left empty, and
    // returns whether the save reported success.
    bool SaveOn(bool quick)
    {
        RecordingControl control = MakeControl();
        PrintTarget target = EditorTarget();
        target.QuickPrintFiles = {"P01.jpg", "", "P03.jpg"};
        return quick ? SaveQuickPrintXls(control, target, state_, Target().string())
                     : SaveLedgerXls(control, target, state_, Target().string());
    }
    // The out folder's names, to show a save leaves nothing beside the target, no temporary file
    // among them.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(root_ / "out"))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Stands for a window whose preview used preview.xls and shows page 2 of 2; the saves must
    // leave these values untouched.
    LedgerState state_{"preview.xls", 1, 1, 2, 2};
};

TEST_F(LedgerSave, BothRoadsWriteThePreviewsPagesAndReplaceTheFileWhenDone)
{
    common.PrintHeaderNames = 1;
    for (bool quick : {false, true}) {
        script_->calls.clear();
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ASSERT_TRUE(SaveOn(quick));
        EXPECT_EQ(Texts(), std::vector<std::string>{"保存しました"});
        EXPECT_EQ(ReadAll(Target()), "workbook");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{"台帳.xls"});
        const Pages pages = script_->Pages();
        ASSERT_EQ(pages.size(), quick ? 1u : 2u);
        for (const auto &page : pages) {
            EXPECT_EQ(page.range, quick ? "1" : "1-100");
            EXPECT_EQ(page.cells.at("**sekou"), "施工者名:山田建設");
            // The saved quick-print page has no site line.
            EXPECT_EQ(page.cells.at("**genba"), quick ? "" : "現場名:A工事");
        }
        // The ledger save draws pnos 1 to 3 on page 1 in the saved box; the quick save draws only
        // slots 1 and 3.
        EXPECT_EQ(pages[0].draws, quick ? (std::vector<std::string>{SavedBox(1), SavedBox(3)})
                                        : (std::vector<std::string>{SavedBox(1), SavedBox(2), SavedBox(3)}));
        EXPECT_EQ(script_->Count("PreView"), 0);
        EXPECT_EQ(script_->Count("OutFile"), 1);
        // The window's counters and template stay as the preview left them.
        EXPECT_EQ(state_.TemplatePath, "preview.xls");
        EXPECT_EQ(std::make_pair(state_.LedgerPageCount, state_.CurViewPage), std::make_pair(2L, 2L));
        // Restores "old" so the second road also has to replace the file.
        std::ofstream(Target()) << "old";
    }
}

// Two roads × three failures: OutFile throwing 202, slot 3's drawing throwing 215, and the first
// disk write failing inside OutFile's replaceFile, which is reported as 61. Each gives one
// EXCEL_Preserve message, leaves "old" in place and no stray file.
TEST_F(LedgerSave, AFailedSaveNamesTheErrorAndKeepsTheOldFile)
{
    struct Case {
        std::string failAt;
        files::FaultPlan plan;
        std::string text;
    };
    files::FaultPlan diskFull;
    diskFull.failWriteAt = 1;
    const Case cases[] = {
        {"OutFile", {}, "実行時エラー 202: Excelオブジェクトが見つかりません "},
        {"Draw **gazou3", {}, "実行時エラー 215: Excelオブジェクトが見つかりません "},
        {"", diskFull, "実行時エラー 61: "},
    };
    for (bool quick : {false, true})
        for (const Case &c : cases) {
            script_->calls.clear();
            script_->failAt = c.failAt;
            // Set on every case, but with an empty failAt nothing throws, so the disk-full case
            // fails only through the fault plan.
            script_->failure =
                RunTimeError(c.failAt == "OutFile" ? 202 : 215, "Excelオブジェクトが見つかりません");
            ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
            bool saved = true;
            {
                // The fault plan is scoped to the save alone, so the file reads and folder listing
                // afterwards run without injected faults.
                files::ScopedFaultPlan plan(c.plan);
                saved = SaveOn(quick);
            }
            EXPECT_FALSE(saved);
            ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
            EXPECT_EQ(ui::MsgBoxCalls()[0].text.rfind(c.text, 0), 0u) << ui::MsgBoxCalls()[0].text;
            EXPECT_EQ(ui::MsgBoxCalls()[0].title, "EXCEL_Preserve");
            EXPECT_EQ(ReadAll(Target()), "old");
            EXPECT_EQ(Leftovers(), std::vector<std::string>{"台帳.xls"});
            EXPECT_FALSE(ui::ProgramEnding());
        }
}

// As the template's copy to the path would, a path that cannot be written stops the save before
// anything is built, naming what stands in the way; a pipe or a socket's node there is left as it
// was.
TEST_F(LedgerSave, APathThatCannotBeWrittenStopsTheSaveBeforeAnythingIsBuilt)
{
    // A read-only file, a named pipe and a socket node, each a path the save cannot write to.
    const auto readOnly = root_ / "out" / "読み取り専用.xls";
    std::ofstream(readOnly) << "kept";
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
    const auto nodes = root_ / "nodes", pipe = nodes / "pipe.xls", socket = nodes / "socket.xls";
    std::filesystem::create_directory(nodes);
    ASSERT_TRUE(MakePipe(pipe));
    ASSERT_TRUE(MakeSocketNode(socket));
    // The nodes are recorded first so it can be checked afterwards that the failed saves left them
    // as they were.
    const NodeAt pipeBefore(pipe), socketBefore(socket);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {root_ / "無い" / "台帳.xls",
         "実行時エラー 76: 保存先のフォルダがありません: " + (root_ / "無い").string()},
        {readOnly, "実行時エラー 70: 保存先のファイルは読み取り専用です: " + readOnly.string()},
        {pipe, "実行時エラー 75: 保存先はファイルではなく、名前付きパイプです: " + pipe.string()},
        {socket, "実行時エラー 75: 保存先はファイルではなく、ソケットです: " + socket.string()},
    };
    for (const auto &[path, text] : cases) {
        script_->calls.clear();
        ui::ClearMsgBoxCalls();
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        RecordingControl control = MakeControl();
        EXPECT_FALSE(SaveLedgerXls(control, EditorTarget(), state_, path.string()));
        ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
        EXPECT_EQ(ui::MsgBoxCalls()[0].text.rfind(text, 0), 0u) << ui::MsgBoxCalls()[0].text;
        EXPECT_EQ(ui::MsgBoxCalls()[0].title, "EXCEL_Preserve");
        // No page was begun, so each refusal came before building started.
        EXPECT_TRUE(std::none_of(script_->calls.begin(), script_->calls.end(),
                                 [](const std::string &call) { return call.rfind("Begin", 0) == 0; }));
    }
    EXPECT_EQ(ReadAll(readOnly), "kept");
    EXPECT_EQ(Leftovers(), (std::vector<std::string>{"台帳.xls", "読み取り専用.xls"}));
    EXPECT_EQ(NodeAt(pipe), pipeBefore);
    EXPECT_EQ(NodeAt(socket), socketBefore);
    // Nothing was created beside the pipe and the socket.
    EXPECT_EQ(TempFolder::entries(nodes), (std::vector<std::string>{"pipe.xls", "socket.xls"}));
}

TEST_F(LedgerSave, GuardsEndTheSaveWithoutTouchingTheFile)
{
    // With the display items gone, both save roads stop at the guard and never write the target.
    common.PhotoDb->Execute("delete from 表示項目MS");
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    EXPECT_FALSE(SaveOn(false));
    EXPECT_FALSE(SaveOn(true));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"表示項目MSエラー", "表示項目MSエラー"}));
    EXPECT_EQ(ReadAll(Target()), "old");
}

// P01.jpg is cut 50 bytes short, given a broken short content, and replaced by a PNG, on both
// roads. Each save fails naming the problem and the photograph's full path, and leaves "old" in
// place.
TEST_F(LedgerSave, ABrokenPhotographStopsTheSaveWithItsNameThoughNothingIsDecoded)
{
    const auto photo = photoRoot() / "山田建設" / "A工事" / "P01.jpg";
    std::string sound;
    {
        std::ifstream in(photo, std::ios::binary);
        sound.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Ensures cutting 50 bytes still leaves part of the real photograph.
    ASSERT_GT(sound.size(), 200u);
    QImage png(64, 48, QImage::Format_RGB32);
    png.fill(Qt::red);
    struct Case {
        const char *what;
        std::function<void()> make;
        std::string message;
    };
    const Case cases[] = {
        {"cut short", [&] { std::ofstream(photo, std::ios::trunc) << sound.substr(0, sound.size() - 50); },
         "写真を読み込めません"},
        {"a broken header", [&] { std::ofstream(photo, std::ios::trunc) << "\xFF\xD8\xFF\xE0 broken"; },
         "写真を読み込めません"},
        {"no JPEG", [&] { ASSERT_TRUE(png.save(QString::fromStdString(photo.string()), "PNG")); },
         "写真がJPEGではありません"},
    };
    // The decode counter is sampled so it can be shown that neither detecting a broken file nor a
    // successful save decodes any picture.
    const std::uint64_t decodes = imaging::DecodeCount();
    for (bool quick : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            c.make();
            script_->calls.clear();
            ui::ClearMsgBoxCalls();
            ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
            EXPECT_FALSE(SaveOn(quick));
            ASSERT_EQ(Texts().size(), 1u);
            EXPECT_NE(Texts()[0].find(c.message + ": " + photo.string()), std::string::npos) << Texts()[0];
            EXPECT_EQ(script_->Count("OutFile"), 0);
            EXPECT_EQ(ReadAll(Target()), "old");
        }
    // The sound photographs before the broken one were taken as their bytes only.
    EXPECT_EQ(imaging::DecodeCount(), decodes);
    // Writes the original bytes back in binary mode, so the final save runs with a sound P01.jpg.
    std::ofstream(photo, std::ios::binary | std::ios::trunc) << sound;
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    EXPECT_TRUE(SaveOn(false));
    EXPECT_EQ(imaging::DecodeCount(), decodes);
}

} // namespace
