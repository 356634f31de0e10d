// Text converted and the clock read in a fork's child, whatever the parent's other threads were
// doing with theirs: the C library takes a lock of its own in opening and closing a conversion
// descriptor and in reading the local time, which a child would otherwise find held.
#include "platform/text/text.h"
#include "tests/support/ForkSafeAllocator.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

// Three threads do `beside` over and over while the main thread, which has done none of it,
// forks; each child does `inChild` within its deadline.
TEST(TextForks, AChildConvertsAndReadsTheClockWhateverTheOtherThreadsWereDoing)
{
    if (!kForkSafeAllocator)
        GTEST_SKIP() << "AddressSanitizer's allocator (clang 14) is not fork-safe";
    const struct {
        const char *what;
        std::function<void()> beside;
        std::function<bool()> inChild;
    } cases[] = {
        {"threads that each live for one conversion each way (opening and closing their descriptors)",
         [] {
             std::thread([] {
                 text::toCp932("\xe3\x81\x82"); // あ
                 text::fromCp932("\x82\xa0");
             }).join();
         },
         [] { return text::fromCp932("\x82\xa0") == "\xe3\x81\x82"; }},
        {"threads that read the clock", [] { text::now(); }, [] { return text::today().year >= 2000; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&] {
                while (!stop.load())
                    c.beside();
            });
        int failed = 0, forks = 0;
        for (; forks < 1000 && failed < 3; ++forks) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::alarm(10);
                ::_exit(c.inChild() ? 0 : 1);
            }
            int status = 0;
            if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
                WEXITSTATUS(status) != 0)
                ++failed;
        }
        stop.store(true);
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(failed, 0) << "children that hung or answered wrongly, of " << forks;
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
