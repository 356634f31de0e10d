// What the print dialog shows of a queue: its state, type, location and comment; and whether it
// is stopped.
#include "platform/print/print.h"
#include "tests/support/TestQueues.h"

#include <gtest/gtest.h>

namespace
{

TEST(QueueFacts, AQueueHasAStateAndAnUnknownNameHasNothing)
{
    print::QueueFacts facts;
    EXPECT_FALSE(print::FactsOfQueue("NoSuchQueue", facts));
    EXPECT_TRUE(facts.status.empty());
    if (!QueueThere("PDF"))
        GTEST_SKIP() << "no print queue (scripts/cups-queue makes one)";
    const std::string queue = print::DefaultPrinter();
    ASSERT_FALSE(queue.empty()) << "scripts/cups-queue makes PDF the default printer";
    ASSERT_TRUE(print::FactsOfQueue(queue, facts));
    EXPECT_TRUE(facts.status == "準備完了" || facts.status == "印刷中" || facts.status == "停止" ||
                facts.status == "エラー")
        << facts.status;
    EXPECT_FALSE(facts.type.empty());
}

// A stopped queue still takes jobs and holds them: the one queue of scripts/cups-queue that is
// stopped says so, a running one and a missing one do not.
TEST(QueueFacts, OnlyAStoppedQueueIsStopped)
{
    print::QueueFacts facts;
    if (!QueueThere("PDF-STOPPED"))
        GTEST_SKIP() << "no stopped queue (scripts/cups-queue makes one)";
    EXPECT_TRUE(print::FactsOfQueue("PDF-STOPPED", facts));
    EXPECT_TRUE(print::QueueStopped("PDF-STOPPED"));
    EXPECT_FALSE(print::QueueStopped("PDF"));
    EXPECT_FALSE(print::QueueStopped("NoSuchQueue"));
    EXPECT_FALSE(print::QueueStopped(""));
}

} // namespace
