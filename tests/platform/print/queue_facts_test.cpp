// What the print dialog shows of a queue: its state, type, location and comment.
#include "platform/print/print.h"

#include <gtest/gtest.h>

namespace
{

TEST(QueueFacts, AQueueHasAStateAndAnUnknownNameHasNothing)
{
    print::QueueFacts facts;
    EXPECT_FALSE(print::FactsOfQueue("NoSuchQueue", facts));
    EXPECT_TRUE(facts.status.empty());
    const std::string queue = print::DefaultPrinter();
    if (queue.empty())
        GTEST_SKIP() << "no print queue (scripts/cups-queue makes one)";
    ASSERT_TRUE(print::FactsOfQueue(queue, facts));
    EXPECT_TRUE(facts.status == "準備完了" || facts.status == "印刷中" || facts.status == "停止" ||
                facts.status == "エラー")
        << facts.status;
    EXPECT_FALSE(facts.type.empty());
}

} // namespace
