#include "platform/win/win.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

class EngineFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder_ = root_ / "private";
        ::setenv("SHELTRA_TEMP_DIR", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        win::LeaveEngineUsers();
        ::unsetenv("SHELTRA_TEMP_DIR");
    }

    // Runs `body` in a child process; the child waits for a byte on the returned pipe (or
    // for its end) before it leaves, so the parent decides how long it stays.
    struct Child {
        pid_t pid;
        int release; // write a byte or close to let the child go on
        int ready;   // the child writes one byte when body has run
    };
    template <typename F> Child Start(F body)
    {
        int toChild[2], toParent[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(toParent), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            const char result = body() ? 1 : 0;
            (void)!::write(toParent[1], &result, 1);
            char c;
            (void)!::read(toChild[0], &c, 1);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        return {pid, toChild[1], toParent[0]};
    }
    static bool Ready(const Child &c)
    {
        char result = 0;
        EXPECT_EQ(::read(c.ready, &result, 1), 1);
        return result == 1;
    }
    static void Finish(const Child &c, bool kill = false)
    {
        if (kill)
            ::kill(c.pid, SIGKILL);
        ::close(c.release);
        int status;
        ::waitpid(c.pid, &status, 0);
        ::close(c.ready);
    }
    void Touch(const char *name) { std::ofstream(folder_ / name) << "x"; }
    bool Exists(const char *name) { return fs::exists(folder_ / name); }

    TempFolder tmp_;
    fs::path root_ = tmp_.path(), folder_;
};

TEST_F(EngineFolder, ADeadOrReleasingHolderLetsTheNextWaiterIn)
{
    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "released");
        Child holder = Start([] {
            static win::EngineMutex mutex; // kept until the child ends
            return mutex.Lock(1000);
        });
        ASSERT_TRUE(Ready(holder));
        win::EngineMutex mine;
        EXPECT_FALSE(mine.Lock(60));
        Finish(holder, kill);
        EXPECT_TRUE(mine.Lock(2000));
        EXPECT_TRUE(mine.Unlock());
        EXPECT_FALSE(mine.Unlock());
    }
}

// The mutex belongs to a thread, as a named mutex does: another thread of the process waits for
// it as another process would, cannot release it, and holds it once the holder lets it go.
TEST_F(EngineFolder, AnotherThreadWaitsItsTurnAndCannotReleaseTheHoldersMutex)
{
    win::EngineMutex mutex;
    ASSERT_TRUE(mutex.Lock(1000));
    EXPECT_FALSE(mutex.Lock(10)); // the holder does not take it twice
    std::promise<void> refused, released;
    std::thread other([&] {
        EXPECT_FALSE(mutex.Lock(50));
        EXPECT_FALSE(mutex.Unlock());
        refused.set_value();
        released.get_future().wait();
        EXPECT_TRUE(mutex.Lock(5000));
        EXPECT_TRUE(mutex.Unlock());
    });
    refused.get_future().wait();
    EXPECT_TRUE(mutex.Unlock());
    released.set_value();
    other.join();
    EXPECT_TRUE(mutex.Lock(1000));
    EXPECT_TRUE(mutex.Unlock());
}

// A fork's child has an engine mutex of its own, whichever of its parent's threads held the mutex
// as the process forked, or whether the parent took it only afterwards: the child waits in vain
// while the parent holds it, its release frees none of the parent's hold (no other taker gets
// in), and it gets the mutex once the parent lets go.
TEST_F(EngineFolder, AForkedChildWaitsForItsParentsHoldAndCannotReleaseIt)
{
    enum class Holder { forkingThread, anotherThread, takenAfterTheFork };
    for (const Holder holder : {Holder::forkingThread, Holder::anotherThread, Holder::takenAfterTheFork}) {
        SCOPED_TRACE(holder == Holder::forkingThread   ? "the forking thread holds it"
                     : holder == Holder::anotherThread ? "another thread holds it"
                                                       : "the parent takes it after the fork");
        win::EngineMutex mutex;
        ASSERT_TRUE(mutex.Lock(1000)); // its lock file is open before the fork
        ASSERT_TRUE(mutex.Unlock());
        std::promise<void> held, letGo;
        std::thread other;
        if (holder == Holder::forkingThread) {
            ASSERT_TRUE(mutex.Lock(1000));
        }
        if (holder == Holder::anotherThread) {
            other = std::thread([&] {
                EXPECT_TRUE(mutex.Lock(1000));
                held.set_value();
                letGo.get_future().wait();
                EXPECT_TRUE(mutex.Unlock());
            });
            held.get_future().wait();
        }
        int go[2], told[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(told), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char c = 0;
            const char waited = ::read(go[0], &c, 1) == 1 && !mutex.Lock(100) && !mutex.Unlock();
            (void)!::write(told[1], &waited, 1);
            const char got = ::read(go[0], &c, 1) == 1 && mutex.Lock(5000) && mutex.Unlock();
            (void)!::write(told[1], &got, 1);
            ::_exit(0);
        }
        if (holder == Holder::takenAfterTheFork) {
            ASSERT_TRUE(mutex.Lock(1000));
        }
        char answer = 0;
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ASSERT_EQ(::read(told[0], &answer, 1), 1);
        EXPECT_EQ(answer, 1) << "the child took or released the parent's hold";
        win::EngineMutex otherTaker;
        EXPECT_FALSE(otherTaker.Lock(50)) << "the parent's hold was freed";
        if (holder == Holder::anotherThread) {
            letGo.set_value();
            other.join();
        } else {
            EXPECT_TRUE(mutex.Unlock());
        }
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ASSERT_EQ(::read(told[0], &answer, 1), 1);
        EXPECT_EQ(answer, 1) << "the child did not get the mutex the parent let go of";
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        for (const int fd : {go[0], go[1], told[0], told[1]})
            ::close(fd);
    }
}

TEST_F(EngineFolder, AMutexWhoseFolderCameLateIsOpenedAtTheNextWait)
{
    ::setenv("SHELTRA_TEMP_DIR", (root_ / "missing" / "deeper").c_str(), 1);
    win::EngineMutex mutex;
    EXPECT_FALSE(mutex.Lock(10));
    ::setenv("SHELTRA_TEMP_DIR", folder_.c_str(), 1);
    EXPECT_TRUE(mutex.Lock(10));
    EXPECT_TRUE(mutex.Unlock());
}

TEST_F(EngineFolder, TheFirstLoaderPurgesLeftoversOnlyWhenNoOneUsesTheEngine)
{
    ASSERT_FALSE(win::PrivateTempFolder().empty());
    // A killed book's replacement is hidden beside the file it was to replace.
    const std::pair<const char *, bool> files[] = {
        {"SHR1a2b3c.tmp", true},
        {"XLCzzzzzz.tmp", true},
        {".SHR1a2b3c.tmp.Ab3dE9", true},
        {".SHR1a2b3c.tmp.w12-1.tmp.x0y1z2", true},
        {"..SHR1a2b3c.tmp.Ab3dE9.x0y1z2", true},
        {"..notes.tmp.Ab3dE9.x0y1z2", false},
        {"SHR1a2b3c.dat", false},
        {"notes.tmp", false},
        {".notes.tmp.Ab3dE9", false},
        {".SHR1a2b3c.dat.Ab3dE9", false},
    };
    for (const auto &[name, purged] : files)
        Touch(name);
    Child first = Start([] { return win::JoinEngineUsers(); });
    EXPECT_TRUE(Ready(first)); // alone: it purged
    for (const auto &[name, purged] : files) {
        EXPECT_EQ(Exists(name), !purged) << name;
    }

    // While the first one lives, its files are safe from later loaders.
    const std::string live = win::MakeTempName("SHR"); // this process joins too
    ASSERT_FALSE(live.empty());
    Child second = Start([] { return win::JoinEngineUsers(); });
    EXPECT_FALSE(Ready(second));
    Finish(second);
    EXPECT_TRUE(fs::exists(live));

    // Once every user has gone (one of them by a crash), the next loader purges again.
    win::LeaveEngineUsers();
    Finish(first, true);
    Child third = Start([] { return win::JoinEngineUsers(); });
    EXPECT_TRUE(Ready(third));
    Finish(third);
    EXPECT_FALSE(fs::exists(live));
}

TEST_F(EngineFolder, TemporaryNamesAreNewFilesInThePrivateFolder)
{
    const std::string a = win::MakeTempName("SHR"), b = win::MakeTempName("SHR"),
                      c = win::MakeTempName("XLC");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    for (const std::string &name : {a, b, c}) {
        const fs::path p(name);
        EXPECT_EQ(p.parent_path(), folder_);
        EXPECT_EQ(p.filename().string().size(), 13u) << name; // "SHR" + 6 + ".tmp"
        EXPECT_EQ(p.extension(), ".tmp");
        EXPECT_EQ(fs::file_size(p), 0u);
    }
    EXPECT_EQ(fs::path(c).filename().string().substr(0, 3), "XLC");
    struct stat st {
    };
    ::stat(folder_.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(EngineFolder, AFolderThatIsNotTheUsersAloneIsRefused)
{
    ASSERT_FALSE(win::PrivateTempFolder().empty());
    Touch("SHR000000.tmp");
    ::chmod(folder_.c_str(), 0755);
    EXPECT_TRUE(win::PrivateTempFolder().empty());
    EXPECT_TRUE(win::MakeTempName("SHR").empty());
    EXPECT_FALSE(win::JoinEngineUsers());
    EXPECT_TRUE(Exists("SHR000000.tmp"));
    win::EngineMutex mutex;
    EXPECT_FALSE(mutex.Lock(10));

    ::chmod(folder_.c_str(), 0700);
    const fs::path link = root_ / "link";
    fs::create_directory_symlink(folder_, link);
    ::setenv("SHELTRA_TEMP_DIR", link.c_str(), 1);
    EXPECT_TRUE(win::PrivateTempFolder().empty());
    EXPECT_TRUE(win::MakeTempName("XLC").empty());
}

// Without a test folder named, the private folder is made in the first usable place of the
// runtime folder, $TMPDIR and the system's temporary folder. A place that is not set, not
// absolute or could be changed by others is passed over, and so is a folder of the same name
// that fails the checks: whoever made it first cannot stop the engine.
TEST_F(EngineFolder, ThePrivateFolderFallsBackPlaceByPlace)
{
    ::unsetenv("SHELTRA_TEMP_DIR");
    const std::string name = "sheltra-" + std::to_string(::getuid());
    const bool root = ::geteuid() == 0;

    struct Case {
        const char *what;
        // Arranges the places under `here` and answers $XDG_RUNTIME_DIR and $TMPDIR (empty: unset).
        std::function<std::pair<std::string, std::string>(const fs::path &here)> arrange;
        const char *wantPlace; // "runtime", "tmp" or "system"
        bool needsRoot = false;
        bool runtimeUntouched = false;
    };
    const auto place = [](const fs::path &p, mode_t mode = 0700) {
        fs::create_directories(p);
        ::chmod(p.c_str(), mode);
        return p.string();
    };
    const std::vector<Case> cases = {
        {"the runtime folder first",
         [&](const fs::path &h) { return std::pair(place(h / "runtime"), place(h / "tmp")); }, "runtime"},
        {"no runtime folder set",
         [&](const fs::path &h) { return std::pair(std::string(), place(h / "tmp")); }, "tmp"},
        {"a runtime folder that is missing",
         [&](const fs::path &h) { return std::pair((h / "runtime").string(), place(h / "tmp")); }, "tmp"},
        {"a relative runtime folder",
         [&](const fs::path &h) { return std::pair(std::string("runtime"), place(h / "tmp")); }, "tmp"},
        {"a runtime folder everyone may write",
         [&](const fs::path &h) { return std::pair(place(h / "runtime", 0777), place(h / "tmp")); }, "tmp",
         false, true},
        {"a folder made first that others may enter",
         [&](const fs::path &h) {
             const std::string runtime = place(h / "runtime");
             place(h / "runtime" / name, 0755);
             return std::pair(runtime, place(h / "tmp"));
         },
         "tmp"},
        {"a folder made first by another user",
         [&](const fs::path &h) {
             const std::string runtime = place(h / "runtime");
             place(h / "runtime" / name);
             EXPECT_EQ(::chown((h / "runtime" / name).c_str(), 65534, 65534), 0);
             return std::pair(runtime, place(h / "tmp"));
         },
         "tmp", true},
        {"a link made first in the folder's place",
         [&](const fs::path &h) {
             const std::string runtime = place(h / "runtime");
             fs::create_directory_symlink(place(h / "elsewhere"), h / "runtime" / name);
             return std::pair(runtime, place(h / "tmp"));
         },
         "tmp"},
        {"both refused, the system's folder last",
         [&](const fs::path &h) {
             const std::string runtime = place(h / "runtime");
             place(h / "runtime" / name, 0755);
             return std::pair(runtime, place(h / "tmp", 0777));
         },
         "system"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            std::printf("skipped (only root can give a folder away): %s\n", c.what);
            continue;
        }
        const fs::path here = root_ / ("case" + std::to_string(index++));
        const auto [runtime, tmp] = c.arrange(here);
        const auto setOrNot = [](const std::string &value) {
            return value.empty() ? std::nullopt : std::optional<std::string>(value);
        };
        const ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", setOrNot(runtime)),
            tmpFolder("TMPDIR", setOrNot(tmp));
        const std::string want = std::string(c.wantPlace) == "system" ? std::string(P_tmpdir) + "/" + name
                                                                      : (here / c.wantPlace / name).string();
        EXPECT_EQ(win::PrivateTempFolder(), want);
        if (c.runtimeUntouched) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(here / "runtime" / name)))
                << "nothing is made where others could change it";
        }
        if (std::string(c.wantPlace) != "system") {
            // The engine's files follow the folder.
            const std::string file = win::MakeTempName("SHR");
            EXPECT_EQ(fs::path(file).parent_path(), fs::path(want));
            win::LeaveEngineUsers();
        }
    }
}

} // namespace
