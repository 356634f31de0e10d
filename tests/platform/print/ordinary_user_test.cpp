// An ordinary user gets from the print layer what root gets: the printers and the default one, each
// shared test queue's papers, resolutions, forms, colour and sides, settings, margins and state, and
// a page printed, through the machine's scheduler on its socket and reached by name over TCP. Root
// passes every file mode (the scheduler's own copy of a queue's PPD among them) and the scheduler
// trusts root on its socket: neither is an ordinary user's road.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/print/PrintJob.h"
#include "platform/print/print.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PrintedJobs.h"

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

const char *const kSharedQueues[] = {"PDF", "PDF-MARGINS", "PDF-REFUSING", "PDF-STOPPED"};
// The answer lines a child run writes among its test's output.
const std::string kAnswer = "ANSWER: ";

std::string PaperText(const print::Paper &p)
{
    return std::to_string(p.number) + " " + p.name + " " + std::to_string(p.width) + "x" +
           std::to_string(p.length);
}

// The first word's box on the first page as pdftotext places it, in whole points.
std::string WordPlace(const std::filesystem::path &pdf, const std::string &word)
{
    std::istringstream lines(CommandOutput("pdftotext -bbox -f 1 -l 1 '" + pdf.string() + "' - 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line))
        if (line.find(">" + word + "<") != std::string::npos) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                            &y0, &x1, &y1) == 4)
                return std::to_string(int(x0 + 0.5)) + "," + std::to_string(int(y0 + 0.5));
        }
    return "no word";
}

// A page with one word on it, printed on PDF-MARGINS (whose A4 paper has margins of its own), as it
// came out.
std::string PrintedPage()
{
    print::JobResult opened;
    const auto job = print::NewCupsJobBackend()->Open("PDF-MARGINS", 72, 72, opened);
    if (!job)
        return "not opened: " + opened.message;
    print::PrinterSettings settings;
    settings.paperSize = 9;
    settings.fields = print::kFieldPaperSize | print::kFieldOrientation;
    if (const print::JobResult started = job->StartDocument("every-user", settings); !started)
        return "not started: " + started.message;
    job->StartPage();
    const gdi::FontHandle font = gdi::Font::Get({"ＭＳ ゴシック", 12.0});
    std::vector<gdi::GlyphPosition> glyphs;
    double at = 100;
    for (const char c : std::string("EveryUser")) {
        const gdi::Font::Glyph g = font->GlyphOf(char32_t(c));
        glyphs.push_back({g.index, int(at), 100});
        at += g.advance;
    }
    job->Page().DrawGlyphs(font, gdi::RgbColour(0, 0, 0), glyphs);
    job->EndPage();
    if (const print::JobResult ended = job->EndDocument(); !ended)
        return "not sent: " + ended.message;
    const std::filesystem::path pdf = printedjobs::JobPdf(job->JobId());
    if (pdf.empty())
        return "no PDF of job " + std::to_string(job->JobId());
    const auto [width, height] = printedjobs::PdfPageSize(pdf, 1);
    const std::string page = std::to_string(printedjobs::PdfPages(pdf)) + " page(s) " +
                             std::to_string(width) + "x" + std::to_string(height) + " word at " +
                             WordPlace(pdf, "EveryUser");
    std::filesystem::remove(pdf);
    return page;
}

// What the layer answers of the shared queues, a fact a line.
std::vector<std::string> Answers()
{
    std::vector<std::string> facts;
    const std::vector<std::string> printers = print::Printers();
    for (const char *queue : kSharedQueues)
        facts.push_back(
            std::string("listed ") + queue + " " +
            (std::find(printers.begin(), printers.end(), queue) != printers.end() ? "yes" : "no"));
    facts.push_back("default " + print::DefaultPrinter());
    for (const std::string queue : {"PDF", "PDF-MARGINS"}) {
        std::vector<print::Paper> papers;
        std::string line = queue + " papers";
        facts.push_back(queue + " has papers " + (print::Papers(queue, papers) ? "yes" : "no"));
        for (const print::Paper &p : papers)
            line += "; " + PaperText(p);
        facts.push_back(line);
        std::vector<int> dpi;
        print::Resolutions(queue, dpi);
        line = queue + " resolutions";
        for (const int d : dpi)
            line += " " + std::to_string(d);
        facts.push_back(line);
        std::vector<std::string> forms;
        print::Forms(queue, forms);
        facts.push_back(queue + " forms " + std::to_string(forms.size()));
        print::PrinterCapabilities can;
        print::Capabilities(queue, can);
        facts.push_back(queue + " colour " + std::to_string(can.colour) + " duplex " +
                        std::to_string(can.duplex) + " smallest " + PaperText(can.smallest) + " largest " +
                        PaperText(can.largest));
        print::PrinterSettings s;
        print::CurrentSettings(queue, s);
        facts.push_back(queue + " settings paper " + std::to_string(s.paperSize) + " colour " +
                        std::to_string(s.color) + " duplex " + std::to_string(s.duplex) + " quality " +
                        std::to_string(s.printQuality));
        for (const int orientation : {1, 2}) {
            print::PrinterSettings a4;
            a4.paperSize = 9;
            a4.orientation = std::int16_t(orientation);
            print::PaperMargins m;
            const bool known = print::UnprintableMargins(queue, a4, m);
            facts.push_back(queue + " margins " + std::to_string(orientation) + " " + std::to_string(known) +
                            " " + std::to_string(m.left) + " " + std::to_string(m.top) + " " +
                            std::to_string(m.right) + " " + std::to_string(m.bottom));
        }
        // Its state aside: other tests print on the shared queues meanwhile.
        print::QueueFacts queueFacts;
        facts.push_back(queue + " facts " + (print::FactsOfQueue(queue, queueFacts) ? "yes " : "no ") +
                        queueFacts.type + " | " + queueFacts.location + " | " + queueFacts.comment);
    }
    facts.push_back(std::string("PDF-STOPPED stopped ") +
                    (print::QueueStopped("PDF-STOPPED") ? "yes" : "no"));
    facts.push_back("printed " + PrintedPage());
    return facts;
}

} // namespace

// The child of the test below, run as the ordinary user: its answers, one a line, among its output.
TEST(PrintForEveryUser, GivesItsAnswers)
{
    if (!std::getenv("KESMAR_PRINT_ANSWERS"))
        GTEST_SKIP() << "run by the test of an ordinary user's answers as its child";
    for (const std::string &fact : Answers())
        std::printf("%s%s\n", kAnswer.c_str(), fact.c_str());
}

TEST(PrintForEveryUser, AnOrdinaryUserGetsWhatRootGets)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "compares root's answers with an ordinary user's: run as root";
    if (std::getenv("KESMAR_NO_PRINT_SERVICE"))
        GTEST_SKIP() << "runs with the machine's print service";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const std::string server : {"", "localhost"}) {
        SCOPED_TRACE(server.empty() ? "the scheduler's socket" : server);
        // Root's, on a thread of its own whose print service is the one asked of the user.
        std::vector<std::string> roots;
        std::thread([&] {
            cupsSetServer(server.empty() ? nullptr : server.c_str());
            roots = Answers();
        }).join();
        const std::string output =
            CommandOutput((server.empty() ? std::string() : "CUPS_SERVER=" + server + " ") +
                          "KESMAR_PRINT_ANSWERS=1 '" + KESMAR_SOURCE_DIR + "/tests/as-user' '" + self +
                          "' --gtest_filter=PrintForEveryUser.GivesItsAnswers 2>&1");
        std::vector<std::string> users;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(kAnswer, 0) == 0)
                users.push_back(line.substr(kAnswer.size()));
        ASSERT_FALSE(users.empty()) << output;
        EXPECT_EQ(users, roots);
        // What both see is what the queues are.
        EXPECT_NE(std::find(roots.begin(), roots.end(), "listed PDF yes"), roots.end());
        EXPECT_NE(std::find(roots.begin(), roots.end(), "PDF-MARGINS margins 1 1 635 847 1270 423"),
                  roots.end());
        EXPECT_NE(std::find(roots.begin(), roots.end(), "printed 1 page(s) 595x842 word at 118,125"),
                  roots.end());
    }
}

} // namespace KESMAR_UNITY_ID
