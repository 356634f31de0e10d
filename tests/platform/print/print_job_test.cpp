// Print jobs through CUPS on the cups-pdf queues: what arrives is found by its job number and read
// with pdfinfo and pdftotext; and the steps' answers when the queue refuses or is not there.
#include <gtest/gtest.h>

#include "platform/print/PrintJob.h"
#include "platform/win/win.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/PrintedJobs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

bool HavePdfQueueForJobs()
{
    return !std::getenv("KESMAR_NO_PRINT_SERVICE") && QueueThere("PDF");
}

void DrawAsciiText(gdi::Canvas &canvas, const std::string &ascii, int x, int y, int dpi)
{
    const gdi::FontHandle font = gdi::Font::Get({"ＭＳ ゴシック", 12.0 * dpi / 72});
    std::vector<gdi::GlyphPosition> glyphs;
    double at = x;
    for (char c : ascii) {
        const gdi::Font::Glyph g = font->GlyphOf(char32_t(c));
        glyphs.push_back({g.index, int(at), y});
        at += g.advance;
    }
    canvas.DrawGlyphs(font, gdi::RgbColour(0, 0, 0), glyphs);
}

print::PrinterSettings JobPaper(int number, int width, int length, int orientation)
{
    print::PrinterSettings s;
    s.paperSize = std::int16_t(number);
    s.paperWidth = std::int16_t(width);
    s.paperLength = std::int16_t(length);
    s.orientation = std::int16_t(orientation);
    s.fields = print::kFieldPaperSize | print::kFieldPaperWidth | print::kFieldPaperLength |
               print::kFieldOrientation;
    return s;
}

} // namespace

// Each paper arrives as the job's pages of the queue's size of it (a landscape page as the paper
// turned: upright, its text running up the page), titled with the document name, with the texts
// drawn on them.
TEST(PrintJobOutside, PagesArriveWithTheirPaperTitleAndTexts)
{
    if (!HavePdfQueueForJobs())
        GTEST_SKIP() << "no cups-pdf queue";
    struct Case {
        const char *name;
        print::PrinterSettings settings;
        std::pair<int, int> points;
        bool sideways;
    } cases[] = {
        {"job-a4-portrait", JobPaper(9, 2100, 2970, 1), {595, 842}, false},
        {"job-a4-landscape", JobPaper(9, 2100, 2970, 2), {595, 842}, true},
        // 182 x 257 mm; the queue's paper of that name is 518 x 727 points.
        {"job-b5-jis", JobPaper(13, 1820, 2570, 1), {516, 729}, false},
    };
    // The pages wait in a file of the engine's private folder, which only the user may read,
    // until the job is sent; nothing goes to the shared temporary folder.
    const TempFolder temp, engineTemp;
    const ScopedEnv tmpdir("TMPDIR", temp.path().string());
    const ScopedEnv engineFolder("SHELTRA_TEMP_DIR", engineTemp.path().string());
    const auto documents = [&] {
        std::vector<std::filesystem::path> files;
        for (const auto &entry : std::filesystem::directory_iterator(engineTemp.path()))
            if (entry.path().extension() != ".lock")
                files.push_back(entry.path());
        return files;
    };
    const auto backend = print::NewCupsJobBackend();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        print::JobResult opened;
        const auto job = backend->Open("PDF", 300, 300, opened);
        ASSERT_TRUE(job) << opened.message;
        ASSERT_TRUE(job->StartDocument(c.name, c.settings));
        for (int page = 1; page <= 2; ++page) {
            ASSERT_TRUE(job->StartPage());
            DrawAsciiText(job->Page(), "Page" + std::to_string(page) + "of" + c.name, 100, 100, 300);
            ASSERT_TRUE(job->EndPage());
        }
        const std::vector<std::filesystem::path> waiting = documents();
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(std::filesystem::status(waiting[0]).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
        const print::JobResult ended = job->EndDocument();
        ASSERT_TRUE(ended) << ended.message;
        EXPECT_TRUE(documents().empty()) << "the pages' file is deleted once sent";
        const auto pdf = printedjobs::JobPdf(job->JobId());
        ASSERT_FALSE(pdf.empty()) << "job " << job->JobId();
        EXPECT_NE(printedjobs::PdfInfo(pdf).find(c.name), std::string::npos);
        ASSERT_EQ(printedjobs::PdfPages(pdf), 2);
        for (int page = 1; page <= 2; ++page) {
            const auto [w, h] = printedjobs::PdfPageSize(pdf, page);
            EXPECT_NEAR(w, c.points.first, 3);
            EXPECT_NEAR(h, c.points.second, 3);
            const std::string text = "Page" + std::to_string(page) + "of" + c.name;
            EXPECT_NE(printedjobs::PdfText(pdf, page).find(text), std::string::npos);
            const auto [boxWidth, boxHeight] = printedjobs::PdfWordBox(pdf, page, text);
            EXPECT_EQ(boxHeight > boxWidth, c.sideways) << boxWidth << " x " << boxHeight;
        }
    }
}

// On a queue whose A4 paper has margins (left 18, top 24 points) a page is drawn from the
// printable corner, as on a printer's device context.
TEST(PrintJobOutside, APageStartsAtThePrintableCorner)
{
    if (!HavePdfQueueForJobs() || !QueueThere("PDF-MARGINS"))
        GTEST_SKIP() << "no cups-pdf queue with margins";
    const auto backend = print::NewCupsJobBackend();
    print::JobResult opened;
    const auto job = backend->Open("PDF-MARGINS", 72, 72, opened);
    ASSERT_TRUE(job) << opened.message;
    ASSERT_TRUE(job->StartDocument("job-margins", JobPaper(9, 2100, 2970, 1)));
    ASSERT_TRUE(job->StartPage());
    job->Page().FillRect({0, 0, 20, 20}, gdi::Brush::Solid(0), {});
    ASSERT_TRUE(job->EndPage());
    ASSERT_TRUE(job->EndDocument());
    const auto pdf = printedjobs::JobPdf(job->JobId());
    ASSERT_FALSE(pdf.empty());
    const std::string pgm = CommandOutput("pdftoppm -r 72 -gray -f 1 -l 1 '" + pdf.string() + "'");
    int width = 0, height = 0, max = 0, used = 0;
    std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &max, &used);
    ASSERT_GT(width, 100);
    const auto grey = [&](int x, int y) {
        return int(std::uint8_t(pgm.at(std::size_t(used + 1 + y * width + x))));
    };
    EXPECT_GT(grey(10, 10), 200) << "the paper's corner is left alone";
    EXPECT_LT(grey(18 + 10, 24 + 10), 60) << "the printable corner is the origin";
    EXPECT_GT(grey(18 + 30, 24 + 10), 200);
}

// Steps out of order fail and change nothing; an aborted job sends nothing.
TEST(PrintJobOutside, StepsOutOfOrderFailAndAbortSendsNothing)
{
    if (!HavePdfQueueForJobs())
        GTEST_SKIP() << "no cups-pdf queue";
    const auto backend = print::NewCupsJobBackend();
    print::JobResult opened;
    const auto job = backend->Open("PDF", 150, 150, opened);
    ASSERT_TRUE(job);
    EXPECT_FALSE(job->StartPage());
    EXPECT_FALSE(job->EndPage());
    EXPECT_FALSE(job->EndDocument());
    ASSERT_TRUE(job->StartDocument("job-aborted", JobPaper(9, 2100, 2970, 1)));
    EXPECT_FALSE(job->StartDocument("again", JobPaper(9, 2100, 2970, 1)));
    ASSERT_TRUE(job->StartPage());
    EXPECT_FALSE(job->EndDocument()); // a page is open
    const int id = job->JobId();
    EXPECT_GT(id, 0);
    job->Abort();
    // The queue takes jobs in turn: once a later job's PDF is there, the withdrawn one would be too.
    const auto later = backend->Open("PDF", 150, 150, opened);
    ASSERT_TRUE(later->StartDocument("job-after-aborted", JobPaper(9, 2100, 2970, 1)));
    ASSERT_TRUE(later->StartPage());
    ASSERT_TRUE(later->EndPage());
    ASSERT_TRUE(later->EndDocument());
    ASSERT_FALSE(printedjobs::JobPdf(later->JobId()).empty());
    const auto pdfs = CommandOutput("ls \"$HOME/PDF\" /var/spool/cups-pdf/ANONYMOUS 2>/dev/null");
    EXPECT_EQ(pdfs.find("-job_" + std::to_string(id) + ".pdf"), std::string::npos);
}

// A queue that refuses jobs refuses the document's start with the scheduler's reason after
// words in Japanese naming the queue; a queue that is not there cannot be opened, and says so.
TEST(PrintJobOutside, RefusingAndMissingQueues)
{
    if (!HavePdfQueueForJobs())
        GTEST_SKIP() << "no cups-pdf queue";
    if (!QueueThere("PDF-REFUSING"))
        GTEST_SKIP() << "no refusing queue (scripts/cups-queue)";
    const auto backend = print::NewCupsJobBackend();
    print::JobResult opened;
    const auto job = backend->Open("PDF-REFUSING", 300, 300, opened);
    ASSERT_TRUE(job) << opened.message;
    const print::JobResult started = job->StartDocument("refused", JobPaper(9, 2100, 2970, 1));
    EXPECT_FALSE(started);
    EXPECT_NE(started.status, 0);
    const std::string refused = "プリンタ「PDF-REFUSING」が印刷を受け付けません: ";
    EXPECT_EQ(started.message.rfind(refused, 0), 0u) << started.message;
    EXPECT_GT(started.message.size(), refused.size()) << "the scheduler's reason follows";
    EXPECT_EQ(job->JobId(), 0);

    EXPECT_EQ(backend->Open("NO-SUCH-QUEUE", 300, 300, opened), nullptr);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.status, 0);
    EXPECT_EQ(opened.message.rfind("プリンタ「NO-SUCH-QUEUE」が見つかりません", 0), 0u) << opened.message;
}

// A queue that turns jobs away, or is stopped, is said to be so in the words its administrator
// gave, not the scheduler's general ones.
TEST(PrintJobQueue, AQueueTurnedAwayOrStoppedSaysWhatItsAdministratorSaid)
{
    OwnQueue refusing, stopped;
    if (!refusing.Made() || !stopped.Made())
        GTEST_SKIP() << "no queue of the test's own can be made here";
    ASSERT_TRUE(refusing.Refuse("toner out, Sato will change it"));
    ASSERT_TRUE(stopped.Stop("paper jam in tray 2"));
    const auto backend = print::NewCupsJobBackend();
    print::JobResult opened;
    const auto job = backend->Open(refusing.Name(), 300, 300, opened);
    ASSERT_TRUE(job) << opened.message;
    const print::JobResult started = job->StartDocument("refused", JobPaper(9, 2100, 2970, 1));
    EXPECT_FALSE(started);
    EXPECT_EQ(started.message,
              "プリンタ「" + refusing.Name() + "」が印刷を受け付けません: toner out, Sato will change it");
    EXPECT_FALSE(print::QueueStopped(refusing.Name()));

    EXPECT_TRUE(print::QueueStopped(stopped.Name()));
    EXPECT_EQ(print::QueueStateMessage(stopped.Name()), "paper jam in tray 2");
    EXPECT_EQ(print::QueueStateMessage("NO-SUCH-QUEUE"), "");
}

// Pages that cannot be written whole into the engine's folder (a full disk; here the process's
// file-size limit) stop the print at its end: the failure names the folder and the system's
// reason, and nothing is sent for the queue to blame, whole or cut short.
TEST(PrintJobQueue, PagesThatCannotBeWrittenNameTheFolderAndWhy)
{
    OwnQueue queue;
    if (!queue.Made())
        GTEST_SKIP() << "no queue of the test's own can be made here";
    ASSERT_TRUE(queue.Stop("held by a test")); // whatever is sent waits there, to be seen
    const TempFolder engineTemp;
    const ScopedEnv engineFolder("SHELTRA_TEMP_DIR", engineTemp.path().string());
    const auto backend = print::NewCupsJobBackend();
    print::JobResult opened;
    const auto job = backend->Open(queue.Name(), 300, 300, opened);
    ASSERT_TRUE(job) << opened.message;
    ASSERT_TRUE(job->StartDocument("cut-short", JobPaper(9, 2100, 2970, 1)));

    print::JobResult ended;
    {
        const FileSizeLimit limit(4096);
        for (int page = 1; page <= 3 && job->StartPage(); ++page) {
            DrawAsciiText(job->Page(), "Page" + std::to_string(page) + "of a print cut short", 100, 100, 300);
            job->EndPage();
        }
        ended = job->EndDocument();
    }
    EXPECT_FALSE(ended);
    EXPECT_EQ(ended.status, EFBIG);
    EXPECT_EQ(ended.message, "一時ファイルのフォルダ「" + engineTemp.path().string() +
                                 "」に印刷するページを書き出せませんでした: " + std::strerror(EFBIG));
    EXPECT_EQ(queue.Jobs(), std::vector<int>{}) << "a job was left on the queue";
}

// Every job the scheduler gives a number is noted with its queue in the file KESMAR_PRINT_JOB_LOG
// names, so that a test reads back the jobs it sent and no one else's; a refused job has none.
TEST(PrintJobOutside, EachJobIsNotedByItsNumberAndQueue)
{
    if (!HavePdfQueueForJobs())
        GTEST_SKIP() << "no cups-pdf queue";
    printedjobs::SentJobs sent;
    const auto backend = print::NewCupsJobBackend();
    print::JobResult opened;
    const auto job = backend->Open("PDF", 150, 150, opened);
    ASSERT_TRUE(job) << opened.message;
    ASSERT_TRUE(job->StartDocument("job-noted", JobPaper(9, 2100, 2970, 1)));
    ASSERT_TRUE(job->StartPage());
    ASSERT_TRUE(job->EndPage());
    ASSERT_TRUE(job->EndDocument());
    if (const auto refused = backend->Open("PDF-REFUSING", 150, 150, opened)) {
        EXPECT_FALSE(refused->StartDocument("job-refused", JobPaper(9, 2100, 2970, 1)));
    }
    const std::vector<printedjobs::Job> jobs = sent.Take();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, job->JobId());
    EXPECT_EQ(jobs[0].queue, "PDF");
    EXPECT_TRUE(sent.Take().empty()) << "a job is taken once";
}

// The child of the killed print below: a job with a page drawn, held until the process is killed.
TEST(PrintJobHeld, UntilKilled)
{
    if (!std::getenv("KESMAR_HOLD_PRINT_JOB"))
        GTEST_SKIP() << "run by the killed print's test as its child";
    const auto backend = print::NewCupsJobBackend();
    print::JobResult opened;
    const auto job = backend->Open("PDF", 150, 150, opened);
    ASSERT_TRUE(job) << opened.message;
    ASSERT_TRUE(job->StartDocument("killed", JobPaper(9, 2100, 2970, 1)));
    ASSERT_TRUE(job->StartPage());
    DrawAsciiText(job->Page(), "killed", 100, 100, 150);
    ASSERT_TRUE(job->EndPage());
    std::printf("held job %d\n", job->JobId());
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// A print killed half way leaves its pages where the engine's start-up clean-up finds them: once
// the engine starts again nothing of it is left in the temporary folder.
TEST(PrintJobOutside, AKilledPrintLeavesNothingOnceTheEngineStartsAgain)
{
    if (!HavePdfQueueForJobs())
        GTEST_SKIP() << "no cups-pdf queue";
    const TempFolder temp;
    const ScopedEnv tmpdir("TMPDIR", temp.path().string());
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnv engineFolder("SHELTRA_TEMP_DIR", std::nullopt);
    const ScopedEnv child("KESMAR_HOLD_PRINT_JOB", "1");
    // What is in the temporary folder besides the engine's own folder and its locks.
    const auto leftovers = [&] {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(temp.path()))
            if (entry.path().extension() != ".lock" &&
                entry.path().lexically_relative(temp.path()) != "sheltra-" + std::to_string(::getuid()))
                found.push_back(entry.path().lexically_relative(temp.path()).string());
        return found;
    };

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl("/proc/self/exe", "print_test", "--gtest_filter=PrintJobHeld.UntilKilled", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    FILE *lines = ::fdopen(out[0], "r");
    int held = 0;
    char line[256];
    while (held == 0 && std::fgets(line, sizeof line, lines))
        std::sscanf(line, "held job %d", &held);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::fclose(lines);
    ASSERT_GT(held, 0) << "the child held no job";
    std::system(("cancel " + std::to_string(held) + " 2>/dev/null").c_str());
    EXPECT_FALSE(leftovers().empty()) << "the print was killed before its pages were kept anywhere";

    win::JoinEngineUsers();
    win::LeaveEngineUsers();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Run with the print service pointed at nothing (libcups reads CUPS_SERVER once a process).
TEST(PrintJobNoService, NoQueueOpens)
{
    if (!std::getenv("KESMAR_NO_PRINT_SERVICE"))
        GTEST_SKIP() << "runs with the print service pointed at nothing";
    print::JobResult opened;
    EXPECT_EQ(print::NewCupsJobBackend()->Open("PDF", 300, 300, opened), nullptr);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.status, 0);
}

// What a job's own settings leave out comes from the dialog's last choice for that queue, and
// only for that queue.
TEST(PrintJobSettings, DialogChoiceFillsWhatTheSettingsLeaveOut)
{
    const TempFolder config;
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
    print::PrinterSettings chosen;
    chosen.copies = 3;
    chosen.collate = 1;
    chosen.duplex = 2;
    chosen.orientation = 2;
    chosen.fields =
        print::kFieldCopies | print::kFieldCollate | print::kFieldDuplex | print::kFieldOrientation;
    print::RememberDialogChoice("Q1", chosen);

    print::PrinterSettings own = JobPaper(9, 2100, 2970, 1);
    const print::PrinterSettings merged = print::EffectiveJobSettings("Q1", own);
    EXPECT_EQ(merged.orientation, 1); // the job's own field wins
    EXPECT_EQ(merged.copies, 3);
    EXPECT_EQ(merged.collate, 1);
    EXPECT_EQ(merged.duplex, 2);
    EXPECT_EQ(merged.fields, own.fields | print::kFieldCopies | print::kFieldCollate | print::kFieldDuplex);
    const print::PrinterSettings other = print::EffectiveJobSettings("Q2", own);
    EXPECT_EQ(other.fields, own.fields);
    EXPECT_EQ(other.copies, 1);
}
