// Whom a path is trusted from: this user or root, with no one else able to swap anything on the
// way. The cases that need another owner give entries to the "nobody" user, which only root can.
#include "platform/fs/TrustedPath.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The uid handed to entries that need another owner; kNobody - 1 serves as a third user further
// down.
constexpr uid_t kNobody = 65534;

bool GiveAway(const fs::path &p, uid_t owner = kNobody)
{
    // lchown changes a link itself rather than what it points to, and a group of -1 leaves the
    // group as it is.
    return ::lchown(p.c_str(), owner, static_cast<gid_t>(-1)) == 0;
}

TEST(TrustOfPath, OnlyTheUsersOrRootsEntriesThatNoOneElseMayChangeAreTrusted)
{
    struct Case {
        const char *what;
        // Makes the tree under the root and answers the path to ask about.
        std::function<fs::path(const TempFolder &)> make;
        files::PathTrust want;
        // Checked only for answers other than Trusted, as a substring of the reason.
        const char *whyNames; // the entry the reason must name, relative to the root
        // Marks cases that give an entry away, which fails unless the test runs as root.
        bool needsOtherOwner = false;
    };
    const auto lib = [](const TempFolder &t, const std::string &folder, mode_t folderMode, mode_t fileMode) {
        const fs::path file = t.file(folder + "/lib.so");
        ::chmod(file.c_str(), fileMode);
        ::chmod(file.parent_path().c_str(), folderMode);
        return file;
    };
    const std::vector<Case> cases = {
        {"a file of the user in a closed folder",
         [&](const TempFolder &t) { return lib(t, "safe", 0755, 0755); }, files::PathTrust::Trusted, ""},
        {"a folder everyone may write", [&](const TempFolder &t) { return lib(t, "open", 0777, 0755); },
         files::PathTrust::Untrusted, "open"},
        {"a folder its group may write", [&](const TempFolder &t) { return lib(t, "group", 0775, 0755); },
         files::PathTrust::Untrusted, "group"},
        {"a sticky folder everyone may write, the file the user's",
         [&](const TempFolder &t) { return lib(t, "sticky", 01777, 0755); }, files::PathTrust::Trusted, ""},
        {"a file everyone may write", [&](const TempFolder &t) { return lib(t, "safe", 0755, 0666); },
         files::PathTrust::Untrusted, "safe/lib.so"},
        {"a file its group may write", [&](const TempFolder &t) { return lib(t, "safe", 0755, 0775); },
         files::PathTrust::Untrusted, "safe/lib.so"},
        {"a sticky folder, the file another user's",
         [&](const TempFolder &t) {
             // The sticky bit lets only an entry's owner rename or remove it. A file of the user's
             // in such a folder is therefore trusted, but once given away its new owner could swap
             // it.
             const fs::path file = lib(t, "sticky", 01777, 0755);
             GiveAway(file);
             return file;
         },
         files::PathTrust::Untrusted, "sticky/lib.so", true},
        {"another user's file in a closed folder",
         [&](const TempFolder &t) {
             const fs::path file = lib(t, "safe", 0755, 0755);
             GiveAway(file);
             return file;
         },
         files::PathTrust::Untrusted, "safe/lib.so", true},
        {"another user's closed folder",
         [&](const TempFolder &t) {
             const fs::path file = lib(t, "theirs", 0755, 0755);
             GiveAway(file.parent_path());
             return file;
         },
         files::PathTrust::Untrusted, "theirs", true},
        {"a link in a closed folder to a file in an open one",
         [&](const TempFolder &t) {
             const fs::path file = lib(t, "open", 0777, 0755);
             fs::create_directories(t / "safe");
             // The link sits in a closed folder, yet its target's folder is open, so the reason
             // must name open: the check follows the link.
             fs::create_symlink(file, t / "safe/link.so");
             return t / "safe/link.so";
         },
         files::PathTrust::Untrusted, "open"},
        {"a relative link from a closed folder into another, through ..",
         [&](const TempFolder &t) {
             lib(t, "b/c", 0755, 0755);
             fs::create_directories(t / "a");
             // Resolved through .. from a/ to b/c/lib.so; both folders are closed and the user's,
             // so the path is trusted.
             fs::create_symlink("../b/c/lib.so", t / "a/link.so");
             return t / "a/link.so";
         },
         files::PathTrust::Trusted, ""},
        {"another user's link in a sticky folder",
         [&](const TempFolder &t) {
             const fs::path file = lib(t, "safe", 0755, 0755);
             fs::create_directories(t / "sticky");
             ::chmod((t / "sticky").c_str(), 01777);
             fs::create_symlink(file, t / "sticky/link.so");
             // The link, not the file, belongs to another user, who could replace it in the sticky
             // folder.
             GiveAway(t / "sticky/link.so");
             return t / "sticky/link.so";
         },
         files::PathTrust::Untrusted, "sticky/link.so", true},
        {"a pipe",
         [&](const TempFolder &t) {
             ::mkfifo((t / "pipe").c_str(), 0600);
             // A pipe is neither a regular file nor a folder, and the answer is Untrusted, naming
             // the pipe.
             return t / "pipe";
         },
         files::PathTrust::Untrusted, "pipe"},
        {"links that loop",
         [&](const TempFolder &t) {
             fs::create_symlink(t / "y", t / "x");
             // x and y point at each other, so resolving never ends, and the answer names x.
             fs::create_symlink(t / "x", t / "y");
             return t / "x";
         },
         files::PathTrust::Untrusted, "x"},
        {"nothing there", [&](const TempFolder &t) { return t / "safe/missing.so"; },
         files::PathTrust::Missing, "safe"},
        {"a file taken for a folder",
         [&](const TempFolder &t) { return lib(t, "safe", 0755, 0755) / "more.so"; },
         files::PathTrust::Missing, "safe/lib.so"},
    };
    // Only root may chown to another user, so cases needing that are skipped, with a printed line
    // that makes the skip visible.
    const bool canGiveAway = ::geteuid() == 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsOtherOwner && !canGiveAway) {
            std::printf("skipped (only root can give a file away): %s\n", c.what);
            continue;
        }
        TempFolder t;
        const fs::path asked = c.make(t);
        std::string why, resolved;
        // why receives the reason and resolved the path the answer was reached for; both are
        // outputs.
        EXPECT_EQ(files::TrustOfPath(asked.string(), &why, &resolved), c.want) << why;
        if (c.want == files::PathTrust::Trusted) {
            // A trusted answer comes with the fully resolved path, with links and .. removed,
            // matching std::filesystem::canonical.
            EXPECT_EQ(fs::path(resolved), fs::canonical(asked));
        } else {
            // The reason must name the offending entry by its full path under this test's root,
            // for example <root>/sticky/lib.so.
            EXPECT_NE(why.find((t.path() / c.whyNames).string()), std::string::npos) << why;
        }
    }
}

TEST(TrustOfPath, ARelativePathIsNotTrusted)
{
    std::string why;
    EXPECT_EQ(files::TrustOfPath("lib.so", &why), files::PathTrust::Untrusted);
    EXPECT_NE(why.find("lib.so"), std::string::npos);
    // An empty path counts as a relative one too.
    EXPECT_EQ(files::TrustOfPath(""), files::PathTrust::Untrusted);
}

// Seen from an ordinary user, root's files are trusted beside the user's own, a third user's
// are not.
TEST(TrustOfPath, AnOrdinaryUserTrustsItsOwnAndRootsEntries)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can become another user";
    TempFolder t;
    ::chmod(t.path().c_str(), 0755);
    const fs::path roots = t.file("roots.so"), own = t.file("own.so"), third = t.file("third.so");
    ASSERT_TRUE(GiveAway(own, kNobody));
    // own goes to the uid the child will take, third to a uid the child will not have.
    ASSERT_TRUE(GiveAway(third, kNobody - 1));
    // The child ends with _exit, so it runs no atexit handlers and does not flush the stdio
    // buffers it copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped first because setgid would be refused once the uid is no longer
        // root; exit status 100 marks a failed switch.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(100);
        // Each wrong answer sets its own bit, so the exit status tells which checks failed; for
        // example, 6 means the user's own and the third user's.
        int wrong = 0;
        wrong |= files::TrustOfPath(roots) != files::PathTrust::Trusted ? 1 : 0;
        wrong |= files::TrustOfPath(own) != files::PathTrust::Trusted ? 2 : 0;
        wrong |= files::TrustOfPath(third) != files::PathTrust::Untrusted ? 4 : 0;
        ::_exit(wrong);
    }
    int status = 0;
    // The parent waits for that child and requires a normal exit with status 0.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: root's file, 2: the user's own, 4: a third user's";
}

} // namespace
