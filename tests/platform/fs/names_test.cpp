/*
 * Tests how the file layer handles names. resolve matches each path component to a stored name,
 * ignoring case only as foldedName folds it. Related checks cover storedName and the exists
 * queries, the rules for a single name component (isSafeName, childPath), and containment that
 * follows links (isInside). Further tests cover freeName, which numbers a wanted name past the
 * folded names already taken, and matchesPattern with its semicolon-separated wildcards.
 */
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
    // The files cover exact and case-variant names, full-width letters, two twins differing only
    // in case, and a folder whose name looks like a file name.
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

    // storedName gives the last component as stored on disk, and a missing file gives 53.
    EXPECT_EQ(files::storedName(t / "appdir/PHOTO.MDB"), "Photo.mdb");
    EXPECT_EQ(files::storedName(t / "photos/施工者ａ"), "施工者Ａ");
    EXPECT_EQ(errorNumberOf([&] { files::storedName(t / "appdir/none.mdb"); }), 53);
    EXPECT_TRUE(files::fileExists(t / "APPDIR/photo.mdb"));
    EXPECT_FALSE(files::folderExists(t / "APPDIR/photo.mdb"));
    EXPECT_TRUE(files::folderExists(t / "photos/施工者ａ/現場1"));
    // The ASCII "A" does not reach the folder named with a full-width "Ａ", so the path is not
    // found.
    EXPECT_FALSE(files::folderExists(t / "photos/施工者A/現場1"));
}

TEST(fs_Names, SafeNamesAndInsideTheRoot)
{
    // Dots inside a name are allowed; only the exact names "." and ".." are refused.
    for (const char *good : {"施工者A", "a.jpg", "..a", "a..", "%"})
        EXPECT_TRUE(files::isSafeName(good)) << good;
    // Refused names: the empty name, "." and "..", either slash, NUL, control characters such as
    // CR, LF, tab, DEL and ESC, and the two-byte sequence shown.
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
    // Any name that is not one safe component fails with 5, including the empty name and a name
    // with a newline.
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
    // The "escape" link points back to the temporary folder, so "root/escape/rootless" is inside
    // only by its spelling; through the link it is outside, which is why the case expects false.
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

// The key of a set of names taken is the rule resolve finds a file by: the same folded name
// exactly when the file layer takes one name for the other, and no further (a roman numeral or
// a Latin letter CP932 does not hold keeps its case).
TEST(fs_Names, FoldedNamesAreOneExactlyWhereResolveTakesOneForTheOther)
{
    TempFolder t;
    const struct {
        const char *present, *asked;
        bool same;
    } cases[] = {
        {"IMG_0001.JPG", "img_0001.jpg", true},
        {"写真ａ.jpg", "写真Ａ.JPG", true},
        {"é.jpg", "É.jpg", true},
        {"ω", "Ω", true},
        {"ж", "Ж", true},
        {"ⅰ.jpg", "Ⅰ.jpg", false},
        {"ā.jpg", "Ā.jpg", false},
        {"a.jpg", "ａ.jpg", false},
        {"ス.jpg", "す.jpg", false},
    };
    int folder = 0;
    for (const auto &c : cases) {
        // Each case gets its own numbered folder, so a file from an earlier case cannot be
        // resolved for a later question.
        const auto dir = t / std::to_string(++folder);
        t.file(std::to_string(folder) + "/" + c.present);
        // The three checks must agree: folded keys, equalsIgnoreCase and what resolve finds.
        EXPECT_EQ(files::foldedName(c.present) == files::foldedName(c.asked), c.same) << c.asked;
        EXPECT_EQ(text::equalsIgnoreCase(c.present, c.asked), c.same) << c.asked;
        EXPECT_EQ(files::resolve(dir / c.asked) == dir / c.present, c.same) << c.asked;
    }
}

TEST(fs_Names, AFreeNameNumbersTheStemPastEveryNameTaken)
{
    const struct {
        const char *wanted;
        std::vector<std::string> taken;
        const char *free;
    } cases[] = {
        {"a.jpg", {}, "a.jpg"},
        {"a.jpg", {"A.JPG"}, "a_2.jpg"},
        {"a.jpg", {"A.JPG", "A_2.JPG", "A_4.JPG"}, "a_3.jpg"},
        {"a.b.jpg", {"A.B.JPG"}, "a.b_2.jpg"},
        {"plan", {"PLAN"}, "plan_2"},
        {"Ⅰ.jpg", {"ⅰ.jpg"}, "Ⅰ.jpg"},
    };
    // freeName compares against folded names, so the set is filled through foldedName.
    for (const auto &c : cases) {
        std::set<std::string> taken;
        for (const std::string &name : c.taken)
            taken.insert(files::foldedName(name));
        // The number goes on the stem before the last dot and is the smallest free value from 2
        // up. With A, A_2 and A_4 taken, the answer is a_3.jpg; a.b.jpg becomes a.b_2.jpg, and a
        // name without an extension just gets _2.
        EXPECT_EQ(files::freeName(c.wanted, taken), c.free) << c.wanted;
    }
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
