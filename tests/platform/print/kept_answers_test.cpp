// Answers of the print service kept for one action are the answers it gives: each question is
// kept under its own printer, paper and orientation, and a queue that is not there stays absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/print/print.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/TestQueues.h"

namespace
{

// What the layer says of one queue, with the margins of A4 as it lies.
struct QueueAnswers {
    bool found = false;
    std::vector<std::string> papers;
    std::vector<int> dpi;
    // Not the queue's state: jobs of other tests and programs change it at any moment.
    std::string deviceName, type, location;
    int paperSize = 0;
    std::optional<std::vector<int>> portrait, landscape;
    friend bool operator==(const QueueAnswers &, const QueueAnswers &) = default;
};

std::optional<std::vector<int>> A4Margins(const std::string &queue, int16_t orientation)
{
    print::PrinterSettings a4;
    a4.orientation = orientation;
    print::PaperMargins m;
    if (!print::UnprintableMargins(queue, a4, m))
        return std::nullopt;
    return std::vector<int>{m.left, m.top, m.right, m.bottom};
}

QueueAnswers AnswersOf(const std::string &queue)
{
    QueueAnswers a;
    std::vector<print::Paper> papers;
    a.found = print::Papers(queue, papers);
    for (const print::Paper &p : papers)
        a.papers.push_back(p.name);
    print::Resolutions(queue, a.dpi);
    print::PrinterSettings settings;
    if (print::CurrentSettings(queue, settings)) {
        a.deviceName = settings.deviceName;
        a.paperSize = settings.paperSize;
    }
    print::QueueFacts facts;
    if (print::FactsOfQueue(queue, facts)) {
        a.type = facts.type;
        a.location = facts.location;
    }
    a.portrait = A4Margins(queue, 1);
    a.landscape = A4Margins(queue, 2);
    return a;
}

TEST(PrintKeptAnswers, AnswersKeptForOneActionAreTheServicesOwn)
{
    if (std::getenv("KESMAR_NO_PRINT_SERVICE") || !QueueThere("PDF"))
        GTEST_SKIP() << "no cups-pdf queue";
    // The queue with margins of its own tells a mix-up of queues or orientations apart.
    const std::vector<std::string> queues = {"PDF", "PDF-MARGINS", "No such printer"};
    std::vector<QueueAnswers> asked;
    for (const std::string &queue : queues)
        asked.push_back(AnswersOf(queue));
    const std::string defaultPrinter = print::DefaultPrinter();
    // The queues other tests make for themselves come and go meanwhile.
    const auto shared = [] {
        std::vector<std::string> queues = print::Printers();
        std::erase_if(queues, OwnQueue::IsOwnQueue);
        return queues;
    };
    const std::vector<std::string> printers = shared();
    ASSERT_TRUE(asked[0].found);
    ASSERT_FALSE(asked[2].found);

    const print::KeepAnswers oneAction;
    for (int round = 0; round < 2; ++round) {
        // The second round is answered from what the first kept, in a nested scope.
        const std::optional<print::KeepAnswers> nested =
            round == 1 ? std::make_optional<print::KeepAnswers>() : std::nullopt;
        for (std::size_t i = 0; i < queues.size(); ++i) {
            SCOPED_TRACE(queues[i] + (round == 1 ? ", kept" : ""));
            EXPECT_TRUE(AnswersOf(queues[i]) == asked[i]);
        }
        EXPECT_EQ(print::DefaultPrinter(), defaultPrinter);
        EXPECT_EQ(shared(), printers);
    }
}

} // namespace
