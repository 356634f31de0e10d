// The output through the spreadsheet application, driven through the control as a host drives
// it, against the recording double of the application: the calls each road makes, in order, and
// the outcomes of its failures and stops.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/spreadsheet/ExcelRoad.h"
#include "platform/registry/registry.h"
#include "tests/engine/control/FakeExcel.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace fs = std::filesystem;

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

constexpr HRESULT Failure(ULONG n)
{
    return static_cast<HRESULT>(0xA0000000u | n);
}

// A view with a printer whose pages carry scripted pictures.
struct PictureView final : SettingsView {
    std::map<int, std::vector<PagePictureAnswer>> pictures; // per page, in group order
    std::vector<std::string> asked;
    bool HasPrinter() override { return true; }
    HRESULT GetPagePicture(int sheet, int group, PagePicture &out) override
    {
        asked.push_back(std::to_string(sheet) + "/" + std::to_string(group));
        const auto &list = pictures[sheet];
        if (group >= static_cast<int>(list.size()) || list[group] != PagePictureAnswer::Found)
            return E_FAIL;
        out.bytes = {0xFF, 0xD8, static_cast<std::uint8_t>(group), 0xFF, 0xD9};
        out.jpeg = true;
        out.column = 1;
        out.row = 2 + group;
        out.x = 2540; // 72 points
        out.y = 0;
        out.width = 5080;
        out.height = 254;
        return S_OK;
    }
    int PagePictureCount(int sheet) override { return static_cast<int>(pictures[sheet].size()); }
    int GetCanvasCount() override
    {
        int n = 0;
        for (const auto &[page, list] : pictures)
            n += static_cast<int>(list.size());
        return n;
    }
    bool canvasShown = true;
    std::vector<std::string> sheets;
    void ShowCanvasItems(bool shown) override { canvasShown = shown; }
    void AddViewSheet(const std::string &path, const std::string &, int index, const std::string &) override
    {
        sheets.push_back((path.find("SHR") != std::string::npos ? "temp@" : "?@") + std::to_string(index));
    }
    HRESULT ViewDialog(LONG, LONG, LONG, LONG, LONG, HANDLE_PTR) override { return S_OK; }
    HRESULT GetPrinterName(LPSTR name) override
    {
        std::strcpy(name, "cups-pdf");
        return S_OK;
    }
};

class ExcelRoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ::setenv("SHELTRA_TEMP_DIR", (tmp_.path() / "temp").c_str(), 1);
        view_ = new PictureView;
        road_ = new ExcelRoad(fake_excel::Starter(excel_));
        ASSERT_EQ(SheltraControl::CreateWith(view_, road_, IID_ISheltra, reinterpret_cast<void **>(&c_)),
                  S_OK);
    }
    void TearDown() override
    {
        c_->Release();
        ::unsetenv("SHELTRA_TEMP_DIR");
    }
    // Output pages of new books with one sheet each, named and ranged as given.
    void MakePages(const std::vector<std::pair<std::string, std::string>> &pages)
    {
        ASSERT_EQ(c_->StartCreate(97), S_OK);
        for (const auto &[sheet, range] : pages) {
            std::string s = sheet, r = range;
            ASSERT_EQ(c_->PageBegin(s.data(), r.data()), S_OK);
            ASSERT_EQ(c_->PageEnd(), S_OK);
        }
    }
    // The log with page and save-copy paths named by their role.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> log;
        const std::regex temp("\"[^\"]*SHR[^\"]*\"");
        for (const std::string &line : excel_.log)
            log.push_back(std::regex_replace(line, temp, "\"<temp>\""));
        return log;
    }
    HRESULT Save(const std::string &name, LONG type = 97)
    {
        target_ = (tmp_.path() / name).string();
        return c_->OutFile(target_.data(), type);
    }

    TempFolder tmp_;
    fake_excel::State excel_;
    PictureView *view_ = nullptr;
    ExcelRoad *road_ = nullptr;
    ISheltra *c_ = nullptr;
    std::string target_;
};

TEST_F(ExcelRoadTest, SaveRoadCallsInOrder)
{
    MakePages({{"Ledger", "1-3"}, {"Ledger", "1"}});
    view_->pictures[0] = {PagePictureAnswer::Found};
    ASSERT_EQ(Save("out.xls"), S_OK);
    const std::vector<std::string> expected = {
        "App.Version()",
        "App.DisplayAlerts(false)=",
        "Books.Add()",
        "Books.Count()",
        "Sheets.Item(\"Sheet1\")",
        "Sheet.Name(\"__WorkSheet66234__\")=",
        "Sheets.Count()",
        "Sheets.Item(2)",
        "Sheet.Delete()",
        "Sheets.Item(2)",
        "Sheet.Delete()",
        // page 1: open, merge styles, copy after the last sheet, close, then its picture
        "Books.Open(\"<temp>\")",
        "Books.Count()",
        "Books.Item(2)",
        "Books.Item(1)",
        "Styles.Merge(Book#2)",
        "Sheets.Item(\"Ledger\")",
        "Sheets.Count()",
        "Sheets.Item(1)",
        "Sheet.Copy(After:Sheet#1:__WorkSheet66234__)",
        "Book.Close(false)",
        "Sheets.Count()",
        "Sheets.Item(2)",
        "Sheet.Cells(3,2)",
        "Range.Select()",
        "Sheet.Paste()",
        "Shapes.Count()",
        "Shapes.Item(1)",
        "Shape.LockAspectRatio(false)=",
        "Shape.Height(7.2f)=",
        "Shape.Width(144f)=",
        "Shape.IncrementLeft(72f)",
        "Shape.IncrementTop(0f)",
        "Sheet.Cells(1,1)",
        "Range.Select()",
        // page 2: no styles merge, no picture
        "Books.Open(\"<temp>\")",
        "Books.Count()",
        "Books.Item(2)",
        "Books.Item(1)",
        "Sheets.Item(\"Ledger\")",
        "Sheets.Count()",
        "Sheets.Item(2)",
        "Sheet.Copy(After:Sheet#1:Ledger)",
        "Book.Close(false)",
        "Sheets.Count()",
        "Sheets.Item(3)",
        "Sheets.Item(\"__WorkSheet66234__\")",
        "Sheet.Delete()",
        "App.Version()",
        "Book.SaveAs(\"<temp>\",-4143)",
        "Books.Close()",
        "App.DisplayAlerts(true)=",
        "App.Quit()",
    };
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(excel_.savedSheets, (std::vector<std::string>{"Ledger/1", "Ledger/0"}));
    EXPECT_TRUE(fs::exists(target_));
    EXPECT_EQ(excel_.quits, 1);
    // The picture went through the process's own clipboard, as its JPEG bytes.
    const auto clip = win::GetClipboardPicture();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->format, win::ClipFormat::Jpeg);
}

TEST_F(ExcelRoadTest, PrintRoadCallsInOrderAndNumbersThePages)
{
    MakePages({{"Ledger", "1-3"}, {"Ledger", "1"}});
    c_->SetExcelMode(1);
    char range[] = "2-4";
    ASSERT_EQ(c_->OutDoPrint(nullptr, range, 2), S_OK);
    // Sheet pages 2 and 3 of the first book show as pages 2 and 3; the second book's page 1 as 4.
    ASSERT_EQ(excel_.printed.size(), 3u);
    const int expected[3][4] = {{2, 2, 2, 1}, {3, 3, 2, 1}, {1, 1, 2, 4}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(excel_.printed[k].from, expected[k][0]) << k;
        EXPECT_EQ(excel_.printed[k].to, expected[k][1]) << k;
        EXPECT_EQ(excel_.printed[k].copies, expected[k][2]) << k;
        EXPECT_EQ(excel_.printed[k].firstPage, expected[k][3]) << k;
        EXPECT_EQ(excel_.printed[k].printer, "cups-pdf") << k;
    }
    const std::vector<std::string> firstPage = {
        "App.Version()",
        "App.DisplayAlerts(false)=",
        "Books.Open(\"<temp>\")",
        "Books.Count()",
        "Books.Item(1)",
        "Sheets.Item(\"Ledger\")",
        "Sheet.Select(true)",
        "Book.ActiveSheet()",
        "PageSetup.FirstPageNumber(1)=",
        "PageSetup.LeftHeader(\"\")=",
        "PageSetup.CenterHeader(\"\")=",
        "PageSetup.RightHeader(\"\")=",
        "PageSetup.LeftFooter(\"\")=",
        "PageSetup.CenterFooter(\"\")=",
        "PageSetup.RightFooter(\"\")=",
        "Sheet.PrintOut(2,2,2,false,\"cups-pdf\")",
    };
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), firstPage.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + firstPage.size()), firstPage);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"Books.Close()", "App.DisplayAlerts(true)=", "App.Quit()"}));
}

// What each failure gives, what it says after the number's message (the step the application
// failed, where it gave no words of its own), and that every book is closed and nothing is left
// at the target.
TEST_F(ExcelRoadTest, FailuresEndTheRoadWithEveryBookClosed)
{
    struct Case {
        const char *what;
        std::function<void(fake_excel::State &)> arrange;
        HRESULT expected;
        std::string why;
    };
    const Case cases[] = {
        {"an unreadable page", [](auto &s) { s.refuseOpen = 2; }, Failure(216),
         "ページのブックを開けません: "},
        {"the save refused", [](auto &s) { s.failing.insert("Book.SaveAs"); }, Failure(216),
         "表計算アプリケーションが「SaveAs」に失敗しました"},
        {"quit refused", [](auto &s) { s.failing.insert("App.Quit"); }, Failure(216),
         "表計算アプリケーションが「Quit」に失敗しました"},
        {"alerts refused", [](auto &s) { s.failing.insert("App.DisplayAlerts"); }, Failure(216),
         "表計算アプリケーションが「DisplayAlerts」に失敗しました"},
        {"a copy refused", [](auto &s) { s.failing.insert("Sheet.Copy"); }, Failure(216),
         "表計算アプリケーションが「Copy」に失敗しました"},
    };
    for (const Case &c : cases) {
        excel_ = fake_excel::State{};
        MakePages({{"Ledger", "1"}, {"Ledger", "1"}});
        c.arrange(excel_);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(Save(std::string("out-") + std::to_string(&c - cases) + ".xls"), c.expected) << c.what;
        EXPECT_EQ(TakeErrorDescription().rfind("何らかの原因で保存に失敗しました\r\n" + c.why, 0), 0u)
            << c.what;
        EXPECT_FALSE(fs::exists(target_)) << c.what;
        EXPECT_TRUE(excel_.books.empty()) << c.what;
        // No save copy is left behind in the engine's folder: only the page books remain.
        std::size_t left = 0;
        for (const auto &e : fs::directory_iterator(tmp_.path() / "temp"))
            left += e.path().filename().string().rfind("SHR", 0) == 0;
        EXPECT_EQ(left, 2u) << c.what;
    }
}

// An application that cannot start gives 202, and where the system said why (a registry naming
// a library that is not there), the save and the print say it after the number's message.
TEST_F(ExcelRoadTest, AnApplicationThatCannotStartGives202)
{
    c_->Release();
    view_ = new PictureView;
    const std::string missing = "the library /opt/excel.so is not there";
    ASSERT_EQ(SheltraControl::CreateWith(view_, new ExcelRoad([&](IDispatch **) {
                                             return ReportError(REGDB_E_CLASSNOTREG, GUID{}, u"",
                                                                WideFromUtf8(missing));
                                         }),
                                         IID_ISheltra, reinterpret_cast<void **>(&c_)),
              S_OK);
    MakePages({{"Ledger", "1"}});
    EXPECT_EQ(Save("absent.xls"), Failure(202));
    EXPECT_EQ(TakeErrorDescription(), "Excelオブジェクトが見つかりません\r\n" + missing);
    EXPECT_FALSE(fs::exists(target_));
    c_->SetExcelMode(1);
    EXPECT_EQ(c_->OutDoPrint(nullptr, nullptr, 1), Failure(202));
    EXPECT_EQ(TakeErrorDescription(), "Excelオブジェクトが見つかりません\r\n" + missing);
}

TEST_F(ExcelRoadTest, AnUnreadablePictureIsSkippedAndTheLaterOnesArePlaced)
{
    MakePages({{"Ledger", "1"}});
    view_->pictures[0] = {PagePictureAnswer::Found, PagePictureAnswer::Unloadable, PagePictureAnswer::Found};
    ASSERT_EQ(Save("pictures.xls"), S_OK);
    EXPECT_EQ(view_->asked, (std::vector<std::string>{"0/0", "0/1", "0/2", "0/3"}));
    EXPECT_EQ(excel_.savedSheets, std::vector<std::string>{"Ledger/2"});
    // A paste that makes no shape ends the page's pictures.
    excel_ = fake_excel::State{};
    excel_.shapesPerPaste = 0;
    view_->asked.clear();
    ASSERT_EQ(Save("pictures.xls", 95), S_OK);
    EXPECT_EQ(view_->asked, std::vector<std::string>{"0/0"});
    EXPECT_EQ(excel_.savedFormat, 39);
}

TEST_F(ExcelRoadTest, AStopAskedForDuringThePicturesGives214AfterClosingEveryBook)
{
    MakePages({{"Ledger", "1"}});
    view_->pictures[0] = {PagePictureAnswer::Found, PagePictureAnswer::Found};
    static int reports = 0;
    reports = 0;
    c_->SetOnProgressProc(reinterpret_cast<HANDLE_PTR>(+[](LONG, LONG, LONG, LONG *stop, HANDLE_PTR) {
                              *stop = ++reports == 3 ? 1 : 0;
                          }),
                          0);
    EXPECT_EQ(Save("stopped.xls"), Failure(214));
    EXPECT_TRUE(excel_.books.empty());
    EXPECT_FALSE(fs::exists(target_));
    // Printing turns the stop into 218.
    excel_ = fake_excel::State{};
    reports = 0;
    c_->SetExcelMode(1);
    EXPECT_EQ(c_->OutDoPrint(nullptr, nullptr, 1), Failure(218));
}

// The Excel-mode preview reads the workbook the road made, which holds the photographs: the
// pages then draw no canvas item, so each photograph shows once.
TEST_F(ExcelRoadTest, ExcelModePreviewShowsThePicturesOfTheWorkbookOnly)
{
    MakePages({{"Ledger", "1"}, {"Ledger", "1"}});
    view_->pictures[1] = {PagePictureAnswer::Found};
    c_->SetExcelMode(1);
    ASSERT_EQ(c_->OutPreView(0, 0, 640, 480, 100), S_OK);
    EXPECT_FALSE(view_->canvasShown);
    // The pages were read first (for the pictures), then the made workbook by sheet index.
    EXPECT_EQ(view_->sheets, (std::vector<std::string>{"temp@-1", "temp@-1", "temp@0", "temp@1"}));
    EXPECT_EQ(excel_.savedSheets, (std::vector<std::string>{"Ledger/0", "Ledger/1"}));
    // A preview of the pages themselves draws the canvas again.
    c_->SetExcelMode(0);
    ASSERT_EQ(c_->OutCancel(), S_OK);
    MakePages({{"Ledger", "1"}});
    ASSERT_EQ(c_->OutPreView(0, 0, 640, 480, 100), S_OK);
    EXPECT_TRUE(view_->canvasShown);
}

// The road asks the view for each page's pictures by page: a save and a print alike first load
// the view from the pages, without a preview before them, and the photographs are pasted.
TEST_F(ExcelRoadTest, SaveAndPrintLoadThePagesIntoTheViewBeforeAskingTheirPictures)
{
    c_->SetExcelMode(1);
    for (const bool print : {false, true}) {
        excel_ = fake_excel::State{};
        view_->sheets.clear();
        view_->asked.clear();
        ASSERT_EQ(c_->OutCancel(), S_OK);
        MakePages({{"Ledger", "1"}, {"Ledger", "1"}});
        view_->pictures[1] = {PagePictureAnswer::Found};
        if (print) {
            char range[] = "1-2";
            ASSERT_EQ(c_->OutDoPrint(nullptr, range, 1), S_OK);
        } else {
            ASSERT_EQ(Save("loaded.xls"), S_OK);
        }
        EXPECT_EQ(view_->sheets, (std::vector<std::string>{"temp@-1", "temp@-1"})) << print;
        EXPECT_EQ(view_->asked, (std::vector<std::string>{"0/0", "1/0", "1/1"})) << print;
        const auto pastes = std::count(excel_.log.begin(), excel_.log.end(), "Sheet.Paste()");
        EXPECT_EQ(pastes, 1) << print;
    }
}

TEST_F(ExcelRoadTest, TheSaveCopyIsMadeOncePerFileType)
{
    MakePages({{"Ledger", "1"}});
    ASSERT_EQ(Save("a.xls"), S_OK);
    ASSERT_EQ(Save("b.xls"), S_OK);
    EXPECT_EQ(excel_.quits, 1);
    ASSERT_EQ(Save("c.xls", 95), S_OK);
    EXPECT_EQ(excel_.quits, 2);
    EXPECT_EQ(excel_.savedFormat, 39);
}

// A host that saves before anything was registered saves through the engine's own spreadsheet
// application; a registry that names one that is missing still answers 202.
TEST(ApplicationLookup, NothingRegisteredSavesThroughTheEnginesOwnApplication)
{
    TempFolder tmp;
    ::setenv("SHELTRA_TEMP_DIR", (tmp.path() / "temp").c_str(), 1);
    ::setenv("KESMAR_REGISTRY", (tmp.path() / "registry").c_str(), 1);
    const struct {
        const char *what;
        bool namesAnother;
        HRESULT result;
    } cases[] = {
        {"nothing registered", false, S_OK},
        {"a missing application registered", true, Failure(202)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.namesAnother) {
            const std::string id = "{00024500-0000-0000-C000-000000000046}";
            registry::SetValue(registry::Hive::ClassesRoot, "Excel.Application\\CLSID", "", id);
            registry::SetValue(registry::Hive::ClassesRoot, "CLSID\\" + id + "\\InprocServer32", "",
                               (tmp.path() / "gone" / "libExcel.so").string());
        }
        ISheltra *control = nullptr;
        ASSERT_EQ(SheltraControl::CreateWith(new PictureView, CreateExcelOutput(), IID_ISheltra,
                                             reinterpret_cast<void **>(&control)),
                  S_OK);
        ASSERT_EQ(control->StartCreate(97), S_OK);
        char sheet[] = "Ledger", range[] = "1";
        ASSERT_EQ(control->PageBegin(sheet, range), S_OK);
        ASSERT_EQ(control->PageEnd(), S_OK);
        std::string target = (tmp.path() / (std::string(c.what) + ".xls")).string();
        EXPECT_EQ(control->OutFile(target.data(), 97), c.result);
        EXPECT_EQ(fs::exists(target), c.result == S_OK);
        control->Release();
    }
    ::unsetenv("KESMAR_REGISTRY");
    ::unsetenv("SHELTRA_TEMP_DIR");
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
