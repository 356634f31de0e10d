// The print layer on the cups-pdf queue "PDF" (the default printer scripts/cups-queue makes), and
// with the print service pointed at nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/print/PaperMargins.h"
#include "platform/print/print.h"
#include "tests/support/TestQueues.h"

namespace
{

// True only when KESMAR_NO_PRINT_SERVICE is unset and the queue "PDF" exists; the queue tests skip
// otherwise.
bool HaveQueue()
{
    return !std::getenv("KESMAR_NO_PRINT_SERVICE") && QueueThere("PDF");
}

} // namespace

// Settings go through each byte layout and back. The narrow layout is expected to take 156 bytes
// and the wide one 220.
TEST(PrintDevMode, SettingsSurviveBothByteLayouts)
{
    print::PrinterSettings s;
    s.deviceName = "プリンタ";
    s.paperSize = 13;
    s.paperLength = 2570;
    s.paperWidth = 1820;
    s.orientation = 2;
    s.formName = "B5 (JIS)";
    s.fields = print::kFieldPaperSize | print::kFieldFormName;
    for (bool wide : {false, true}) {
        const auto bytes = wide ? print::ToDevModeW(s) : print::ToDevModeA(s);
        EXPECT_EQ(bytes.size(), wide ? 220u : 156u);
        print::PrinterSettings back;
        ASSERT_TRUE(print::FromDevMode(bytes.data(), bytes.size(), wide, back));
        EXPECT_EQ(back.deviceName, s.deviceName);
        EXPECT_EQ(back.formName, s.formName);
        EXPECT_EQ(back.paperSize, 13);
        EXPECT_EQ(back.paperLength, 2570);
        // The fields mask names only the paper size and form name, yet length and orientation are
        // expected back, so the layout carries them whatever the mask says.
        EXPECT_EQ(back.orientation, 2);
        EXPECT_EQ(back.fields, s.fields);
    }
    print::PrinterSettings none;
    // A null buffer of length zero is refused rather than read as empty settings.
    EXPECT_FALSE(print::FromDevMode(nullptr, 0, false, none));
    // Number 9 has the name "A4"; 48 and 500 give the empty string rather than failing.
    EXPECT_EQ(print::StandardPaperName(9), "A4");
    EXPECT_EQ(print::StandardPaperName(48), "");
    EXPECT_EQ(print::StandardPaperName(500), "");
}

TEST(PrintQueue, FormsAreNumberedAsWindowsNumbersItsPapers)
{
    if (!HaveQueue())
        GTEST_SKIP() << "no cups-pdf queue";
    std::vector<std::string> forms;
    ASSERT_TRUE(print::Forms("PDF", forms));
    // Forms are indexed one below their paper number: A4, number 9, sits at index 8, and B5 (JIS),
    // number 13, at index 12.
    ASSERT_GT(forms.size(), 118u);
    EXPECT_EQ(forms[8], "A4");
    EXPECT_EQ(forms[12], "B5 (JIS)");
    std::vector<print::Paper> papers;
    ASSERT_TRUE(print::Papers("PDF", papers));
    bool a4 = false;
    for (const auto &p : papers)
        a4 |= p.number == 9 && p.width == 2100 && p.length == 2970;
    EXPECT_TRUE(a4);
    std::vector<int> dpi;
    EXPECT_TRUE(print::Resolutions("PDF", dpi));
    EXPECT_FALSE(dpi.empty());
    EXPECT_FALSE(print::Forms("No such printer", forms));
    print::PrinterCapabilities caps;
    ASSERT_TRUE(print::Capabilities("PDF", caps));
    // Each area is computed in 64 bits so that the product of two sizes cannot overflow an int.
    EXPECT_GT(int64_t(caps.largest.width) * caps.largest.length,
              int64_t(caps.smallest.width) * caps.smallest.length);
    EXPECT_TRUE(caps.colour) << "cups-pdf prints in colour";
}

TEST(PrintMargins, LandscapeTurnsThePageAQuarterToTheLeft)
{
    const print::PaperMargins portrait{1, 2, 3, 4}; // left, top, right, bottom
    struct Case {
        int orientation;
        print::PaperMargins turned;
    } cases[] = {{1, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}, {2, {4, 1, 2, 3}}};
    for (const auto &c : cases) {
        const print::PaperMargins m = print::TurnedMargins(portrait, c.orientation);
        EXPECT_EQ(std::vector<int>({m.left, m.top, m.right, m.bottom}),
                  std::vector<int>({c.turned.left, c.turned.top, c.turned.right, c.turned.bottom}))
            << "orientation " << c.orientation;
    }
}

// The numbers a PPD line of the queue holds after its keyword and option ("*Key Name/Text: "a b"").
std::vector<double> PpdNumbers(const std::string &ppd, const std::string &key, const std::string &option)
{
    std::ifstream in(ppd);
    // For key "ImageableArea" and option "A4" the line must begin "*ImageableArea A4/".
    const std::string prefix = "*" + key + " " + option + "/";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) {
            std::vector<double> numbers;
            // Numbers are read after the first quote and stop at the closing one, which does not
            // parse as a number.
            std::istringstream values(line.substr(line.find('"') + 1));
            for (double v; values >> v;)
                numbers.push_back(v);
            return numbers;
        }
    // No matching line gives an empty list, which the callers' size checks turn into a failed
    // assertion.
    return {};
}

TEST(PrintQueue, UnprintableMarginsAreThoseOfTheQueuesPpd)
{
    const std::string ppd = "/etc/cups/ppd/PDF.ppd";
    if (!HaveQueue() || !std::ifstream(ppd))
        GTEST_SKIP() << "no cups-pdf queue or its PPD cannot be read";
    struct Case {
        const char *what;
        int16_t paperSize, paperWidth, paperLength;
        const char *ppdName;
    } cases[] = {
        {"A4", 9, 0, 0, "A4"}, {"B5 (JIS)", 13, 0, 0, "JISB5"}, {"B5 by its size", 256, 1820, 2570, "JISB5"}};
    for (const auto &c : cases) {
        const auto area = PpdNumbers(ppd, "ImageableArea", c.ppdName);
        const auto paper = PpdNumbers(ppd, "PaperDimension", c.ppdName);
        ASSERT_EQ(area.size(), 4u) << c.ppdName;
        ASSERT_EQ(paper.size(), 2u) << c.ppdName;
        // Points become hundredths of a millimetre, truncated: 18 points is 18 * 2540 / 72 = 635.
        const auto hundredths = [](double points) { return int(points * 2540 / 72); };
        // ImageableArea holds left, bottom, right and top edges, and PaperDimension holds width
        // and height. With a paper of 595 x 842 and an area of 18 36 577 806, the margins are 18
        // left, 36 top, 18 right and 36 bottom, in points.
        const print::PaperMargins portrait{hundredths(area[0]), hundredths(paper[1] - area[3]),
                                           hundredths(paper[0] - area[2]), hundredths(area[1])};
        for (int16_t orientation : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + (orientation == 2 ? " landscape" : " portrait"));
            print::PrinterSettings settings;
            settings.paperSize = c.paperSize;
            settings.paperWidth = c.paperWidth;
            settings.paperLength = c.paperLength;
            settings.orientation = orientation;
            // The margins start at -1, so a call that left them untouched fails the comparisons.
            print::PaperMargins m{-1, -1, -1, -1};
            ASSERT_TRUE(print::UnprintableMargins("PDF", settings, m));
            const print::PaperMargins want = print::TurnedMargins(portrait, orientation);
            // A tolerance of one allows for the truncation on both sides.
            EXPECT_NEAR(m.left, want.left, 1);
            EXPECT_NEAR(m.top, want.top, 1);
            EXPECT_NEAR(m.right, want.right, 1);
            EXPECT_NEAR(m.bottom, want.bottom, 1);
        }
    }
    print::PrinterSettings a4;
    print::PaperMargins m;
    EXPECT_FALSE(print::UnprintableMargins("No such printer", a4, m));
    a4.paperSize = 256;
    // Number 256 with neither width nor length names no paper at all.
    EXPECT_FALSE(print::UnprintableMargins("PDF", a4, m)) << "settings without a paper size";
}

TEST(PrintNoService, NoPrinterIsAStateWithItsOwnAnswers)
{
    if (!std::getenv("KESMAR_NO_PRINT_SERVICE"))
        GTEST_SKIP() << "runs with the print service pointed at nothing";
    EXPECT_EQ(print::DefaultPrinter(), "");
    EXPECT_TRUE(print::Printers().empty());
    print::PrinterSettings settings;
    EXPECT_FALSE(print::CurrentSettings("PDF", settings));
    print::PrinterCapabilities caps;
    EXPECT_FALSE(print::Capabilities("PDF", caps));
    print::PaperMargins margins{1, 1, 1, 1};
    EXPECT_FALSE(print::UnprintableMargins("PDF", print::PrinterSettings{}, margins));
    // The failed call still writes the margins, replacing the seeded ones with zeros.
    EXPECT_EQ(margins.left + margins.top + margins.right + margins.bottom, 0) << "the display's margins";
}
