/*
 * Checks the file-time helpers with TZ set to JST-9, nine hours ahead of UTC, so a local day's
 * midnight falls on the previous UTC day. Writing a day must set the modification time to local
 * midnight with zero nanoseconds, leave the access time alone, and read back as the same day. It
 * also checks the error numbers for missing files and impossible days, and that free space is
 * reported for a folder.
 */
#include "platform/fs/fs.h"

#include "tests/support/ErrorNumber.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{

// Runs the test in a zone far from UTC so that a local day and a UTC day differ.
class fs_Times : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char *tz = std::getenv("TZ");
        if (tz)
            saved_ = tz;
        // Kept apart from saved_ so that an unset TZ is unset again rather than set to an empty
        // value.
        hadTz_ = tz != nullptr;
        ::setenv("TZ", "JST-9", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (hadTz_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::string saved_;
    bool hadTz_ = false;
};

struct timespec statTimes(const std::filesystem::path &p, bool access)
{
    struct stat st {
    };
    ::stat(p.c_str(), &st);
    return access ? st.st_atim : st.st_mtim;
}

TEST_F(fs_Times, DayIsLocalMidnight)
{
    TempFolder t;
    auto f = t.file("photo.jpg");
    const struct timespec atime = {1000000000, 0};
    const struct timespec both[2] = {atime, atime};
    ::utimensat(AT_FDCWD, f.c_str(), both, 0);

    const struct {
        text::Date day;
        time_t utc;
    } cases[] = {
        {{2005, 4, 1}, 1112281200}, // 2005-03-31 15:00 UTC
        {{1989, 1, 7}, 600102000},
        {{2019, 5, 1}, 1556636400},
        {{2000, 2, 29}, 951750000},
    };
    for (const auto &c : cases) {
        // The name differs in case from the file made as photo.jpg, and the test expects it still
        // to reach that file.
        files::setLastWriteDay(t / "PHOTO.JPG", c.day);
        EXPECT_EQ(statTimes(f, false).tv_sec, c.utc);
        EXPECT_EQ(statTimes(f, false).tv_nsec, 0);
        EXPECT_EQ(files::lastWriteTime(f), (text::DateTime{c.day}));
    }
    EXPECT_EQ(statTimes(f, true).tv_sec, atime.tv_sec); // the access time is not touched

    // 23:59 local on 2003-05-12 is 14:59 UTC the same day; 00:30 local is the previous UTC day.
    files::setLastWriteTime(f, {{2003, 5, 12}, 23, 59, 0});
    EXPECT_EQ(text::formatSlashed(files::lastWriteTime(f).date), "2003/05/12");
    files::setLastWriteTime(f, {{2003, 5, 13}, 0, 30, 0});
    // 00:30 on 2003-05-13 at UTC+9 is 2003-05-12 15:30 UTC: 12184 days times 86400, plus 55800
    // seconds, gives 1052753400.
    EXPECT_EQ(statTimes(f, false).tv_sec, 1052753400);
    EXPECT_EQ(text::formatSlashed(files::lastWriteTime(f).date), "2003/05/13");
}

TEST_F(fs_Times, MissingFilesAndBadDays)
{
    TempFolder t;
    auto f = t.file("a.jpg");
    EXPECT_EQ(errorNumberOf([&] { files::lastWriteTime(t / "none.jpg"); }), 53);
    EXPECT_EQ(errorNumberOf([&] { files::setLastWriteDay(t / "none.jpg", {2005, 4, 1}); }), 53);
    EXPECT_EQ(errorNumberOf([&] { files::setLastWriteDay(f, {2005, 2, 30}); }), 5);
    EXPECT_EQ(errorNumberOf([&] { files::setLastWriteTime(f, {{2005, 2, 3}, 24, 0, 0}); }), 5);
}

TEST(fs_Space, FreeSpaceOfAFolder)
{
    TempFolder t;
    EXPECT_GT(files::freeSpace(t.path()), 0u);
    EXPECT_EQ(errorNumberOf([&] { files::freeSpace(t / "none"); }), 76);
}

} // namespace
