// The progress box on the road through the spreadsheet application, as on the view's printing:
// with the ProgressDialog option the control shows it for the output's duration, in place of the
// host's progress window, and its stop button stops the output.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/spreadsheet/ExcelRoad.h"
#include "platform/ui/ProgressBox.h"
#include "tests/engine/control/FakeExcel.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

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

struct PrinterView final : SettingsView {
    bool HasPrinter() override { return true; }
};

ui::ProgressBox *ShownBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = dynamic_cast<ui::ProgressBox *>(w))
            return box;
    return nullptr;
}

class ExcelProgress : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ::setenv("SHELTRA_TEMP_DIR", (tmp_.path() / "temp").c_str(), 1);
        ASSERT_EQ(SheltraControl::CreateWith(new PrinterView, new ExcelRoad(fake_excel::Starter(excel_)),
                                             IID_ISheltra, reinterpret_cast<void **>(&c_)),
                  S_OK);
        ASSERT_EQ(c_->StartCreate(97), S_OK);
        for (int n = 0; n < 3; ++n) {
            char sheet[] = "Ledger", range[] = "1";
            ASSERT_EQ(c_->PageBegin(sheet, range), S_OK);
            ASSERT_EQ(c_->PageEnd(), S_OK);
        }
    }
    void TearDown() override
    {
        if (c_)
            c_->Release();
        ::unsetenv("SHELTRA_TEMP_DIR");
    }
    void ShowBox(bool on)
    {
        IXlsOption *option = nullptr;
        ASSERT_EQ(c_->GetXlsOption(&option), S_OK);
        option->put_ProgressDialog(on ? VARIANT_TRUE : VARIANT_FALSE);
    }
    HRESULT Save()
    {
        target_ = (tmp_.path() / "saved.xls").string();
        return c_->OutFile(target_.data(), 97);
    }

    TempFolder tmp_;
    fake_excel::State excel_;
    ISheltra *c_ = nullptr;
    std::string target_;
};

TEST_F(ExcelProgress, TheBoxShowsEachPageOfTheSaveAndThePrintAndGoesAfterwards)
{
    ShowBox(true);
    // A host's own progress window is set aside for the output's duration.
    c_->SetProgress(0);
    struct Case {
        bool print;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {false,
         {"< ファイルに保存中 >    1 /    3", "< ファイルに保存中 >    2 /    3",
          "< ファイルに保存中 >    3 /    3"}},
        {true, {"< 印刷中 >    1 /    3", "< 印刷中 >    2 /    3", "< 印刷中 >    3 /    3"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> seen;
        const ui::ScopedProgressBoxObserver observer([&](ui::ProgressBox &box) {
            EXPECT_TRUE(box.isVisible());
            const std::string line =
                box.windowTitle().toStdString() + " " + box.CountText()->text().toStdString();
            if (seen.empty() || seen.back() != line)
                seen.push_back(line);
        });
        if (c.print) {
            c_->SetExcelMode(1);
            EXPECT_EQ(c_->OutDoPrint(nullptr, nullptr, 1), S_OK);
        } else {
            EXPECT_EQ(Save(), S_OK);
        }
        EXPECT_EQ(seen, c.shown) << c.print;
        EXPECT_EQ(ShownBox(), nullptr) << c.print;
    }

    // Without the option no box is shown.
    ShowBox(false);
    c_->SetExcelMode(0);
    ASSERT_EQ(c_->OutCancel(), S_OK);
    std::vector<std::string> seen;
    const ui::ScopedProgressBoxObserver observer([&](ui::ProgressBox &) { seen.push_back("shown"); });
    ASSERT_EQ(c_->StartCreate(97), S_OK);
    char sheet[] = "Ledger", range[] = "1";
    ASSERT_EQ(c_->PageBegin(sheet, range), S_OK);
    ASSERT_EQ(c_->PageEnd(), S_OK);
    EXPECT_EQ(Save(), S_OK);
    EXPECT_TRUE(seen.empty());
}

TEST_F(ExcelProgress, TheStopButtonStopsTheOutputWithEveryBookClosed)
{
    ShowBox(true);
    struct Case {
        bool print;
        HRESULT result;
    };
    for (const Case &c : {Case{false, Failure(214)}, Case{true, Failure(218)}}) {
        excel_ = fake_excel::State{};
        int reports = 0;
        const ui::ScopedProgressBoxObserver observer([&](ui::ProgressBox &box) {
            if (++reports == 2)
                QTest::mouseClick(box.StopButton(), Qt::LeftButton);
        });
        c_->SetExcelMode(c.print ? 1 : 0);
        EXPECT_EQ(c.print ? c_->OutDoPrint(nullptr, nullptr, 1) : Save(), c.result) << c.print;
        EXPECT_TRUE(excel_.books.empty()) << c.print;
        EXPECT_EQ(ShownBox(), nullptr) << c.print;
        if (!c.print) {
            EXPECT_FALSE(std::filesystem::exists(target_));
        }
    }
}

// An output the door ends with 206 (memory ran out inside the road) leaves no box, progress window
// or print service behind: the next output, without the box, reports its pages to the host's
// procedure, as one that never followed a failure does. An application whose quit throws each
// time it is asked is asked once, after a throw of the road too, and the output answers one throw.
TEST_F(ExcelProgress, AnOutputThatThrowsLeavesTheNextOneReportingToTheHost)
{
    static int reports = 0;
    c_->SetOnProgressProc(reinterpret_cast<HANDLE_PTR>(
                              +[](LONG type, LONG, LONG, LONG *, HANDLE_PTR) { reports += type == 2; }),
                          0);
    const auto saved = [&] {
        excel_ = fake_excel::State{};
        ShowBox(false);
        c_->SetExcelMode(0);
        reports = 0;
        EXPECT_EQ(Save(), S_OK);
        EXPECT_TRUE(std::filesystem::exists(target_));
        return reports;
    };
    const auto newOutput = [&] {
        ASSERT_EQ(c_->StartCreate(97), S_OK);
        for (int n = 0; n < 3; ++n) {
            char sheet[] = "Ledger", range[] = "1";
            ASSERT_EQ(c_->PageBegin(sheet, range), S_OK);
            ASSERT_EQ(c_->PageEnd(), S_OK);
        }
    };
    const int reported = saved();
    EXPECT_GT(reported, 0);
    struct Case {
        bool print;
        std::set<std::string> throwing;
    };
    const Case cases[] = {
        {false, {"Book.SaveAs"}},
        {true, {"Sheet.PrintOut"}},
        {false, {"App.Quit"}},
        {true, {"App.Quit"}},
        {false, {"Book.SaveAs", "App.Quit"}},
        {true, {"Sheet.PrintOut", "App.Quit"}},
    };
    for (const Case &c : cases) {
        std::string thrown;
        for (const std::string &call : c.throwing)
            thrown += call + " ";
        SCOPED_TRACE(thrown + (c.print ? "print" : "save"));
        newOutput();
        excel_ = fake_excel::State{};
        excel_.throwing = c.throwing;
        ShowBox(true);
        c_->SetExcelMode(c.print ? 1 : 0);
        EXPECT_EQ(c.print ? c_->OutDoPrint(nullptr, nullptr, 1) : Save(), Failure(206));
        EXPECT_EQ(std::count(excel_.log.begin(), excel_.log.end(), "App.Quit()"), 1);
        EXPECT_EQ(ShownBox(), nullptr);
        newOutput();
        EXPECT_EQ(saved(), reported);
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
