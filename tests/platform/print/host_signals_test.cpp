// The host's process keeps its own SIGPIPE, against print services of the test's own (tests/support/
// PrintServiceStandIn.h): the handler a host installed is still there after its first question, and a
// SIGPIPE sent to the process while a question runs reaches the host.
#include <gtest/gtest.h>

#include "platform/print/print.h"
#include "tests/platform/print/StandInAsked.h"
#include "tests/support/PrintServiceStandIn.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace KESMAR_UNITY_ID
{
namespace
{

std::atomic<int> hostsPipes{0};

void HostsHandler(int)
{
    hostsPipes.fetch_add(1);
}

} // namespace

// A host that installs its own SIGPIPE handler, in a process whose libcups has not been used yet,
// then asks the print layer for its printers: its handler is still the one installed (libcups would
// have the signal ignored for the whole process as it first readies its connections).
TEST(PrintServiceHostSignals, TheHostsHandlerIsKeptAcrossTheFirstQuestion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction host {
            };
            host.sa_handler = &HostsHandler;
            ::sigemptyset(&host.sa_mask);
            ::sigaction(SIGPIPE, &host, nullptr);
            PrintServiceStandIn service({.answers = PrintServiceStandIn::Answers::everything});
            OnServiceOf(service, [] { print::Printers(); });
            struct sigaction now {
            };
            ::sigaction(SIGPIPE, nullptr, &now);
            ::_exit(service.Questions() > 0 && now.sa_handler == &HostsHandler ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A SIGPIPE sent to the process (kill -PIPE) while a question runs, every thread of the host blocking
// it: the signal is the host's, and the question takes nothing of it. It is still waiting for the
// process once the question ended, or a thread that does not block it took it into the host's handler.
TEST(PrintServiceHostSignals, ASignalSentToTheProcessIsLeftForTheHost)
{
    struct sigaction host {
    }, before{};
    host.sa_handler = &HostsHandler;
    ::sigemptyset(&host.sa_mask);
    ASSERT_EQ(::sigaction(SIGPIPE, &host, &before), 0);
    sigset_t pipe, mask;
    ::sigemptyset(&pipe);
    ::sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &mask);
    hostsPipes.store(0);
    bool asked = false;
    std::string why = "not asked";
    {
        // Made with the signal blocked, so that the service's own thread blocks it too.
        PrintServiceStandIn service(
            {.answers = PrintServiceStandIn::Answers::everything, .answerDelay = std::chrono::seconds(3)});
        std::thread asking([&] {
            cupsSetServer(service.Server().c_str());
            print::Printers();
            why = print::WhyUnanswered();
            cupsSetServer(nullptr);
        });
        asked = service.Asked();
        ::kill(::getpid(), SIGPIPE);
        asking.join();
    }
    sigset_t waiting;
    ::sigpending(&waiting);
    const bool stillWaiting = ::sigismember(&waiting, SIGPIPE) == 1;
    if (stillWaiting) {
        const timespec now{0, 0};
        ::sigtimedwait(&pipe, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGPIPE, &before, nullptr);
    ASSERT_TRUE(asked) << "no question came: the case is not met";
    EXPECT_TRUE(why.empty()) << why;
    EXPECT_TRUE(stillWaiting || hostsPipes.load() > 0) << "the question took the host's SIGPIPE";
}

} // namespace KESMAR_UNITY_ID
