// Free space classes and their text, the drive types refused as backup drive (also on the real
// mounts of this machine against df and findmnt), and the INI file written for a new drive.
#include "main/backup/BackupDrive.h"

#include "main/core/IniFile.h"

#include "BackupInstallation.h"

#include "platform/fs/FaultPlan.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <cstdio>
#include <unistd.h>

namespace
{

class BackupDrive : public BackupInstallation
{
  protected:
    void SetUp() override
    {
        BackupInstallation::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "app");
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        BackupInstallation::TearDown();
    }
    std::filesystem::path previous_;
};

std::string shell(const std::string &cmd)
{
    std::string out;
    FILE *p = ::popen(cmd.c_str(), "r");
    char buf[256];
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (p)
        ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

TEST(FreeSpace, ClassesAndRoundingHalfToEven)
{
    struct Case {
        std::uint64_t bytes;
        const char *text;
    } const cases[] = {
        {0, " 空き領域 0 KB"},
        {128, " 空き領域 0.12 KB"}, // 0.125: the half goes to the even neighbour
        {384, " 空き領域 0.38 KB"}, // 0.375
        {1023999, " 空き領域 1000 KB"},
        {1024000, " 空き領域 1 MB"},
        {1024000 * 12 + 512000, " 空き領域 12.5 MB"},
        {1023999999, " 空き領域 1000 MB"},
        {2560000000ULL, " 空き領域 2.5 GB"},
        {1024000000ULL * 3, " 空き領域 3 GB"},
        {18446744073709551615ULL, " 空き領域 18014398509.48 GB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FreeSpaceText(ClassifyFreeSpace(c.bytes)), c.text) << c.bytes;
}

TEST_F(BackupDrive, TypesRefusedAsBackupDrive)
{
    WriteDriveTable("F=/\nF.type=cdrom\nG=/\nG.type=ram\nH=/\nH.type=unknown\nI=/\nI.type=removable\nJ=/"
                    "\nJ.type=network\nK=/nonexistent-kesmar\n");
    const std::pair<const char *, const char *> cases[] = {
        {"E:", ""},
        {"F:", "このドライブには保存できません(CD-ROM)"},
        {"G:", "このドライブには保存できません(RAMﾃﾞｨｽｸ)"},
        {"H:", "未知のドライブです"},
        {"I:", ""},
        {"J:", ""},
        {"K:", "ドライブが存在しません"},
        {"Q:", "ドライブが存在しません"},
    };
    for (const auto &[d, message] : cases)
        EXPECT_EQ(BackupDriveRefusal(d), message) << d;
}

TEST_F(BackupDrive, RealMountsAgainstDfAndFindmnt)
{
    WriteDriveTable("R=/\nS=/dev/shm\n");
    // The types findmnt reports: a RAM disk is refused, a disk is taken.
    for (const auto &[letter, path] : {std::pair{"R:", "/"}, std::pair{"S:", "/dev/shm"}}) {
        const std::string fsType = shell(std::string("findmnt -n -o FSTYPE --target ") + path + " | tail -1");
        const bool ram = fsType == "tmpfs" || fsType == "ramfs";
        EXPECT_EQ(BackupDriveRefusal(letter), ram ? "このドライブには保存できません(RAMﾃﾞｨｽｸ)" : "")
            << path << " " << fsType;
    }
    for (const auto &[letter, path] : {std::pair{'R', "/"}, std::pair{'S', "/dev/shm"}}) {
        const auto df = [path = std::string(path)] {
            return std::stoull(shell("df -B1 --output=avail " + path + " | tail -1"));
        };
        // Other programs write meanwhile (a parallel build or test run): ours must lie between
        // what df says just before and just after, give or take a megabyte. A file written and
        // removed between the samples can put all three apart, so a few tries are allowed.
        std::uint64_t before = 0, ours = 0, after = 0;
        bool between = false;
        for (int attempt = 0; attempt < 5 && !between; ++attempt) {
            before = df();
            ours = drive::freeBytes(letter);
            after = df();
            between =
                ours + (1u << 20) >= std::min(before, after) && ours <= std::max(before, after) + (1u << 20);
        }
        EXPECT_TRUE(between) << path << ": df " << before << " then " << after << ", ours " << ours;
    }
}

TEST_F(BackupDrive, TheIniFileHasFiveOrSixLinesExactly)
{
    // The file lies in AppDir (here also the current folder, where the program reads it).
    const std::string app = common.AppDir;
    common.DatDir = "C:\\Kesmar\\dat";
    common.FileDir = "C:\\写真";
    common.BackPcDir = "";
    SaveIniFileWith(" F: [CARD]");
    EXPECT_EQ(common.BackDir, "F:");
    EXPECT_EQ(Contents("Morlake.ini"), text::toCp932("AppDir=" + app +
                                                     "\r\nDatDir=C:\\Kesmar\\dat\r\nFileDir=C:\\写真\r\n"
                                                     "BackDir=F:\r\nBackPcDir=\r\n"));
    common.NKdbH = "D:\\qc.mdb";
    SaveIniFileWith("E:");
    EXPECT_EQ(Contents("Morlake.ini"), text::toCp932("AppDir=" + app +
                                                     "\r\nDatDir=C:\\Kesmar\\dat\r\nFileDir=C:\\写真\r\n"
                                                     "BackDir=E:\r\nBackPcDir=\r\nNKdbH=D:\\qc.mdb\r\n"));
}

TEST_F(BackupDrive, AFailedIniWriteLeavesFileAndBackDir)
{
    SaveIniFileWith("E:");
    const std::string before = Contents("Morlake.ini");
    files::FaultPlan plan;
    plan.failWriteAt = 1;
    files::ScopedFaultPlan faults(plan);
    try {
        SaveIniFileWith("F:");
        ADD_FAILURE() << "the write did not fail";
    } catch (const RunTimeError &e) {
        EXPECT_EQ(e.number, 61);
    }
    EXPECT_EQ(common.BackDir, "E:");
    EXPECT_EQ(Contents("Morlake.ini"), before);
    EXPECT_EQ(files::listFiles(".", "*", true), (std::vector<std::string>{"Morlake.ini", "Photo.mdb"}));
}

} // namespace
