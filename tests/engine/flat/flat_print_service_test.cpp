// Questions to the print service, against services of the test's own (tests/support/
// PrintServiceStandIn.h), each thread asking its own: every question has a deadline as a whole,
// whatever the service answers or leaves unanswered, and the failure names the service; a process
// keeps a few connections to it however many threads ask, and a child lets go of its parent's; a
// service that takes no more connections is waited for and named busy, never taken for silent.
#include "engine/flat/sheltra_flat.h"
#include "tests/engine/flat/AnsweredCall.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/PrintServiceStandIn.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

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
#include <cstring>
#include <functional>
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
            SheltraStartFile(h) != 1 || SheltraPageBegin(h, kSheet, "1") != 1 || SheltraPageEnd(h) != 1) {
            SheltraRelease(h);
            return nullptr;
        }
        return h;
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
                if (SheltraPutFileName(h, ledger_.c_str()) != 1 || SheltraStartFile(h) != 1 ||
                    SheltraPageBegin(h, kSheet, "1") != 1 || SheltraPageEnd(h) != 1)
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
        EXPECT_LT(mine[0].seconds, 8.0);
        for (std::size_t k = 1; k < mine.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(mine[k].result, 0);
            EXPECT_EQ(mine[k].error, 213);
            // The message is code page 932; the service's address and HTTP's words are ASCII.
            EXPECT_NE(mine[k].message.find(services[i / kThreadsEach]->Server()), std::string::npos)
                << mine[k].message;
            EXPECT_NE(mine[k].message.find(Cp932(c.says)), std::string::npos) << mine[k].message;
            EXPECT_LT(mine[k].seconds, 8.0);
        }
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
            if (h && SheltraOptionSetPrinter(h, 0, queue.Name().c_str()) == 1)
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
        EXPECT_LT(a.seconds, 8.0);
    }
    // Busy both times: the second asked again, where a silent service would have been noted.
    for (const Answer &a : refused)
        EXPECT_NE(a.message.find(Cp932("が混み合っています")), std::string::npos) << a.message;
}

} // namespace
} // namespace KESMAR_UNITY_ID
