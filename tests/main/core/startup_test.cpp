// The settings file: values by position, the two refusals, and the hand-over to the error box.
#include "main/core/common.h"
#include "platform/drive/drive.h"

#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace
{

namespace stdfs = std::filesystem;

// Runs INI_PATH in a fresh folder holding `content` (UTF-8 here, CP932 on disk) as Morlake.ini.
class IniFile : public ::testing::Test
{
  protected:
    // SetUp makes the temporary folder the current directory, so the file written there by name is
    // the one INI_PATH reads. The drive table maps C and D to its subfolders "c" and "d".
    void SetUp() override
    {
        previous_ = stdfs::current_path();
        stdfs::current_path(dir_);
        common = CommonValues{};
        // Folder settings written with a letter name the letter's folder.
        std::ofstream(dir_ / "drives.ini")
            << "C=" << (dir_ / "c").string() << "\nD=" << (dir_ / "d").string() << "\n";
        drive::setTablePath(dir_ / "drives.ini");
    }
    // TearDown clears the drive table and restores the current directory, because both are
    // process-wide and would otherwise carry into later tests.
    void TearDown() override
    {
        drive::setTablePath({});
        stdfs::current_path(previous_);
    }

    void Write(const std::string &utf8)
    {
        // The file is opened in binary so the "\r\n" line ends are written as given.
        std::ofstream(dir_ / "Morlake.ini", std::ios::binary) << text::toCp932(utf8);
    }

    // The message the program ended with, or nullopt when INI_PATH returned normally.
    std::optional<ui::MsgBoxCall> Run()
    {
        // If the program ended, exactly one box is expected and returned. Otherwise no box may
        // have been shown.
        ui::ScopedMsgBoxResponder answer([](const ui::MsgBoxCall &) { return ui::vbOK; });
        ui::ScopedEndProgramTestMode endMode;
        try {
            INI_PATH();
        } catch (const ui::ProgramEnded &) {
            EXPECT_EQ(ui::MsgBoxCalls().size(), 1u);
            return ui::MsgBoxCalls().back();
        }
        EXPECT_TRUE(ui::MsgBoxCalls().empty());
        return std::nullopt;
    }

    TempFolder tmp_;
    stdfs::path dir_ = tmp_.path(), previous_;
};

TEST_F(IniFile, ValuesAreTakenByPositionAndTrimmed)
{
    // Values are taken by line and trimmed, so "AppDir = C:\\Kesmar  " gives "C:\\Kesmar". The
    // seventh line is ignored but still has an "=", because a seventh line without one is refused
    // in RefusedFilesEndTheProgramWithTheirMessage.
    Write("AppDir = C:\\Kesmar  \r\nDatDir=D:\\DCIM\r\nFileDir=C:\\Photo\r\nBackDir=E:\r\n"
          "BackPcDir=\r\nNKdbH=C:\\品質 = 管理\r\nExtra=ignored\r\n");
    ASSERT_FALSE(Run());
    const IniSettings read = CurrentIniSettings();
    EXPECT_EQ(read.AppDir, "C:\\Kesmar");
    EXPECT_EQ(read.DatDir, "D:\\DCIM");
    EXPECT_EQ(read.FileDir, "C:\\Photo");
    EXPECT_EQ(read.BackDir, "E:");
    EXPECT_EQ(read.BackPcDir, "");
    EXPECT_EQ(read.NKdbH, "C:\\品質 = 管理"); // only the first "=" separates
    // AppDir, FileDir and NKdbH are resolved through the drive table: C: becomes dir_/c. DatDir
    // and BackDir stay as written, even though D is also in the table.
    EXPECT_EQ(common.AppDir, (dir_ / "c" / "Kesmar").string());
    EXPECT_EQ(common.DatDir, "D:\\DCIM");
    EXPECT_EQ(common.FileDir, (dir_ / "c" / "Photo").string());
    EXPECT_EQ(common.BackDir, "E:");
    EXPECT_EQ(common.NKdbH, (dir_ / "c" / "品質 = 管理").string());
}

TEST_F(IniFile, KeysInAnotherOrderStillGoByLine)
{
    Write("DatDir=D:\\\r\nAppDir=C:\\App\r\nFileDir=F\r\nBackDir=E:\r\nBackPcDir=x\r\n");
    ASSERT_FALSE(Run());
    EXPECT_EQ(CurrentIniSettings().AppDir, "D:\\");
    EXPECT_EQ(common.AppDir, (dir_ / "d").string());
    EXPECT_EQ(common.DatDir, "C:\\App");
    EXPECT_EQ(common.NKdbH, "");
}

TEST_F(IniFile, RefusedFilesEndTheProgramWithTheirMessage)
{
    const std::string noEquals = "IniFileのパス表示エラーです";
    const std::string notSet = "INIファイルの設定が正しくありません";
    struct Case {
        const char *content;
        std::string message;
    } cases[] = {
        {"", notSet},
        {"AppDir=A\r\nDatDir=B\r\nFileDir=C\r\n", notSet},
        {"AppDir=A\r\n   \r\nFileDir=C\r\nBackDir=E:\r\nBackPcDir=\r\n", notSet},
        {"AppDir=A\r\nDatDir=\r\nFileDir=C\r\nBackDir=E:\r\n", notSet},
        {"AppDir A\r\n", noEquals},
        {"AppDir=A\r\nDatDir=B\r\nFileDir=C\r\nBackDir=E:\r\nBackPcDir=\r\nNKdbH=\r\nseventh\r\n", noEquals},
    };
    // The empty file, three lines, a blank second line and an empty DatDir all get the "not set"
    // message. A line without "=" gets the other one. Every refusal is expected to use OK only, no
    // icon and the application's title.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        common = CommonValues{};
        Write(c.content);
        auto shown = Run();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text, c.message);
        EXPECT_EQ(shown->buttons, ui::vbOKOnly);
        EXPECT_EQ(shown->icon, 0);
        EXPECT_EQ(shown->title, ui::AppTitle());
    }
}

TEST_F(IniFile, MissingFileGoesToTheCommonErrorBox)
{
    // No file is written here, so INI_PATH must end through the common error box. That box has the
    // title "INI_PATH", the exclamation icon and a text starting with "実行時エラー 53: ", and the
    // pointer is set back to the arrow.
    auto shown = Run();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "INI_PATH");
    EXPECT_EQ(shown->icon, ui::vbExclamation);
    EXPECT_EQ(shown->text.rfind("実行時エラー 53: ", 0), 0u) << shown->text;
    EXPECT_EQ(ui::ScreenMousePointer(), ui::vbArrow);
}

TEST(IniValue, EmptyLineStaysAndValueFollowsFirstEquals)
{
    // An all-blank line comes back unchanged. Otherwise everything after the first "=" is kept,
    // with only the trailing blanks dropped. The blank before "a=b" stays, so the leading trim
    // seen in ValuesAreTakenByPositionAndTrimmed happens outside INI_VALUE.
    std::string blank = "   ";
    INI_VALUE(blank);
    EXPECT_EQ(blank, "   ");
    std::string line = "  key = a=b  ";
    INI_VALUE(line);
    EXPECT_EQ(line, " a=b");
}

} // namespace
