// Questions to the print service, against services of the test's own (tests/support/
// PrintServiceStandIn.h), each thread asking its own: every question has a deadline as a whole,
// whatever the service answers or leaves unanswered, and the failure names the service; a process
// keeps a few connections to it however many threads ask, and a child lets go of its parent's; a
// service that takes no more connections is waited for and named busy, never taken for silent; and
// connections whose encryption never ends give their places back.
#include "engine/flat/sheltra_flat.h"
#include "tests/engine/flat/AnsweredCall.h"
#include "tests/support/CupsPdfPpd.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/PrintServiceStandIn.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"
#include "tests/support/WatchedCalls.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <dirent.h>
#include <iconv.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

const char *const kSheet = "\x91\xe4\x92\xa0"; // 台帳

// A message's words as the plain functions give them, in code page 932.
std::string Cp932(const std::string &utf8)
{
    const iconv_t cd = ::iconv_open("CP932", "UTF-8");
    std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
    char *from = in.data(), *into = out.data();
    std::size_t left = in.size(), room = out.size();
    ::iconv(cd, &from, &left, &into, &room);
    ::iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

class PrintServiceQuestions : public ::testing::Test
{
  protected:
    using Answer = AnsweredCall;
    static Answer Asked(SHELTRA_HANDLE &h, const std::function<int32_t()> &call) { return Answered(h, call); }

  public:
    // A control with one page of the ledger ended.
    SHELTRA_HANDLE Control() const
    {
        SHELTRA_HANDLE h = nullptr;
        if (SheltraCreate(0, &h) != 1 || SheltraPutFileName(h, ledger_.c_str()) != 1 ||
            SheltraStartFile(h) != 1 || !PageMade(h)) {
            SheltraRelease(h);
            return nullptr;
        }
        return h;
    }

    // One page begun and ended, one thread at a time: the engine waits at most 5 s for its lock on
    // opening a page's workbook and then fails the page, which dozens of threads opening theirs at
    // once on a loaded machine outlast. What these tests ask of the print service stays at once.
    static bool PageMade(SHELTRA_HANDLE h)
    {
        static std::mutex oneAtATime;
        const std::lock_guard hold(oneAtATime);
        return SheltraPageBegin(h, kSheet, "1") == 1 && SheltraPageEnd(h) == 1;
    }

  protected:
    TempFolder folder_;
    ScopedEnv temp_{"SHELTRA_TEMP_DIR", (folder_.path() / "engine").string()};
    const std::string ledger_ = std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls";
};

// Services that answer some questions and leave the others unanswered, that answer a byte at a
// time, or that fail every question, two threads asking each at once: each thread's control is made
// and its SetPrinter (a queue not there, no name, the properties dialog), preview and print all
// answer within seconds, naming the service and what it did.
TEST_F(PrintServiceQuestions, EveryQuestionHasADeadlineAsAWhole)
{
    using Answers = PrintServiceStandIn::Answers;
    const std::string silent = "が応答しません", failing = "が問い合わせに失敗しました: HTTP 500";
    const struct {
        const char *what;
        PrintServiceStandIn::Behaviour behaviour;
        std::string says;
    } cases[] = {
        {"lookups unanswered", {Answers::onlyDefault, 1 << 20, {}}, silent},
        {"the first question answered alone", {Answers::firstQuestion, 1 << 20, {}}, silent},
        {"a byte every 1.5 s", {Answers::everything, 1 << 20, std::chrono::milliseconds(1500)}, silent},
        {"every question failed", {Answers::failing, 1 << 20, {}}, failing},
    };
    constexpr int kThreadsEach = 2;
    std::vector<std::unique_ptr<PrintServiceStandIn>> services;
    std::vector<std::vector<Answer>> answers(std::size(cases) * kThreadsEach);
    std::vector<std::thread> threads;
    for (const auto &c : cases)
        services.push_back(std::make_unique<PrintServiceStandIn>(c.behaviour));
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        for (int t = 0; t < kThreadsEach; ++t)
            threads.emplace_back([&, c, t] {
                cupsSetServer(services[c]->Server().c_str());
                std::vector<Answer> &mine = answers[c * kThreadsEach + t];
                SHELTRA_HANDLE h = nullptr;
                mine.push_back(Asked(h, [&] { return SheltraCreate(0, &h); }));
                if (!h)
                    return;
                if (SheltraPutFileName(h, ledger_.c_str()) != 1 || SheltraStartFile(h) != 1 || !PageMade(h))
                    return;
                mine.push_back(Asked(h, [&] { return SheltraOptionSetPrinter(h, 0, "fake"); }));
                mine.push_back(Asked(h, [&] { return SheltraOptionSetPrinter(h, 0, nullptr); }));
                mine.push_back(Asked(h, [&] { return SheltraOptionSetPrinter(h, 1, "PDF"); }));
                mine.push_back(Asked(h, [&] { return SheltraOutPreView(h, -1, -1, -1, -1); }));
                mine.push_back(Asked(h, [&] { return SheltraOutDoPrint(h, "unanswered", "1", 1); }));
                SheltraRelease(h);
            });
    }
    for (std::thread &t : threads)
        t.join();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto &c = cases[i / kThreadsEach];
        SCOPED_TRACE(c.what);
        const std::vector<Answer> &mine = answers[i];
        ASSERT_EQ(mine.size(), 6u) << "the control was not made, or took no page";
        EXPECT_EQ(mine[0].result, 1);
        EXPECT_LT(mine[0].seconds, 10.0);
        for (std::size_t k = 1; k < mine.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(mine[k].result, 0);
            EXPECT_EQ(mine[k].error, 213);
            // The message is code page 932; the service's address and HTTP's words are ASCII.
            EXPECT_NE(mine[k].message.find(services[i / kThreadsEach]->Server()), std::string::npos)
                << mine[k].message;
            EXPECT_NE(mine[k].message.find(Cp932(c.says)), std::string::npos) << mine[k].message;
            EXPECT_LT(mine[k].seconds, 10.0);
        }
    }
}

// A printer's PPD that comes cut (its chunks ended by a close) or that libcups cannot read (a line over
// its 255 bytes): SheltraOptionSetPrinter takes no printer, failing with 213, its message saying
// which.
TEST_F(PrintServiceQuestions, APrinterWhoseDescriptionComesCutOrUnreadableIsNotTaken)
{
    if (!QueueThere("PDF"))
        GTEST_SKIP() << "no queue PDF (scripts/cups-queue)";
    const std::string ppd = PpdText(OwnQueue::kPpd);
    if (ppd.empty())
        GTEST_SKIP() << "no cups-pdf";
    const std::string third = ppd.substr(0, ppd.size() / 3);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", third.size());
    using Rule = PrintServiceStandIn::Rule;
    const Rule cut{.method = "GET",
                   .pathEnds = ".ppd",
                   .reply = Rule::Reply::raw,
                   .body = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                           std::string(size) + "\r\n" + third + "\r\n",
                   .closes = true};
    const Rule unreadable{.method = "GET",
                          .pathEnds = ".ppd",
                          .reply = Rule::Reply::body,
                          .body = ppd + "*% " + std::string(300, '-') + "\n",
                          .type = "application/vnd.cups-ppd"};
    const struct {
        const char *what;
        Rule rule;
        std::string says;
    } cases[] = {
        {"cut", cut, "との接続が問い合わせの途中で切れました"},
        {"a line too long", unreadable, "プリンタ「PDF」の説明 (PPD) を読み取れません"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PrintServiceStandIn service({.answers = PrintServiceStandIn::Answers::everything, .rules = {c.rule}});
        Answer refused;
        std::thread([&] {
            cupsSetServer(service.Server().c_str());
            if (SHELTRA_HANDLE h = Control()) {
                refused = Asked(h, [&] { return SheltraOptionSetPrinter(h, 0, "PDF"); });
                SheltraRelease(h);
            }
            cupsSetServer(nullptr);
        }).join();
        ASSERT_GT(service.Decided(0), 0) << "the PPD was not asked of the service: the case is not met";
        EXPECT_EQ(refused.result, 0);
        EXPECT_EQ(refused.error, 213);
        EXPECT_NE(refused.message.find(Cp932(c.says)), std::string::npos) << refused.message;
    }
}

// The descriptors of this process connected to the socket at `path`.
int ConnectionsTo(const std::string &path)
{
    int count = 0;
    DIR *fds = ::opendir("/proc/self/fd");
    while (dirent *entry = fds ? ::readdir(fds) : nullptr) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_un peer{};
        socklen_t size = sizeof peer;
        if (entry->d_name[0] != '.' && fd != ::dirfd(fds) &&
            ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0 &&
            peer.sun_family == AF_UNIX && path == peer.sun_path)
            ++count;
    }
    if (fds)
        ::closedir(fds);
    return count;
}

// Threads that each made a control that chose its printer and wait, with it or having let it go.
class AskedAndWaiting
{
  public:
    AskedAndWaiting(PrintServiceQuestions &test, const PrintServiceStandIn &service, int threads)
    {
        for (int t = 0; t < threads; ++t)
            threads_.emplace_back([&test, &service, this] {
                cupsSetServer(service.Server().c_str());
                SHELTRA_HANDLE h = test.Control();
                if (h && SheltraOptionSetPrinter(h, 0, "PDF") == 1)
                    chose_.fetch_add(1);
                ready_.fetch_add(1);
                Until([&] { return letGo_.load(); });
                SheltraRelease(h);
                released_.fetch_add(1);
                Until([&] { return done_.load(); });
            });
        Until([&] { return ready_.load() == threads; });
    }
    ~AskedAndWaiting()
    {
        letGo_.store(true);
        done_.store(true);
        for (std::thread &t : threads_)
            t.join();
    }
    int Chose() const { return chose_.load(); }
    // The controls let go of, the threads still there.
    void LetGo()
    {
        letGo_.store(true);
        Until([&] { return released_.load() == int(threads_.size()); });
    }

  private:
    static void Until(const std::function<bool()> &met)
    {
        while (!met())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::thread> threads_;
    std::atomic<int> ready_{0}, chose_{0}, released_{0};
    std::atomic<bool> letGo_{false}, done_{false};
};

// Sixty threads, each with a control that chose its printer and now waits: the process holds a few
// connections to the service for all of them.
TEST_F(PrintServiceQuestions, AProcessKeepsAFewConnectionsWhateverItsThreads)
{
    if (!QueueThere("PDF"))
        GTEST_SKIP() << "no queue PDF (scripts/cups-queue)";
    PrintServiceStandIn service({PrintServiceStandIn::Answers::everything});
    constexpr int kThreads = 60;
    AskedAndWaiting waiting(*this, service, kThreads);
    EXPECT_EQ(waiting.Chose(), kThreads);
    // What the service saw open, and what the process holds (the service closes a connection once
    // every process that holds it let go).
    EXPECT_LE(service.Open(), 8);
    EXPECT_LE(ConnectionsTo(service.Server()), 8);
}

// A child forked beside threads that asked the service holds none of its parent's connections. (A
// few threads: a fork takes every thread's table lock, and a thread checker counts at most 64 locks
// held at once.)
TEST_F(PrintServiceQuestions, AChildHoldsNoneOfItsParentsConnections)
{
    if (!QueueThere("PDF"))
        GTEST_SKIP() << "no queue PDF (scripts/cups-queue)";
    PrintServiceStandIn service({PrintServiceStandIn::Answers::everything});
    AskedAndWaiting waiting(*this, service, 6);
    ASSERT_EQ(waiting.Chose(), 6);
    waiting.LetGo();
    ASSERT_GT(ConnectionsTo(service.Server()), 0);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(ConnectionsTo(service.Server()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child holds its parent's connections";
}

// A service that takes twenty connections at a time, forty threads printing through it at once on a
// stopped queue of the test's own: every print is done (its jobs held there). A service that takes
// none: each question waits its time and fails naming the service busy, the next one too, never
// taken for a silent one.
TEST_F(PrintServiceQuestions, ABusyServiceIsWaitedForAndNamedBusy)
{
    OwnQueue queue;
    if (!queue.Made() || !queue.Stop("held for the busy service"))
        GTEST_SKIP() << "no print queues can be made here";
    PrintServiceStandIn twenty({PrintServiceStandIn::Answers::everything, 20});
    constexpr int kThreads = 40;
    std::vector<Answer> printed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            cupsSetServer(twenty.Server().c_str());
            SHELTRA_HANDLE h = Control();
            if (!h) {
                printed[t].message = "no control was made";
                return;
            }
            printed[t] = Asked(h, [&] { return SheltraOptionSetPrinter(h, 0, queue.Name().c_str()); });
            if (printed[t].result == 1)
                printed[t] = Asked(h, [&] { return SheltraOutDoPrint(h, "busy", "1", 1); });
            SheltraRelease(h);
        });
    for (std::thread &t : threads)
        t.join();
    for (const Answer &a : printed) {
        EXPECT_EQ(a.result, 1) << a.message;
        EXPECT_EQ(a.error, 223) << a.message;
    }
    EXPECT_LE(twenty.MostOpen(), 8);

    PrintServiceStandIn none({PrintServiceStandIn::Answers::everything, 0});
    std::vector<Answer> refused;
    std::thread asking([&] {
        cupsSetServer(none.Server().c_str());
        SHELTRA_HANDLE h = Control();
        if (!h)
            return;
        refused.push_back(Asked(h, [&] { return SheltraOptionSetPrinter(h, 0, "PDF"); }));
        refused.push_back(Asked(h, [&] { return SheltraOptionSetPrinter(h, 0, "PDF"); }));
        SheltraRelease(h);
    });
    asking.join();
    ASSERT_EQ(refused.size(), 2u);
    for (const Answer &a : refused) {
        EXPECT_EQ(a.error, 213);
        EXPECT_NE(a.message.find(none.Server()), std::string::npos) << a.message;
        EXPECT_LT(a.seconds, 10.0);
    }
    // Busy both times: the second asked again, where a silent service would have been noted. The
    // connection was taken (it waits in the service's queue): its question went unread.
    for (const Answer &a : refused) {
        EXPECT_NE(a.message.find(Cp932("が混み合っています")), std::string::npos) << a.message;
        EXPECT_NE(a.message.find(Cp932("問い合わせを読み取らず")), std::string::npos) << a.message;
        EXPECT_EQ(a.message.find(Cp932("接続を受け付けませんでした")), std::string::npos) << a.message;
    }
}

// A service that answers every question 5 seconds late is a working one, over its socket and by name
// over TCP: a control is made, SetPrinter takes the printer with its dialog and without, and a
// one-page print, as the view prints it and in the Excel mode, is done (held on a stopped queue of
// the test's own).
TEST_F(PrintServiceQuestions, ASlowServiceIsWaitedFor)
{
    OwnQueue queue;
    if (!queue.Made() || !queue.Stop("held for the slow service"))
        GTEST_SKIP() << "no print queues can be made here";
    struct Road {
        bool overTcp;
        int dialog, excel;
    };
    const Road roads[] = {{false, 0, 0}, {false, 1, 1}, {true, 1, 0}, {true, 0, 1}};
    std::vector<std::unique_ptr<PrintServiceStandIn>> services;
    for (const bool overTcp : {false, true})
        services.push_back(std::make_unique<PrintServiceStandIn>(
            PrintServiceStandIn::Behaviour{.answers = PrintServiceStandIn::Answers::everything,
                                           .answerDelay = std::chrono::seconds(5),
                                           .overTcp = overTcp}));
    std::vector<std::vector<Answer>> answers(std::size(roads));
    std::vector<std::thread> threads;
    for (std::size_t r = 0; r < std::size(roads); ++r)
        threads.emplace_back([&, r] {
            const Road &road = roads[r];
            cupsSetServer(services[road.overTcp]->Server().c_str());
            std::vector<Answer> &mine = answers[r];
            SHELTRA_HANDLE h = nullptr;
            mine.push_back(Asked(h, [&] { return SheltraCreate(0, &h); }));
            if (!h || SheltraPutFileName(h, ledger_.c_str()) != 1 || SheltraStartFile(h) != 1 ||
                SheltraPageBegin(h, kSheet, "1") != 1 || SheltraPageEnd(h) != 1)
                return;
            mine.push_back(
                Asked(h, [&] { return SheltraOptionSetPrinter(h, road.dialog, queue.Name().c_str()); }));
            mine.push_back(Asked(h, [&] { return SheltraOptionPutExcelMode(h, road.excel); }));
            mine.push_back(Asked(h, [&] { return SheltraOutDoPrint(h, "slow", "1", 1); }));
            SheltraRelease(h);
        });
    for (std::thread &t : threads)
        t.join();
    for (std::size_t r = 0; r < std::size(roads); ++r) {
        SCOPED_TRACE(std::string(roads[r].overTcp ? "over TCP" : "on a socket") + ", dialog " +
                     std::to_string(roads[r].dialog) + ", Excel mode " + std::to_string(roads[r].excel));
        const std::vector<Answer> &mine = answers[r];
        ASSERT_EQ(mine.size(), 4u) << "the control was not made, or took no page";
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(mine[k].result, 1) << k << ": " << mine[k].message;
        // Held on the stopped queue, which the print answers with 223.
        EXPECT_EQ(mine[3].result, 1) << mine[3].message;
        EXPECT_EQ(mine[3].error, 223) << mine[3].message;
    }
}

// Two hundred threads each choose their printer at once through a service that answers every
// question 0.1 seconds late: a thread that finds the process's connections all in use waits for one,
// and every one of them gets its printer within a minute.
TEST_F(PrintServiceQuestions, TwoHundredThreadsAtOnceEachGetTheirPrinter)
{
    PrintServiceStandIn service(
        {.answers = PrintServiceStandIn::Answers::everything, .answerDelay = std::chrono::milliseconds(100)});
    constexpr int kThreads = 200;
    std::vector<Answer> chose(kThreads);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            SHELTRA_HANDLE h = nullptr;
            // Made with the machine's scheduler: the service of the test's own is asked once all are made.
            const bool made = SheltraCreate(0, &h) == 1;
            cupsSetServer(service.Server().c_str());
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (made)
                chose[std::size_t(t)] = Asked(h, [&] { return SheltraOptionSetPrinter(h, 0, "PDF"); });
            SheltraRelease(h);
        });
    while (ready.load() < kThreads)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    go.store(true);
    for (std::thread &t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int got = 0;
    for (const Answer &a : chose)
        got += a.result == 1;
    EXPECT_EQ(got, kThreads);
    for (const Answer &a : chose)
        if (a.result != 1) {
            ADD_FAILURE() << a.error << " " << a.message;
            break;
        }
    EXPECT_LT(seconds, 60.0);
    EXPECT_LE(service.MostOpen(), 8);
}

// A service reached by name that takes the encryption its clients require and then stalls it (it
// answers the upgrade, sends the head of a handshake record and then a byte of it every 2 s), asked by
// threads that require encryption, as a site that requires it sets them: one thread makes a control
// and chooses its printer five times over while nine others do so once, all at once, ten threads on
// the process's eight connections. Every call answers within two questions' time, one waiting for a
// place and its own, naming the service: a connection attempt its caller left ends with the caller's
// question and gives its place back, however long the encryption would go on.
TEST_F(PrintServiceQuestions, AStalledEncryptionGivesEveryPlaceBack)
{
    PrintServiceStandIn service(
        {.answers = PrintServiceStandIn::Answers::everything, .overTcp = true, .stallsEncryption = true});
    constexpr int kRounds = 5, kOthers = 9;
    constexpr double kCallSeconds = 20;
    // answers[0] is the thread that goes round.
    std::vector<std::vector<Answer>> answers(1 + kOthers);
    WatchedCalls calls(std::chrono::milliseconds(int(kCallSeconds * 1000)));
    for (int t = 0; t <= kOthers; ++t)
        calls.Start([&, t](WatchedCalls::Thread &thread) {
            cupsSetServer(service.Server().c_str());
            cupsSetEncryption(HTTP_ENCRYPTION_REQUIRED);
            for (int round = 0; round < (t == 0 ? kRounds : 1); ++round) {
                SHELTRA_HANDLE h = nullptr;
                answers[t].push_back(
                    thread.Watched([&] { return Asked(h, [&] { return SheltraCreate(0, &h); }); }));
                if (h)
                    answers[t].push_back(thread.Watched(
                        [&] { return Asked(h, [&] { return SheltraOptionSetPrinter(h, 0, "PDF"); }); }));
                SheltraRelease(h);
            }
            cupsSetEncryption(HTTP_ENCRYPTION_IF_REQUESTED);
            cupsSetServer(nullptr);
        });
    const bool noneHung = calls.Join([&] { service.Go(); });
    EXPECT_TRUE(noneHung) << "a call was still under way after " << kCallSeconds
                          << " s: a place among the connections never came back";
    for (int t = 0; t <= kOthers; ++t) {
        SCOPED_TRACE(t == 0 ? std::string("the thread that goes round") : "thread " + std::to_string(t));
        const std::vector<Answer> &mine = answers[t];
        ASSERT_EQ(mine.size(), std::size_t(2 * (t == 0 ? kRounds : 1))) << "a control was not made";
        for (std::size_t k = 0; k < mine.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_LT(mine[k].seconds, kCallSeconds);
            if (k % 2 == 0) {
                EXPECT_EQ(mine[k].result, 1);
            } else {
                EXPECT_EQ(mine[k].result, 0);
                EXPECT_NE(mine[k].message.find(service.Server()), std::string::npos) << mine[k].message;
            }
        }
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
