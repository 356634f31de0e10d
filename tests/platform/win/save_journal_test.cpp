// The journal of the files a save makes beside its target, and the clean-up at the next start of
// what saves killed by SIGKILL (in child processes) left there.
#include "platform/win/SaveJournal.h"
#include "platform/win/win.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitingChild.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The names in a folder, hidden ones too.
std::vector<std::string> Entries(const fs::path &folder)
{
    return TempFolder::entries(folder);
}

class SaveJournals : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fs::create_directories(out_);
        std::ofstream(target_) << "the book saved before";
        ASSERT_FALSE(win::PrivateTempFolder().empty());
    }

    // The journals in the private folder.
    std::vector<std::string> Journals() const
    {
        std::vector<std::string> names = Entries(private_);
        std::erase_if(names, [](const std::string &n) { return !n.ends_with(".journal"); });
        return names;
    }

    // A save in a child process that has written half its new file beside the target and waits
    // there to be killed, having run `then`.
    std::unique_ptr<WaitingChild> SaveInProgress(std::function<bool()> then = [] { return true; }) const
    {
        const std::string target = target_.string();
        return std::make_unique<WaitingChild>([target, then] {
            // Kept for the rest of the child's life.
            auto *journal = new win::SaveJournal;
            auto *file = new files::ReplacementFile;
            return file->Open(target, files::ReplacementFile::kKeepMode, journal) && file->Write("half", 4) &&
                   then();
        });
    }

    TempFolder tmp_;
    const fs::path private_ = tmp_.path() / "private", out_ = tmp_.path() / "out",
                   target_ = out_ / "台帳.xls";
    const ScopedEnv engineFolder_{"SHELTRA_TEMP_DIR", private_.string()};
};

// A save named its new file before it made it and takes the name back when the file has gone:
// whether it was renamed over the target or given up, no journal stays.
TEST_F(SaveJournals, ASaveThatEndsLeavesNoJournal)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "renamed over the target" : "given up");
        {
            win::SaveJournal journal;
            files::ReplacementFile file;
            ASSERT_TRUE(file.Open(target_.string(), files::ReplacementFile::kKeepMode, &journal));
            ASSERT_EQ(Journals().size(), 1u);
            EXPECT_NE(TempFolder::contents(private_ / Journals()[0]).find(file.TempPath()),
                      std::string::npos);
            ASSERT_TRUE(file.Write("new", 3));
            if (commit) {
                ASSERT_TRUE(file.Commit());
            }
        }
        EXPECT_EQ(Journals(), std::vector<std::string>{});
        EXPECT_EQ(Entries(out_), std::vector<std::string>{"台帳.xls"});
        EXPECT_EQ(TempFolder::contents(target_), commit ? "new" : "the book saved before");
        std::ofstream(target_) << "the book saved before";
    }
}

// The next start removes the new file of a save that was killed, and only that: a save in
// progress in another process, and a file of the same form that no journal names, stay.
TEST_F(SaveJournals, TheNextStartRemovesWhatAKilledSaveLeftBesideItsTarget)
{
    const std::unique_ptr<WaitingChild> killed = SaveInProgress(), living = SaveInProgress();
    ASSERT_TRUE(killed->Ok());
    ASSERT_TRUE(living->Ok());
    std::ofstream(out_ / ".台帳.xls.Ab3dE9") << "no journal names it";
    const std::vector<std::string> before = Entries(out_);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(Journals().size(), 2u);
    EXPECT_EQ(win::RemoveKilledSavesFiles(), 0) << "both saves are alive";
    EXPECT_EQ(Entries(out_), before);

    killed->Kill();
    EXPECT_EQ(win::RemoveKilledSavesFiles(), 1);
    const std::vector<std::string> after = Entries(out_);
    EXPECT_EQ(after.size(), 3u);
    EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()));
    EXPECT_EQ(TempFolder::contents(out_ / ".台帳.xls.Ab3dE9"), "no journal names it");
    EXPECT_EQ(TempFolder::contents(target_), "the book saved before");
    EXPECT_EQ(Journals().size(), 1u) << "the living save's";

    living->Kill();
    EXPECT_EQ(win::RemoveKilledSavesFiles(), 1);
    EXPECT_EQ(Entries(out_), (std::vector<std::string>{".台帳.xls.Ab3dE9", "台帳.xls"}));
    EXPECT_EQ(Journals(), std::vector<std::string>{});
}

// A journal is the process's that made it: a fork's child holds none of its parent's. The child
// letting go of its copy leaves the journal of the parent's save under way; and a parent killed
// during its save is dead for the next start while its child runs on, so its new file goes.
TEST_F(SaveJournals, AForkedChildHoldsNoneOfItsParentsJournals)
{
    {
        SCOPED_TRACE("the child lets go of its copy while its parent saves");
        auto journal = std::make_unique<win::SaveJournal>();
        files::ReplacementFile file;
        ASSERT_TRUE(file.Open(target_.string(), files::ReplacementFile::kKeepMode, journal.get()));
        ASSERT_TRUE(file.Write("half", 4));
        ASSERT_EQ(Journals().size(), 1u);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            journal.reset();
            ::_exit(0);
        }
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        EXPECT_EQ(Journals().size(), 1u) << "the child removed its parent's journal";
        EXPECT_EQ(win::RemoveKilledSavesFiles(), 0) << "the save is alive";
    }
    EXPECT_EQ(Journals(), std::vector<std::string>{});
    {
        SCOPED_TRACE("the parent is killed during its save while its child runs on");
        const fs::path childPid = tmp_.path() / "child.pid";
        auto parent = SaveInProgress([childPid] {
            int running[2];
            if (::pipe(running) != 0)
                return false;
            const pid_t child = ::fork();
            if (child == 0) {
                // Running its own code: the fork is over for it.
                (void)!::write(running[1], "r", 1);
                ::alarm(60);
                while (true)
                    ::pause();
            }
            std::ofstream(childPid) << child;
            char c = 0;
            return child > 0 && ::read(running[0], &c, 1) == 1;
        });
        ASSERT_TRUE(parent->Ok());
        parent->Kill();
        EXPECT_EQ(win::RemoveKilledSavesFiles(), 1) << "the dead parent's save looked alive";
        EXPECT_EQ(Journals(), std::vector<std::string>{});
        pid_t child = 0;
        std::ifstream(childPid) >> child;
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
}

// A save killed after journaling a name that turned out to be another save's file, before it
// named the next, leaves a journal naming that live save's file: the file stays as long as a
// live journal names it, and the dead journal waits; once that save is killed too, both go.
TEST_F(SaveJournals, AFileALiveJournalNamesStaysWhenADeadJournalNamesItToo)
{
    const std::unique_ptr<WaitingChild> living = SaveInProgress();
    ASSERT_TRUE(living->Ok());
    std::vector<std::string> beside = Entries(out_);
    std::erase(beside, "台帳.xls");
    ASSERT_EQ(beside.size(), 1u);
    const std::string target = target_.string(), taken = (out_ / beside[0]).string();
    WaitingChild refused([&] {
        (new win::SaveJournal)->Naming(target, taken); // kept for the rest of the child's life
        return true;
    });
    ASSERT_TRUE(refused.Ok());
    refused.Kill();
    ASSERT_EQ(Journals().size(), 2u);

    EXPECT_EQ(win::RemoveKilledSavesFiles(), 0);
    EXPECT_EQ(TempFolder::contents(taken), "half");
    EXPECT_EQ(Journals().size(), 2u) << "the dead journal waits for a start that may act on it";

    living->Kill();
    EXPECT_EQ(win::RemoveKilledSavesFiles(), 1);
    EXPECT_EQ(Entries(out_), std::vector<std::string>{"台帳.xls"});
    EXPECT_EQ(Journals(), std::vector<std::string>{});
}

// A killed save's files go at the next start however the save named its target and whoever made
// them: a bare file name in the current folder, and a new file that a lower layer made beside the
// save's own (a workbook writer replacing it) while every new file of the thread was journaled.
TEST_F(SaveJournals, EveryFileOfAKilledSaveGoesHoweverItWasNamed)
{
    struct Case {
        const char *what;
        std::function<bool()> save; // in the child, from the target's folder; true when under way
        std::size_t left;           // the new files beside the target
    };
    const Case cases[] = {
        {"a bare file name",
         [] {
             auto *file = new files::ReplacementFile; // kept for the rest of the child's life
             return file->Open("台帳.xls", files::ReplacementFile::kKeepMode, new win::SaveJournal) &&
                    file->Write("half", 4);
         },
         1},
        {"a new file beside the save's own",
         [] {
             new win::JournalEveryNewFile;
             auto *own = new files::ReplacementFile, *inner = new files::ReplacementFile;
             if (!own->Open((fs::current_path() / "台帳.xls").string()))
                 return false;
             const std::string released = own->Release();
             return !released.empty() && inner->Open(released) && inner->Write("half", 4);
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = out_;
        WaitingChild save([&] { return ::chdir(folder.c_str()) == 0 && c.save(); });
        ASSERT_TRUE(save.Ok());
        ASSERT_EQ(Entries(out_).size(), c.left + 1);
        save.Kill();
        EXPECT_EQ(win::RemoveKilledSavesFiles(), int(c.left));
        EXPECT_EQ(Entries(out_), std::vector<std::string>{"台帳.xls"});
        EXPECT_EQ(Journals(), std::vector<std::string>{});
    }
}

// What a journal names is removed only while it still looks like the save's own new file; a
// journal whose target's folder is away (a card taken out) waits for a start that finds it.
TEST_F(SaveJournals, OnlyAFileThatStillLooksLikeTheSavesOwnIsRemoved)
{
    const fs::path precious = tmp_.path() / "precious.xls", away = tmp_.path() / "away";
    std::ofstream(precious) << "precious";
    struct Case {
        const char *what;
        std::function<void(const fs::path &left)> after; // done to the file the kill left
        int removed;
    };
    const Case cases[] = {
        {"left as it was", [](const fs::path &) {}, 1},
        {"a link in its place",
         [&](const fs::path &left) {
             fs::remove(left);
             fs::create_symlink(precious, left);
         },
         0},
        {"a folder in its place",
         [](const fs::path &left) {
             fs::remove(left);
             fs::create_directory(left);
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<WaitingChild> save = SaveInProgress();
        ASSERT_TRUE(save->Ok());
        save->Kill();
        std::vector<std::string> left = Entries(out_);
        std::erase(left, "台帳.xls");
        ASSERT_EQ(left.size(), 1u);
        c.after(out_ / left[0]);
        EXPECT_EQ(win::RemoveKilledSavesFiles(), c.removed);
        EXPECT_EQ(Journals(), std::vector<std::string>{});
        std::error_code ec;
        fs::remove(out_ / left[0], ec);
    }
    EXPECT_EQ(TempFolder::contents(precious), "precious");

    std::unique_ptr<WaitingChild> save = SaveInProgress();
    ASSERT_TRUE(save->Ok());
    save->Kill();
    fs::rename(out_, away);
    EXPECT_EQ(win::RemoveKilledSavesFiles(), 0);
    EXPECT_EQ(Journals().size(), 1u);
    fs::rename(away, out_);
    EXPECT_EQ(win::RemoveKilledSavesFiles(), 1);
    EXPECT_EQ(Entries(out_), std::vector<std::string>{"台帳.xls"});
    EXPECT_EQ(Journals(), std::vector<std::string>{});
}

} // namespace
