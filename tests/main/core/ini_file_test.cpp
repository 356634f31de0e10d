// The settings file's limits: a line far longer than any path, or a file of a megabyte and more,
// is refused at once, before a value of it is used; a long path still fits.
#include "main/core/IniFile.h"
#include "main/core/common.h"

#include "platform/drive/drive.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

namespace stdfs = std::filesystem;

class IniLimits : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        previous_ = stdfs::current_path();
        stdfs::current_path(dir_);
        common = CommonValues{};
    }
    void TearDown() override
    {
        common = CommonValues{};
        stdfs::current_path(previous_);
    }

    TempFolder tmp_;
    stdfs::path dir_ = tmp_.path(), previous_;
};

TEST_F(IniLimits, OverlongLinesAndFilesAreRefusedBeforeTheirValuesAreTaken)
{
    const std::string head = "AppDir=/app\r\nDatDir=/dat\r\nFileDir=/photo\r\nBackDir=E:\r\n";
    const struct {
        const char *what;
        std::string content;
        bool refused;
    } cases[] = {
        {"a megabyte BackPcDir", head + "BackPcDir=" + std::string(1024 * 1024, 'x') + "\r\n", true},
        {"a 40 KB line after the six",
         head + "BackPcDir=\r\nNKdbH=\r\n" + std::string(40 * 1024, 'y') + "\r\n", true},
        {"a 32 KB line without its end", head + "BackPcDir=" + std::string(MaxIniLineBytes, 'z'), true},
        {"a long path", head + "BackPcDir=/" + std::string(4000, 'p') + "\r\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        common = CommonValues{};
        std::ofstream(dir_ / IniFileName, std::ios::binary) << c.content;
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedEndProgramTestMode endMode;
        bool ended = false;
        try {
            INI_PATH();
        } catch (const ui::ProgramEnded &) {
            ended = true;
        }
        EXPECT_EQ(ended, c.refused);
        if (c.refused) {
            ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
            EXPECT_EQ(ui::MsgBoxCalls()[0].text, "INIファイルの設定が正しくありません");
            EXPECT_LT(common.BackPcDir.size(), 1000u) << "a value of the refused line was taken";
        } else {
            EXPECT_EQ(common.BackPcDir.size(), 4001u);
        }
    }
}

// A folder setting written with a drive letter is used as the folder the letter stands for, and
// the file keeps the letter when the program writes it back; a letter the table lacks ends the
// program at start with the run-time error, instead of a photograph folder named "E:".
TEST_F(IniLimits, FolderSettingsWithADriveLetterNameTheLettersFolder)
{
    stdfs::create_directories(dir_ / "e" / "写真");
    std::ofstream(dir_ / "drives.ini") << "E=" << (dir_ / "e").string() << "\n";
    drive::setTablePath(dir_ / "drives.ini");
    const std::string ini = "AppDir=" + dir_.string() +
                            "\r\nDatDir=F:\r\nFileDir=" + text::toCp932("E:\\写真") +
                            "\r\nBackDir=E:\r\nBackPcDir=\r\nNKdbH=e:\\q.mdb\r\n";
    std::ofstream(dir_ / IniFileName, std::ios::binary) << ini;
    INI_PATH();
    EXPECT_EQ(common.FileDir, (dir_ / "e" / "写真").string());
    EXPECT_EQ(common.NKdbH, (dir_ / "e" / "q.mdb").string());
    EXPECT_EQ(common.AppDir, dir_.string());
    EXPECT_EQ(common.DatDir, "F:") << "a drive setting is looked up where it is used";

    IniSettings changed = CurrentIniSettings();
    EXPECT_EQ(changed.FileDir, "E:\\写真");
    changed.DatDir = "G:";
    SaveIniSettings(changed);
    const IniFileContents file = ReadIniFile(dir_ / IniFileName);
    ASSERT_GE(file.lines.size(), 6u);
    EXPECT_EQ(file.lines[2], "FileDir=E:\\写真");
    EXPECT_EQ(file.lines[5], "NKdbH=e:\\q.mdb");
    EXPECT_EQ(common.FileDir, (dir_ / "e" / "写真").string());

    common = CommonValues{};
    std::ofstream(dir_ / IniFileName, std::ios::binary)
        << "AppDir=" + dir_.string() + "\r\nDatDir=F:\r\nFileDir=Q:\\photo\r\nBackDir=E:\r\n";
    ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
    ui::ScopedEndProgramTestMode endMode;
    EXPECT_THROW(INI_PATH(), ui::ProgramEnded);
    drive::setTablePath({});
    ASSERT_EQ(ui::MsgBoxCalls().size(), 1u);
    EXPECT_NE(ui::MsgBoxCalls()[0].text.find("Q:\\photo"), std::string::npos) << ui::MsgBoxCalls()[0].text;
    EXPECT_TRUE(common.FileDir.empty());
}

} // namespace
