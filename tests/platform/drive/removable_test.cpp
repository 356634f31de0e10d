// Removable volumes mounted without a letter: each gets one, kept by its UUID wherever it is
// mounted next, with its volume label for the drive lists.
#include "platform/drive/drive.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace
{

namespace stdfs = std::filesystem;

// Builds fake devices with by-uuid and by-label symlink folders and points the layer at them with
// setDiskByPaths. sda1 is the root filesystem's device. The table gives C with a label and E, so
// unlettered volumes must take other letters. TearDown clears all three overrides.
class RemovableVolumes : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char *d : {"c", "e", "dev", "by-uuid", "by-label"})
            stdfs::create_directories(dir_ / d);
        for (const char *dev : {"sdb1", "sdc1", "sda1"})
            std::ofstream(dir_ / "dev" / dev) << "";
        stdfs::create_symlink(dir_ / "dev" / "sdb1", dir_ / "by-uuid" / "1234-ABCD");
        stdfs::create_symlink(dir_ / "dev" / "sdc1", dir_ / "by-uuid" / "9999-0000");
        stdfs::create_symlink(dir_ / "dev" / "sda1", dir_ / "by-uuid" / "system-disk");
        // The label is stored with the space written as \x20, and label('D') must return it
        // decoded as MY CARD.
        stdfs::create_symlink(dir_ / "dev" / "sdb1", dir_ / "by-label" / "MY\\x20CARD");
        std::ofstream(dir_ / "drives.ini")
            << "C=" << (dir_ / "c").string() << "\nC.label=SYSTEM\nE=" << (dir_ / "e").string() << "\n";
        drive::setTablePath(dir_ / "drives.ini");
        drive::setDiskByPaths(dir_ / "by-uuid", dir_ / "by-label");
    }
    void TearDown() override
    {
        drive::setTablePath({});
        drive::setMountInfoPath({});
        drive::setDiskByPaths({}, {});
    }
    // A mount table with the system disk and the given (mount point, device) removable volumes.
    void Mounts(const std::vector<std::pair<std::string, std::string>> &volumes)
    {
        std::ofstream out(dir_ / "mountinfo");
        out << "1 0 8:1 / / rw - ext4 " << (dir_ / "dev" / "sda1").string() << " rw\n";
        int id = 2;
        for (const auto &[point, device] : volumes)
            out << id++ << " 1 0:99 / " << point << " rw - vfat " << (dir_ / "dev" / device).string()
                << " rw\n";
        out.close();
        drive::setMountInfoPath(dir_ / "mountinfo");
    }
    TempFolder tmp_;
    stdfs::path dir_ = tmp_.path();
};

TEST_F(RemovableVolumes, ACardKeepsItsLetterWhereverItIsMounted)
{
    // sdb1 is mounted with no letter in the table and gets D, the first letter not taken by C or
    // E. Its root is the mount point, its type is removable and its label comes from by-label. E
    // has no label and gives empty text.
    Mounts({{"/media/user/CARD", "sdb1"}});
    EXPECT_EQ(drive::letters(), (std::vector<char>{'C', 'D', 'E'}));
    EXPECT_EQ(drive::root('D'), "/media/user/CARD");
    EXPECT_EQ(drive::type('D'), drive::DriveType::Removable);
    EXPECT_EQ(drive::label('D'), "MY CARD");
    EXPECT_EQ(drive::label('C'), "SYSTEM");
    EXPECT_EQ(drive::label('E'), "");

    // Another card first, then the first one at another place: each keeps its letter.
    Mounts({{"/run/media/user/OTHER", "sdc1"}});
    EXPECT_EQ(drive::letters(), (std::vector<char>{'C', 'E', 'F'}));
    Mounts({{"/media/user/ELSEWHERE", "sdb1"}, {"/media/user/OTHER", "sdc1"}});
    EXPECT_EQ(drive::root('D'), "/media/user/ELSEWHERE");
    EXPECT_EQ(drive::root('F'), "/media/user/OTHER");
    EXPECT_EQ(drive::driveOf("/media/user/ELSEWHERE/Morbeck"), 'D');

    // The kept letters are written as UUID=letter lines in letter order.
    std::ifstream in(drive::removableTablePath());
    std::string record((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(record, "1234-ABCD=D\n9999-0000=F\n");
}

// The table gives G the mount point where sdb1 is mounted, so sdb1 needs no new letter. The volume
// at /mnt/data gets none either. With no letter handed out, the file of kept letters is never
// written.
TEST_F(RemovableVolumes, VolumesThatALetterNamesOrThatAreFixedGetNone)
{
    std::ofstream(dir_ / "drives.ini", std::ios::app) << "G=/media/user/CARD\n";
    Mounts({{"/media/user/CARD", "sdb1"}, {"/mnt/data", "sdc1"}});
    EXPECT_EQ(drive::letters(), (std::vector<char>{'C', 'E', 'G'}));
    EXPECT_FALSE(stdfs::exists(drive::removableTablePath()));
}

} // namespace
