// What is read as a picture file: a regular file of at most MaxPictureFileBytes. A named pipe, a
// device, a folder or a larger file is refused on every road that reads a picture file, at once
// and naming why, without a byte of it read.
#include "platform/imaging/imaging.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

namespace KESMAR_UNITY_ID
{
namespace
{

struct Answer {
    bool ok;
    imaging::Problem problem;
    std::string error;
};
template <typename Result> Answer AnswerOf(const Result &r)
{
    return {r.ok(), r.problem, r.error};
}
const struct {
    const char *name;
    std::function<Answer(const std::string &path)> take;
} kRoads[] = {
    {"display", [](const std::string &path) { return AnswerOf(imaging::LoadForDisplay(path)); }},
    {"paper", [](const std::string &path) { return AnswerOf(imaging::LoadForPaper(path)); }},
    {"paper, undecoded", [](const std::string &path) { return AnswerOf(imaging::LoadJpegUndecoded(path)); }},
    {"conversion", [](const std::string &path) { return AnswerOf(imaging::LoadForConversion(path)); }},
};

TEST(PictureFiles, AnythingButARegularFileOfAPicturesSizeIsRefusedAtOnceNamingWhy)
{
    const TempFolder dir;
    const auto pipe = dir.path() / "pipe.png", large = dir.path() / "large.bmp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Over the limit, and holding no byte on the disk.
    std::ofstream(large).close();
    ASSERT_EQ(::truncate(large.c_str(), imaging::MaxPictureFileBytes + 1), 0);
    const struct {
        std::string path;
        imaging::Problem problem;
        std::string why;
    } cases[] = {
        {pipe.string(), imaging::Problem::ReadFailed, "not a regular file but a named pipe"},
        {"/dev/zero", imaging::Problem::ReadFailed, "not a regular file but a character device"},
        {dir.path().string(), imaging::Problem::ReadFailed, "not a regular file but a folder"},
        {large.string(), imaging::Problem::TooLarge,
         "larger than any picture this program draws (" + std::to_string(imaging::MaxPictureFileBytes + 1) +
             " bytes; at most " + std::to_string(imaging::MaxPictureFileBytes) + ")"},
    };
    for (const auto &c : cases) {
        for (const auto &road : kRoads) {
            SCOPED_TRACE(c.path + " on the road of " + road.name);
            auto answering = std::async(std::launch::async, road.take, c.path);
            // A road blocked in the pipe's open is let go by a writer, and the test fails.
            if (answering.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                ADD_FAILURE() << "the road waits";
                ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
            }
            const Answer answer = answering.get();
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.problem, c.problem);
            EXPECT_NE(answer.error.find(c.why), std::string::npos) << answer.error;
        }
    }
}

} // namespace
} // namespace KESMAR_UNITY_ID
