// What bounds a question to a print service of the test's own (tests/support/PrintServiceStandIn.h):
// its deadline holds on a connection libcups makes anew inside its own call; an answer that flows is
// waited for as long as it moves, and one that trickles is not; one question that stays busy ends
// the action it belongs to; and a document the service stops taking ends the sending, the process
// going on.
#include <gtest/gtest.h>

#include "platform/print/PrintJob.h"
#include "platform/print/print.h"
#include "tests/platform/print/QuestionTime.h"
#include "tests/platform/print/StandInAsked.h"
#include "tests/support/CupsPdfPpd.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/PrintServiceStandIn.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"
#include "tests/support/WatchedCalls.h"

#include <cups/cups.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using namespace std::chrono_literals;
using Pace = PrintServiceStandIn::Pace;
using Rule = PrintServiceStandIn::Rule;
using Reply = PrintServiceStandIn::Rule::Reply;

// A picture of noise, which no compression makes smaller: a page that carries it is a document of
// a megabyte and more, more than the sockets between a client and its service hold.
gdi::Bitmap Noise(int side)
{
    std::minstd_rand bits(1);
    std::vector<std::uint32_t> pixels(std::size_t(side) * std::size_t(side));
    for (std::uint32_t &pixel : pixels)
        pixel = bits() & 0xFFFFFF;
    return gdi::Bitmap(side, side, std::move(pixels));
}

std::atomic<int> brokenPipes{0};

} // namespace

// A service that closes the first connection after an answer on which libcups connects anew inside
// its own call (a demand for a password that offers the peer's credentials, on the service's socket;
// an answer that it is busy, which is asked again, by name over TCP), and then answers on the new
// connection a byte every half second, never a second apart: the question ends by its deadline, and
// the user is told which service failed it.
TEST(PrintServiceQuestionBounds, AQuestionEndsByItsDeadlineOnAConnectionLibcupsMadeAnew)
{
    const struct {
        const char *what;
        bool overTcp;
        Rule closing;
    } cases[] = {
        {"a 401 offering PeerCred, on its socket",
         false,
         {.reply = Reply::http,
          .status = 401,
          .authenticate = "Basic realm=\"CUPS\", PeerCred",
          .closes = true,
          .times = 1}},
        {"busy, with Connection: close, by name over TCP",
         true,
         {.reply = Reply::ipp, .status = IPP_STATUS_ERROR_BUSY, .closes = true, .times = 1}},
    };
    const Rule trickled{.pace = {.bytes = 1, .every = 500ms}};
    struct Asked {
        double seconds = -1;
        std::string why;
    };
    std::vector<std::unique_ptr<PrintServiceStandIn>> services;
    std::vector<Asked> asked(std::size(cases));
    WatchedCalls calls(std::chrono::milliseconds(int(kAtMostSeconds * 1000)));
    // All at once, each thread with its own service.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        services.push_back(std::make_unique<PrintServiceStandIn>(
            PrintServiceStandIn::Behaviour{.answers = PrintServiceStandIn::Answers::everything,
                                           .overTcp = cases[i].overTcp,
                                           .rules = {cases[i].closing, trickled}}));
        calls.Start([&service = *services.back(), &a = asked[i]](WatchedCalls::Thread &thread) {
            cupsSetServer(service.Server().c_str());
            a.seconds = thread.Watched([] { return SecondsOf([] { print::Printers(); }); });
            a.why = print::WhyUnanswered();
            cupsSetServer(nullptr);
        });
    }
    const bool noneHung = calls.Join([&] {
        for (const auto &service : services)
            service->Go();
    });
    EXPECT_TRUE(noneHung) << "a question was still under way after " << kAtMostSeconds << " s";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_EQ(services[i]->Decided(0), 1) << "the first connection was not closed: the case is not met";
        EXPECT_LT(asked[i].seconds, kAtMostSeconds);
        EXPECT_NE(asked[i].why.find(Naming(*services[i])), std::string::npos) << asked[i].why;
    }
}

// A queue's PPD that flows steadily however slowly (20 KB in pieces half a second apart, 10 s in all;
// 2 MB at 100 KB a second) is waited for: the queue's papers and settings are read, the service is not
// taken for silent, and the next question is asked and answered. One that trickles below any working
// rate (a byte every 1.5 s) ends within the question's time, naming the service.
TEST(PrintServiceQuestionBounds, AnAnswerThatFlowsIsWaitedFor)
{
    if (!QueueThere("PDF"))
        GTEST_SKIP() << "no queue PDF (scripts/cups-queue)";
    const std::string ppd = PpdText(OwnQueue::kPpd);
    if (ppd.empty())
        GTEST_SKIP() << "no cups-pdf";
    const struct {
        const char *what;
        std::size_t size;
        Pace pace;
        bool flows;
    } cases[] = {
        {"20 KB in 20 pieces 0.5 s apart", 20 << 10, {.bytes = 1 << 10, .every = 500ms}, true},
        {"2 MB at 100 KB/s", 2 << 20, {.bytes = 10 << 10, .every = 100ms}, true},
        {"a byte every 1.5 s", 20 << 10, {.bytes = 1, .every = 1500ms}, false},
    };
    struct Asked {
        bool haveSetUp = false, haveNext = false;
        std::vector<print::Paper> papers;
        double seconds = -1;
        std::string why, whyNext;
    };
    std::vector<std::unique_ptr<PrintServiceStandIn>> services;
    std::vector<Asked> asked(std::size(cases));
    std::vector<std::thread> threads;
    // All at once, each thread with its own service.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The PPD made as long as the case has it by comment lines, which a reader passes over.
        std::string padded = ppd;
        while (padded.size() < cases[i].size)
            padded += "*% " + std::string(76, '-') + "\n";
        const Rule ppdServed{.method = "GET",
                             .pathEnds = ".ppd",
                             .reply = Reply::body,
                             .body = padded,
                             .type = "application/vnd.cups-ppd",
                             .pace = cases[i].pace};
        services.push_back(std::make_unique<PrintServiceStandIn>(PrintServiceStandIn::Behaviour{
            .answers = PrintServiceStandIn::Answers::everything, .rules = {ppdServed}}));
        threads.emplace_back([&service = *services.back(), &a = asked[i]] {
            cupsSetServer(service.Server().c_str());
            print::PrinterSettings settings;
            a.seconds = SecondsOf([&] {
                a.haveSetUp = print::Papers("PDF", a.papers) && print::CurrentSettings("PDF", settings);
            });
            a.why = print::WhyUnanswered();
            const std::vector<std::string> printers = print::Printers();
            a.haveNext = std::find(printers.begin(), printers.end(), "PDF") != printers.end();
            a.whyNext = print::WhyUnanswered();
            cupsSetServer(nullptr);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Asked &a = asked[i];
        ASSERT_GT(services[i]->Decided(0), 0) << "the PPD was not asked of the service: the case is not met";
        if (cases[i].flows) {
            EXPECT_TRUE(a.haveSetUp) << a.why;
            EXPECT_FALSE(a.papers.empty());
            EXPECT_TRUE(a.why.empty()) << a.why;
            EXPECT_TRUE(a.haveNext) << a.whyNext;
            EXPECT_TRUE(a.whyNext.empty()) << a.whyNext;
        } else {
            EXPECT_FALSE(a.haveSetUp);
            EXPECT_LT(a.seconds, kAtMostSeconds);
            EXPECT_NE(a.why.find(Naming(*services[i])), std::string::npos) << a.why;
        }
    }
}

// A service that answers that it is busy to its queues' media question, every time it is asked:
// inside one action (a KeepAnswers, as the engine opens one around a print), a print's start and
// the margins of its paper end within one question's time, named busy, for the action stops at its
// first question that stayed busy; the next action asks the service again.
TEST(PrintServiceQuestionBounds, OneBusyQuestionEndsTheAction)
{
    if (!QueueThere("PDF"))
        GTEST_SKIP() << "no queue PDF (scripts/cups-queue)";
    PrintServiceStandIn service(
        {.answers = PrintServiceStandIn::Answers::everything,
         .rules = {
             Rule{.bodyHolds = "media-col-database", .reply = Reply::ipp, .status = IPP_STATUS_ERROR_BUSY}}});
    const TempFolder engineTemp;
    const ScopedEnv engineFolder("SHELTRA_TEMP_DIR", engineTemp.path().string());
    print::JobResult started;
    bool haveMargins = true;
    std::string why;
    double seconds = -1;
    int askedInTheAction = 0, askedByTheNext = 0;
    std::thread([&] {
        cupsSetServer(service.Server().c_str());
        seconds = SecondsOf([&] {
            const print::KeepAnswers action;
            const auto job = print::NewCupsJobBackend()->Open("PDF", 300, 300, started);
            if (job)
                started = job->StartDocument("busy", A4());
            print::PaperMargins margins;
            haveMargins = print::UnprintableMargins("PDF", A4(), margins);
            why = print::WhyUnanswered();
        });
        askedInTheAction = service.Decided(0);
        {
            const print::KeepAnswers next;
            print::PaperMargins margins;
            print::UnprintableMargins("PDF", A4(), margins);
        }
        askedByTheNext = service.Decided(0) - askedInTheAction;
        cupsSetServer(nullptr);
    }).join();
    const std::string busy = Naming(service) + "が混み合っています";
    EXPECT_FALSE(started) << "the job was created without the queue's media";
    EXPECT_NE(started.message.find(busy), std::string::npos) << started.message;
    EXPECT_FALSE(haveMargins);
    EXPECT_NE(why.find(Naming(service)), std::string::npos) << why;
    EXPECT_NE(why.find("が混み合っています"), std::string::npos) << why;
    EXPECT_LT(seconds, kAtMostSeconds);
    ASSERT_GT(askedInTheAction, 0) << "the media were not asked: the case is not met";
    EXPECT_GT(askedByTheNext, 0) << "the next action did not ask the busy service again";
}

// A print whose document the service stops taking part way (it reads nothing more of the
// connection once the document's request came): the sending ends within twice the question's time,
// the 8 s in which the document last moved and the 8 s in which nothing did; the print fails naming
// the service, and the process goes on. No signal of a connection broken under a write (SIGPIPE) is
// raised at it: libcups ignores the signal for the whole process as it first connects, but a host may
// set its own disposition afterwards, and with the default one it would end there. The test sets one
// that notes the signal instead.
TEST(PrintServiceQuestionBounds, ADocumentTheServiceStopsTakingEndsTheSending)
{
    OwnQueue queue;
    if (!queue.Made() || !queue.Stop("held for a document never taken"))
        GTEST_SKIP() << "no print queues can be made here";
    PrintServiceStandIn service({.answers = PrintServiceStandIn::Answers::everything,
                                 .rules = {Rule{.operation = IPP_OP_SEND_DOCUMENT, .reply = Reply::unread}}});
    const TempFolder engineTemp;
    const ScopedEnv engineFolder("SHELTRA_TEMP_DIR", engineTemp.path().string());
    httpInitialize();
    struct sigaction noting {
    }, before{};
    noting.sa_handler = [](int) { brokenPipes.fetch_add(1); };
    ::sigemptyset(&noting.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &noting, &before), 0);
    brokenPipes.store(0);
    print::JobResult opened, started, ended;
    double seconds = -1;
    std::thread([&] {
        cupsSetServer(service.Server().c_str());
        const auto job = print::NewCupsJobBackend()->Open(queue.Name(), 72, 72, opened);
        if (job && (started = job->StartDocument("never-taken", A4())) && job->StartPage()) {
            job->Page().DrawBitmap(Noise(600), {0, 0, 500, 500}, gdi::Scaling::Nearest);
            if (job->EndPage())
                seconds = SecondsOf([&] { ended = job->EndDocument(); });
        }
        cupsSetServer(nullptr);
    }).join();
    ::sigaction(SIGPIPE, &before, nullptr);
    ASSERT_TRUE(opened) << opened.message;
    ASSERT_TRUE(started) << started.message;
    ASSERT_GT(service.Decided(0), 0) << "the document was not sent: the case is not met";
    EXPECT_FALSE(ended);
    EXPECT_NE(ended.message.find(Naming(service)), std::string::npos) << ended.message;
    EXPECT_LT(seconds, 2 * kAtMostSeconds);
    EXPECT_EQ(brokenPipes.load(), 0) << "SIGPIPE was raised: a host that keeps its default ends there";
}

} // namespace KESMAR_UNITY_ID
