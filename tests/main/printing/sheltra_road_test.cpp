// The printing's calls on the report control itself, made by its class identifier as the review
// window makes it, with no print service answering: the control has no printer, so a build goes
// as far as the control lets it, and what it wrote is read back from its pages.
#include "tests/main/core/TestInstallation.h"

#include "main/printing/LedgerBuild.h"
#include "main/printing/ReportControl.h"

#include "tests/support/CommandOutput.h"
#include "tests/support/ScopedEnv.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <set>

namespace
{

std::set<std::string> TempFiles()
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(std::getenv("SHELTRA_TEMP_DIR"), ec))
        if (entry.path().extension() != ".lock")
            names.insert(entry.path().string());
    return names;
}

class SheltraRoad : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        // The control keeps its pages in a private folder of this test's own (it makes it), read
        // back below.
        ::setenv("SHELTRA_TEMP_DIR", (root_ / "sheltra-temp").c_str(), 1);
        std::filesystem::copy_file(std::filesystem::path(KESMAR_SOURCE_DIR) /
                                       "main/printing/template/Morlake.xls",
                                   std::filesystem::path(common.AppDir) / "Morlake.xls");
        control_ = CreateSheltraControl(&host_);
    }
    void TearDown() override
    {
        control_.reset();
        TestInstallation::TearDown();
    }
    // No print service answers, so the view has no printer whatever this machine has.
    const ScopedEnv noPrintService_{"CUPS_SERVER", "/nonexistent/cups.sock"};
    QWidget host_;
    std::unique_ptr<ReportControl> control_;
};

TEST_F(SheltraRoad, ItemTextsReachThePageAsTextsAndFailuresAsTheControlNamesThem)
{
    control_->SetFileName((std::filesystem::path(common.AppDir) / "Morlake.xls").string());
    control_->StartFile();
    const auto before = TempFiles();
    control_->PageBegin("台帳", "1");
    control_->SetCellText("**shousai13", "=1+1");
    control_->SetCellText("**shousai14", "O'Brien's 工事");
    control_->PageEnd();
    control_->SetOverFit(true);
    control_->SetViewZoom(-1);
    std::vector<std::string> pages;
    for (const std::string &file : TempFiles())
        if (!before.count(file))
            pages.push_back(file);
    ASSERT_EQ(pages.size(), 1u);

    // Without a picture the canvas draws nothing; without a printer the view shows nothing: both
    // come back with the control's number and message.
    control_->PageBegin("罫線なし", "1");
    try {
        control_->DrawPicture("**gazou1", imaging::PaperPicture{}, PhotoX, PhotoY, PhotoWidth, PhotoHeight);
        ADD_FAILURE() << "drawn";
    } catch (const RunTimeError &err) {
        EXPECT_EQ(err.number, 215);
        EXPECT_FALSE(err.description.empty());
    }
    // A photograph loaded for paper is placed.
    const std::string photo = (std::filesystem::path(common.AppDir) / "photo.jpg").string();
    QImage pixels(64, 48, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    std::string error;
    ASSERT_TRUE(imaging::SaveJpeg(pixels, photo, error)) << error;
    EXPECT_NO_THROW(control_->DrawPicture("**gazou1", imaging::LoadForPaper(photo), PhotoX, PhotoY,
                                          PhotoWidth, PhotoHeight));
    control_->PageEnd();
    try {
        control_->PreView();
        ADD_FAILURE() << "previewed";
    } catch (const RunTimeError &err) {
        EXPECT_EQ(err.number, 213);
    }
    EXPECT_FALSE(control_->SetPrinter("cups-pdf"));
    // The control's window fills the room its host gives it.
    host_.show();
    control_->Window()->resize(500, 400);
    const auto windows = control_->Window()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, 500, 400));

    if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
        GTEST_SKIP() << "xlrd is not installed";
    const std::string read =
        "/usr/bin/python3 -c \"import sys, xlrd\n"
        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('台帳')\n"
        "for r in range(s.nrows):\n"
        "    for c in range(s.ncols):\n"
        "        k = s.cell(r, c)\n"
        "        if k.value in ('=1+1', 2.0, \\\"O'Brien's 工事\\\"): print(k.ctype, k.value)\" '" +
        pages[0] + "' 2>&1";
    EXPECT_EQ(CommandOutput(read), "1 =1+1\n1 O'Brien's 工事\n");
}

TEST_F(SheltraRoad, BuildsGoAsFarAsTheControlLets)
{
    AddConstructorRow(1, "山田建設", "やまだけんせつ");
    AddWorkRow(1, 1, "山田建設", "A工事");
    const auto work = MakeFolder("山田建設/A工事");
    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(Qt::darkGreen);
    image.save(QString::fromStdString((work / "P01.jpg").string()), "JPEG");
    AddLedgerSlot(1, 1, 1, "P01.jpg");
    PrintTarget target;
    target.Constructor = "山田建設";
    target.Work = "A工事";
    LedgerState state;
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    // The whole ledger, photograph included, and the quick print of an empty page are both
    // whole and stop only at the missing printer, saying why there is none.
    BuildLedgerPreview(*control_, target, state);
    EXPECT_EQ(state.LedgerPageCount, 1);
    BuildQuickPrintPreview(*control_, target, state);
    ASSERT_EQ(ui::MsgBoxCalls().size(), 2u);
    const std::string noPrinter =
        "利用可能なプリンタが存在しません\r\n印刷サービス「/nonexistent/cups.sock」がありません";
    EXPECT_EQ(ui::MsgBoxCalls()[0].text, noPrinter);
    EXPECT_EQ(ui::MsgBoxCalls()[1].text, noPrinter);
    EXPECT_EQ(state.LedgerPageCount, 1);
}

} // namespace
