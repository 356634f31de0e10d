// Questions to print services of the test's own (tests/support/PrintServiceStandIn.h), each thread
// asking its own: a slow service is waited for; every other question ends within its deadline on the
// connection libcups really uses (a connection the service closes after refusing a file, a service
// that answers that it is busy, one that asks for a password), and is named for what the service
// did; a child forked afterwards finds every descriptor of its parent's open; and the host's own
// password callback on its thread is kept.
#include <gtest/gtest.h>

#include "platform/print/print.h"
#include "tests/platform/print/QuestionTime.h"
#include "tests/platform/print/StandInAsked.h"
#include "tests/support/PrintServiceStandIn.h"
#include "tests/support/TempFolder.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using Rule = PrintServiceStandIn::Rule;
using Reply = PrintServiceStandIn::Rule::Reply;

// Files of the host's, open while the print layer asks: a child forked afterwards finds each of them
// open, the very file it was, however the layer's connections came and went.
class HostFiles
{
  public:
    HostFiles() { Open(); }
    ~HostFiles()
    {
        for (const int fd : fds_)
            ::close(fd);
    }
    // More of them, taking the numbers closed meanwhile.
    void Open()
    {
        for (int i = 0; i < 4; ++i) {
            const int fd =
                ::open(folder_.file("f" + std::to_string(fds_.size())).c_str(), O_RDONLY | O_CLOEXEC);
            struct stat s {
            };
            ::fstat(fd, &s);
            fds_.push_back(fd);
            inodes_.push_back(s.st_ino);
        }
    }
    // Whether a child forked now finds every one of them open.
    bool OpenInAChild() const
    {
        const pid_t child = ::fork();
        if (child == 0) {
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                struct stat s {
                };
                if (::fstat(fds_[i], &s) != 0 || s.st_ino != inodes_[i])
                    ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

  private:
    TempFolder folder_;
    std::vector<int> fds_;
    std::vector<ino_t> inodes_;
};

// What a child run on a terminal of its own did: what it wrote there, what it told its parent, and
// whether it ended by itself (how, in `status`) within the time a question takes at most.
struct OnATerminal {
    std::string terminal, told;
    bool ended = false;
    int status = 0;
};

// `inChild` run in a child forked on a new terminal, on which nobody types: what it sets in `told` is
// told to the parent, what it returns is the child's exit status. A child still there when its time
// is up is killed.
OnATerminal RunOnATerminal(const std::function<int(std::string &told)> &inChild)
{
    OnATerminal run;
    int told[2];
    if (::pipe(told) != 0)
        return run;
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::close(told[0]);
        std::string words;
        const int status = inChild(words);
        [[maybe_unused]] const ssize_t n = ::write(told[1], words.data(), words.size());
        ::_exit(status);
    }
    ::close(told[1]);
    if (child < 0) {
        ::close(told[0]);
        return run;
    }
    // What the child writes on its terminal, read as it comes so that it never waits to write.
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    const auto readTerminal = [&] {
        char buffer[256];
        for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
            run.terminal.append(buffer, std::size_t(n));
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(kAtMostSeconds));
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &run.status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < until) {
        readTerminal();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    readTerminal();
    run.ended = ended == child;
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &run.status, 0);
    }
    run.told.resize(4096);
    run.told.resize(std::size_t(std::max<ssize_t>(::read(told[0], run.told.data(), run.told.size()), 0)));
    ::close(told[0]);
    ::close(terminal);
    return run;
}

} // namespace

// A service that answers every question 5 seconds late is a working one: the printers, a queue's
// papers and its margins all come, over its socket and by name over TCP.
TEST(PrintServiceQuestionsOfTheLayer, ASlowServiceIsWaitedFor)
{
    struct Answers {
        std::vector<std::string> printers;
        std::vector<print::Paper> papers;
        print::PaperMargins margins;
        bool havePapers = false, haveMargins = false;
        std::string why;
    } answers[2];
    std::vector<std::unique_ptr<PrintServiceStandIn>> services;
    std::vector<std::thread> threads;
    // Both at once, each thread with its own service.
    for (const bool overTcp : {false, true}) {
        services.push_back(std::make_unique<PrintServiceStandIn>(
            PrintServiceStandIn::Behaviour{.answers = PrintServiceStandIn::Answers::everything,
                                           .answerDelay = std::chrono::seconds(5),
                                           .overTcp = overTcp}));
        threads.emplace_back([&a = answers[overTcp], &service = *services.back()] {
            cupsSetServer(service.Server().c_str());
            a.printers = print::Printers();
            a.havePapers = print::Papers("PDF-MARGINS", a.papers);
            a.haveMargins = print::UnprintableMargins("PDF-MARGINS", A4(), a.margins);
            a.why = print::WhyUnanswered();
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const bool overTcp : {false, true}) {
        SCOPED_TRACE(overTcp ? "over TCP" : "on a socket");
        const Answers &a = answers[overTcp];
        EXPECT_NE(std::find(a.printers.begin(), a.printers.end(), "PDF-MARGINS"), a.printers.end()) << a.why;
        EXPECT_TRUE(a.havePapers) << a.why;
        EXPECT_FALSE(a.papers.empty());
        ASSERT_TRUE(a.haveMargins) << a.why;
        EXPECT_EQ(a.margins.left, 635);
        EXPECT_EQ(a.margins.top, 847);
        EXPECT_TRUE(a.why.empty()) << a.why;
    }
}

// A service that answers a queue's PPD "not found" and closes the connection (as the scheduler does
// after any error of HTTP's), then never answers the question for the queue's media: the margins are
// asked within the question's time on the connection libcups made anew, the service is named silent,
// and a child forked afterwards finds the host's files open. A service that answers that it is busy
// to the media question is waited for within the question's time and named busy, never silent: the
// next question is asked and answered. One that asks for a password is named so at once.
TEST(PrintServiceQuestionsOfTheLayer, EachDeadlineIsOnTheConnectionLibcupsUses)
{
    const Rule ppdRefused{
        .method = "GET", .pathEnds = ".ppd", .reply = Reply::http, .status = 404, .closes = true};
    const Rule mediaUnanswered{.bodyHolds = "media-col-database", .reply = Reply::unanswered};
    const Rule mediaBusy{
        .bodyHolds = "media-col-database", .reply = Reply::ipp, .status = IPP_STATUS_ERROR_BUSY};
    const struct {
        const char *what;
        std::vector<Rule> rules;
        std::string says;
        bool answersNext;
    } cases[] = {
        {"a PPD refused, then a silent media question",
         {ppdRefused, mediaUnanswered},
         "が応答しません",
         false},
        {"busy to the media question", {mediaBusy}, "が混み合っています", true},
        {"a password asked for", {Rule{.reply = Reply::http, .status = 401}}, "HTTP 401", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PrintServiceStandIn service({.answers = PrintServiceStandIn::Answers::everything, .rules = c.rules});
        HostFiles host;
        bool haveMargins = true, haveNext = false;
        std::string why;
        print::PaperMargins margins;
        double seconds = 0, nextSeconds = 0;
        OnServiceOf(service, [&] {
            seconds = SecondsOf([&] { haveMargins = print::UnprintableMargins("PDF", A4(), margins); });
            why = print::WhyUnanswered();
            std::vector<print::Paper> papers;
            nextSeconds = SecondsOf([&] { haveNext = print::Papers("PDF", papers); });
        });
        EXPECT_FALSE(haveMargins);
        EXPECT_LT(seconds, kAtMostSeconds);
        EXPECT_NE(why.find("印刷サービス「" + service.Address() + "」"), std::string::npos) << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        // Busy is asked again at once; a service found silent is let be for a while.
        EXPECT_EQ(haveNext, c.answersNext);
        EXPECT_LT(nextSeconds, c.answersNext ? kAtMostSeconds : 1.0);
        host.Open();
        EXPECT_TRUE(host.OpenInAChild()) << "a child closed a file of its parent's";
    }
}

// A service that takes the connection and never answers its encryption (one the thread asks to
// encrypt from the first byte) costs a question its time and no more: it is named busy, as one that
// took no connection.
TEST(PrintServiceQuestionsOfTheLayer, AnEncryptionNeverAnsweredEndsWithTheQuestion)
{
    PrintServiceStandIn service({.answers = PrintServiceStandIn::Answers::nothing, .overTcp = true});
    bool haveMargins = true;
    std::string why;
    double seconds = 0;
    std::thread([&] {
        cupsSetServer(service.Server().c_str());
        cupsSetEncryption(HTTP_ENCRYPTION_ALWAYS);
        print::PaperMargins margins;
        seconds = SecondsOf([&] { haveMargins = print::UnprintableMargins("PDF", A4(), margins); });
        why = print::WhyUnanswered();
        cupsSetEncryption(HTTP_ENCRYPTION_IF_REQUESTED);
        cupsSetServer(nullptr);
    }).join();
    EXPECT_FALSE(haveMargins);
    EXPECT_LT(seconds, kAtMostSeconds);
    EXPECT_NE(why.find("印刷サービス「" + service.Address() + "」が混み合っています"), std::string::npos)
        << why;
}

// A password asked for is never read from the process's terminal: a process with one, on which
// nobody types, is told at once that the service wants one, and nothing is asked on the terminal.
TEST(PrintServiceQuestionsOfTheLayer, APasswordIsNeverAskedOfAnyone)
{
    PrintServiceStandIn service({.answers = PrintServiceStandIn::Answers::everything,
                                 .rules = {Rule{.reply = Reply::http, .status = 401}}});
    const OnATerminal child = RunOnATerminal([&](std::string &told) {
        cupsSetServer(service.Server().c_str());
        const std::string printer = print::DefaultPrinter();
        told = print::WhyUnanswered();
        return printer.empty() ? 0 : 1;
    });
    EXPECT_EQ(child.terminal.find("assword"), std::string::npos) << child.terminal;
    ASSERT_TRUE(child.ended) << "the child still waited for a password";
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
    EXPECT_NE(child.told.find("印刷サービス「" + service.Address() + "」"), std::string::npos) << child.told;
    EXPECT_NE(child.told.find("HTTP 401"), std::string::npos) << child.told;
}

// A host's own libcups state on its thread is as the host left it after a print call: a host that set
// its password callback there, asked the print layer something, and then asks a service of its own
// that wants a password, is asked for it through its own callback, and nothing is asked on the
// process's terminal.
TEST(PrintServiceQuestionsOfTheLayer, TheHostsPasswordCallbackIsKept)
{
    PrintServiceStandIn service(
        {.answers = PrintServiceStandIn::Answers::everything,
         .rules = {Rule{.operation = IPP_OP_CUPS_GET_DEFAULT, .reply = Reply::http, .status = 401}}});
    const OnATerminal child = RunOnATerminal([&](std::string &told) {
        bool askedTheHost = false;
        cupsSetPasswordCB2(
            [](const char *, http_t *, const char *, const char *, void *asked) -> const char * {
                *static_cast<bool *>(asked) = true;
                return nullptr;
            },
            &askedTheHost);
        cupsSetServer(service.Server().c_str());
        print::Printers();
        told = print::WhyUnanswered();
        // The host's own question, on a connection of its own, as a host that uses libcups asks.
        http_t *http = httpConnect2(service.Server().c_str(), ippPort(), nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
        if (http)
            ippDelete(cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
        httpClose(http);
        return http && askedTheHost ? 0 : 1;
    });
    EXPECT_TRUE(child.told.empty()) << "the print call went unanswered: the case is not met: " << child.told;
    EXPECT_EQ(child.terminal.find("assword"), std::string::npos) << child.terminal;
    ASSERT_TRUE(child.ended) << "the host's question waited for a password typed on the terminal";
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
        << "the host's own password callback was not asked";
}

} // namespace KESMAR_UNITY_ID
