// The waits for one of a print service's few connections (a service of the test's own, tests/support/
// PrintServiceStandIn.h) end for every thread: a thread ended while it waits leaves the line, and a
// service that takes connections and never finishes their encryption is found silent once, by every
// thread waiting for it, instead of costing each waiting thread a deadline of its own.
#include <gtest/gtest.h>

#include "platform/print/SilentServices.h"
#include "platform/print/print.h"
#include "tests/platform/print/QuestionTime.h"
#include "tests/platform/print/StandInAsked.h"
#include "tests/support/PrintServiceStandIn.h"
#include "tests/support/WatchedCalls.h"

#include <cups/cups.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using namespace std::chrono_literals;

// The places the process keeps for one service (Connections.h).
constexpr int kPlaces = 8;

// A thread of its own asking for the printers, to be ended by pthread_cancel as it waits.
struct Ended {
    const PrintServiceStandIn *service = nullptr;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
    std::atomic<bool> asking{false}, returned{false};
};

void *AskUntilEnded(void *run)
{
    auto &ended = *static_cast<Ended *>(run);
    cupsSetServer(ended.service->Server().c_str());
    // What libcups reads of the thread's settings is read before: the thread ends in the layer's wait.
    cupsSetEncryption(ended.encryption);
    ippPort();
    ended.asking.store(true);
    print::Printers();
    ended.returned.store(true);
    return nullptr;
}

struct Asked {
    double seconds = -1;
    std::string why;
};

// `asked` on a watched thread whose print service is `service`, asking with `encryption`.
void StartAsking(WatchedCalls &calls, const PrintServiceStandIn &service, http_encryption_t encryption,
                 Asked &asked)
{
    calls.Start([&service, encryption, &asked](WatchedCalls::Thread &thread) {
        cupsSetServer(service.Server().c_str());
        cupsSetEncryption(encryption);
        asked.seconds = thread.Watched([] { return SecondsOf([] { print::Printers(); }); });
        asked.why = print::WhyUnanswered();
        cupsSetEncryption(HTTP_ENCRYPTION_IF_REQUESTED);
        cupsSetServer(nullptr);
    });
}

} // namespace

// Every place held by a question the service answers 4 s late, a thread waiting for one is ended
// there (pthread_cancel): it leaves the line, and a question asked afterwards gets a place once the
// others come back, and its answer. (Where the line kept the ended thread first, no later question
// would get a place, and its wake-ups would reach the ended thread's condition, which is gone.)
TEST(PrintServiceWaits, AThreadEndedWhileItWaitsForAPlaceLeavesTheLine)
{
    PrintServiceStandIn service({.answers = PrintServiceStandIn::Answers::everything, .answerDelay = 4s});
    constexpr double kCallSeconds = 30;
    WatchedCalls calls(std::chrono::milliseconds(int(kCallSeconds * 1000)));
    std::vector<Asked> holders(kPlaces);
    for (Asked &asked : holders)
        StartAsking(calls, service, HTTP_ENCRYPTION_IF_REQUESTED, asked);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(kCallSeconds));
    while (service.Questions() < kPlaces && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(service.Questions(), kPlaces) << "the places were not all taken: the case is not met";

    Ended ended;
    ended.service = &service;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, AskUntilEnded, &ended), 0);
    while (!ended.asking.load())
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(500ms); // well inside the 4 s the places are held
    EXPECT_EQ(service.Questions(), kPlaces) << "the thread had a place already: the case is not met";
    pthread_cancel(thread);
    void *end = nullptr;
    ASSERT_EQ(pthread_join(thread, &end), 0);
    EXPECT_EQ(end, PTHREAD_CANCELED);
    EXPECT_FALSE(ended.returned.load());

    Asked later;
    StartAsking(calls, service, HTTP_ENCRYPTION_IF_REQUESTED, later);
    // A question left waiting behind the ended thread for good is let go as from a silent service.
    const bool noneHung = calls.Join([&] { print::detail::NoteSilent(service.Address()); });
    EXPECT_TRUE(noneHung) << "a question still waited for a place after " << kCallSeconds << " s";
    EXPECT_EQ(later.why, "");
    EXPECT_LT(later.seconds, kCallSeconds);
    for (const Asked &asked : holders)
        EXPECT_EQ(asked.why, "");
    EXPECT_LE(service.MostOpen(), kPlaces);
}

// Forty threads that require encryption of a service reached by name that takes the encryption and
// stalls it (it answers the upgrade, sends the head of a handshake record and then a byte of it every
// 2 s), all at once on the process's eight places: each answers within about one question's time (not
// five, one after another, eight at a time), naming the service, and the service is then found silent:
// a question asked afterwards is told so without asking it.
TEST(PrintServiceWaits, AStalledEncryptionIsTheServicesSilenceForEveryThreadWaiting)
{
    PrintServiceStandIn service(
        {.answers = PrintServiceStandIn::Answers::everything, .overTcp = true, .stallsEncryption = true});
    constexpr int kThreads = 40;
    constexpr double kCallSeconds = 20;
    std::vector<Asked> asked(kThreads);
    {
        WatchedCalls calls(std::chrono::milliseconds(int(kCallSeconds * 1000)));
        for (Asked &a : asked)
            StartAsking(calls, service, HTTP_ENCRYPTION_REQUIRED, a);
        const bool noneHung = calls.Join([&] { service.Go(); });
        EXPECT_TRUE(noneHung) << "a question was still under way after " << kCallSeconds << " s";
    }
    int silent = 0;
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_LT(asked[t].seconds, kCallSeconds);
        EXPECT_NE(asked[t].why.find(Naming(service)), std::string::npos) << asked[t].why;
        silent += asked[t].why.find("が応答しません") != std::string::npos;
    }
    EXPECT_GE(silent, kThreads - kPlaces)
        << "the threads that waited for a place were not told the service is silent";

    Asked after;
    WatchedCalls calls(std::chrono::milliseconds(int(kCallSeconds * 1000)));
    StartAsking(calls, service, HTTP_ENCRYPTION_REQUIRED, after);
    calls.Join([&] { service.Go(); });
    EXPECT_NE(after.why.find(Naming(service) + "が応答しません"), std::string::npos) << after.why;
}

// Eight threads that require encryption of a service reached by name that stalls it are ended while
// their connections are being made, a second in (pthread_cancel): each thread ends there, and each
// attempt it left closes its connection by the question's time.
TEST(PrintServiceWaits, AThreadEndedWhileItsConnectionIsMadeLeavesTheAttemptToEnd)
{
    PrintServiceStandIn service(
        {.answers = PrintServiceStandIn::Answers::everything, .overTcp = true, .stallsEncryption = true});
    std::vector<Ended> ended(kPlaces);
    std::vector<pthread_t> threads(kPlaces);
    for (int t = 0; t < kPlaces; ++t) {
        ended[t].service = &service;
        ended[t].encryption = HTTP_ENCRYPTION_REQUIRED;
        ASSERT_EQ(pthread_create(&threads[t], nullptr, AskUntilEnded, &ended[t]), 0);
    }
    for (const Ended &e : ended)
        while (!e.asking.load())
            std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(1s); // well inside the 8 s an attempt is given
    for (const pthread_t thread : threads)
        pthread_cancel(thread);
    for (int t = 0; t < kPlaces; ++t) {
        void *end = nullptr;
        ASSERT_EQ(pthread_join(threads[t], &end), 0);
        EXPECT_EQ(end, PTHREAD_CANCELED);
        EXPECT_FALSE(ended[t].returned.load());
    }
    constexpr double kCallSeconds = 30;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(int(kCallSeconds));
    while (service.Open() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(service.Open(), 0) << "a connection of an ended thread's attempt was left open";
    EXPECT_LE(service.MostOpen(), kPlaces);
}

} // namespace KESMAR_UNITY_ID
