// Files replaced through a new file beside them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/PrivateFolder.h"
#include "platform/fs/ReplacementFile.h"
#include "tests/support/NodesInPlace.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitingChild.h"

namespace
{

std::string Read(const std::filesystem::path &p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ReplacementFile, CommitKeepsTheModeAndAbandonLeavesNothing)
{
    const TempFolder tmp;
    const auto &dir = tmp.path();
    const auto target = dir / "book.xls";
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
        files::ReplacementFile r;
        ASSERT_TRUE(r.Open(target.string()));
        ASSERT_TRUE(r.Write("new", 3));
        ASSERT_TRUE(r.Commit());
    }
    EXPECT_EQ(Read(target), "new");
    struct stat info {
    };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    {
        files::ReplacementFile r;
        ASSERT_TRUE(r.Open(target.string()));
        ASSERT_TRUE(r.Write("half", 4));
    } // not committed
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file left";
    files::ReplacementFile missing;
    EXPECT_FALSE(missing.Open((dir / "no-such-folder" / "x").string()));
    EXPECT_FALSE(missing.Commit());
}

// A file finished elsewhere (a conversion's output in a folder of its own) takes the place of
// its target as a ReplacementFile would: with the replaced file's mode, or its own over nothing.
TEST(ReplacementFile, AFinishedFilePutInPlaceTakesTheModeOfTheFileItReplaces)
{
    const TempFolder tmp;
    const auto &dir = tmp.path();
    std::filesystem::create_directory(dir / "work");
    const struct {
        const char *target;
        int targetMode; // -1: no file there
        unsigned mode;
    } cases[] = {{"a.jpg", 0640, 0640u}, {"b.jpg", 0604, 0604u}, {"c.jpg", -1, 0600u}};
    for (const auto &c : cases) {
        const auto finished = dir / "work" / "0.jpg";
        const auto target = dir / c.target;
        std::ofstream(finished) << "new";
        ASSERT_EQ(::chmod(finished.c_str(), 0600), 0);
        if (c.targetMode >= 0) {
            std::ofstream(target) << "old";
            ASSERT_EQ(::chmod(target.c_str(), mode_t(c.targetMode)), 0);
        }
        ASSERT_TRUE(files::replaceWithFile(finished.string(), target.string())) << c.target;
        EXPECT_EQ(Read(target), "new");
        EXPECT_FALSE(std::filesystem::exists(finished));
        struct stat info {
        };
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.target;
    }
    // Nothing to put in place: false, and the target stays.
    errno = 0;
    EXPECT_FALSE(files::replaceWithFile((dir / "work" / "none.jpg").string(), (dir / "a.jpg").string()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Read(dir / "a.jpg"), "new");
}

// What is no regular file is never replaced, nor is a link to one: Open refuses it before it makes
// anything, and so does the rename of a file finished elsewhere, both leaving the node as it was;
// its words for it say what stands there. One that comes to stand there while the new file is
// written is refused as the new file is put in place.
TEST(ReplacementFile, WhatIsNoRegularFileIsNeverReplaced)
{
    const TempFolder tmp;
    const auto &dir = tmp.path();
    ASSERT_TRUE(MakePipe(dir / "pipe"));
    ASSERT_TRUE(MakeSocketNode(dir / "socket"));
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "pipe", dir / "to-pipe");
    std::filesystem::create_symlink(dir / "socket", dir / "to-socket");
    const std::string pipe = "保存先はファイルではなく、名前付きパイプです: ",
                      socket = "保存先はファイルではなく、ソケットです: ";
    const struct {
        const char *name;
        int error;
        std::string words;
    } cases[] = {
        {"pipe", EINVAL, pipe},
        {"to-pipe", EINVAL, pipe},
        {"socket", EINVAL, socket},
        {"to-socket", EINVAL, socket},
        {"folder", EISDIR, "保存先と同じ名前のフォルダがあります: "},
    };
    const auto finished = dir / "finished";
    std::ofstream(finished) << "new";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = dir / c.name;
        const NodeAt before(target);
        EXPECT_EQ(files::nodeInPlaceOf(target.string()), c.words + target.string());
        files::ReplacementFile r;
        errno = 0;
        EXPECT_FALSE(r.Open(target.string()));
        EXPECT_EQ(errno, c.error);
        errno = 0;
        EXPECT_FALSE(files::replaceWithFile(finished.string(), target.string()));
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(NodeAt(target), before);
    }
    const auto late = dir / "late";
    {
        files::ReplacementFile r;
        ASSERT_TRUE(r.Open(late.string()));
        ASSERT_TRUE(r.Write("new", 3));
        ASSERT_TRUE(MakePipe(late));
        const NodeAt before(late);
        errno = 0;
        EXPECT_FALSE(r.Commit());
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(NodeAt(late), before);
    }
    EXPECT_EQ(TempFolder::entries(dir), (std::vector<std::string>{"finished", "folder", "late", "pipe",
                                                                  "socket", "to-pipe", "to-socket"}));

    // A link to a file, or to nothing, is itself replaced by the new file, as ever; the file it
    // named stays as it was.
    std::ofstream(dir / "kept") << "kept";
    std::filesystem::create_symlink(dir / "kept", dir / "to-file");
    std::filesystem::create_symlink(dir / "none", dir / "to-nothing");
    for (const char *name : {"to-file", "to-nothing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files::nodeInPlaceOf((dir / name).string()), "");
        files::ReplacementFile r;
        ASSERT_TRUE(r.Open((dir / name).string()));
        ASSERT_TRUE(r.Write("new", 3));
        ASSERT_TRUE(r.Commit());
        EXPECT_EQ(NodeAt(dir / name).kind, S_IFREG);
        EXPECT_EQ(Read(dir / name), "new");
    }
    EXPECT_EQ(Read(dir / "kept"), "kept");
}

TEST(ReplacementFile, FixedModeLongNamesAndWritersThatOpenByName)
{
    const TempFolder tmp;
    const auto &dir = tmp.path();
    struct stat info {
    };

    // A private file is private again after a replacement, whatever was done to the old one.
    const auto secret = dir / "registry";
    std::ofstream(secret) << "old";
    ASSERT_EQ(::chmod(secret.c_str(), 0664), 0);
    {
        files::ReplacementFile r;
        ASSERT_TRUE(r.Open(secret.string(), 0600));
        ASSERT_TRUE(r.Write("new", 3));
        ASSERT_TRUE(r.Commit());
    }
    ASSERT_EQ(::stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The longest name a folder holds leaves no room for a suffix: the new file's name is cut.
    const auto longest = dir / std::string(255, 'n');
    {
        files::ReplacementFile r;
        ASSERT_TRUE(r.Open(longest.string())) << std::strerror(errno);
        ASSERT_TRUE(r.Write("x", 1));
        ASSERT_TRUE(r.Commit());
    }
    EXPECT_EQ(Read(longest), "x");

    // A writer given the new file's name (a database library) fills it; Finish flushes it and
    // Commit puts it in place.
    const auto named = dir / "named.db";
    {
        files::ReplacementFile r;
        ASSERT_TRUE(r.Open(named.string()));
        ASSERT_FALSE(r.TempPath().empty());
        std::ofstream(r.TempPath()) << "by name";
        ASSERT_TRUE(r.Finish());
        EXPECT_EQ(r.Descriptor(), -1);
        EXPECT_FALSE(std::filesystem::exists(named));
        ASSERT_TRUE(r.Commit());
    }
    EXPECT_EQ(Read(named), "by name");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3) << "no temporary file left";
}

// What a replacement broken off by a kill leaves is found by the target's name, for the next
// replacement to remove: the new files of that target (also of a long name, cut), nothing else.
TEST(ReplacementFile, TheLeftoversOfABrokenOffReplacementAreFoundByTheTargetsName)
{
    const TempFolder tmp;
    const auto &dir = tmp.path();
    std::vector<std::string> left;
    for (const std::string &name : {std::string("台帳.xls"), std::string(200, 'n')}) {
        files::ReplacementFile r;
        ASSERT_TRUE(r.Open((dir / name).string()));
        left.push_back(r.Release());
    }
    for (const char *other :
         {"台帳.xls", ".台帳.xls", ".台帳.xls.abc", ".台帳.xlsx.abcdef", ".台帳.xls.abcdef.tmp"})
        std::ofstream(dir / other) << "kept";
    std::filesystem::create_directory(dir / ".台帳.xls.folder");
    EXPECT_EQ(files::replacementLeftoversOf((dir / "台帳.xls").string()), std::vector<std::string>{left[0]});
    EXPECT_EQ(files::replacementLeftoversOf((dir / std::string(200, 'n')).string()),
              std::vector<std::string>{left[1]});
    EXPECT_TRUE(files::replacementLeftoversOf((dir / "missing" / "x.xls").string()).empty());
}

// A process forked from one that has named new files draws other names than its parent: two
// saves of one book, one in each, never try the same name. Each side's first name is compared, so
// the order in which they run does not matter.
TEST(ReplacementFile, AForkedChildDrawsOtherNamesThanItsParent)
{
    struct FirstName final : files::NewFileWitness {
        std::string name;
        void Naming(const std::string &, const std::string &newFile) override
        {
            if (name.empty())
                name = newFile;
        }
    };
    const TempFolder tmp;
    const std::string target = (tmp.path() / "台帳.xls").string(), heard = (tmp.path() / "child").string();
    {
        files::ReplacementFile before;
        ASSERT_TRUE(before.Open(target));
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        WaitingChild child([&] {
            FirstName witness;
            files::ReplacementFile file;
            const bool opened = file.Open(target, files::ReplacementFile::kKeepMode, &witness);
            std::ofstream(heard) << witness.name;
            return opened;
        });
        ASSERT_TRUE(child.Ok());
        FirstName witness;
        files::ReplacementFile file;
        ASSERT_TRUE(file.Open(target, files::ReplacementFile::kKeepMode, &witness));
        EXPECT_NE(witness.name, Read(heard));
        EXPECT_FALSE(witness.name.empty());
    }
}

TEST(ReplacementFile, NewFilesTakeTheUmaskAndNoFileIsOpenToMoreThanItsTarget)
{
    const TempFolder tmp;
    const auto &dir = tmp.path();
    struct Case {
        mode_t umask;
        int existing;   // the target's mode, or -1 for a new file
        mode_t written; // the mode of the new file while it is being written
        mode_t final;
    };
    const Case cases[] = {
        {022, -1, 0644, 0644},   {077, -1, 0600, 0600},   {002, -1, 0664, 0664},
        {022, 0600, 0600, 0600}, {077, 0644, 0600, 0644}, {000, 0640, 0640, 0640},
    };
    const mode_t saved = ::umask(022);
    int n = 0;
    for (const Case &c : cases) {
        const auto target = dir / ("case" + std::to_string(n++));
        if (c.existing >= 0) {
            std::ofstream(target) << "old";
            ASSERT_EQ(::chmod(target.c_str(), mode_t(c.existing)), 0);
        }
        ::umask(c.umask);
        files::ReplacementFile r;
        ASSERT_TRUE(r.Open(target.string()));
        struct stat info {
        };
        ASSERT_EQ(::fstat(r.Descriptor(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.written) << target;
        ASSERT_TRUE(r.Write("new", 3));
        ASSERT_TRUE(r.Commit());
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.final) << target;
        EXPECT_EQ(Read(target), "new");
    }
    ::umask(saved);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), n) << "no temporary file left";
}

TEST(PrivateFolder, MadeClosedAndRefusedWhenOthersMayEnter)
{
    const TempFolder tmp;
    const auto dir = tmp / "private";
    ASSERT_TRUE(files::MakePrivateFolder(dir.string()));
    struct stat info {
    };
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(files::MakePrivateFolder(dir.string())) << "made once, then taken as it is";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_FALSE(files::MakePrivateFolder(dir.string())) << "others may enter";
    const auto link = dir.string() + "-link";
    ASSERT_EQ(::symlink(dir.c_str(), link.c_str()), 0);
    EXPECT_FALSE(files::MakePrivateFolder(link));
}
