// The layout's printers through the print layer, on the cups-pdf queue "PDF" that
// scripts/cups-queue makes (skipped without it).
#include "engine/view/LayoutDevice.h"
#include "tests/support/TestQueues.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace KESMAR_UNITY_ID
{
namespace
{

TEST(PrintLayerAccess, TheQueueGivesPinnedResolutionsPapersAndForms)
{
    // Skips rather than fails when the queue is absent, so this test runs only where the queue has
    // been set up.
    if (!QueueThere("PDF"))
        GTEST_SKIP() << "no cups-pdf queue";
    const auto printers = view::NewPrintLayerAccess();
    std::vector<int> offered;
    // Resolutions fills offered with the queue's own list; each expected dpi below is computed
    // from this same list, so the checks hold whatever resolutions the queue offers.
    ASSERT_TRUE(print::Resolutions("PDF", offered));

    print::PrinterSettings settings;
    view::DeviceFacts facts;
    // Each quality is put into the settings before Facts is asked, and the vertical resolution
    // must equal the horizontal one every time.
    for (int quality : {-4, -1, 600}) {
        settings.printQuality = std::int16_t(quality);
        ASSERT_TRUE(printers->Facts("PDF", settings, facts));
        EXPECT_EQ(facts.dpiX, view::ResolutionForQuality(quality, offered));
        EXPECT_EQ(facts.dpiY, facts.dpiX);
    }
    // After the loop facts holds the answers for the last quality asked, 600.
    EXPECT_EQ(facts.unprintableTop, 0) << "the PDF queue prints to the paper's edges";

    const auto papers = printers->Papers("PDF");
    // At least one paper must be numbered 9 and measure 2100 by 2970; 9 is also the number
    // FormNumber gives "A4" below.
    EXPECT_TRUE(std::any_of(papers.begin(), papers.end(), [](const print::Paper &p) {
        return p.number == 9 && p.width == 2100 && p.length == 2970;
    }));
    EXPECT_NE(printers->SupportedFields("PDF") & print::kFieldOrientation, 0);
    int minWidth = 0, minLength = 0, maxWidth = 0, maxLength = 0;
    // PaperExtents may answer false; the bounds are checked only when it answers true, and then
    // they must take in that paper.
    if (printers->PaperExtents("PDF", minWidth, minLength, maxWidth, maxLength)) {
        EXPECT_LE(minWidth, 2100);
        EXPECT_GE(maxLength, 2970);
    }
    EXPECT_EQ(printers->FormNumber("PDF", "A4"), 9);
    EXPECT_EQ(printers->FormNumber("PDF", "no such form"), 256);
}

TEST(PrintLayerAccess, TheDevicesOwnMarginsTurnWithThePage)
{
    if (!QueueThere("PDF-MARGINS"))
        GTEST_SKIP() << "no queue with margins";
    const auto printers = view::NewPrintLayerAccess();
    print::PrinterSettings settings;
    settings.fields = print::kFieldPaperSize | print::kFieldOrientation;
    settings.paperSize = 9; // A4: left 18, bottom 12, right 36, top 24 points
    settings.printQuality = 600;
    view::DeviceFacts facts;
    // The lambda reads facts.dpiX when it is called, so it uses the resolution from the latest
    // Facts call; adding 36 before dividing by 72 rounds points to the nearest dot, e.g. 18 pt at
    // 600 dpi gives 10836 / 72 = 150.
    const auto points = [&](int pt) { return (pt * facts.dpiX + 36) / 72; };

    settings.orientation = 1;
    ASSERT_TRUE(printers->Facts("PDF-MARGINS", settings, facts));
    EXPECT_EQ((std::vector<int>{facts.unprintableLeft, facts.unprintableTop, facts.unprintableRight,
                                facts.unprintableBottom}),
              (std::vector<int>{points(18), points(24), points(36), points(12)}));

    // Landscape lays the page a quarter turn to the left: its top is the paper's left edge, its
    // left the paper's bottom.
    settings.orientation = 2;
    // Each margin moves one side round: the paper's bottom 12 becomes the left, its left 18 the
    // top, its top 24 the right and its right 36 the bottom.
    ASSERT_TRUE(printers->Facts("PDF-MARGINS", settings, facts));
    EXPECT_EQ((std::vector<int>{facts.unprintableLeft, facts.unprintableTop, facts.unprintableRight,
                                facts.unprintableBottom}),
              (std::vector<int>{points(12), points(18), points(24), points(36)}));
}

TEST(PrintLayerAccess, AMissingPrinterCannotBeUsed)
{
    const auto printers = view::NewPrintLayerAccess();
    view::DeviceFacts facts;
    // An unknown name and an empty one both fail; facts is not looked at after a failure.
    EXPECT_FALSE(printers->Facts("no such printer", {}, facts));
    EXPECT_FALSE(printers->Facts("", {}, facts));
    EXPECT_TRUE(printers->Papers("no such printer").empty());
    EXPECT_EQ(printers->SupportedFields("no such printer"), 0);
    int extent = 0;
    // One variable stands for all four bounds, since only the false answer matters.
    EXPECT_FALSE(printers->PaperExtents("no such printer", extent, extent, extent, extent));
    EXPECT_EQ(printers->FormNumber("no such printer", "A4"), 256);
}

} // namespace
} // namespace KESMAR_UNITY_ID
