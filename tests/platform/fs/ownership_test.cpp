// The installation's lock and the owner written into the names of a staged replace's hidden
// folders: a lock held by a process that dies is free again, and a recovery never touches the
// hidden folders of a process that still runs.
#include "platform/RunTimeError.h"
#include "platform/fs/Ownership.h"
#include "platform/fs/StagedFolder.h"

#include "tests/support/TempFolder.h"
#include "tests/support/WaitingChild.h"

#include <gtest/gtest.h>

#include <tuple>
#include <unistd.h>

using namespace files;
namespace stdfs = std::filesystem;

TEST(FileLock, OneHolderAtATimeAndADeadHolderLetsGo)
{
    TempFolder t;
    const stdfs::path lockFile = t / "lock";
    {
        auto first = FileLock::tryTake(lockFile);
        ASSERT_TRUE(first);
        // Another open in this very process is another holder.
        EXPECT_FALSE(FileLock::tryTake(lockFile));
    }
    EXPECT_TRUE(FileLock::tryTake(lockFile));

    std::unique_ptr<FileLock> held;
    WaitingChild child([&] {
        held = FileLock::tryTake(lockFile);
        return held != nullptr;
    });
    ASSERT_TRUE(child.Ok());
    EXPECT_FALSE(FileLock::tryTake(lockFile));
    child.Kill();
    EXPECT_TRUE(FileLock::tryTake(lockFile));

    EXPECT_THROW(FileLock::tryTake(t / "missing" / "lock"), RunTimeError);
}

TEST(ProcessTag, NamesALiveProcessUntilItEnds)
{
    const std::string own = processTag();
    EXPECT_EQ(own.substr(0, own.find('-')), std::to_string(::getpid()));
    EXPECT_FALSE(isLiveOtherProcess(own));

    std::string childTag;
    int tagPipe[2];
    ASSERT_EQ(::pipe(tagPipe), 0);
    WaitingChild child([&] {
        const std::string tag = processTag();
        return ::write(tagPipe[1], tag.data(), tag.size()) == static_cast<ssize_t>(tag.size());
    });
    ASSERT_TRUE(child.Ok());
    char buf[64] = {};
    ::close(tagPipe[1]);
    ASSERT_GT(::read(tagPipe[0], buf, sizeof buf - 1), 0);
    ::close(tagPipe[0]);
    childTag = buf;
    ASSERT_NE(childTag, own);
    EXPECT_TRUE(isLiveOtherProcess(childTag));
    const std::string pid = childTag.substr(0, childTag.find('-'));
    // The same id with another start time is another process.
    for (const std::string &other :
         {pid + "-1", pid, std::string("-") + pid, std::string("x-1"), std::string()})
        EXPECT_FALSE(isLiveOtherProcess(other)) << other;
    child.Kill();
    EXPECT_FALSE(isLiveOtherProcess(childTag));
}

TEST(StagedFolder, TheRecoveryLeavesALiveProcessesWorkAlone)
{
    TempFolder t;
    const stdfs::path bk = t.folder("bk");
    t.file("bk/甲/P.jpg", "new");
    const auto leaveWork = [&] {
        // Another process in the middle of its swap: its former tree set aside, its copy half made.
        stdfs::create_directories(stagingPathOf(bk / "乙") / "half");
        stdfs::create_directories(retiredPathOf(bk / "甲") / "former");
    };
    int names[2];
    ASSERT_EQ(::pipe(names), 0);
    WaitingChild other([&] {
        leaveWork();
        const std::string both = stagingPathOf(bk / "乙").filename().string() + "\n" +
                                 retiredPathOf(bk / "甲").filename().string() + "\n";
        return ::write(names[1], both.data(), both.size()) == static_cast<ssize_t>(both.size());
    });
    ASSERT_TRUE(other.Ok());
    ::close(names[1]);
    char buf[1024] = {};
    ASSERT_GT(::read(names[0], buf, sizeof buf - 1), 0);
    ::close(names[0]);
    const std::string listed = buf;
    const std::string staging = listed.substr(0, listed.find('\n'));
    const std::string retired =
        listed.substr(listed.find('\n') + 1, listed.rfind('\n') - listed.find('\n') - 1);
    ASSERT_NE(staging, stagingPathOf(bk / "乙").filename().string());

    const auto leftover = stagedLeftoverOf(retired);
    ASSERT_TRUE(leftover);
    EXPECT_EQ(leftover->target, "甲");
    EXPECT_TRUE(leftover->retired);
    EXPECT_TRUE(isLiveOtherProcess(leftover->owner));

    EXPECT_FALSE(recoverStagedFolders(bk));
    recoverSwap(bk / "甲", {}, true, false);
    recoverSwap(bk / "乙", {}, false, true);
    EXPECT_TRUE(stdfs::exists(bk / staging / "half"));
    EXPECT_TRUE(stdfs::exists(bk / retired / "former"));
    EXPECT_TRUE(stdfs::exists(bk / "甲/P.jpg"));

    // Once it has died, they are a crash's leftovers.
    other.Kill();
    EXPECT_TRUE(recoverStagedFolders(bk));
    EXPECT_EQ(listFolders(bk, true), std::vector<std::string>{"甲"});
    EXPECT_TRUE(stdfs::exists(bk / "甲/P.jpg"));

    // Names of older programs carry no owner and are recovered as ever; a dotted target name
    // stays whole.
    for (const auto &[name, target, owner] :
         {std::tuple<std::string, std::string, std::string>{".a.b.staging", "a.b", ""},
          {".a.12-34.retired", "a", "12-34"},
          {".a.12.retired", "a.12", ""}}) {
        const auto l = stagedLeftoverOf(name);
        ASSERT_TRUE(l) << name;
        EXPECT_EQ(l->target, target) << name;
        EXPECT_EQ(l->owner, owner) << name;
    }
    EXPECT_FALSE(stagedLeftoverOf(".staging"));
    EXPECT_FALSE(stagedLeftoverOf("a.staging"));
}
