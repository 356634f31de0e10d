/*
 * Tests for copy, move, rename and delete, for the existence and read-only checks, and for folder
 * creation. Each target is found whatever its letter case, so a case variant already present is
 * overwritten, moved onto or refused, never doubled. Refused calls leave both source and target as
 * they were, and no temporary behind. The helpers read and set modification times to the
 * nanosecond through stat and utimensat, and make a file read-only by setting its permissions to
 * read-only for everyone.
 */
#include "platform/fs/fs.h"

#include "tests/support/DeniedFolder.h"
#include "tests/support/ErrorNumber.h"
#include "tests/support/NodesInPlace.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{

namespace stdfs = std::filesystem;

// st starts zeroed, so when stat fails the time read is zero.
struct timespec mtimeOf(const stdfs::path &p)
{
    struct stat st {
    };
    ::stat(p.c_str(), &st);
    return st.st_mtim;
}

// Sets the access and modification times alike; flag 0 makes utimensat follow a link.
void setMtime(const stdfs::path &p, time_t sec, long nsec)
{
    const struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

void makeReadOnly(const stdfs::path &p)
{
    // Replaces all permission bits, so the owner write bit goes away too.
    stdfs::permissions(p, stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read);
}

TEST(fs_Copy, KeepsModificationTimeAndHonoursOverwrite)
{
    TempFolder t;
    auto src = t.file("src/IMG_0001.JPG", "new");
    setMtime(src, 1112313600, 123456789); // 2005-04-01
    t.file("dst/img_0001.jpg", "old");

    // Copying also carries over the source's modification time, including its nanoseconds.
    files::copyFile(src, t / "dst/IMG_0001.JPG"); // overwrites the case variant in place
    EXPECT_EQ(TempFolder::contents(t / "dst/img_0001.jpg"), "new");
    EXPECT_FALSE(stdfs::exists(t / "dst/IMG_0001.JPG"));
    EXPECT_EQ(mtimeOf(t / "dst/img_0001.jpg").tv_sec, 1112313600);
    EXPECT_EQ(mtimeOf(t / "dst/img_0001.jpg").tv_nsec, 123456789);

    // Given a folder as the target, the copy takes the source's stored name. That equals the file
    // already there, so it is overwritten and still only one file is listed.
    files::copyFile(t / "SRC/img_0001.jpg", t / "dst"); // into a folder, under its own name
    EXPECT_EQ(files::listFiles(t / "dst", "*.*", true), std::vector<std::string>{"img_0001.jpg"});

    // With overwrite off, the copy succeeds only because copy.jpg does not exist yet.
    files::copyFile(src, t / "dst/copy.jpg", false);
    EXPECT_EQ(TempFolder::contents(t / "dst/copy.jpg"), "new");
    EXPECT_EQ(mtimeOf(t / "dst/copy.jpg").tv_sec, 1112313600);
    EXPECT_EQ(files::listFiles(t / "dst", "*.*", true).size(), 2u); // no temporary left behind
}

TEST(fs_Copy, FailuresKeepBothFiles)
{
    TempFolder t;
    auto src = t.file("a.txt", "source");
    auto dst = t.file("b.txt", "target");
    auto ro = t.file("ro.txt", "read-only");
    makeReadOnly(ro);
    const struct {
        std::function<void()> call;
        int number;
    } cases[] = {
        {[&] { files::copyFile(src, dst, false); }, 58},
        {[&] { files::copyFile(src, t / "A.TXT"); }, 70}, // onto itself
        {[&] { files::copyFile(src, ro); }, 70},
        {[&] { files::copyFile(t / "none.txt", dst); }, 53},
        {[&] { files::copyFile(t / "nodir/none.txt", dst); }, 76},
        {[&] { files::copyFile(t.path(), dst); }, 53},
        {[&] { files::copyFile(src, t / "nodir/b.txt"); }, 76},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorNumberOf(c.call), c.number);
    EXPECT_EQ(TempFolder::contents(src), "source");
    EXPECT_EQ(TempFolder::contents(dst), "target");
    EXPECT_EQ(TempFolder::contents(ro), "read-only");
    // The count of three shows that no refused copy left a temporary file.
    EXPECT_EQ(files::listFiles(t.path(), "*.*", true).size(), 3u);
}

// A copy never takes the place of a pipe, a socket or a device, nor of a link to one: a file and a
// folder tree merged over its folder are refused before anything is written, in the words the
// saves use, and the node stays as it was.
TEST(fs_Copy, WhatIsNoFileAtTheTargetIsNeverReplaced)
{
    TempFolder t;
    const auto src = t.file("src/a.jpg", "photo");
    const auto dir = t.folder("dst");
    ASSERT_TRUE(MakePipe(dir / "pipe"));
    ASSERT_TRUE(MakeSocketNode(dir / "socket"));
    stdfs::create_symlink(dir / "pipe", dir / "to-pipe");
    stdfs::create_symlink("/dev/null", dir / "to-device");
    // Turns the outcome into one string: the number and description on failure, or "copied" when
    // nothing was thrown.
    const auto refusal = [](const std::function<void()> &copy) {
        try {
            copy();
        } catch (const RunTimeError &e) {
            return std::to_string(e.number) + " " + e.description;
        }
        return std::string("copied");
    };
    const struct {
        const char *name, *kind;
    } cases[] = {{"pipe", "名前付きパイプ"},
                 {"to-pipe", "名前付きパイプ"},
                 {"socket", "ソケット"},
                 {"to-device", "デバイス"}};
    const std::vector<std::string> entries = TempFolder::entries(dir);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = dir / c.name;
        const NodeAt before(target);
        // The expected refusal is 75 with the message the saves use, naming the kind of node and
        // the full target path.
        const std::string refused =
            std::string("75 保存先はファイルではなく、") + c.kind + "です: " + target.string();
        EXPECT_EQ(refusal([&] { files::copyFile(src, target); }), refused);
        // The one-file tree holds a file named like the node, so merging it into dst would land on
        // that node; this must be refused the same way.
        const auto tree = t.file(std::string("tree-") + c.name + "/" + c.name, "photo").parent_path();
        EXPECT_EQ(refusal([&] { files::copyFolder(tree, dir); }), refused);
        // NodeAt compares the node before and after, so a refused call may not replace, remove or
        // change it.
        EXPECT_EQ(NodeAt(target), before);
        EXPECT_EQ(TempFolder::entries(dir), entries); // no copy left beside it
    }
}

TEST(fs_Copy, FolderTreesMergeIntoAnExistingFolder)
{
    TempFolder t;
    t.file("pc/施工者/A.JPG", "new");
    auto deep = t.file("pc/施工者/現場1/b.jpg", "b");
    setMtime(deep, 1112313600, 0);
    std::filesystem::create_symlink("/nonexistent/target", t / "pc/施工者/link");
    t.file("Morbeck/施工者/a.jpg", "old");
    t.file("Morbeck/施工者/keep.txt", "keep");

    // Merging writes A.JPG over the existing a.jpg and leaves keep.txt in place. The broken link
    // is copied as a link with the same target.
    files::copyFolder(t / "PC/施工者", t / "morbeck/施工者");
    EXPECT_EQ(TempFolder::contents(t / "Morbeck/施工者/a.jpg"), "new");
    EXPECT_EQ(TempFolder::contents(t / "Morbeck/施工者/keep.txt"), "keep");
    EXPECT_EQ(TempFolder::contents(t / "Morbeck/施工者/現場1/b.jpg"), "b");
    EXPECT_EQ(mtimeOf(t / "Morbeck/施工者/現場1/b.jpg").tv_sec, 1112313600);
    EXPECT_EQ(stdfs::read_symlink(t / "Morbeck/施工者/link"), "/nonexistent/target");
    // The link does not show up as a file, and no upper-case A.JPG appears beside a.jpg.
    EXPECT_EQ(files::listFiles(t / "Morbeck/施工者", "*.*", true),
              (std::vector<std::string>{"a.jpg", "keep.txt"}));

    // A target that does not exist yet is created with the whole tree.
    files::copyFolder(t / "pc/施工者", t / "Morbeck/新規");
    EXPECT_EQ(TempFolder::contents(t / "Morbeck/新規/現場1/b.jpg"), "b");

    t.file("ro/x.jpg", "mine");
    makeReadOnly(t / "ro/x.jpg");
    t.file("src2/x.jpg", "theirs");
    t.file("file.txt");
    const struct {
        std::function<void()> call;
        int number;
    } cases[] = {
        {[&] { files::copyFolder(t / "none", t / "Morbeck/x"); }, 76},
        {[&] { files::copyFolder(t / "pc", t / "nodir/x"); }, 76},
        {[&] { files::copyFolder(t / "pc", t / "pc/施工者/inner"); }, 70},
        {[&] { files::copyFolder(t / "pc", t / "PC"); }, 70},
        {[&] { files::copyFolder(t / "pc/施工者", t / "Morbeck/施工者", false); }, 58},
        {[&] { files::copyFolder(t / "pc", t / "file.txt"); }, 58},
        {[&] { files::copyFolder(t / "src2", t / "ro"); }, 70},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorNumberOf(c.call), c.number);
    // The refused copy into itself created nothing inside the source.
    EXPECT_FALSE(stdfs::exists(t / "pc/施工者/inner"));
    EXPECT_EQ(TempFolder::contents(t / "ro/x.jpg"), "mine");
}

TEST(fs_MoveRename, MovesFilesAndTreesWithoutReplacing)
{
    TempFolder t;
    auto photo = t.file("work1/a.jpg", "photo");
    setMtime(photo, 1112313600, 0);
    t.file("work1/sub/b.jpg");
    t.file("work2/a.jpg", "other");

    // Moving keeps the modification time. The source is found through upper-case letters.
    files::move(t / "WORK1/A.JPG", t / "work1/c.jpg");
    EXPECT_EQ(TempFolder::contents(t / "work1/c.jpg"), "photo");
    EXPECT_EQ(mtimeOf(t / "work1/c.jpg").tv_sec, 1112313600);
    // A case variant of a file that exists counts as a clash: the result is 58 and the other file
    // is kept.
    EXPECT_EQ(errorNumberOf([&] { files::move(t / "work1/c.jpg", t / "work2/A.JPG"); }), 58);
    EXPECT_EQ(TempFolder::contents(t / "work2/a.jpg"), "other");
    EXPECT_EQ(errorNumberOf([&] { files::move(t / "work1/none.jpg", t / "work2/x.jpg"); }), 53);
    EXPECT_EQ(errorNumberOf([&] { files::move(t / "work1/c.jpg", t / "none/x.jpg"); }), 76);

    files::move(t / "work1", t / "work3");
    EXPECT_TRUE(stdfs::exists(t / "work3/sub/b.jpg"));
    EXPECT_FALSE(stdfs::exists(t / "work1"));
    // Moving a folder onto a case variant of an existing folder gives 58, but changing only the
    // case of its own name is allowed.
    EXPECT_EQ(errorNumberOf([&] { files::move(t / "work3", t / "WORK2"); }), 58);
    files::move(t / "work3", t / "WORK3"); // only the letter case changes
    EXPECT_EQ(files::listFolders(t.path(), true), (std::vector<std::string>{"work2", "WORK3"}));
}

TEST(fs_MoveRename, MovesAcrossFileSystems)
{
    TempFolder t;
    // The test needs a folder on another file system, and is skipped when /dev/shm is missing or
    // on the same device.
    std::string tmpl = "/dev/shm/kesmar-fs-XXXXXX";
    struct stat shm {
    }, tmp{};
    if (::mkdtemp(tmpl.data()) == nullptr)
        GTEST_SKIP() << "no /dev/shm";
    const stdfs::path other = tmpl;
    ::stat(other.c_str(), &shm);
    ::stat(t.path().c_str(), &tmp);
    if (shm.st_dev == tmp.st_dev) {
        stdfs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    stdfs::create_directories(other / "work/sub");
    std::ofstream(other / "work/sub/a.jpg") << "photo";
    setMtime(other / "work/sub/a.jpg", 1112313600, 0);
    std::ofstream(other / "single.jpg") << "single";

    // The folder tree and the single file are both moved, with times kept. The source side is
    // emptied afterwards, and nothing extra is left in the target.
    files::move(other / "work", t / "work");
    files::move(other / "single.jpg", t / "single.jpg");
    EXPECT_EQ(TempFolder::contents(t / "work/sub/a.jpg"), "photo");
    EXPECT_EQ(mtimeOf(t / "work/sub/a.jpg").tv_sec, 1112313600);
    EXPECT_EQ(TempFolder::contents(t / "single.jpg"), "single");
    EXPECT_TRUE(stdfs::is_empty(other));
    std::vector<std::string> all;
    for (auto &e : stdfs::directory_iterator(t.path()))
        all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"single.jpg", "work"}));
    stdfs::remove_all(other);
}

TEST(fs_MoveRename, RenameWithinItsFolder)
{
    TempFolder t;
    t.file("co/photo.jpg", "p");
    t.file("co/other.jpg", "o");
    t.folder("co/現場1");

    // The new name is a bare name in the same folder, and a change in case alone is allowed.
    files::rename(t / "co/PHOTO.jpg", "Photo.JPG"); // only the letter case changes
    EXPECT_EQ(files::storedName(t / "co/photo.jpg"), "Photo.JPG");
    files::rename(t / "co/現場1", "現場2");
    EXPECT_TRUE(files::folderExists(t / "co/現場2"));
    // Renaming to the name the file already has gives no error and leaves the contents as they
    // were.
    files::rename(t / "co/other.jpg", "other.jpg");
    EXPECT_EQ(TempFolder::contents(t / "co/other.jpg"), "o");

    const struct {
        const char *from;
        std::string name;
        int number;
    } cases[] = {
        {"co/Photo.JPG", "OTHER.JPG", 58}, {"co/Photo.JPG", "../escaped.jpg", 5},
        {"co/Photo.JPG", "a\\b.jpg", 5},   {"co/Photo.JPG", "..", 5},
        {"co/Photo.JPG", "", 5},           {"co/none.jpg", "x.jpg", 53},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorNumberOf([&] { files::rename(t / c.from, c.name); }), c.number) << c.name;
    EXPECT_EQ(TempFolder::contents(t / "co/Photo.JPG"), "p");
    EXPECT_EQ(TempFolder::contents(t / "co/other.jpg"), "o");
}

TEST(fs_Delete, FilesPatternsReadOnlyAndTrees)
{
    TempFolder t;
    for (const char *f : {"RESIZE/a.JPG", "RESIZE/b.jpg", "RESIZE/keep.txt"})
        t.file(f);
    // A wildcard in the last component deletes every match, ignoring case. When nothing matches
    // any more, the result is 53.
    files::deleteFile(t / "resize/*.jpg");
    EXPECT_EQ(files::listFiles(t / "RESIZE"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(errorNumberOf([&] { files::deleteFile(t / "RESIZE/*.jpg"); }), 53);

    auto ro = t.file("ro.txt");
    makeReadOnly(ro);
    // A read-only file is refused with 70 unless the force flag is set.
    EXPECT_EQ(errorNumberOf([&] { files::deleteFile(ro); }), 70);
    EXPECT_TRUE(stdfs::exists(ro));
    files::deleteFile(t / "RO.TXT", true);
    EXPECT_FALSE(stdfs::exists(ro));
    EXPECT_EQ(errorNumberOf([&] { files::deleteFile(t / "ro.txt"); }), 53);
    // A deleted file, or a folder given to deleteFile, gives 53.
    EXPECT_EQ(errorNumberOf([&] { files::deleteFile(t / "RESIZE"); }), 53);

    // A link inside the tree goes; what it points to stays.
    auto outside = t.file("outside/precious.jpg", "keep");
    t.file("tree/a/b/c.jpg");
    stdfs::create_directory_symlink(t / "outside", t / "tree/a/link");
    // The link inside the tree is removed, not followed. Deleting the tree again gives 76.
    files::deleteFolder(t / "TREE");
    EXPECT_FALSE(stdfs::exists(t / "tree"));
    EXPECT_EQ(TempFolder::contents(outside), "keep");
    EXPECT_EQ(errorNumberOf([&] { files::deleteFolder(t / "tree"); }), 76);

    t.file("tree2/x.jpg");
    makeReadOnly(t.file("tree2/y.jpg"));
    // A read-only file inside the tree makes the delete fail with 70; with the force flag the
    // whole tree goes.
    EXPECT_EQ(errorNumberOf([&] { files::deleteFolder(t / "tree2"); }), 70);
    files::deleteFolder(t / "tree2", true);
    EXPECT_FALSE(stdfs::exists(t / "tree2"));
}

// An entry is missing only when nothing at all is there: what cannot be read is there all the same.
TEST(fs_Exists, AnEntryIsMissingOnlyWhenNothingIsThere)
{
    TempFolder t;
    t.file("Folder/a.txt");
    stdfs::create_symlink(t / "gone", t / "broken");
    const struct {
        const char *path;
        bool there;
    } cases[] = {
        {"Folder/a.txt", true},  {"folder/A.TXT", true}, {"Folder", true},          {"broken", true},
        {"Folder/b.txt", false}, {"none/a.txt", false},  {"Folder/a.txt/b", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::entryExists(t / c.path), c.there) << c.path;
}

TEST(fs_Attributes, ReadOnlyOnAndOff)
{
    TempFolder t;
    auto f = t.file("Kesmar.ini");
    ::chmod(f.c_str(), 0664);
    EXPECT_FALSE(files::isReadOnly(t / "kesmar.INI"));
    files::setReadOnly(t / "kesmar.INI", true);
    EXPECT_TRUE(files::isReadOnly(f));
    // Setting read-only leaves exactly r--r--r-- from 0664; clearing it makes the file writable
    // again.
    EXPECT_EQ(stdfs::status(f).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::group_read | stdfs::perms::others_read);
    files::setReadOnly(f, false);
    EXPECT_FALSE(files::isReadOnly(f));
    // Both calls give 53 for a missing file.
    EXPECT_EQ(errorNumberOf([&] { files::isReadOnly(t / "none"); }), 53);
    EXPECT_EQ(errorNumberOf([&] { files::setReadOnly(t / "none", false); }), 53);
}

TEST(fs_Create, FoldersOneAndMany)
{
    TempFolder t;
    files::createFolder(t / "Photos");
    // A case variant of an existing folder gives 58, and a missing parent gives 76.
    EXPECT_EQ(errorNumberOf([&] { files::createFolder(t / "PHOTOS"); }), 58);
    EXPECT_EQ(errorNumberOf([&] { files::createFolder(t / "none/child"); }), 76);
    // Folders already there under another letter case are reused, so the new folders end up under
    // "Photos". Asking again for a path that exists is not an error.
    files::createFolders(t / "photos/施工者/現場");
    EXPECT_TRUE(stdfs::is_directory(t / "Photos/施工者/現場"));
    files::createFolders(t / "Photos/施工者");
    t.file("file");
    // A file in the middle of the path makes the call fail, with a number the test leaves open.
    EXPECT_NE(errorNumberOf([&] { files::createFolders(t / "file/sub"); }), 0);
}

// Whether a folder can be written is the system's answer for this user, not a guess from its mode.
TEST(fs_Create, AFolderIsWritableAsTheSystemAnswersForThisUser)
{
    TempFolder t;
    t.folder("Open");
    t.folder("Locked");
    t.file("file");
    const struct {
        const char *path;
        int number;
    } cases[] = {{"open", 0}, {"none", 76}, {"file", 76}};
    for (const auto &c : cases)
        EXPECT_EQ(errorNumberOf([&] { files::checkWritable(t / c.path); }), c.number) << c.path;
    const DeniedFolder unwritable(t / "Locked", DeniedFolder::Writing);
    SKIP_UNLESS_ENFORCED(unwritable);
    // This last check is skipped when DeniedFolder cannot enforce the denial.
    EXPECT_EQ(errorNumberOf([&] { files::checkWritable(t / "locked"); }), 70);
}

} // namespace
