// Questions to print services of the test's own (tests/support/PrintServiceStandIn.h), each thread
// asking its own: a slow service is waited for; every other question ends within its deadline on the
// connection libcups really uses (a connection the service closes after refusing a file, a service
// that answers that it is busy, one that asks for a password), and is named for what the service
// did; and a child forked afterwards finds every descriptor of its parent's open.
#include <gtest/gtest.h>

#include "platform/print/print.h"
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

// A question to a service that never answers costs this long at most: the question's 8 seconds and
// what the machine takes besides.
constexpr double kAtMostSeconds = 10;

double SecondsOf(const std::function<void()> &asked)
{
    const auto start = std::chrono::steady_clock::now();
    asked();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `asked` on a thread whose print service is `service`.
void OnServiceOf(const PrintServiceStandIn &service, const std::function<void()> &asked)
{
    std::thread([&] {
        cupsSetServer(service.Server().c_str());
        asked();
        cupsSetServer(nullptr);
    }).join();
}

print::PrinterSettings A4()
{
    print::PrinterSettings a4;
    a4.paperSize = 9;
    a4.orientation = 1;
    return a4;
}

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
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::close(told[0]);
        cupsSetServer(service.Server().c_str());
        const std::string printer = print::DefaultPrinter();
        const std::string why = print::WhyUnanswered();
        [[maybe_unused]] const ssize_t n = ::write(told[1], why.data(), why.size());
        ::_exit(printer.empty() ? 0 : 1);
    }
    ::close(told[1]);
    ASSERT_GT(child, 0);
    // What the child wrote on its terminal, read as it comes so that it never waits to write.
    std::string onTerminal;
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    const auto readTerminal = [&] {
        char buffer[256];
        for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
            onTerminal.append(buffer, std::size_t(n));
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(kAtMostSeconds));
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
        readTerminal();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    readTerminal();
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    std::string why(4096, '\0');
    why.resize(std::size_t(std::max<ssize_t>(::read(told[0], why.data(), why.size()), 0)));
    ::close(told[0]);
    ::close(terminal);
    EXPECT_EQ(onTerminal.find("assword"), std::string::npos) << onTerminal;
    ASSERT_EQ(ended, child) << "the child still waited for a password";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(why.find("印刷サービス「" + service.Address() + "」"), std::string::npos) << why;
    EXPECT_NE(why.find("HTTP 401"), std::string::npos) << why;
}

} // namespace KESMAR_UNITY_ID
