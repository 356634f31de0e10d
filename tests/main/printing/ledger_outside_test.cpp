// The ledger printed from the review window on the report control itself, through the platform's
// print dialog, onto the cups-pdf queue that scripts/cups-queue makes, and read back with
// poppler's tools: a page per ledger page, the header lines, every item and the photographs.
#include "tests/main/core/TestInstallation.h"

#include "main/printing/frmReview.h"

#include "platform/com/com.h"
#include "platform/print/print.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "platform/ui/ModalWindow.h"
#include "platform/ui/PrintDialog.h"
#include "tests/support/AutomationRegistered.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/CupsPdfPpd.h"
#include "tests/support/GreyPages.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/PrintedJobs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace
{

std::string WithoutSpaces(std::string text)
{
    std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
    return text;
}

// Pictures on each page of the PDF, by `pdfimages -list` (page number in the first column).
std::vector<int> PicturesPerPage(const std::filesystem::path &pdf, int pages)
{
    std::vector<int> counts(pages, 0);
    std::istringstream lines(CommandOutput("pdfimages -list '" + pdf.string() + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const int page = std::atoi(line.c_str());
        if (page >= 1 && page <= pages && line.find(" image ") != std::string::npos)
            ++counts[page - 1];
    }
    return counts;
}

// Photograph `n` of the ledger, 640 x 480: a gradient under stripes whose width and shade are its
// own, so that one photograph printed in another's place is seen.
std::vector<std::uint8_t> PhotographNumber(int n)
{
    const int stripe = 8 + 6 * n;
    return MakeJpegOf(640, 480, 90, [&](int y, unsigned char *row) {
        for (int x = 0; x < 640; ++x) {
            const bool dark = (x / stripe + y / stripe) % 2 == 0;
            row[x * 3] = static_cast<unsigned char>(x * 255 / 640);
            row[x * 3 + 1] = static_cast<unsigned char>(dark ? 30 * (n % 4) : 255);
            row[x * 3 + 2] = static_cast<unsigned char>(dark ? y * 255 / 480 : 255 - 20 * n);
        }
    });
}

// The mean absolute difference of two pictures of one size, 0 (the same) to 1, by ImageMagick's
// compare; 1 when it cannot tell (pictures of two sizes, or no compare).
double MeanError(const std::filesystem::path &a, const std::filesystem::path &b)
{
    const std::string out =
        CommandOutput("compare -metric MAE '" + a.string() + "' '" + b.string() + "' null: 2>&1");
    const std::size_t open = out.find('(');
    return open == std::string::npos ? 1.0 : std::atof(out.c_str() + open + 1);
}

// A printed photograph comes back as its own JPEG bytes (error 0 on the queue of
// scripts/cups-queue); a filter chain that re-encoded it at a usual quality would move it by
// under 1 % of the scale on average. The ledger's photographs differ from each other by over 15 %.
constexpr double kPhotographError = 0.03;

class LedgerOutside : public TestInstallation
{
  protected:
    static constexpr const char *Constructor = "山田建設";
    static constexpr const char *Work = "第二 工事";

    void SetUp() override
    {
        TestInstallation::SetUp();
        ::setenv("SHELTRA_TEMP_DIR", (root_ / "sheltra-temp").c_str(), 1);
        // The printer the review window keeps for the user stays with the test.
        configHome_.emplace("XDG_CONFIG_HOME", (root_ / "config").string());
        std::filesystem::copy_file(std::filesystem::path(KESMAR_SOURCE_DIR) /
                                       "main/printing/template/Morlake.xls",
                                   std::filesystem::path(common.AppDir) / "Morlake.xls");
        AddConstructorRow(1, Constructor, "やまだけんせつ");
        AddWorkRow(1, 1, Constructor, Work);
        work_ = MakeFolder(std::string(Constructor) + "/" + Work);
        // Display items of every kind: the work, both dates, the file, the constructor, a typed
        // text, an empty text whose caption hides, a value without caption.
        common.PhotoDb->Execute("delete from 表示項目MS");
        const char *items[] = {
            "(1, '現場', 1, 1, 5, 0)",   "(2, '撮影日', 1, 1, 1, 0)", "(3, '和暦日', 1, 1, 2, 0)",
            "(4, '業者', 1, 1, 4, 0)",   "(5, '写真名', 1, 1, 3, 0)", "(6, '工種', 1, 1, 0, 0)",
            "(7, '空欄名', 1, 1, 0, 1)", "(8, '無題', 0, 1, 0, 0)",
        };
        for (const char *item : items)
            common.PhotoDb->Execute(std::string("insert into 表示項目MS values") + item);
        for (int pno = 1; pno <= 7; ++pno) {
            const std::string file = "写真" + std::to_string(pno) + ".jpg";
            const std::vector<std::uint8_t> jpeg = PhotographNumber(pno);
            std::ofstream(work_ / file, std::ios::binary)
                .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
            AddLedgerSlot(1, 1, pno, file);
            // Photograph 5 has no detail row: it prints with empty items.
            if (pno != 5)
                common.PhotoDb->Execute("insert into 写真詳細DT values(1,1,?,'','','','','',?,'',?)",
                                        {file, "工種" + std::to_string(pno), "値" + std::to_string(pno)});
        }
        common.PrintHeaderNames = 1;
    }

    // Prints from the review window through its print dialog onto the queue PDF; the job's PDF.
    // `beforePrint` sees the window once it has loaded.
    std::filesystem::path PrintFromReviewWindow(const PrintTarget &target,
                                                const std::function<void(frmReview &)> &beforePrint = {})
    {
        printedjobs::SentJobs sent;
        ui::ScopedPrintDialogResponder dialog([](const ui::PrintDialogCall &) {
            return ui::PrintDialogAnswer{"PDF", 1, false, ""};
        });
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedModalResponder modal([&](QDialog &window) {
            auto &review = dynamic_cast<frmReview &>(window);
            if (beforePrint)
                beforePrint(review);
            PressPrint(review);
        });
        ShowReviewWindow(target, {}, nullptr);
        std::vector<std::string> texts;
        for (const auto &call : ui::MsgBoxCalls())
            texts.push_back(call.text);
        EXPECT_TRUE(texts.empty()) << texts[0];
        const auto jobs = sent.Take();
        if (jobs.size() != 1) {
            ADD_FAILURE() << jobs.size() << " jobs";
            return {};
        }
        // The job and its PDF are named after the template printed, never after a folder.
        EXPECT_EQ(jobs[0].queue, "PDF");
        EXPECT_EQ(printedjobs::JobAttribute(jobs[0].id, "job-name"), "Morlake.xls");
        const std::filesystem::path pdf = printedjobs::JobPdf(jobs[0].id);
        EXPECT_EQ(pdf.filename().string().rfind("Morlake-job_", 0), 0u) << pdf;
        return pdf;
    }
    // The work's whole ledger, as the print-site list opens it.
    // The review window's print key, pressed where it is on the window's screen.
    static void PressPrint(QDialog &window)
    {
        auto &review = dynamic_cast<frmReview &>(window);
        EXPECT_EQ(clickthrough::PressToolbarButton(review, *review.Toolbar1, "PRINT"), "");
    }
    static PrintTarget WholeLedger()
    {
        PrintTarget target;
        target.Constructor = Constructor;
        target.Work = Work;
        target.ByNumbers = true;
        target.SnoText = "1";
        target.KnoText = "1";
        return target;
    }
    std::string FileDate(const std::string &file) const
    {
        return WithoutSpaces(CommandOutput("date -r '" + (work_ / file).string() + "' +%Y/%m/%d"));
    }

    void TearDown() override
    {
        configHome_.reset();
        TestInstallation::TearDown();
    }

    std::filesystem::path work_;
    std::optional<ScopedEnv> configHome_;
};

bool HaveQueue()
{
    return std::system("lpstat -p PDF >/dev/null 2>&1") == 0 &&
           std::system("command -v pdfimages >/dev/null 2>&1") == 0;
}

// Whether this build's canvas draws a photograph's picture object (the canvas is built apart
// from the printing; until it draws, these checks have nothing to print).
bool CanvasTakesPictures(const std::filesystem::path &photo)
{
    QWidget host;
    const std::unique_ptr<ReportControl> control = CreateSheltraControl(&host);
    control->SetFileName((std::filesystem::path(common.AppDir) / "Morlake.xls").string());
    control->StartFile();
    control->PageBegin("台帳", "1");
    try {
        control->DrawPicture("**gazou1", imaging::LoadForPaper(photo.string()), PhotoX, PhotoY, PhotoWidth,
                             PhotoHeight);
    } catch (const RunTimeError &err) {
        if (err.number == 215)
            return false;
        throw;
    }
    return true;
}

TEST_F(LedgerOutside, TheWholeLedgerPrintsAPagePerLedgerPageWithItsItemsAndPhotographs)
{
    if (!HaveQueue())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    if (!CanvasTakesPictures(work_ / "写真1.jpg"))
        GTEST_SKIP() << "the canvas of this build draws no picture objects";
    const auto pdf = PrintFromReviewWindow(WholeLedger());
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(printedjobs::PdfPages(pdf), 3);
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(printedjobs::PdfPageSize(pdf, page), std::make_pair(595, 842)) << page;
    }
    EXPECT_EQ(PicturesPerPage(pdf, 3), (std::vector<int>{3, 3, 1}));
    // Each page's pictures are its photographs, each close to its own source file and far from
    // the others.
    for (int page = 1; page <= 3; ++page) {
        const std::filesystem::path prefix = root_ / ("page" + std::to_string(page));
        ASSERT_EQ(std::system(("pdfimages -j -f " + std::to_string(page) + " -l " + std::to_string(page) +
                               " '" + pdf.string() + "' '" + prefix.string() + "'")
                                  .c_str()),
                  0);
        std::vector<std::filesystem::path> pictures;
        for (const auto &entry : std::filesystem::directory_iterator(root_))
            if (entry.path().filename().string().starts_with(prefix.filename().string() + "-"))
                pictures.push_back(entry.path());
        std::sort(pictures.begin(), pictures.end());
        std::set<int> matched;
        for (const auto &picture : pictures) {
            int best = 0;
            double bestError = 2, otherError = 2;
            for (int pno = 1; pno <= 7; ++pno) {
                const double error = MeanError(picture, work_ / ("写真" + std::to_string(pno) + ".jpg"));
                if (error < bestError) {
                    otherError = bestError;
                    bestError = error;
                    best = pno;
                } else {
                    otherError = std::min(otherError, error);
                }
            }
            std::printf("page %d %s: photograph %d, mean error %.4f (the nearest other %.4f)\n", page,
                        picture.filename().c_str(), best, bestError, otherError);
            EXPECT_LT(bestError, kPhotographError) << picture;
            EXPECT_GT(otherError, 3 * kPhotographError) << picture;
            EXPECT_GE(best, page * 3 - 2) << picture << " is not of this page";
            EXPECT_LE(best, page * 3) << picture << " is not of this page";
            matched.insert(best);
        }
        EXPECT_EQ(matched.size(), pictures.size()) << "a photograph printed twice on page " << page;
    }
    for (int page = 1; page <= 3; ++page) {
        const std::string text = WithoutSpaces(printedjobs::PdfText(pdf, page));
        EXPECT_NE(text.find("施工者名:山田建設"), std::string::npos) << page;
        EXPECT_NE(text.find(WithoutSpaces(std::string("現場名:") + Work)), std::string::npos) << page;
        EXPECT_EQ(text.find("空欄名"), std::string::npos) << page; // its empty value hides it
        EXPECT_EQ(text.find("無題"), std::string::npos) << page;
        for (int pno = page * 3 - 2; pno <= std::min(page * 3, 7); ++pno) {
            const std::string file = "写真" + std::to_string(pno) + ".jpg";
            const std::vector<std::string> shown =
                pno == 5 ? std::vector<std::string>{}
                         : std::vector<std::string>{"現場",
                                                    WithoutSpaces(Work),
                                                    "撮影日",
                                                    FileDate(file),
                                                    "和暦日",
                                                    "業者",
                                                    Constructor,
                                                    "写真名",
                                                    file,
                                                    "工種",
                                                    "工種" + std::to_string(pno),
                                                    "値" + std::to_string(pno)};
            for (const std::string &piece : shown) {
                EXPECT_NE(text.find(piece), std::string::npos) << "page " << page << ": " << piece;
            }
            if (pno == 5) {
                EXPECT_EQ(text.find(file), std::string::npos);
            }
        }
    }
}

// The paper's rectangle in a picture of the preview: the bounds of its white pixels (the desk
// around the paper is grey, and a queue that prints to the paper's edges has nothing hatched).
QRect PaperIn(const QImage &image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) == 0xFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

Grey GreyOf(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    Grey out;
    out.width = grey.width();
    out.height = grey.height();
    for (int y = 0; y < grey.height(); ++y)
        out.pixels.insert(out.pixels.end(), grey.constScanLine(y), grey.constScanLine(y) + grey.width());
    return out;
}

// The review window shows its preview at whole page when it opens: the whole A4 page (its
// width to height as 210 to 297) lies in the control's window and fills it one way.
TEST_F(LedgerOutside, TheReviewWindowOpensOnTheWholePage)
{
    if (!HaveQueue())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    QImage shown;
    QSize window;
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::ScopedModalResponder modal([&](QDialog &dialog) {
        QWidget *preview = dynamic_cast<frmReview &>(dialog).Sheltra1().Window();
        QApplication::processEvents();
        window = preview->size();
        shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    });
    ShowReviewWindow(WholeLedger(), {}, nullptr);
    const QRect paper = PaperIn(shown);
    ASSERT_FALSE(paper.isEmpty());
    EXPECT_NEAR(double(paper.height()) / paper.width(), 297.0 / 210.0, 0.03)
        << paper.width() << " x " << paper.height() << " in " << window.width() << " x " << window.height();
    EXPECT_GT(paper.top(), 0);
    EXPECT_LT(paper.bottom(), window.height() - 1);
    // Fitted in its tighter direction, up to the scroll bars and the whole-percent steps of the
    // zoom: a page laid out at the queue's 2400 dpi is shown at 2 or 3 %, no finer.
    EXPECT_GT(std::max(double(paper.width()) / window.width(), double(paper.height()) / window.height()),
              0.75);
}

// The preview and the paper come from one drawing code, so rows do not drift apart: a band of
// the page may move by a pixel of rounding only.
constexpr int kPreviewBand = 64;
constexpr int kPreviewDrift = 2;
// The share of the inked pixels (after a blur of about a millimetre) that the preview may miss or
// add beside poppler's picture of the printed page at the same scale: the screen draws glyphs
// hinted to its pixels and poppler smooths them, the screen's lines are whole pixels and the
// preview marks the margins with a dotted line that paper lacks. A blank page misses all the ink
// and a page a centimetre aside most of it.
constexpr double kPreviewLimit = 0.1;

// Run by its own test entry under Xvfb: the review window on an X server.
class LedgerPreview : public LedgerOutside
{
};

// The page is laid out for the 2400 dpi queue and shown at about 96 dpi: its glyphs are drawn
// under a point, and still fill the advances they were laid out with.
TEST_F(LedgerPreview, TheWholePagePreviewLooksLikeThePrintedPage)
{
    if (!HaveQueue() || std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    if (!CanvasTakesPictures(work_ / "写真1.jpg"))
        GTEST_SKIP() << "the canvas of this build draws no picture objects";
    QImage shown;
    const auto pdf = PrintFromReviewWindow(WholeLedger(), [&](frmReview &window) {
        // Tall enough for the whole page to be shown at about 100 dpi.
        window.resize(900, 1300);
        QWidget *preview = window.Sheltra1().Window();
        for (int i = 0; i < 200 && preview->height() < 1150; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::processEvents();
        shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    });
    ASSERT_FALSE(pdf.empty());
    const QRect paper = PaperIn(shown);
    ASSERT_GT(paper.height(), 800) << "the preview shows no whole page";
    // The preview's scale, as the printed page (A4, 595.28 points wide) is read at.
    const double dpi = paper.width() * 72.0 / 595.276;
    const std::filesystem::path folder = root_ / "pages";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(pdf, folder / "printed.pdf");
    const auto pages = Rasterise(folder / "printed.pdf", "printed", dpi, 1, 1);
    ASSERT_EQ(pages.size(), 1u);
    Grey printed;
    ASSERT_TRUE(ReadPgm(pages[0], printed));
    Grey ours = GreyOf(shown.copy(paper));
    ASSERT_LE(std::abs(ours.width - printed.width), 2);
    ASSERT_LE(std::abs(ours.height - printed.height), 2);
    Crop(ours, std::min(ours.width, printed.width), std::min(ours.height, printed.height));
    Crop(printed, ours.width, ours.height);

    Grey difference, unused;
    const double share = CompareInk(ours, printed, difference, kPreviewBand, kPreviewDrift);
    Grey blank = printed;
    std::fill(blank.pixels.begin(), blank.pixels.end(), 255);
    const double blankShare = CompareInk(blank, printed, unused, kPreviewBand, kPreviewDrift);
    const double asideShare =
        CompareInk(MovedRight(ours, int(dpi / 2.54 + 0.5)), printed, unused, kPreviewBand, kPreviewDrift);
    std::printf("preview at %.1f dpi: %.4f of the ink differs from the printed page (blank %.4f, a "
                "centimetre aside %.4f)\n",
                dpi, share, blankShare, asideShare);
    EXPECT_GT(blankShare, 3 * kPreviewLimit);
    EXPECT_GT(asideShare, kPreviewLimit);
    EXPECT_LT(share, kPreviewLimit);
    if (share >= kPreviewLimit || std::getenv("KESMAR_KEEP_PAGES")) {
        const std::filesystem::path kept =
            std::filesystem::path(KESMAR_BINARY_DIR) / "Testing" / "ledger-preview";
        std::filesystem::create_directories(kept);
        WritePgm(kept / "preview.pgm", ours);
        WritePgm(kept / "printed.pgm", printed);
        WritePgm(kept / "difference.pgm", difference);
        shown.save(QString::fromStdString((kept / "window.png").string()));
        std::printf("pictures kept in %s\n", kept.c_str());
    }
}

TEST_F(LedgerOutside, TheQuickPrintPrintsItsOnePage)
{
    if (!HaveQueue())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    if (!CanvasTakesPictures(work_ / "写真1.jpg"))
        GTEST_SKIP() << "the canvas of this build draws no picture objects";
    PrintTarget target;
    target.QuickPrint = true;
    target.Constructor = Constructor;
    target.Work = Work;
    target.QuickPrintFiles = {"写真4.jpg", "", "写真6.jpg"};
    const auto pdf = PrintFromReviewWindow(target);
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(printedjobs::PdfPages(pdf), 1);
    EXPECT_EQ(PicturesPerPage(pdf, 1), std::vector<int>{2});
    const std::string text = WithoutSpaces(printedjobs::PdfText(pdf, 1));
    for (const std::string piece : {"施工者名:山田建設", "工種4", "値6", "写真6.jpg"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    }
}

// The review window prints its first page, chosen in its print dialog, on a printer of the test's
// own at 1,200 dpi, then on the queue PDF at 300 dpi, then on the first again: each page reads as
// the first (every word, at its size and place), and the preview shows after the last print what it
// showed after the first.
TEST_F(LedgerOutside, APrinterOfAnotherResolutionPrintsThePageAsTheFirst)
{
    if (!HaveQueue())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    const TempFolder folder;
    const OwnQueue fine(DefaultsPpd(folder.path(), "fine.ppd", true, 1200, true, "None"));
    if (!fine.Made())
        GTEST_SKIP() << "no queue of the test's own can be made here";
    const std::vector<std::string> queues{fine.Name(), "PDF", fine.Name()};
    std::size_t press = 0;
    printedjobs::SentJobs sent;
    ui::ScopedPrintDialogResponder dialog([&](const ui::PrintDialogCall &) {
        return ui::PrintDialogAnswer{queues[press], 1, false, "1"};
    });
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    QImage before, after;
    ui::ScopedModalResponder modal([&](QDialog &window) {
        auto &review = dynamic_cast<frmReview &>(window);
        QWidget *preview = review.Sheltra1().Window();
        for (press = 0; press < queues.size(); ++press) {
            PressPrint(review);
            (press == 0 ? before : after) = preview->grab().toImage();
        }
    });
    ShowReviewWindow(WholeLedger(), {}, nullptr);
    for (const auto &call : ui::MsgBoxCalls())
        ADD_FAILURE() << call.text;
    const std::vector<printedjobs::Job> jobs = sent.Take();
    ASSERT_EQ(jobs.size(), queues.size());
    std::vector<printedjobs::PdfWord> first;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].queue);
        EXPECT_EQ(jobs[i].queue, queues[i]);
        EXPECT_EQ(printedjobs::JobAttribute(jobs[i].id, "printer-resolution"), i == 1 ? "300dpi" : "1200dpi");
        const std::filesystem::path pdf = printedjobs::JobPdf(jobs[i].id);
        ASSERT_FALSE(pdf.empty());
        const std::vector<printedjobs::PdfWord> words = printedjobs::PdfWords(pdf, 1);
        std::filesystem::remove(pdf);
        if (i == 0) {
            first = words;
            const std::string text = WithoutSpaces(printedjobs::JoinedWords(words));
            for (const std::string piece : {"施工者名", "山田建設", "撮影日", "工種1", "値3"}) {
                EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
            }
            continue;
        }
        // Each row is a whole number of the printer's pixels: at 300 dpi a row of the page may
        // lose a tenth of a point beside the first print's 1,200 dpi, and the rows above a word add
        // up to a few points.
        EXPECT_EQ(printedjobs::WordsApart(words, first, 0.02, 8.0), "");
    }
    ASSERT_FALSE(before.isNull());
    EXPECT_TRUE(after == before) << "the preview after the last print is the one after the first";
}

// A queue that refuses the job says why after the number's message. A stopped queue takes the job
// and holds it: the print is done, and the user is told in an information box that the printer is
// stopped and why, that the ledger prints once it is started and need not be printed again.
TEST_F(LedgerOutside, ARefusedPrintSaysWhyAndAHeldOneThatItWaits)
{
    if (!HaveQueue() || !QueueThere("PDF-REFUSING") || !QueueThere("PDF-STOPPED"))
        GTEST_SKIP() << "no refusing or stopped queue (scripts/cups-queue)";
    struct Case {
        const char *queue;
        std::string said; // what the message begins with; a refusal's reason follows
        int icon;
        std::string ends; // what the message ends with
    } cases[] = {
        {"PDF-REFUSING",
         "台帳印刷エラー(frmReview)\r\n "
         "印刷開始に失敗しました。\r\nプリンタ「PDF-REFUSING」が印刷を受け付けません: ",
         0, ""},
        {"PDF-STOPPED",
         "プリンタ「PDF-STOPPED」は停止しています。印刷はプリンタが再開されるまでそのプリンタで待機します\r\n"
         "停止の理由: stopped for tests",
         ui::vbInformation,
         "\r\n\r\n台帳はプリンタが再開されると印刷されます。もう一度印刷する必要はありません。"},
    };
    printedjobs::SentJobs sent;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.queue);
        ui::ScopedPrintDialogResponder dialog([&](const ui::PrintDialogCall &) {
            return ui::PrintDialogAnswer{c.queue, 1, false, ""};
        });
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedModalResponder modal(PressPrint);
        ShowReviewWindow(WholeLedger(), {}, nullptr);
        ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
        const ui::MsgBoxCall &call = ui::MsgBoxCalls()[0];
        EXPECT_EQ(call.text.rfind(c.said, 0), 0u) << call.text;
        EXPECT_TRUE(call.text.ends_with(c.ends)) << call.text;
        EXPECT_EQ(call.icon, c.icon);
        if (std::string(c.queue) == "PDF-REFUSING") {
            EXPECT_GT(call.text.size(), c.said.size()) << "the scheduler's reason";
        } else {
            EXPECT_EQ(call.text.find("失敗"), std::string::npos) << call.text;
        }
    }
    // The held job is not left on the queue for later runs; the others' jobs there are theirs.
    const std::vector<printedjobs::Job> jobs = sent.Take();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].queue, "PDF-STOPPED");
    printedjobs::Cancel(jobs[0]);
}

// The review window on the report control itself, printing on a queue of the test's own that is
// stopped, so its jobs wait there to be looked at and nothing comes out.
class ReviewQueue : public LedgerOutside
{
  protected:
    void SetUp() override
    {
        LedgerOutside::SetUp();
        if (!queue_.Made() || !queue_.Stop("held by a test"))
            GTEST_SKIP() << "no queue of the test's own can be made here";
    }
    OwnQueue queue_;
};

// The dialog's 部単位で印刷 box reaches the job: two copies of pages 1 to 2 go out collated
// (1, 2, 1, 2) when it is ticked and uncollated (1, 1, 2, 2) when it is not.
TEST_F(ReviewQueue, TheDialogsCollationReachesTheJob)
{
    for (const bool collate : {true, false}) {
        SCOPED_TRACE(collate ? "collated" : "uncollated");
        const std::vector<int> before = queue_.Jobs();
        ui::ScopedPrintDialogResponder dialog([&](const ui::PrintDialogCall &) {
            return ui::PrintDialogAnswer{queue_.Name(), 2, collate, "1-2"};
        });
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedModalResponder modal(PressPrint);
        ShowReviewWindow(WholeLedger(), {}, nullptr);
        std::vector<int> jobs = queue_.Jobs();
        std::erase_if(jobs,
                      [&](int id) { return std::find(before.begin(), before.end(), id) != before.end(); });
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(printedjobs::JobAttribute(jobs[0], "copies"), "2");
        EXPECT_EQ(printedjobs::JobAttribute(jobs[0], "multiple-document-handling"),
                  collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies");
    }
}

// The report control with something done to the world just before it prints.
class ControlBeforePrint final : public ReportControl
{
  public:
    ControlBeforePrint(std::unique_ptr<ReportControl> control, std::function<void()> before)
        : control_(std::move(control)), before_(std::move(before))
    {
    }
    QWidget *Window() override { return control_->Window(); }
    void SetFileName(const std::string &path) override { control_->SetFileName(path); }
    void StartFile() override { control_->StartFile(); }
    void PageBegin(const std::string &sheet, const std::string &pages) override
    {
        control_->PageBegin(sheet, pages);
    }
    void PageEnd() override { control_->PageEnd(); }
    void SetCellText(const std::string &name, const std::string &text) override
    {
        control_->SetCellText(name, text);
    }
    void DrawPicture(const std::string &name, const imaging::PaperPicture &picture, double x, double y,
                     double width, double height) override
    {
        control_->DrawPicture(name, picture, x, y, width, height);
    }
    void SetOverFit(bool on) override { control_->SetOverFit(on); }
    void SetViewZoom(long zoom) override { control_->SetViewZoom(zoom); }
    void SetViewPage(long page) override { control_->SetViewPage(page); }
    bool SetPrinter(const std::string &printerName) override { return control_->SetPrinter(printerName); }
    void PreView() override { control_->PreView(); }
    std::string DoPrint(const std::string &documentName, const std::string &pages, long copies) override
    {
        before_();
        return control_->DoPrint(documentName, pages, copies);
    }
    void OutFile(const std::string &path) override { control_->OutFile(path); }
    void OutCancel() override { control_->OutCancel(); }

  private:
    std::unique_ptr<ReportControl> control_;
    std::function<void()> before_;
};

// A queue deleted between its choice and the print: the user is told once, in the window's box,
// that the printer could not be opened and that it is not there.
TEST_F(ReviewQueue, AQueueDeletedBeforeThePrintIsSaidOnce)
{
    const std::string name = queue_.Name();
    ReviewServices services;
    services.createControl = [&](QWidget *parent) {
        return std::make_unique<ControlBeforePrint>(CreateSheltraControl(parent), [&] { queue_.Remove(); });
    };
    ui::ScopedPrintDialogResponder dialog([&](const ui::PrintDialogCall &) {
        return ui::PrintDialogAnswer{name, 1, false, ""};
    });
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::ScopedModalResponder modal(PressPrint);
    ShowReviewWindow(WholeLedger(), services, nullptr);
    std::vector<std::string> texts;
    for (const auto &call : ui::MsgBoxCalls())
        texts.push_back(call.text);
    ASSERT_EQ(texts.size(), 1u) << (texts.empty() ? "no box" : texts[0]);
    const std::string said = texts[0];
    EXPECT_EQ(said.rfind("台帳印刷エラー(frmReview)\r\n 印刷開始に失敗しました。\r\n", 0), 0u) << said;
    EXPECT_NE(said.find(" : プリンタをオープンできません\r\nプリンタ「" + name + "」が見つかりません"),
              std::string::npos)
        << said;
}

// The saved workbook read back by xlrd: per sheet, its texts joined by "|".
std::vector<std::string> SheetTexts(const std::filesystem::path &book)
{
    const std::string script = "import sys, xlrd\n"
                               "b = xlrd.open_workbook(sys.argv[1])\n"
                               "for s in b.sheets():\n"
                               "    print('|'.join(str(s.cell_value(r, c)) for r in range(s.nrows)"
                               " for c in range(s.ncols) if s.cell_value(r, c) != ''))\n";
    std::istringstream lines(
        CommandOutput("/usr/bin/python3 -c \"" + script + "\" '" + book.string() + "' 2>&1"));
    std::vector<std::string> sheets;
    std::string line;
    while (std::getline(lines, line))
        sheets.push_back(line);
    return sheets;
}

// The workbook as the program saves it: the review window's save key, its question answered and
// the save dialog given `saved`; the messages the save showed.
std::vector<std::string> SaveFromReviewWindow(const PrintTarget &target, const std::filesystem::path &saved)
{
    ReviewServices services;
    services.chooseSaveFile = [&](QWidget *, const std::string &, const std::string &) {
        return std::optional<std::string>(saved.string());
    };
    std::vector<std::string> texts;
    ui::ScopedMsgBoxResponder answer([&](const ui::MsgBoxCall &call) {
        texts.push_back(call.text);
        return ui::vbOK;
    });
    ui::ScopedModalResponder modal(
        [](QDialog &window) { dynamic_cast<frmReview &>(window).Toolbar1->Click("HOZON"); });
    ShowReviewWindow(target, services, nullptr);
    return texts;
}

// The picture store of a saved book read from outside: how many pictures it holds, the picture
// objects of each sheet, and for each of `files` how many store entries hold its bytes.
std::string OutsidePictures(const std::filesystem::path &book,
                            const std::vector<std::filesystem::path> &files)
{
    const std::string script = "import sys\n"
                               "sys.path.insert(0, sys.argv[1])\n"
                               "import check_pictures as p\n"
                               "store, objects = p.outside_pictures(sys.argv[2])\n"
                               "print(len(store), objects)\n"
                               "print(' '.join(str(sum(1 for e in store if open(f, 'rb').read() in e))"
                               " for f in sys.argv[3:]))\n";
    std::string command =
        "/usr/bin/python3 -c \"" + script + "\" '" KESMAR_SOURCE_DIR "/tests/tools' '" + book.string() + "'";
    for (const auto &file : files)
        command += " '" + file.string() + "'";
    return CommandOutput(command + " 2>&1");
}

bool HaveLibreOffice()
{
    return LibreOfficeInstalled() && std::system("command -v pdfimages >/dev/null 2>&1") == 0;
}

TEST_F(LedgerOutside, TheSavedWorkbookOfEitherRoadHasASheetPerPageWithItsValues)
{
    if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
        GTEST_SKIP() << "xlrd is not installed";
    if (!AutomationRegistered())
        GTEST_SKIP() << "the spreadsheet application's objects are not registered in this build";
    struct Case {
        bool quick;
        std::vector<std::vector<int>> pages; // the photographs (pno) of each saved sheet
    };
    const Case cases[] = {{false, {{1, 2, 3}, {4, 5, 6}, {7}}}, {true, {{4, 6}}}};
    for (const Case &c : cases) {
        PrintTarget target;
        target.QuickPrint = c.quick;
        target.Constructor = Constructor;
        target.Work = Work;
        target.ByNumbers = !c.quick;
        target.SnoText = target.KnoText = "1";
        target.QuickPrintFiles = {"写真4.jpg", "", "写真6.jpg"};
        const auto saved = root_ / (c.quick ? "quick" : "ledger");
        EXPECT_EQ(SaveFromReviewWindow(target, saved),
                  (std::vector<std::string>{"保存してもよろしいですか？", "保存しました"}));
        const auto sheets = SheetTexts(saved.string() + ".xls");
        ASSERT_EQ(sheets.size(), c.pages.size()) << (sheets.empty() ? "" : sheets[0]);
        std::vector<int> photographs;
        for (std::size_t page = 0; page < sheets.size(); ++page) {
            photographs.push_back(static_cast<int>(c.pages[page].size()));
            const std::string text = WithoutSpaces(sheets[page]);
            EXPECT_NE(text.find("施工者名:山田建設"), std::string::npos) << page;
            for (int pno : c.pages[page]) {
                const std::string file = "写真" + std::to_string(pno) + ".jpg";
                for (const std::string &piece :
                     pno == 5
                         ? std::vector<std::string>{}
                         : std::vector<std::string>{"工種" + std::to_string(pno), "値" + std::to_string(pno),
                                                    file, FileDate(file), Constructor}) {
                    EXPECT_NE(text.find(piece), std::string::npos) << "sheet " << page << ": " << piece;
                }
            }
        }
        // Every photograph of the page is on its sheet, each a picture of its own file's bytes
        // (the fixture's photographs differ), held once.
        int total = 0;
        std::ostringstream expected;
        for (std::size_t k = 0; k < photographs.size(); ++k) {
            expected << (k ? ", " : "[") << photographs[k];
            total += photographs[k];
        }
        expected << "]\n";
        std::vector<std::filesystem::path> files;
        for (const auto &page : c.pages)
            for (int pno : page) {
                files.push_back(work_ / ("写真" + std::to_string(pno) + ".jpg"));
                expected << (files.size() > 1 ? " " : "") << 1;
            }
        expected << "\n";
        EXPECT_EQ(OutsidePictures(saved.string() + ".xls", files),
                  std::to_string(total) + " " + expected.str());
    }
}

// An item with a TAB in it, as the detail window keeps what is pasted into it, prints with the
// text on both sides of the TAB; the saved workbook holds it with its TAB and prints it so too.
TEST_F(LedgerOutside, AnItemWithATabPrintsAndIsSavedWithIt)
{
    if (!HaveQueue())
        GTEST_SKIP() << "no cups-pdf queue or poppler tools";
    if (!CanvasTakesPictures(work_ / "写真1.jpg"))
        GTEST_SKIP() << "the canvas of this build draws no picture objects";
    common.PhotoDb->Execute("update 写真詳細DT set 項目6 = ? where ファイル名 = ?",
                            {std::string("左\t右"), std::string("写真1.jpg")});
    const auto pdf = PrintFromReviewWindow(WholeLedger());
    ASSERT_FALSE(pdf.empty());
    EXPECT_NE(WithoutSpaces(printedjobs::PdfText(pdf, 1)).find("左右"), std::string::npos);

    if (!AutomationRegistered())
        GTEST_SKIP() << "the spreadsheet application's objects are not registered in this build";
    const auto saved = root_ / "ledger";
    EXPECT_EQ(SaveFromReviewWindow(WholeLedger(), saved),
              (std::vector<std::string>{"保存してもよろしいですか？", "保存しました"}));
    const std::string book = saved.string() + ".xls", tools = KESMAR_BINARY_DIR "/tools/";
    EXPECT_NE(CommandOutput("'" + tools + "xlsdump/xlsdump' '" + book + "'").find(" 左\t右\n"),
              std::string::npos);
    const auto printed = root_ / "saved.pdf";
    ASSERT_EQ(CommandOutput("'" + tools + "xlsview/xlsview' --pdf '" + printed.string() + "' '" + book +
                            "' >/dev/null 2>&1; echo $?"),
              "0\n");
    EXPECT_NE(WithoutSpaces(printedjobs::PdfText(printed, 1)).find("左右"), std::string::npos);
}

// A ledger of five full pages, each photograph a JPEG of its own, saved as the program saves it:
// the book holds each file's bytes once and three pictures a sheet; LibreOffice reads the values
// of every sheet and prints each page with its three photographs.
TEST_F(LedgerOutside, EveryPhotographOfTheSavedLedgerIsOnItsPageWhereLibreOfficeReadsIt)
{
    if (!AutomationRegistered())
        GTEST_SKIP() << "the spreadsheet application's objects are not registered in this build";
    if (!HaveLibreOffice())
        GTEST_SKIP() << "LibreOffice or poppler's tools are not installed";
    constexpr int kPhotographs = 15;
    std::vector<std::filesystem::path> files;
    for (int pno = 1; pno <= kPhotographs; ++pno) {
        const std::string file = "写真" + std::to_string(pno) + ".jpg";
        const std::vector<std::uint8_t> jpeg = MakeJpegOf(640, 480, 75, [&](int y, unsigned char *row) {
            for (int x = 0; x < 640; ++x) {
                row[x * 3] = static_cast<unsigned char>(pno * 16);
                row[x * 3 + 1] = static_cast<unsigned char>(x * 255 / 640);
                row[x * 3 + 2] = static_cast<unsigned char>(y * 255 / 480);
            }
        });
        files.push_back(work_ / file);
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
        if (pno > 7) {
            AddLedgerSlot(1, 1, pno, file);
            common.PhotoDb->Execute("insert into 写真詳細DT values(1,1,?,'','','','','',?,'',?)",
                                    {file, "工種" + std::to_string(pno), "値" + std::to_string(pno)});
        }
    }
    PrintTarget target;
    target.Constructor = Constructor;
    target.Work = Work;
    target.ByNumbers = true;
    target.SnoText = target.KnoText = "1";
    const std::filesystem::path folder = root_ / "saved";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(SaveFromReviewWindow(target, folder / "ledger"),
              (std::vector<std::string>{"保存してもよろしいですか？", "保存しました"}));
    const std::filesystem::path book = folder / "ledger.xls";
    ASSERT_TRUE(std::filesystem::exists(book));
    EXPECT_EQ(OutsidePictures(book, files), "15 [3, 3, 3, 3, 3]\n1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");

    // Every sheet as CSV, one file each.
    ASSERT_TRUE(ConvertWithLibreOffice(
        folder, {"ledger.xls"},
        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"));
    const char *sheetNames[] = {"台帳", "台帳 (2)", "台帳 (3)", "台帳 (4)", "台帳 (5)"};
    for (int page = 0; page < 5; ++page) {
        std::ifstream in(folder / ("ledger-" + std::string(sheetNames[page]) + ".csv"));
        const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(csv.empty()) << sheetNames[page];
        for (int pno = page * 3 + 1; pno <= page * 3 + 3; ++pno) {
            // Photograph 5 has no detail row: its items are empty.
            const std::vector<std::string> pieces =
                pno == 5 ? std::vector<std::string>{}
                         : std::vector<std::string>{"写真" + std::to_string(pno) + ".jpg",
                                                    "工種" + std::to_string(pno), "値" + std::to_string(pno)};
            for (const std::string &piece : pieces) {
                EXPECT_NE(csv.find(piece), std::string::npos) << sheetNames[page] << ": " << piece;
            }
        }
    }
    // Printed, a page per sheet, each with its three photographs.
    ASSERT_TRUE(ConvertWithLibreOffice(folder, {"ledger.xls"}, "pdf"));
    const std::filesystem::path pdf = folder / "ledger.pdf";
    ASSERT_EQ(printedjobs::PdfPages(pdf), 5);
    EXPECT_EQ(PicturesPerPage(pdf, 5), std::vector<int>(5, 3));
}

} // namespace

namespace
{

// The sizes in millimetres, as pdfimages lists them, of the pictures on `page` of the PDF.
std::vector<std::pair<double, double>> PictureSizes(const std::filesystem::path &pdf, int page)
{
    std::vector<std::pair<double, double>> sizes;
    std::istringstream lines(CommandOutput("pdfimages -list -f " + std::to_string(page) + " -l " +
                                           std::to_string(page) + " '" + pdf.string() + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        if (f.size() < 14 || f[2] != "image")
            continue;
        sizes.emplace_back(std::atof(f[3].c_str()) / std::atof(f[12].c_str()) * 25.4,
                           std::atof(f[4].c_str()) / std::atof(f[13].c_str()) * 25.4);
    }
    return sizes;
}

// The template prints its sheets at 83 %: a saved photograph, part of the sheet, with them.
constexpr double kTemplateScale = 0.83;
// LibreOffice lays the saved page out by its own rules: its rows stand at their heights where
// the report engine draws them a twenty-fifth lower, so a band of the page may lie up to a
// centimetre lower at the page's foot.
constexpr int kSavedBand = 32;
constexpr int kSavedDrift = 48;
// Glyphs of two text engines and lines of two drawing codes differ a little; a photograph lying
// over the caption column beside it, or the page a centimetre aside, differs several times more.
constexpr double kSavedLimit = 0.05;

// The saved ledger as another spreadsheet program prints it (LibreOffice, with the template's
// faces drawn by the IPA faces, as the program draws them) looks like the page the program
// prints: each photograph inside its cell, every caption beside it visible.
TEST_F(LedgerOutside, ASavedLedgerPrintsElsewhereAsTheProgramPrintsIt)
{
    if (!HaveQueue() || !HaveLibreOffice() || std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cups-pdf queue, LibreOffice or poppler tools";
    if (!AutomationRegistered())
        GTEST_SKIP() << "the spreadsheet application's objects are not registered in this build";
    const std::filesystem::path folder = root_ / "saved-page";
    std::filesystem::create_directories(folder);
    const auto printed = PrintFromReviewWindow(WholeLedger());
    ASSERT_FALSE(printed.empty());
    std::filesystem::copy_file(printed, folder / "printed.pdf");
    EXPECT_EQ(SaveFromReviewWindow(WholeLedger(), folder / "ledger"),
              (std::vector<std::string>{"保存してもよろしいですか？", "保存しました"}));
    ASSERT_TRUE(ConvertWithLibreOffice(folder, {"ledger.xls"}, "pdf"));
    const std::filesystem::path elsewhere = folder / "ledger.pdf";
    ASSERT_EQ(printedjobs::PdfPages(elsewhere), 3);
    EXPECT_EQ(PicturesPerPage(elsewhere, 3), (std::vector<int>{3, 3, 1}));
    for (int page = 1; page <= 3; ++page)
        for (const auto &[width, height] : PictureSizes(elsewhere, page)) {
            std::printf("page %d: a picture of %.1f x %.1f mm\n", page, width, height);
            EXPECT_NEAR(width, SavedPhotoWidth * kTemplateScale, 1.0) << page;
            EXPECT_NEAR(height, SavedPhotoHeight * kTemplateScale, 1.0) << page;
        }

    const auto ours = Rasterise(folder / "printed.pdf", "printed", 100, 1, 1);
    const auto theirs = Rasterise(elsewhere, "elsewhere", 100, 1, 1);
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    Grey a, b;
    ASSERT_TRUE(ReadPgm(ours[0], a));
    ASSERT_TRUE(ReadPgm(theirs[0], b));
    Crop(a, std::min(a.width, b.width), std::min(a.height, b.height));
    Crop(b, a.width, a.height);
    Grey difference, unused;
    const double share = CompareInk(a, b, difference, kSavedBand, kSavedDrift);
    Grey blank = a;
    std::fill(blank.pixels.begin(), blank.pixels.end(), 255);
    const double blankShare = CompareInk(blank, b, unused, kSavedBand, kSavedDrift);
    const double asideShare = CompareInk(MovedRight(a, 39), b, unused, kSavedBand, kSavedDrift);
    std::printf("saved page printed by LibreOffice: %.4f of the ink differs from the program's printed "
                "page (blank %.4f, a centimetre aside %.4f)\n",
                share, blankShare, asideShare);
    EXPECT_GT(blankShare, 3 * kSavedLimit);
    EXPECT_GT(asideShare, kSavedLimit);
    EXPECT_LT(share, kSavedLimit);
    if (share >= kSavedLimit || std::getenv("KESMAR_KEEP_PAGES")) {
        const std::filesystem::path kept =
            std::filesystem::path(KESMAR_BINARY_DIR) / "Testing" / "saved-page";
        std::filesystem::create_directories(kept);
        WritePgm(kept / "printed.pgm", a);
        WritePgm(kept / "elsewhere.pgm", b);
        WritePgm(kept / "difference.pgm", difference);
        std::printf("pictures kept in %s\n", kept.c_str());
    }
}

} // namespace
