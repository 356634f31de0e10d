// Answers held to HTTP's rules, from a print service of the test's own (tests/support/
// PrintServiceStandIn.h): a queue's PPD is taken only whole, with no content coding, within the bound
// on an answer, and with a status that carries one; a PPD libcups cannot read is named so; a document
// answered with a status that carries no answer is no print done; and a document this side cannot
// read to its end is its own failure, not the service's silence.
#include <gtest/gtest.h>

#include "platform/print/PrintJob.h"
#include "platform/print/Queues.h"
#include "platform/print/ServiceCall.h"
#include "platform/print/print.h"
#include "tests/platform/print/StandInAsked.h"
#include "tests/support/CupsPdfPpd.h"
#include "tests/support/OwnQueue.h"
#include "tests/support/PrintServiceStandIn.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestQueues.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace KESMAR_UNITY_ID
{
namespace
{

using Rule = PrintServiceStandIn::Rule;
using Reply = PrintServiceStandIn::Rule::Reply;

std::string Hex(std::size_t n)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%zx", n);
    return digits;
}

std::string Head(const std::string &fields)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.cups-ppd\r\n" + fields +
           "Connection: close\r\n\r\n";
}

std::string Chunk(const std::string &bytes)
{
    return Hex(bytes.size()) + "\r\n" + bytes + "\r\n";
}

std::uint32_t Crc32(const std::string &bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void AddLittle32(std::string &to, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        to += char(value >> (8 * i));
}

// `text` as gzip, in stored blocks: what any inflater takes back.
std::string Gzip(const std::string &text)
{
    std::string gzip{'\x1f', '\x8b', 8, 0, 0, 0, 0, 0, 0, '\xff'};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(0xFFFF, text.size() - at);
        gzip += char(at + n == text.size() ? 1 : 0);
        gzip += char(n);
        gzip += char(n >> 8);
        gzip += char(~n);
        gzip += char(~n >> 8);
        gzip.append(text, at, n);
        at += n;
    } while (at < text.size());
    AddLittle32(gzip, Crc32(text));
    AddLittle32(gzip, std::uint32_t(text.size()));
    return gzip;
}

} // namespace

// The PPD of the queue PDF, as the service hands it out: a chunked one whole is taken; one cut off by
// a close (in its chunks or within its length), with a chunk-size line no reader can read, coded
// though no coding was asked for, past the bound on an answer (said, or sent), or under a status that
// carries no answer, is refused, the service named with what it did, and nothing of it is kept: the
// queue has no papers. A whole PPD with a line longer than libcups reads is named as that.
TEST(PrintServiceAnswerRules, APpdIsTakenOnlyWholeAndAsHttpSays)
{
    if (!QueueThere("PDF"))
        GTEST_SKIP() << "no queue PDF (scripts/cups-queue)";
    const std::string ppd = PpdText(OwnQueue::kPpd);
    if (ppd.empty())
        GTEST_SKIP() << "no cups-pdf";
    const std::string third = ppd.substr(0, ppd.size() / 3), rest = ppd.substr(third.size());
    const std::string beyondBound(std::size_t(65) << 20, '*');
    const std::string longLine = "*% " + std::string(300, '-') + "\n";
    const struct {
        const char *what;
        std::string answer;
        bool taken;
        std::string says; // "" for the service's name alone
    } cases[] = {
        {"chunked, whole", Head("Transfer-Encoding: chunked\r\n") + Chunk(third) + Chunk(rest) + "0\r\n\r\n",
         true, ""},
        {"chunked, cut by a close after a third", Head("Transfer-Encoding: chunked\r\n") + Chunk(third),
         false, "切れました"},
        {"chunked, its chunk-size line unreadable",
         Head("Transfer-Encoding: chunked\r\n") + "zz\r\n" + ppd + "\r\n0\r\n\r\n", false, "チャンク"},
        {"its length said, cut by a close after a third",
         Head("Content-Length: " + std::to_string(ppd.size()) + "\r\n") + third, false, "切れました"},
        {"gzip, not asked for",
         Head("Content-Encoding: gzip\r\nContent-Length: " + std::to_string(Gzip(ppd).size()) + "\r\n") +
             Gzip(ppd),
         false, "Content-Encoding: gzip"},
        {"1 GB said", Head("Content-Length: 1073741824\r\n") + third, false, "64 MB"},
        {"65 MB sent in chunks", Head("Transfer-Encoding: chunked\r\n") + Chunk(beyondBound) + "0\r\n\r\n",
         false, "64 MB"},
        {"a redirection", "HTTP/1.1 302 Found\r\nLocation: /elsewhere.ppd\r\nContent-Length: 0\r\n\r\n",
         false, "HTTP 302"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, "HTTP 204"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PrintServiceStandIn service({.answers = PrintServiceStandIn::Answers::everything,
                                     .rules = {Rule{.method = "GET",
                                                    .pathEnds = ".ppd",
                                                    .reply = Reply::raw,
                                                    .body = c.answer,
                                                    .closes = true}}});
        bool havePapers = false;
        std::vector<print::Paper> papers;
        std::string why;
        OnServiceOf(service, [&] {
            havePapers = print::Papers("PDF", papers);
            why = print::WhyUnanswered();
        });
        ASSERT_GT(service.Decided(0), 0) << "the PPD was not asked of the service: the case is not met";
        EXPECT_EQ(havePapers, c.taken) << why;
        if (c.taken) {
            EXPECT_FALSE(papers.empty());
            EXPECT_TRUE(why.empty()) << why;
        } else {
            EXPECT_TRUE(papers.empty());
            EXPECT_NE(why.find(Naming(service)), std::string::npos) << why;
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
    }
    // Whole, but with a line over libcups's 255 bytes.
    PrintServiceStandIn service({.answers = PrintServiceStandIn::Answers::everything,
                                 .rules = {Rule{.method = "GET",
                                                .pathEnds = ".ppd",
                                                .reply = Reply::body,
                                                .body = ppd + longLine,
                                                .type = "application/vnd.cups-ppd"}}});
    print::PrinterSettings settings;
    bool haveSettings = true;
    std::string why;
    OnServiceOf(service, [&] {
        haveSettings = print::CurrentSettings("PDF", settings);
        why = print::WhyUnanswered();
    });
    EXPECT_FALSE(haveSettings);
    EXPECT_NE(why.find("プリンタ「PDF」の説明 (PPD) を読み取れません"), std::string::npos) << why;
}

// A service that answers a document with a status that carries no answer (a success with no content,
// a redirection) has printed nothing: the print fails, naming the service and the status.
TEST(PrintServiceAnswerRules, ADocumentAnsweredWithNoAnswerIsNoPrint)
{
    for (const int status : {204, 302}) {
        SCOPED_TRACE(status);
        OwnQueue queue;
        if (!queue.Made() || !queue.Stop("held for a document answered with no answer"))
            GTEST_SKIP() << "no print queues can be made here";
        PrintServiceStandIn service(
            {.answers = PrintServiceStandIn::Answers::everything,
             .rules = {Rule{.operation = IPP_OP_SEND_DOCUMENT, .reply = Reply::http, .status = status}}});
        const TempFolder engineTemp;
        const ScopedEnv engineFolder("SHELTRA_TEMP_DIR", engineTemp.path().string());
        print::JobResult opened, started, ended;
        OnServiceOf(service, [&] {
            const auto job = print::NewCupsJobBackend()->Open(queue.Name(), 72, 72, opened);
            if (job && (started = job->StartDocument("no-answer", A4())) && job->StartPage())
                if (job->EndPage())
                    ended = job->EndDocument();
        });
        ASSERT_TRUE(opened) << opened.message;
        ASSERT_TRUE(started) << started.message;
        ASSERT_GT(service.Decided(0), 0) << "the document was not sent: the case is not met";
        EXPECT_FALSE(ended) << "a document answered HTTP " << status << " was taken for printed";
        EXPECT_NE(ended.message.find(Naming(service)), std::string::npos) << ended.message;
        EXPECT_NE(ended.message.find("HTTP " + std::to_string(status)), std::string::npos) << ended.message;
    }
}

// A document sent with a size its file does not have (as a file cut shorter meanwhile): the question
// ends at once as this side's failure, named so, with nothing waited for from the service, which
// would wait for the rest; the service is not taken for silent, and the next question is answered.
TEST(PrintServiceAnswerRules, ADocumentThisSideCannotReadIsItsOwnFailure)
{
    const TempFolder folder;
    const std::string path = folder.file("short.pdf");
    const int document = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(document, 0);
    ASSERT_EQ(::write(document, "%PDF-1.4\n", 9), 9);
    PrintServiceStandIn service(
        {.answers = PrintServiceStandIn::Answers::everything,
         .rules = {Rule{.operation = IPP_OP_SEND_DOCUMENT, .reply = Reply::unanswered}}});
    bool answered = true, failedHere = false;
    std::string why, whyNext = "not asked";
    double seconds = -1;
    OnServiceOf(service, [&] {
        const auto start = std::chrono::steady_clock::now();
        {
            print::detail::ServiceCall call;
            ipp_t *answer = call.Request(
                [] {
                    ipp_t *request =
                        print::detail::QueueRequest(IPP_OP_SEND_DOCUMENT, print::detail::QueueUri("PDF"));
                    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", 1);
                    return request;
                },
                print::detail::QueueResource("PDF"), document, 1 << 20);
            answered = answer != nullptr;
            ippDelete(answer);
            failedHere = call.FailedHere();
            why = call.Why();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        print::Printers();
        whyNext = print::WhyUnanswered();
    });
    ::close(document);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(failedHere) << why;
    EXPECT_NE(why.find("印刷するページを最後まで読み戻せませんでした"), std::string::npos) << why;
    // Well within the 8 s a question waits for a service that does not answer.
    EXPECT_LT(seconds, 6.0) << "the question waited for the service";
    EXPECT_TRUE(whyNext.empty()) << whyNext;
}

} // namespace KESMAR_UNITY_ID
