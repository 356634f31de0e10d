// Operations on a name exactly as written: a case variant or a name differing in a trailing
// blank beside it is never taken for it.
#include "platform/fs/fs.h"

#include "tests/support/ErrorNumber.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

namespace stdfs = std::filesystem;

TEST(fs_Exact, NeverReachesATwinThatDiffersInCaseOrBlanks)
{
    TempFolder t;
    t.file("kato/a.jpg", "k");
    t.file("ABC /b.jpg", "b");

    files::createFolderExact(t / "KATO");
    EXPECT_TRUE(stdfs::is_directory(t / "KATO"));
    files::renameExact(t / "KATO", "Kato2");
    EXPECT_TRUE(stdfs::is_directory(t / "Kato2"));
    EXPECT_EQ(TempFolder::contents(t / "kato/a.jpg"), "k");

    // A missing exact name is an error, not a licence to take its twin.
    EXPECT_FALSE(files::folderExistsExact(t / "ABC"));
    EXPECT_EQ(errorNumberOf([&] { files::deleteFolderExact(t / "KATO"); }), 76);
    EXPECT_EQ(errorNumberOf([&] { files::deleteFolderExact(t / "ABC"); }), 76);
    EXPECT_EQ(errorNumberOf([&] { files::renameExact(t / "ABC", "X"); }), 53);
    EXPECT_EQ(errorNumberOf([&] { files::renameExact(t / "ABC ", "kato"); }), 58);
    EXPECT_EQ(errorNumberOf([&] { files::renameExact(t / "ABC ", "a/b"); }), 5);
    EXPECT_EQ(errorNumberOf([&] { files::createFolderExact(t / "kato"); }), 58);
    EXPECT_EQ(errorNumberOf([&] { files::createFolderExact(t / "none/x"); }), 76);

    files::deleteFolderExact(t / "ABC ");
    EXPECT_FALSE(stdfs::exists(t / "ABC "));
    EXPECT_EQ(TempFolder::contents(t / "kato/a.jpg"), "k");
    EXPECT_GE(files::maxNameLength(t.path()), 255u);
}

} // namespace
