// Scanner intake: a page from SANE's test device filed into the unsorted box with its row; no
// device, a cancel, "中止", and two scans in one second.
#include "main/intake/ScanIn.h"
#include "main/intake/frmScan.h"

#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"
#include "platform/ui/ModalWindow.h"
#include "tests/main/core/TestInstallation.h"
#include "tests/platform/scan/SaneFolder.h"
#include "tests/support/ClickThrough.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <regex>

namespace
{

// Records the text of every message box in said_ and answers each with OK, so scans never wait on
// a dialog.
class ScanIntakeTest : public TestInstallation
{
  protected:
    void SetUp() override
    {
        TestInstallation::SetUp();
        ui::SetMsgBoxResponder([this](const ui::MsgBoxCall &call) {
            said_.push_back(call.text);
            return ui::vbOK;
        });
    }
    void TearDown() override
    {
        ui::SetMsgBoxResponder({});
        TestInstallation::TearDown();
    }
    // Reads the file names of the unsorted box, constructor -1 and kno 0, sorted by name.
    std::vector<std::string> BoxRows()
    {
        std::vector<std::string> rows;
        auto rs =
            common.PhotoDb->OpenRecordset("select ファイル名 from 写真詳細DT where sno = -1 and kno = 0 "
                                          "order by ファイル名");
        for (; !rs->Eof(); rs->MoveNext())
            rows.push_back(rs->Fields("ファイル名").AsText());
        return rows;
    }
    // Answers the device list with the first device and the page window with colour at 50 dpi.
    static void ScanInColour(QDialog &w)
    {
        if (w.objectName() == "frmScanSource") {
            w.accept();
            return;
        }
        // Any window other than the device list is taken to be the page window.
        w.findChild<QComboBox *>("cboMode")->setCurrentText("Color");
        w.findChild<QPushButton *>("cmdScan")->click();
    }
    std::filesystem::path Box() const { return photoRoot() / "未整理BOX"; }

    std::vector<std::string> said_;
};

// SaneFolder(true) provides a test device. ScanImage shows the device list and then the page
// window, both answered by ScanInColour, and the scan enables CmdLoad. Loading files one 640x480
// JPEG named スキャナー plus fourteen digits into the box with its row, and a completion message is
// shown once.
TEST_F(ScanIntakeTest, AScannedPageIsFiledIntoTheUnsortedBoxWithItsRow)
{
    SaneFolder sane(true);
    frmScan window;
    {
        ui::ScopedModalResponder answer(ScanInColour);
        ScanImage(nullptr, window);
        EXPECT_EQ(answer.Shown(), (std::vector<std::string>{"frmScanSource", "frmScanPage"}));
    }
    ASSERT_TRUE(window.CmdLoad->isEnabled());
    ASSERT_FALSE(window.Image.isNull());
    EXPECT_EQ(clickthrough::PressButton(window, *window.CmdLoad), "");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    const std::vector<std::string> rows = BoxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(std::regex_match(rows[0], std::regex("スキャナー[0-9]{14}\\.jpg"))) << rows[0];
    const imaging::LoadResult stored = imaging::LoadForDisplay((Box() / rows[0]).string());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.image.size(), QSize(640, 480));
    EXPECT_EQ(said_, std::vector<std::string>{"スキャナー読込処理が終了しました"});
}

TEST_F(ScanIntakeTest, NoDeviceOrACancelLeavesOnlyTheCancelButton)
{
    frmScan window;
    {
        // none exists only inside this block, so it is gone before the device-providing SaneFolder
        // is made below.
        SaneFolder none(false);
        ScanImage(nullptr, window);
    }
    // With no device, the missing-device message comes first and then the interruption message,
    // and CmdLoad stays disabled.
    EXPECT_EQ(said_, (std::vector<std::string>{"TWAINデバイスが準備されていません。",
                                               "TWAIN機器入力は中断されました。"}));
    EXPECT_FALSE(window.CmdLoad->isEnabled());

    said_.clear();
    SaneFolder sane(true);
    frmScan second;
    // Rejecting the device list gives only the interruption message.
    ui::ScopedModalResponder cancel([](QDialog &w) { w.reject(); });
    ScanImage(nullptr, second);
    EXPECT_EQ(said_, std::vector<std::string>{"TWAIN機器入力は中断されました。"});
    EXPECT_FALSE(second.CmdLoad->isEnabled());
}

// Cancelling a shown page closes the window as rejected and writes neither a file nor a row.
TEST_F(ScanIntakeTest, CancelAfterAScanFilesNothing)
{
    frmScan window;
    QImage page(100, 200, QImage::Format_RGB888);
    page.fill(Qt::white);
    window.ShowImage(page);
    window.CmdCancel->click();
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_TRUE(BoxRows().empty());
    EXPECT_TRUE(files::listFiles(Box(), "*").empty());
}

// Two SCAN_IN calls in the same second still get different names of the same form, and both files
// exist.
TEST_F(ScanIntakeTest, ScansInOneSecondTakeTheNextFreeSecondAndAFailedSaveFilesNothing)
{
    QImage page(300, 100, QImage::Format_RGB888);
    page.fill(Qt::red);
    std::string first, second;
    ASSERT_TRUE(SCAN_IN(Box().string(), first, page));
    ASSERT_TRUE(SCAN_IN(Box().string(), second, page));
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::regex_match(second, std::regex("スキャナー[0-9]{14}\\.jpg"))) << second;
    EXPECT_EQ(files::listFiles(Box(), "*").size(), 2u);

    said_.clear();
    frmScan window;
    window.ShowImage(page);
    // With the box folder removed the save fails: one message starting LEAD1読込エラー is shown, no row
    // is added, and the window is not left accepted.
    std::filesystem::remove_all(Box());
    EXPECT_EQ(clickthrough::PressButton(window, *window.CmdLoad), "");
    ASSERT_EQ(said_.size(), 1u);
    EXPECT_EQ(said_[0].rfind("LEAD1読込エラー", 0), 0u);
    EXPECT_TRUE(BoxRows().empty());
    EXPECT_TRUE(window.isVisible() || window.result() != QDialog::Accepted);
}

} // namespace
