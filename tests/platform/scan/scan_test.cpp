// Pages from SANE's `test` device: each frame kind, depth and failure, the windows, no device.
#include "platform/scan/scan.h"

#include "platform/ui/ModalWindow.h"
#include "tests/platform/scan/SaneFolder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace
{

using Extra = std::vector<std::pair<std::string, std::string>>;

// Builds the settings for one page from the `test` device and reads it; the stall limit defaults
// to the library's own, so only the stall test and the scanimage comparison pass a different one.
scan::Result Read(const std::string &mode, int resolution, const Extra &extra,
                  std::chrono::milliseconds stallLimit = scan::ReadStallLimit)
{
    scan::PageSettings settings;
    settings.mode = mode;
    settings.resolution = resolution;
    settings.extra = extra;
    settings.stallLimit = stallLimit;
    return scan::ReadPage("test", settings);
}

// The solid test pictures give one colour over the whole page, so a single pixel is enough to
// check it; integer division picks the middle, e.g. 157 x 196 samples (78, 98).
QRgb Centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Every case must come back as a Format_RGB888 page whatever the device sends: 1, 8 or 16 bits,
// one grey channel, one RGB frame, three single-colour passes, a hand-scanner page or reads capped
// at 7 bytes.
TEST(Scan, EveryFrameKindAndDepthGivesOneRgbPage)
{
    SaneFolder sane(true);
    struct Case {
        const char *what;
        std::string mode;
        Extra extra;
        QRgb centre;
    };
    // Solid pictures are used so that the expected centre colour is known without a reference
    // image.
    const Case cases[] = {
        {"grey 8 white", "Gray", {{"depth", "8"}, {"test-picture", "Solid white"}}, qRgb(255, 255, 255)},
        {"grey 1 black", "Gray", {{"depth", "1"}, {"test-picture", "Solid black"}}, qRgb(0, 0, 0)},
        {"grey 1 white", "Gray", {{"depth", "1"}, {"test-picture", "Solid white"}}, qRgb(255, 255, 255)},
        {"grey 16 white", "Gray", {{"depth", "16"}, {"test-picture", "Solid white"}}, qRgb(255, 255, 255)},
        {"rgb 8 white", "Color", {{"depth", "8"}, {"test-picture", "Solid white"}}, qRgb(255, 255, 255)},
        {"rgb 16 white", "Color", {{"depth", "16"}, {"test-picture", "Solid white"}}, qRgb(255, 255, 255)},
        {"rgb 1 white", "Color", {{"depth", "1"}, {"test-picture", "Solid white"}}, qRgb(255, 255, 255)},
        {"three-pass",
         "Color",
         {{"three-pass", "yes"}, {"test-picture", "Solid white"}},
         qRgb(255, 255, 255)},
        {"three-pass black",
         "Color",
         {{"three-pass", "yes"}, {"test-picture", "Solid black"}},
         qRgb(0, 0, 0)},
        {"hand scanner",
         "Gray",
         {{"hand-scanner", "yes"}, {"test-picture", "Solid white"}},
         qRgb(255, 255, 255)},
        {"split reads",
         "Color",
         {{"read-limit", "yes"}, {"read-limit-size", "7"}, {"test-picture", "Solid white"}},
         qRgb(255, 255, 255)},
    };
    // SCOPED_TRACE names the failing case, since all cases share one assertion site.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // 50 dpi keeps each page small and the loop quick.
        const scan::Result r = Read(c.mode, 50, c.extra);
        ASSERT_EQ(r.outcome, scan::Outcome::Image) << r.error;
        EXPECT_EQ(r.image.format(), QImage::Format_RGB888);
        // Only a lower bound on the height is checked, so the same assertion holds for each case,
        // the hand-scanner one included.
        EXPECT_GT(r.image.height(), 10);
        EXPECT_EQ(Centre(r.image), c.centre);
    }
}

// Checks the page size in pixels against the physical area and the resolution, then that a
// three-pass read gives the same pixels as a one-pass read.
TEST(Scan, SizeFollowsResolutionAndThreePassMatchesOnePass)
{
    SaneFolder sane(true);
    // The default area is 80 x 100 mm.
    const scan::Result at50 = Read("Color", 50, {{"test-picture", "Color pattern"}});
    const scan::Result at100 = Read("Color", 100, {{"test-picture", "Color pattern"}});
    ASSERT_EQ(at50.outcome, scan::Outcome::Image);
    ASSERT_EQ(at100.outcome, scan::Outcome::Image);
    // 80 mm / 25.4 * 50 dpi = 157.5 px and 100 mm gives 196.9 px; the tolerance of 2 absorbs the
    // backend's rounding.
    EXPECT_NEAR(at50.image.width(), 80 / 25.4 * 50, 2);
    EXPECT_NEAR(at50.image.height(), 100 / 25.4 * 50, 2);
    // At 100 dpi the width is about 315 px, twice the 50 dpi width within the same tolerance.
    EXPECT_NEAR(at100.image.width(), 2 * at50.image.width(), 2);

    const scan::Result threePass =
        Read("Color", 50, {{"three-pass", "yes"}, {"test-picture", "Color pattern"}});
    ASSERT_EQ(threePass.outcome, scan::Outcome::Image);
    // QImage equality compares format, size and every pixel, so the red, green and blue passes
    // must be merged into exactly the one-pass layout.
    EXPECT_EQ(threePass.image, at50.image);
}

// The test backend's reader now and then stops sending (seen when the whole suite runs in
// parallel), in scanimage as in this layer; such a read is cancelled after a short stall and the
// page read once more, and a scanimage that does not end is run once more.
TEST(Scan, PagesMatchScanimage)
{
    SaneFolder sane(true);
    for (const char *mode : {"Color", "Gray"}) {
        SCOPED_TRACE(mode);
        QImage theirs;
        // A second attempt is made only while no image has been loaded, i.e. when scanimage did
        // not finish within 15 s or exited with a non-zero code.
        for (int attempt = 0; attempt < 2 && theirs.isNull(); ++attempt) {
            QProcess scanimage;
            scanimage.start("scanimage", {"-d", "test", "--mode", mode, "--resolution", "50",
                                          "--test-picture", "Color pattern", "--format=pnm"});
            if (scanimage.waitForFinished(15000) && scanimage.exitCode() == 0) {
                ASSERT_TRUE(theirs.loadFromData(scanimage.readAllStandardOutput()));
            }
        }
        // Skipping rather than failing leaves machines without scanimage able to run the suite.
        if (theirs.isNull())
            GTEST_SKIP() << "scanimage did not run";
        // The 5 s stall limit gives the parallel suite room while still ending a reader that has
        // stopped.
        const auto read = [mode] {
            return Read(mode, 50, {{"test-picture", "Color pattern"}}, std::chrono::seconds(5));
        };
        scan::Result ours = read();
        // One retry only: a second Interrupted outcome fails the assertion below.
        if (ours.outcome == scan::Outcome::Interrupted)
            ours = read();
        ASSERT_EQ(ours.outcome, scan::Outcome::Image) << ours.error;
        // The PNM that scanimage writes may load in another QImage format; converting it puts both
        // images in one format, so the equality compares pixels.
        EXPECT_EQ(ours.image, theirs.convertToFormat(QImage::Format_RGB888));
    }
}

TEST(Scan, AReadThatStallsPastTheLimitIsCancelledAsInterrupted)
{
    SaneFolder sane(true);
    // The backend waits 200 ms before it sends the page.
    const Extra slow = {
        {"read-delay", "yes"}, {"read-delay-duration", "200000"}, {"test-picture", "Solid white"}};
    // With the 200 ms delay, a 40 ms limit must end as Interrupted, while a 5 s limit outlasts the
    // delay and gives the page.
    struct Case {
        std::chrono::milliseconds limit;
        scan::Outcome outcome;
    } cases[] = {{std::chrono::milliseconds(40), scan::Outcome::Interrupted},
                 {std::chrono::seconds(5), scan::Outcome::Image}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit.count());
        const auto start = std::chrono::steady_clock::now();
        const scan::Result r = Read("Color", 50, slow, c.limit);
        EXPECT_EQ(r.outcome, c.outcome) << r.error;
        // The 3 s bound shows that the cancelled read returns soon after the stall limit rather
        // than waiting for the backend.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        if (c.outcome == scan::Outcome::Interrupted) {
            // The exact message is fixed, and an interrupted read carries no partial image.
            EXPECT_EQ(r.error, "the device stopped sending the page");
            EXPECT_TRUE(r.image.isNull());
        }
    }
    // The cancelled device reads its next page as usual.
    EXPECT_EQ(Read("Color", 50, {{"test-picture", "Solid white"}}).outcome, scan::Outcome::Image);
}

// The test backend's "read-return-value" failures are left out: its reader now and then never
// ends after such a failure, and the run would hang in the backend rather than in this layer.
TEST(Scan, DeviceFailuresAreNotReady)
{
    SaneFolder sane(true);
    // A setting the device refuses, a device that is not there.
    EXPECT_EQ(Read("Sepia", 0, {}).outcome, scan::Outcome::NotReady);
    // Default settings for an unknown device name fail as NotReady, the same outcome as a refused
    // mode.
    EXPECT_EQ(scan::ReadPage("nosuchdevice", {}).outcome, scan::Outcome::NotReady);
}

TEST(Scan, EmptyConfigurationHasNoDevice)
{
    // An empty dll.conf loads no backend, so no device is listed and choosing one fails without
    // any answer being given to a window.
    SaneFolder sane(false);
    EXPECT_TRUE(scan::LocalDevices().empty());
    std::string chosen;
    EXPECT_EQ(scan::ChooseDevice(nullptr, chosen), scan::Outcome::NotReady);
}

TEST(Scan, ChooserListsTheDevicesAndCancelInterrupts)
{
    SaneFolder sane(true);
    ASSERT_GE(scan::LocalDevices().size(), 2u); // the test backend offers two by default
    std::string chosen;
    {
        // The responder selects the second row and accepts, which must give the second device's
        // name, "test:1".
        ui::ScopedModalResponder answer([](QDialog &w) {
            w.findChild<QListWidget *>("lstDevices")->setCurrentRow(1);
            w.accept();
        });
        EXPECT_EQ(scan::ChooseDevice(nullptr, chosen), scan::Outcome::Image);
        // Shown records the name of each window shown, so exactly one chooser window was opened.
        EXPECT_EQ(answer.Shown(), std::vector<std::string>{"frmScanSource"});
    }
    EXPECT_EQ(chosen, "test:1");
    // Rejecting the chooser gives Interrupted rather than NotReady, which is how a caller tells a
    // cancel from a missing device.
    ui::ScopedModalResponder cancel([](QDialog &w) { w.reject(); });
    EXPECT_EQ(scan::ChooseDevice(nullptr, chosen), scan::Outcome::Interrupted);
}

TEST(Scan, PageWindowScansWithTheChosenModeOrCancels)
{
    SaneFolder sane(true);
    {
        // Picks Color and the resolution whose item data is 100, then presses Scan; the width
        // check below shows both choices reached the read.
        ui::ScopedModalResponder answer([](QDialog &w) {
            auto *mode = w.findChild<QComboBox *>("cboMode");
            ASSERT_GE(mode->findText("Color"), 0);
            mode->setCurrentText("Color");
            auto *resolution = w.findChild<QComboBox *>("cboResolution");
            resolution->setCurrentIndex(resolution->findData(100));
            w.findChild<QPushButton *>("cmdScan")->click();
        });
        // The extra settings passed here reach the device together with what the window chose.
        const scan::Result r = scan::AcquirePage(nullptr, "test", {{"test-picture", "Solid white"}});
        ASSERT_EQ(r.outcome, scan::Outcome::Image) << r.error;
        // 80 mm / 25.4 * 100 dpi = 315 px, so the 100 dpi chosen in the window was used rather
        // than a default.
        EXPECT_NEAR(r.image.width(), 80 / 25.4 * 100, 2);
    }
    // Cancel gives Interrupted and no image, with nothing read from the device.
    ui::ScopedModalResponder cancel([](QDialog &w) { w.findChild<QPushButton *>("cmdCancel")->click(); });
    const scan::Result r = scan::AcquirePage(nullptr, "test");
    EXPECT_EQ(r.outcome, scan::Outcome::Interrupted);
    EXPECT_TRUE(r.image.isNull());
}

} // namespace
