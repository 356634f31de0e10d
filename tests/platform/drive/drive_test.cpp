/*
 * Tests the drive layer, which maps drive letters to folders from an ini-style table and uses a
 * mountinfo file to tell drive types and readiness. The fixture writes both files into a temporary
 * folder and points the layer at them. TearDown resets both paths to empty so later tests fall
 * back to the defaults. Tests cover letter lists, conversion between Windows paths and folders in
 * both directions, types and free space, error numbers for malformed table lines, and where the
 * table is looked for when no path is set.
 */
#include "platform/drive/drive.h"

#include "tests/support/ErrorNumber.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace
{

namespace stdfs = std::filesystem;
using drive::DriveType;

// A temporary folder with drive folders, a letter table and a mount table made for the test.
class drive_Table : public ::testing::Test
{
  protected:
    // The table mixes what the parser must accept. Comments start with ; or #, and blank lines,
    // CRLF and LF endings are allowed. Letters may be in either case or carry a colon (d:=). Type
    // keys and values are matched without regard to case. X points at a folder that is never
    // created, and Z declares cdrom without being mounted.
    void SetUp() override
    {
        for (const char *d : {"c", "c/deep", "cd", "ram", "net", "usb", "card", "fixed"})
            stdfs::create_directories(dir_ / d);
        writeTable("; drives of the test\r\n"
                   "C=" +
                   (dir_ / "c").string() +
                   "\r\n"
                   "d:=" +
                   (dir_ / "c/deep").string() +
                   "\n"
                   "\n"
                   "# removable card with a medium, and a card reader without one\n"
                   "E=" +
                   (dir_ / "usb").string() +
                   "\n"
                   "E.type=removable\n"
                   "F=" +
                   (dir_ / "card").string() +
                   "\n"
                   "F.TYPE=Removable\n"
                   "Q=" +
                   (dir_ / "cd").string() +
                   "\n"
                   "R=" +
                   (dir_ / "ram").string() +
                   "\n"
                   "N=" +
                   (dir_ / "net").string() +
                   "\n"
                   "X=" +
                   (dir_ / "missing").string() +
                   "\n"
                   "Z=" +
                   (dir_ / "fixed").string() +
                   "\n"
                   "Z.type=cdrom\n");
        // Lines follow the /proc/self/mountinfo layout: the mount point is the fifth field, and
        // the filesystem type and source come after " - ". c, card and fixed have no mount of
        // their own.
        std::ofstream(dir_ / "mountinfo")
            << "21 1 0:20 / / rw,relatime - ext4 /dev/root rw\n"
            << "30 21 0:31 / " << (dir_ / "cd").string() << " ro shared:9 - iso9660 /dev/sr0 ro\n"
            << "31 21 0:32 / " << (dir_ / "ram").string() << " rw - tmpfs tmpfs rw\n"
            << "32 21 0:33 / " << (dir_ / "net").string() << " rw - nfs4 server:/export rw\n"
            << "33 21 0:34 / " << (dir_ / "usb").string() << " rw - vfat /dev/sdb1 rw\n";
        drive::setTablePath(dir_ / "drives.ini");
        drive::setMountInfoPath(dir_ / "mountinfo");
    }
    void TearDown() override
    {
        drive::setTablePath({});
        drive::setMountInfoPath({});
    }
    // Binary mode writes the \r\n sequences as given, so the CRLF lines in the table reach the
    // parser unchanged.
    void writeTable(const std::string &s) { std::ofstream(dir_ / "drives.ini", std::ios::binary) << s; }

    TempFolder tmp_;
    // dir_ is set from tmp_, so tmp_ must stay declared above it for the folder to exist first.
    stdfs::path dir_ = tmp_.path();
};

TEST_F(drive_Table, LettersRootsAndPaths)
{
    // Letters come back sorted and upper case whatever their order and case in the table. X is
    // listed even though its folder is missing.
    EXPECT_EQ(drive::letters(), (std::vector<char>{'C', 'D', 'E', 'F', 'N', 'Q', 'R', 'X', 'Z'}));
    EXPECT_EQ(drive::root('c'), dir_ / "c");
    EXPECT_EQ(drive::root('D'), dir_ / "c/deep");
    EXPECT_EQ(drive::root('W'), stdfs::path());

    const struct {
        const char *windows;
        stdfs::path path;
    } cases[] = {
        {"E:\\Morbeck\\施工者\\kanri.csv", dir_ / "usb/Morbeck/施工者/kanri.csv"},
        {"e:", dir_ / "usb"},
        {"E:\\", dir_ / "usb"},
        {"E:Morbeck", dir_ / "usb/Morbeck"},
        {"Morbeck\\a", "Morbeck/a"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(drive::toPath(c.windows), c.path) << c.windows;
    // A path on a letter with no table entry fails with 76.
    EXPECT_EQ(errorNumberOf([] { drive::toPath("W:\\x"); }), 76);

    EXPECT_EQ(drive::driveOf(dir_ / "c/photo.jpg"), 'C');
    EXPECT_EQ(drive::driveOf(dir_ / "c/deep/x/../y"), 'D'); // the deepest folder wins
    EXPECT_EQ(drive::driveOf(dir_ / "c"), 'C');
    // cd2 starts with the same characters as Q's folder cd but is not inside it, so matching is by
    // whole path components.
    EXPECT_EQ(drive::driveOf(dir_ / "cd2"), std::nullopt);
    // The temporary folder holds every drive folder but lies under none of them.
    EXPECT_EQ(drive::driveOf(dir_), std::nullopt);
}

// Messages name a path in the drive form the user chose.
TEST_F(drive_Table, PathsAreShownInTheDriveFormOfTheDeepestLetter)
{
    const struct {
        stdfs::path path;
        const char *shown;
    } cases[] = {
        {dir_ / "usb/DCIM/IMG_0001.JPG", "E:\\DCIM\\IMG_0001.JPG"},
        {dir_ / "usb", "E:\\"},
        {dir_ / "usb/", "E:\\"},
        {dir_ / "c/deep/写真", "D:\\写真"},
        {dir_ / "c/x/../photo.jpg", "C:\\photo.jpg"},
        {dir_ / "cd2/a.jpg", nullptr}, // under no letter: as it stands
    };
    for (const auto &c : cases)
        EXPECT_EQ(drive::shownPath(c.path), c.shown ? std::string(c.shown) : c.path.string()) << c.path;
}

// Types come from mountinfo, not from folder names: iso9660 is CdRom, tmpfs RamDisk and nfs4
// Remote. A declared removable letter is ready only when mounted. A missing folder or a missing
// entry gives NoRootDir.
TEST_F(drive_Table, TypesReadinessAndSpace)
{
    const struct {
        char letter;
        DriveType type;
        bool ready;
    } cases[] = {
        {'C', DriveType::Fixed, true},      {'E', DriveType::Removable, true}, // mounted
        {'F', DriveType::Removable, false},                                    // bare folder: no medium
        {'Q', DriveType::CdRom, true},      {'R', DriveType::RamDisk, true},
        {'N', DriveType::Remote, true},     {'X', DriveType::NoRootDir, false}, // folder missing
        {'W', DriveType::NoRootDir, false},                                     // no entry
        {'Z', DriveType::CdRom, false}, // declared type, nothing mounted
    };
    for (const auto &c : cases) {
        EXPECT_EQ(drive::type(c.letter), c.type) << c.letter;
        EXPECT_EQ(drive::isReady(c.letter), c.ready) << c.letter;
    }
    EXPECT_GT(drive::freeBytes('c'), 0u);
    // freeBytes fails with 68 for a letter with no entry, and with 71 for a removable letter
    // without a medium or a missing folder.
    EXPECT_EQ(errorNumberOf([] { drive::freeBytes('W'); }), 68);
    EXPECT_EQ(errorNumberOf([] { drive::freeBytes('F'); }), 71);
    EXPECT_EQ(errorNumberOf([] { drive::freeBytes('X'); }), 71);

    // When mountinfo cannot be read, even the unmounted C gives Unknown, so the type depends on
    // mountinfo being readable.
    drive::setMountInfoPath(dir_ / "no-mountinfo");
    EXPECT_EQ(drive::type('C'), DriveType::Unknown);
}

TEST_F(drive_Table, MalformedLinesAreReportedWithTheirLine)
{
    for (const char *bad :
         {"C", "1=/x", "CC=/x", "C=relative/path", "C=", "C.type=floppy", "C.size=1", "=/x"}) {
        writeTable(std::string("; first\nD=/tmp\n") + bad + "\n");
        try {
            drive::letters();
            ADD_FAILURE() << bad;
        } catch (const RunTimeError &e) {
            EXPECT_EQ(e.number, 75);
            EXPECT_NE(e.description.find("3 行目"), std::string::npos) << e.description;
        }
    }
}

// Shows where the table is looked for once setTablePath is cleared. KESMAR_DRIVES_INI is used when
// set; otherwise kesmar/drives.ini under XDG_CONFIG_HOME. If no file exists there, the table has
// only C, rooted at HOME.
TEST_F(drive_Table, DefaultPlacesAndDefaultTable)
{
    drive::setTablePath({});
    ::setenv("KESMAR_DRIVES_INI", (dir_ / "drives.ini").c_str(), 1);
    EXPECT_EQ(drive::tablePath(), dir_ / "drives.ini");
    EXPECT_EQ(drive::root('E'), dir_ / "usb");
    ::unsetenv("KESMAR_DRIVES_INI");

    const char *oldXdg = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv may not stay valid once setenv changes
    // the same variable.
    std::string savedXdg = oldXdg ? oldXdg : "";
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    EXPECT_EQ(drive::tablePath(), dir_ / "config/kesmar/drives.ini");
    // No table file: C is the home folder.
    const char *home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(drive::letters(), std::vector<char>{'C'});
    EXPECT_EQ(drive::root('C'), stdfs::path(home));
    // XDG_CONFIG_HOME is restored, or removed if it was unset, so the tests that follow see the
    // caller's environment.
    if (oldXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
