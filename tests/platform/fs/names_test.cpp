#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"

#include "tests/support/ErrorNumber.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

TEST(fs_Names, ResolvesEachComponentIgnoringCase)
{
    TempFolder t;
    t.file("AppDir/Photo.mdb");
    t.file("Photos/施工者Ａ/現場1/IMG_0001.JPG");
    t.file("Twins/a.txt");
    t.file("Twins/A.txt");
    t.folder("Data/Detail.csv");

    const struct {
        const char *query;
        const char *resolved;
    } cases[] = {
        {"AppDir/Photo.mdb", "AppDir/Photo.mdb"},
        {"appdir/photo.MDB", "AppDir/Photo.mdb"},
        {"PHOTOS/施工者ａ/現場1/img_0001.jpg", "Photos/施工者Ａ/現場1/IMG_0001.JPG"},
        {"Photos/施工者A", "Photos/施工者A"}, // width is not letter case
        {"Twins/A.txt", "Twins/A.txt"},
        {"Twins/a.txt", "Twins/a.txt"},
        {"twins/A.TXT", "Twins/A.txt"},                   // several variants: the first in name order
        {"appdir/New/photo.mdb", "AppDir/New/photo.mdb"}, // after a missing part, as written
        {"data/DETAIL.CSV", "Data/Detail.csv"},
        {"nothing", "nothing"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::resolve(t / c.query), t / c.resolved) << c.query;

    EXPECT_EQ(files::storedName(t / "appdir/PHOTO.MDB"), "Photo.mdb");
    EXPECT_EQ(files::storedName(t / "photos/施工者ａ"), "施工者Ａ");
    EXPECT_EQ(errorNumberOf([&] { files::storedName(t / "appdir/none.mdb"); }), 53);
    EXPECT_TRUE(files::fileExists(t / "APPDIR/photo.mdb"));
    EXPECT_FALSE(files::folderExists(t / "APPDIR/photo.mdb"));
    EXPECT_TRUE(files::folderExists(t / "photos/施工者ａ/現場1"));
    EXPECT_FALSE(files::folderExists(t / "photos/施工者A/現場1"));
}

TEST(fs_Names, SafeNamesAndInsideTheRoot)
{
    for (const char *good : {"施工者A", "a.jpg", "..a", "a..", "%"})
        EXPECT_TRUE(files::isSafeName(good)) << good;
    for (std::string bad :
         {std::string(""), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
          std::string("/"), std::string("a\0b", 3), std::string("a\r\nb"), std::string("a\n"),
          std::string("\ta"), std::string("a\x7f"), std::string("a\x1b"),
          std::string("a\xC2\x85"
                      "b")})
        EXPECT_FALSE(files::isSafeName(bad)) << bad;
    // U+00A0 and later are names like any other.
    EXPECT_TRUE(files::isSafeName("a\xC2\xA0"
                                  "b"));

    // A stored name joins its folder as one component, or not at all.
    EXPECT_EQ(files::childPath("/r/co", "P1.jpg"), std::filesystem::path("/r/co/P1.jpg"));
    for (const char *bad : {"../x.jpg", "..", "/etc/passwd", "a\\b", "a\nb", ""}) {
        try {
            files::childPath("/r/co", bad);
            ADD_FAILURE() << bad;
        } catch (const RunTimeError &e) {
            EXPECT_EQ(e.number, 5) << bad;
        }
    }

    TempFolder t;
    t.folder("root/inner");
    t.folder("rootless");
    std::filesystem::create_directory_symlink(t.path(), t / "root/escape");
    const struct {
        const char *p;
        bool inside;
    } cases[] = {
        {"root/inner", true},
        {"root/inner/x/y", true},
        {"root/./inner/../x", true},
        {"root", false},
        {"root/", false},
        {"root/..", false},
        {"root/../rootless", false},
        {"rootless/x", false},
        {"root/escape/rootless", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::isInside(t / c.p, t / "root"), c.inside) << c.p;
    EXPECT_TRUE(files::isInside(t / "root/inner", (t / "root/").string()));
}

TEST(fs_Names, PatternsIgnoreCase)
{
    const struct {
        const char *name;
        const char *patterns;
        bool match;
    } cases[] = {
        {"A.JPG", "*.jpg", true},
        {"a.jpeg", "*.jpg;*.jpeg;*.bmp;*.tiff", true},
        {"a.tif", "*.jpg;*.jpeg;*.bmp;*.tiff", false},
        {"a.bmp", " *.jpg ; *.BMP ", true},
        {"写真.ＪＰＧ", "*.ｊｐｇ", true},
        {"noext", "*.*", true},
        {"noext", "*", true},
        {"a.jpg.bak", "*.jpg", false},
        {"IMG_0001.JPG", "img_????.jpg", true},
        {"IMG_001.JPG", "img_????.jpg", false},
        {"SHR1234.tmp", "SHR*.tmp", true},
        {"xSHR1.tmp", "SHR*.tmp", false},
        {"abc", "", false},
        {"abc", ";;", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(files::matchesPattern(c.name, c.patterns), c.match) << c.name << " ~ " << c.patterns;
}

} // namespace
