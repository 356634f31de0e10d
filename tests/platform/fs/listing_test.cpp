/*
 * Tests how files and folders in one folder are listed. The folder is found whatever its letter
 * case. listFiles keeps only regular files whose names match any of several patterns, ignoring
 * case. listFolders gives the subfolders. Both sort names without regard to case and leave out dot
 * names unless asked for them. A folder that cannot be read fails with 70, not with 76 as a
 * missing one does.
 */
#include "platform/fs/fs.h"

#include "tests/support/DeniedFolder.h"
#include "tests/support/ErrorNumber.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

using Names = std::vector<std::string>;

TEST(fs_Listing, SortedFoldersAndFilteredFiles)
{
    TempFolder t;
    for (const char *f : {"b.jpg", "A.JPG", "c.Jpeg", "d.bmp", "e.txt", "写真.jpg", "a.jpg", "B2.tiff"})
        t.file(std::string("dir/") + f);
    for (const char *d : {"dir/zeta", "dir/Alpha", "dir/beta", "dir/未整理BOX", "dir/sub.jpg"})
        t.folder(d);
    // The broken link and the folder named sub.jpg match "*.jpg" by name, yet neither is a file,
    // so no pattern lists them.
    std::filesystem::create_symlink("missing-target", t / "dir/broken.jpg");
    t.file("dir/.hidden.jpg");
    t.folder("dir/.Trash-1000");

    const struct {
        const char *patterns;
        Names names;
    } cases[] = {
        {"*.*", {"A.JPG", "a.jpg", "b.jpg", "B2.tiff", "c.Jpeg", "d.bmp", "e.txt", "写真.jpg"}},
        {"*.jpg", {"A.JPG", "a.jpg", "b.jpg", "写真.jpg"}},
        {"*.jpg;*.jpeg;*.bmp;*.tiff", {"A.JPG", "a.jpg", "b.jpg", "B2.tiff", "c.Jpeg", "d.bmp", "写真.jpg"}},
        {"*.png", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::listFiles(t / "DIR", c.patterns), c.names) << c.patterns;
    EXPECT_EQ(files::listFolders(t / "dir"), (Names{"Alpha", "beta", "sub.jpg", "zeta", "未整理BOX"}));
    EXPECT_EQ(files::listFolders(t / "dir/zeta"), Names{});
    // With the flag set, dot names are listed too, and ".Trash-1000" sorts first.
    EXPECT_EQ(files::listFolders(t / "dir", true).front(), ".Trash-1000");
    EXPECT_EQ(files::listFiles(t / "dir", "*.jpg", true),
              (Names{".hidden.jpg", "A.JPG", "a.jpg", "b.jpg", "写真.jpg"}));
    // A missing folder gives 76, and so does a file given as the folder.
    EXPECT_EQ(errorNumberOf([&] { files::listFiles(t / "none"); }), 76);
    EXPECT_EQ(errorNumberOf([&] { files::listFolders(t / "dir/e.txt"); }), 76);
}

// A folder this user may not read is there all the same: listing it, or a folder behind it, is
// refused (70), never taken for a folder that is missing (76).
TEST(fs_Listing, AFolderThatCannotBeReadIsRefusedNotMissing)
{
    TempFolder t;
    t.file("locked/inner/a.jpg");
    const DeniedFolder unreadable(t / "locked", DeniedFolder::Reading);
    SKIP_UNLESS_ENFORCED(unreadable);
    // The refusal holds for a case variant of the folder and for paths behind it, even one that
    // does not exist.
    for (const char *dir : {"locked", "LOCKED", "locked/inner", "locked/none"}) {
        EXPECT_EQ(errorNumberOf([&] { files::listFolders(t / dir); }), 70) << dir;
        EXPECT_EQ(errorNumberOf([&] { files::listFiles(t / dir); }), 70) << dir;
    }
}

} // namespace
