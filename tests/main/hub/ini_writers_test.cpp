// Morlake.ini has one writer: the intake's change of source folder, the backup window's change
// of drive and the set-up tool's first file (WriteIniFile with the new installation's settings)
// all leave the file that WriteIniFile makes of the settings the program then holds.
#include "main/backup/BackupDrive.h"
#include "main/core/IniFile.h"
#include "main/intake/PhotoImport.h"

#include "tests/main/core/TestInstallation.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <functional>

namespace
{

class IniWriters : public TestInstallation
{
  protected:
    // What the one writer makes of the settings held now, written in a folder of its own.
    std::string Expected()
    {
        const std::filesystem::path other = photoRoot().parent_path() / "expected";
        std::filesystem::create_directories(other);
        WriteIniFile(other, CurrentIniSettings());
        return files::readFile(other / IniFileName);
    }
};

TEST_F(IniWriters, EveryRoadWritesTheLinesOfTheOneWriter)
{
    const std::filesystem::path file = std::filesystem::path(common.AppDir) / IniFileName;
    const struct {
        const char *road;
        std::function<void()> write;
        std::function<bool()> changed;
    } roads[] = {
        {"intake", [] { intake::RememberSourceFolder("/media/カメラ/DCIM"); },
         [] { return common.DatDir == "/media/カメラ/DCIM"; }},
        {"backup drive", [] { SaveIniFileWith(" F: [CARD]"); }, [] { return common.BackDir == "F:"; }},
    };
    for (const char *nkdbh : {"", "/data/qm"}) {
        common.NKdbH = nkdbh;
        common.DatDir = "/dat";
        common.BackDir = "E:";
        WriteIniFile(common.AppDir, CurrentIniSettings());
        for (const auto &road : roads) {
            SCOPED_TRACE(std::string(road.road) + ", NKdbH " + nkdbh);
            road.write();
            EXPECT_TRUE(road.changed());
            EXPECT_EQ(files::readFile(file), Expected());
        }
        // Five lines, or six when NKdbH is set, each key with its value and nothing else.
        const std::string lines = text::fromCp932(files::readFile(file));
        EXPECT_EQ(lines, "AppDir=" + common.AppDir +
                             "\r\nDatDir=/media/カメラ/DCIM\r\nFileDir=" + common.FileDir +
                             "\r\nBackDir=F:\r\nBackPcDir=\r\n" + (*nkdbh ? "NKdbH=/data/qm\r\n" : ""));
    }
}

} // namespace
